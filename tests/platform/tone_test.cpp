// The tone of the sound device: its samples, and the silent stand-in without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sound/tone.h"

namespace zum::test {
namespace {

TEST(ToneGenerator, SineRampsUpAndDownWithoutClicks) {
  ToneGenerator g(48000);
  std::vector<std::int16_t> b(4800);
  g.fill(b.data(), 4800, 800);  // 100 ms of 800 Hz
  EXPECT_EQ(b[0], 0);
  int crossings = 0, peak = 0, jump = 0;
  for (std::size_t i = 1; i < b.size(); ++i) {
    if ((b[i - 1] < 0) != (b[i] < 0)) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(b[i])));
    jump = std::max(jump, std::abs(b[i] - b[i - 1]));
  }
  EXPECT_NEAR(crossings, 160, 2);  // two a period
  EXPECT_GT(peak, 9000);
  // The largest step between samples is the sine's own, so the start made no click.
  EXPECT_LE(jump, static_cast<int>(2 * 3.1416 * 800 / 48000 * 9830) + 2);
  g.fill(b.data(), 4800, 0);
  EXPECT_TRUE(g.silent());
  EXPECT_LT(std::abs(static_cast<int>(b[0])), 9900);
  EXPECT_EQ(b[4799], 0);
  for (std::size_t i = 1; i < b.size(); ++i) EXPECT_LE(std::abs(b[i] - b[i - 1]), 1000) << i;
}

TEST(ToneOutput, WithoutADeviceItIsSilentAndSaysSo) {
  ToneOutput t;
  bool ok = t.open("zum-no-such-device");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(t.available());
  EXPECT_FALSE(t.lastError().empty());
  t.start(800);  // does nothing
  t.stop();
}

}  // namespace
}  // namespace zum::test
