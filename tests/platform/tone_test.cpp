// The tone of the sound device: its samples, and the silent stand-in without a device.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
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

TEST(ToneOutput, OpenedInTheBackgroundWithoutADeviceItStaysSilent) {
  ToneOutput t;
  t.open("zum-no-such-device");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (t.lastError().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(t.lastError().empty());
  EXPECT_FALSE(t.available());
  t.start(800);  // does nothing
  t.close();
  t.close();  // twice is harmless
}

#ifdef ZUM_HAVE_ALSA
// A sound device that is there (ALSA's file plugin into the test's folder), opened in the
// background: the tone becomes available without the caller waiting and its samples reach
// the device. In a child process, whose ALSA reads only the test's configuration.
TEST(ToneOutput, OpenedInTheBackgroundItSoundsOnADevice) {
  TempDir dir;
  const std::string raw = (dir / "tone.raw").string();
  dir.write("asound.conf", "pcm.zumnull { type null }\npcm.zumfile { type file slave.pcm \"zumnull\" file \"" + raw +
                               "\" format \"raw\" }\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    ToneOutput t;
    t.open("zumfile");
    for (int i = 0; i < 2000 && !t.available(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!t.available()) _exit(2);
    t.start(800);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.stop();
    t.close();
    _exit(t.available() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: never available, 3: still available after close";
  const std::string samples = dir.read("tone.raw");
  ASSERT_GE(samples.size(), 2u * 480);
  bool sound = false;
  for (std::size_t i = 0; i + 1 < samples.size() && !sound; i += 2) sound = samples[i] != 0 || samples[i + 1] != 0;
  EXPECT_TRUE(sound);
}
#endif

}  // namespace
}  // namespace zum::test
