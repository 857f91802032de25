// The keyer's tick on a thread of its own, as the terminal machine runs it, while the main
// flow sends, corrects, keys the paddle and stops: the interrupt lock keeps them apart
// (the sanitizer builds check it).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "keyer/paddle.h"
#include "keyer_support.h"

namespace zum::test {
namespace {

TEST(KeyerThreads, TickBesideTheMainFlow) {
  HeadlessMachine m;
  Settings s;
  s.keyPortKind = 11;
  Keyer k(m, m.serialPorts(), m.speaker(), m.console(), s);
  auto rec = std::make_unique<PortRecorder>();
  PortRecorder* r = rec.get();
  k.setKeyingDevice(std::move(rec));
  Paddle p(m, m.serialPorts(), m.terminal(), k, s);
  auto contacts = std::make_unique<PortRecorder>();
  PortRecorder* c = contacts.get();
  p.setDevice(std::move(contacts));
  k.startKeyer();
  m.stopTimer();  // the thread below is the timer
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    while (!stop) {
      {
        InterruptGuard lock(m.interruptLock());
        for (int i = 0; i < 50; ++i) k.tick();
      }
      std::this_thread::yield();
    }
  });
  QsoRecord q;
  q.mode = kModeCw;
  q.setCall("K1AB");
  s.cwMessage(1, 1) = "CQ $C";
  for (int round = 0; round < 200; ++round) {
    k.sendMessage(expandMacros("$C 5NN TEST", q, s));
    q.setCall(round % 2 ? "K1ABC" : "W1XY");
    if (k.callSlot() != 0) k.updateCallInBuffer(q);
    {
      InterruptGuard lock(m.interruptLock());
      c->setStatus(round % 3 ? 0xDF : 0xFF);
    }
    p.pollPaddle();
    std::array<std::uint8_t, 16> cap{};
    k.takePaddleCapture(cap);
    if (round % 7 == 0) k.startCqRepeat(q);
    if (round % 5 == 0) k.speedUp();
    if (round % 11 == 0) k.togglePtt();
    if (round % 13 == 0) k.stopTransmission(true, true);
    (void)k.sending();
  }
  stop = true;
  timer.join();
  k.stopKeyer();
  InterruptGuard lock(m.interruptLock());
  EXPECT_FALSE(r->writes().empty());
  EXPECT_EQ(r->readControl() & 0x03, 0);  // stopped: key up, PTT off
}

}  // namespace
}  // namespace zum::test
