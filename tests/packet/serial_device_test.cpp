// The packet link through a real pseudo-terminal pair opened as the TNC port's device: the
// Linux serial backend's thread, termios, and the bytes both ways.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "logger/program.h"
#include "packet/packet_subsystems.h"
#include "platform/headless.h"

namespace zum::test {
namespace {

struct PtyPair {
  int master = -1, slave = -1;
  std::string path;
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) path = ttyname(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void write(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::write(master, s.data() + done, s.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{master, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }
  // What the program sent, waiting up to 5 s for `want` bytes.
  std::string read(std::size_t want) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < want && std::chrono::steady_clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
};

// The packet parts of a program on the headless machine, the TNC port on the pty's slave.
struct PtyRig {
  PtyPair pty;
  HeadlessMachine m;
  ZumProgram program{m};
  std::unique_ptr<PacketParts> parts;
  PtyRig() {
    m.useSerialDevices(true);
    m.setEnv("ZUM_COM1", pty.path);
    program.state().settings.packetSpeedCode = 4;
    parts = std::make_unique<PacketParts>(program);
    parts->openLink();
    parts->start();
  }
  // The line format as the backend's thread set it on the device (it does so at once).
  termios format() {
    termios t{};
    for (int i = 0; i < 200; ++i) {
      tcgetattr(pty.slave, &t);
      if (cfgetospeed(&t) == B1200 && !(t.c_lflag & ICANON)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return t;
  }
  // Idle calls until the capture ring holds n bytes (or 5 s passed).
  std::string captured(std::size_t n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (parts->terminal().captureWrite() < n && std::chrono::steady_clock::now() < until) {
      std::uint16_t before = parts->terminal().captureWrite();
      m.idle();
      if (parts->terminal().captureWrite() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return parts->terminal().captured();
  }
};

TEST(SerialDevice, BytesGoBothWaysThroughAPseudoTerminalAtTheRegistersLineFormat) {
  PtyRig r;
  ASSERT_FALSE(r.pty.path.empty());
  termios t = r.format();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  const std::string spot = "DX de JA1XYZ:  21025.0  K1ABC  UP 1  1234Z\r\n";
  r.pty.write(spot);
  EXPECT_EQ(r.captured(spot.size()), spot);
  EXPECT_EQ(r.parts->terminal().lines().keptLines(LineRings::Spots).size(), 1u);

  r.parts->dxInfo().SendPacketLine("DX 21 K1ABC UP 1");
  EXPECT_EQ(r.pty.read(17), "DX 21 K1ABC UP 1\r");
}

TEST(SerialDevice, ABurstLargerThanTheReceiveRingWaitsInTheDeviceAndNothingIsLost) {
  PtyRig r;
  r.format();
  std::string burst;
  for (int i = 0; i < 4000; ++i) burst.push_back(static_cast<char>('A' + i % 23));
  std::thread writer([&] { r.pty.write(burst); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the ring fills and the line holds
  std::string got = r.captured(burst.size());
  writer.join();
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_EQ(got, burst);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(PacketLink, ALinkThatCannotBeOpenedIsReportedOnceAndTheTerminalSendsNowhere) {
  struct Case {
    const char* env;
    const char* value;
    const char* report;
  } cases[] = {
      {"ZUM_COM1", "/nonexistent/tty", "TNC COM1 (/nonexistent/tty): No such device"},
      {"ZUM_CLUSTER", "no port:", "Cluster no port:: not a host:port address"},
  };
  for (const auto& c : cases) {
    HeadlessMachine m;
    m.setEnv(c.env, c.value);
    ZumProgram program(m);
    PacketParts parts(program);
    auto before = m.monotonicMicros();
    parts.openLink();
    EXPECT_EQ(m.text(1, 1, static_cast<int>(std::string_view(c.report).size())), c.report);
    EXPECT_GE(m.monotonicMicros() - before, 2000000);  // shown for 2 s
    EXPECT_EQ(m.console().whereY(), 2);                // one line
    parts.start();
    parts.dxInfo().SendPacketLine("DX 21 K1ABC");
    parts.terminal().PacketIdleHandler();
    EXPECT_TRUE(parts.driver().installed(1));
  }
}

TEST(PacketLink, AnIdleLinkLetsTheWaitsSleepAndItsReceiveInterruptWakesThem) {
  for (bool clock : {false, true}) {
    HeadlessMachine m;
    m.setEnv("ZUM_COM1", "/dev/zum-test-tnc");
    auto tnc = m.serialStandIn("/dev/zum-test-tnc");
    ZumProgram program(m);
    program.state().showClock = clock;
    PacketParts parts(program);
    parts.openLink();
    parts.start();
    // Nothing received: the hook asks for nothing (with /CL: the clock's next second).
    std::int64_t due = m.idle();
    if (clock) {
      EXPECT_GT(due, m.monotonicMicros());
      EXPECT_LE(due, m.monotonicMicros() + 1000000);
    } else {
      EXPECT_EQ(due, Machine::kNoDeadline);
    }
    // A line arrives: the interrupt wakes the waits (once: the ring stopped being empty);
    // the hook takes all the driver's ring holds in one call, and then asks for nothing
    // sooner than before: the ring's next byte wakes the waits again.
    const std::uint64_t wakes = m.wakes();
    const std::string line = "DX de JA1XYZ:  21025.0  K1ABC  NR01 1201Z\r\n";
    tnc->send(line);
    m.pumpSerialStandIns();
    EXPECT_EQ(m.wakes(), wakes + 1);
    EXPECT_GT(m.idle(), m.monotonicMicros());
    EXPECT_EQ(parts.terminal().lines().newest(LineRings::Spots).str(), line.substr(0, line.size() - 2));
  }
}

}  // namespace
}  // namespace zum::test
