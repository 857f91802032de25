// The serial driver over the machine's register models, with the test stand-in behind COM1.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "packet/serial_driver.h"
#include "platform/headless.h"

namespace zum::test {
namespace {

struct DriverRig {
  HeadlessMachine m;
  SerialDriver d{m, m.bus(), m.serialPorts()};
  std::shared_ptr<LineStandIn> line = std::make_shared<LineStandIn>();
  DriverRig() { m.serialPorts().com(1)->connect(standInHandle(line)); }
  ~DriverRig() { m.serialPorts().com(1)->disconnect(); }
  std::uint8_t reg(std::uint16_t port) { return m.bus().io.in(port); }
  std::string drain() {
    std::string out;
    std::uint8_t b = 0;
    while (d.ReceiveByte(1, b)) out.push_back(static_cast<char>(b));
    return out;
  }
};

TEST(SerialDriver, PortChecksSetTheErrorAndChangeNothing) {
  DriverRig r;
  struct Case {
    const char* what;
    std::function<void()> call;
    int code, port;
  } cases[] = {
      {"SetupCOMPort on port 3", [&] { r.d.SetupCOMPort(3, 4, 8, 0, 1); }, 1, 3},
      {"InstallInt on port 0", [&] { r.d.InstallInt(0); }, 1, 0},
      {"RemoveInt before InstallInt", [&] { r.d.RemoveInt(1); }, 3, 1},
      {"WriteCOM before InstallInt", [&] { EXPECT_FALSE(r.d.WriteCOM(2, "X")); }, 3, 2},
      {"IWriteCOM before InstallInt", [&] { r.d.IWriteCOM(1, "X"); }, 3, 1},
  };
  for (auto& c : cases) {
    c.call();
    EXPECT_EQ(r.d.ComLastError().code, c.code) << c.what;
    EXPECT_EQ(r.d.ComLastError().port, c.port) << c.what;
  }
  r.line->pump();
  EXPECT_EQ(r.line->sent(), "");
  EXPECT_EQ(r.d.InstalledIrqMask(), 0);

  r.d.InstallInt(1);
  EXPECT_EQ(r.d.ComLastError().code, 0);
  auto vector = r.m.bus().pic.getVector(0x0C);
  std::uint8_t mask = r.reg(0x21), mcr = r.reg(0x3FC);
  r.d.InstallInt(1);
  EXPECT_EQ(r.d.ComLastError().code, 2);
  EXPECT_EQ(r.m.bus().pic.getVector(0x0C), vector);
  EXPECT_EQ(r.reg(0x21), mask);
  EXPECT_EQ(r.reg(0x3FC), mcr);
  EXPECT_TRUE(r.d.installed(1));
}

TEST(SerialDriver, SetupProgramsTheDivisorAndLineControl) {
  struct Case {
    int speed, data, parity, stop;
    std::uint16_t divisor;
    std::uint8_t lcr;
    LineFormat format;
  } cases[] = {
      {4, 8, 0, 1, 96, 0x03, {1200, 8, 'N', 1}},
      {9, 7, 3, 2, 3, 0x1E, {38400, 7, 'E', 2}},
      {0, 5, 1, 1, 1047, 0x08, {110, 5, 'O', 1}},
  };
  for (const auto& c : cases) {
    DriverRig r;
    r.d.SetupCOMPort(1, c.speed, c.data, c.parity, c.stop);
    EXPECT_EQ(r.reg(0x3FB), c.lcr);
    r.m.bus().io.out(0x3FB, c.lcr | 0x80);
    EXPECT_EQ(r.reg(0x3F8) | r.reg(0x3F9) << 8, c.divisor);
    r.m.bus().io.out(0x3FB, c.lcr);
    EXPECT_EQ(r.line->lastFormat(), c.format) << c.speed;
  }
}

TEST(SerialDriver, AFullReceiveRingDropsTheNextByteAndStoresAgainAfterOneIsTaken) {
  DriverRig r;
  r.d.SetupCOMPort(1, 4, 8, 0, 1);
  r.d.InstallInt(1);
  std::string first;
  for (int i = 0; i < 255; ++i) first.push_back(static_cast<char>('a' + i % 26));
  for (char c : first) r.line->inject(static_cast<std::uint8_t>(c));
  r.line->inject('X');  // the 256th: no room
  std::uint8_t b = 0;
  ASSERT_TRUE(r.d.ReceiveByte(1, b));
  EXPECT_EQ(b, 'a');
  r.line->inject('Y');
  EXPECT_EQ(r.drain(), first.substr(1) + "Y");
}

TEST(SerialDriver, ALineWithABufferHoldsBytesBackWhileTheRingIsFull) {
  DriverRig r;
  r.d.InstallInt(1);
  std::string text;
  for (int i = 0; i < 700; ++i) text.push_back(static_cast<char>(i * 7));
  r.line->send(text);
  r.line->pump();
  EXPECT_EQ(r.line->pendingBytes(), 700u - 255u);
  std::string got;
  std::uint8_t b = 0;
  while (got.size() < text.size()) {
    ASSERT_TRUE(r.d.ReceiveByte(1, b)) << got.size();
    got.push_back(static_cast<char>(b));
    r.line->pump();
  }
  EXPECT_EQ(got, text);
}

TEST(SerialDriver, IWriteComPollsTheFirstByteAndTheInterruptSendsTheRest) {
  DriverRig r;
  std::vector<std::pair<char, bool>> writes;
  r.m.serialPorts().com(1)->setTransmitObserver([&](std::uint8_t b, bool fromHandler) { writes.emplace_back(static_cast<char>(b), fromHandler); });
  r.d.InstallInt(1);
  r.d.IWriteCOM(1, "AB");
  EXPECT_TRUE(r.reg(0x3F9) & 0x02);  // running
  r.d.IWriteCOM(1, "CD");             // only queued
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], std::make_pair('A', false));
  r.line->pump();
  EXPECT_EQ(r.line->sent(), "ABCD");
  std::vector<std::pair<char, bool>> expected = {{'A', false}, {'B', true}, {'C', true}, {'D', true}};
  EXPECT_EQ(writes, expected);
  EXPECT_FALSE(r.reg(0x3F9) & 0x02);  // the empty ring stopped the transmitter interrupts
  // Idle again: the next text starts with a polled byte.
  r.d.IWriteCOM(1, "E");
  r.line->pump();
  EXPECT_EQ(writes.back(), std::make_pair('E', false));
  EXPECT_EQ(r.line->sent(), "ABCDE");
  r.m.serialPorts().com(1)->setTransmitObserver({});
}

TEST(SerialDriver, IWriteComOfMoreThanTheRingHoldsCompletesAsTheHandlerDrains) {
  DriverRig r;
  r.d.InstallInt(1);
  std::atomic<bool> done{false};
  std::thread far([&] {
    while (!done) r.line->pump();
  });
  std::string text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<char>('0' + i % 10));
  r.d.IWriteCOM(1, text);
  while (r.line->sent().size() < text.size() && r.reg(0x3F9) & 0x02) std::this_thread::yield();
  done = true;
  far.join();
  r.line->pump();
  EXPECT_EQ(r.line->sent(), text);
}

TEST(SerialDriver, WriteComGivesUpWithErrorFourWhenTheTransmitterNeverEmpties) {
  DriverRig r;
  r.d.InstallInt(1);
  r.line->setStuck(true);
  EXPECT_FALSE(r.d.WriteCOM(1, "AB"));  // A waits in the holding register; B never goes
  EXPECT_EQ(r.d.ComLastError().code, 4);
  r.line->setStuck(false);
  r.line->pump();
  EXPECT_EQ(r.line->sent(), "A");
  EXPECT_TRUE(r.d.WriteCOM(1, "C"));
  EXPECT_EQ(r.d.ComLastError().code, 0);
}

TEST(SerialDriver, ProgramEndPutsTheVectorsAndTheMaskBack) {
  DriverRig r;
  auto v4 = r.m.bus().pic.getVector(0x0C), v3 = r.m.bus().pic.getVector(0x0B);
  std::uint8_t mask = r.reg(0x21);
  ASSERT_EQ(mask & 0x18, 0x18);
  int code = r.m.runProgram([&] {
    r.d.InstallInt(1);
    r.d.InstallInt(2);
    EXPECT_EQ(r.reg(0x21) & 0x18, 0);
    EXPECT_NE(r.m.bus().pic.getVector(0x0C), v4);
    r.m.exitProgram(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(r.d.installed(1));
  EXPECT_FALSE(r.d.installed(2));
  EXPECT_EQ(r.m.bus().pic.getVector(0x0C), v4);
  EXPECT_EQ(r.m.bus().pic.getVector(0x0B), v3);
  EXPECT_EQ(r.reg(0x21), mask);
  EXPECT_EQ(r.reg(0x3FC) & 0x08, 0);
  EXPECT_EQ(r.reg(0x3F9), 0);
}

TEST(SerialDriver, AHandlerCalledWithNothingInServiceServesNoPort) {
  DriverRig r;
  r.d.InstallInt(1);
  r.line->send("Z");
  {
    InterruptGuard lock(r.m.interruptLock());
    r.d.ComInterruptHandler();
  }
  std::uint8_t b = 0;
  EXPECT_FALSE(r.d.ReceiveByte(1, b));
  r.line->pump();
  EXPECT_EQ(r.drain(), "Z");
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(SerialDriverLink, ALinkThatTakesNothingFor2sHasTheRestDroppedAndCountedThenLaterWritesAtOnce) {
  DriverRig r;
  r.d.InstallInt(1);
  r.line->setStuck(true);  // the first byte waits in the holding register, the ring fills
  const std::int64_t start = r.m.monotonicMicros();
  r.d.IWriteCOM(1, std::string(600, 'a'));
  // One byte in the holding register, 511 in the ring: the rest waited 2 s, then went.
  EXPECT_GE(r.m.monotonicMicros() - start, SerialDriver::kStallMicros);
  EXPECT_EQ(r.d.droppedBytes(1), 600u - 1 - 511);
  // The link stalled: a later write that finds the ring full is dropped without waiting.
  const std::int64_t again = r.m.monotonicMicros();
  r.d.IWriteCOM(1, "bc");
  EXPECT_EQ(r.m.monotonicMicros(), again);
  EXPECT_EQ(r.d.droppedBytes(1), 600u - 1 - 511 + 2);
  // The link takes data again: the queue goes out in order and the note ends.
  r.line->setStuck(false);
  r.line->pump();
  EXPECT_EQ(r.line->sent(), std::string(512, 'a'));
  EXPECT_EQ(r.d.droppedBytes(1), 0u);
}

TEST(SerialDriverLink, ALinkThatIsDownOrConnectedAnewGetsNothingWrittenForTheOldConnection) {
  DriverRig r;
  r.d.InstallInt(1);
  r.line->setStuck(true);
  r.d.IWriteCOM(1, "sh/dx 20\r");  // queued while the link took nothing yet
  // Down: the queue and what is written now are dropped at once, and counted.
  r.line->setDown(true);
  const std::int64_t start = r.m.monotonicMicros();
  r.d.IWriteCOM(1, "xyz");
  EXPECT_EQ(r.m.monotonicMicros(), start);
  EXPECT_EQ(r.d.droppedBytes(1), 8u + 3u);  // the ring's eight and the three
  // A new connection: the note ends; what is written now goes out, nothing from before.
  r.line->setDown(false);
  r.line->newConnection();
  r.line->setStuck(false);
  EXPECT_EQ(r.d.droppedBytes(1), 0u);
  r.line->clearSent();
  r.line->pump();  // the byte the holding register kept is the line's to drop on reconnect
  r.line->clearSent();
  r.d.IWriteCOM(1, "JA1ZZZ\r");
  r.line->pump();
  EXPECT_EQ(r.line->sent(), "JA1ZZZ\r");
}

}  // namespace
}  // namespace zum::test
