// The headless machine's clock, timer and key script.
#include <gtest/gtest.h>

#include "harness.h"

namespace zum::test {
namespace {

TEST(HeadlessClock, TimeMovesOnWithDelaysAndRollsOverMidnightAndMonths) {
  HeadlessMachine m;
  DateTime t;
  t.year = 2027;
  t.month = 2;
  t.day = 28;
  t.hour = 23;
  t.minute = 59;
  t.second = 59;
  m.setNow(t);
  m.delay(1500);
  DateTime n = m.now();
  EXPECT_EQ(n.year, 2027);
  EXPECT_EQ(n.month, 3);
  EXPECT_EQ(n.day, 1);
  EXPECT_EQ(n.hour, 0);
  EXPECT_EQ(n.minute, 0);
  EXPECT_EQ(n.second, 0);
  EXPECT_EQ(n.hundredths, 50);
  EXPECT_EQ(n.dayOfWeek, 1);  // a Monday
}

TEST(HeadlessTimer, TicksRunAtThePcTimerRateAsTheClockAdvances) {
  HeadlessMachine m;
  int ticks = 0;
  m.startTimer([&] {
    ++ticks;
    return true;
  });
  m.delay(1000);
  EXPECT_EQ(ticks, 1165);  // 1193180 / 1024 = 1165.2 a second
  m.pushPause(1000);
  m.pushKey(0x1C0D);
  while (!m.keyAvailable()) m.waitForInput(1);
  EXPECT_EQ(ticks, 2330);
  m.stopTimer();
  m.delay(1000);
  EXPECT_EQ(ticks, 2330);
}

}  // namespace
}  // namespace zum::test
