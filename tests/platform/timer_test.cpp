// The keyer timer: its schedule to absolute deadlines, catching up, and the thread that
// runs each tick under the interrupt lock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/timer.h"

namespace zum {
namespace {

TEST(TickSchedule, DeadlinesKeepThePcTimerRateWithoutDrift) {
  EXPECT_EQ(TickSchedule::dueNanos(1193180), 1024LL * 1000000000LL);  // 1193180 ticks: 1024 s exactly
  for (std::uint64_t n : {1ULL, 2ULL, 1165ULL, 1193179ULL, 1193181ULL, 4000000000ULL}) {
    std::int64_t t = TickSchedule::dueNanos(n);
    EXPECT_EQ(TickSchedule::dueCount(t), n) << n;
    EXPECT_EQ(TickSchedule::dueCount(t - 1), n - 1) << n;
  }
  EXPECT_NEAR(static_cast<double>(TickSchedule::dueNanos(1)), 1e9 / kTimerTickHz, 1.0);
}

TEST(TickSchedule, ALateWakeRunsTheMissedTicksAndAVeryLateOneSkipsAhead) {
  const std::int64_t period = TickSchedule::dueNanos(1);
  struct Case {
    std::uint64_t done;
    std::int64_t elapsed;
    std::uint64_t skip, run;
  };
  const Case cases[] = {
      {0, period - 1, 0, 0},                        // early: nothing yet
      {0, period, 0, 1},                            // on time
      {10, TickSchedule::dueNanos(13), 0, 3},       // three behind: all three now
      {10, TickSchedule::dueNanos(10 + 1000), 999, 1},  // far behind: the rest skipped
  };
  for (const auto& c : cases) {
    auto p = TickSchedule::plan(c.done, c.elapsed);
    EXPECT_EQ(p.skip, c.skip) << c.done << " " << c.elapsed;
    EXPECT_EQ(p.run, c.run) << c.done << " " << c.elapsed;
  }
}

TEST(KeyerTimer, TicksRunOnTheirThreadUnderTheInterruptLockUntilStopped) {
  InterruptLock lock;
  KeyerTimer timer(lock);
  std::atomic<int> ticks{0};
  std::atomic<bool> lockHeldInTick{true};
  auto mainThread = std::this_thread::get_id();
  std::atomic<bool> ranOnMain{false};
  timer.start([&] {
    // The lock is held by this thread: another thread cannot take it now.
    std::thread probe([&] {
      if (lock.try_lock()) {
        lockHeldInTick = false;
        lock.unlock();
      }
    });
    probe.join();
    if (std::this_thread::get_id() == mainThread) ranOnMain = true;
    ++ticks;
    return true;
  });
  EXPECT_TRUE(timer.running());
  auto waitFor = [&](int n) {
    for (int i = 0; i < 5000 && ticks < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  waitFor(5);
  EXPECT_GE(ticks, 5);
  {
    // "Interrupts disabled": no tick runs while the main flow holds the lock.
    InterruptGuard g(lock);
    int before = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, before);
  }
  waitFor(ticks + 3);
  timer.stop();
  EXPECT_FALSE(timer.running());
  int after = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ticks, after);
  EXPECT_TRUE(lockHeldInTick);
  EXPECT_FALSE(ranOnMain);
  EXPECT_EQ(timer.ticksRun(), static_cast<std::uint64_t>(after));
}

}  // namespace
}  // namespace zum
