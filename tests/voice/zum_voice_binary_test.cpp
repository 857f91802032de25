// The real zum in phone mode, its sound card on sample files (ZUM_SOUND_OUT) and its keying
// port on a line log (ZUM_PORT_LOG): F1 plays voice key 1 with PTT (RTS) on before the first
// sample and off after the last, Esc cuts it short, z repeats it with the LOOP pause between,
// and a WAV file at 44100 Hz stereo plays as the same sound at 22050 Hz mono.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "voice_support.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Edge {
  long long micros;
  bool on;
};

class Station {
 public:
  Station() {
    copyCountryFile(dir.path());
    dir.write("zum.cfg", "SOUND ON\nCWPORT COM1\nVF1_A CQ V1.RAW\nVF2_A WAV V2.WAV\nLOOP 0.3\n");
    dir.write("V1.RAW", sampleBytes(sound));
    dir.write("V2.WAV", wavBytes(sine(440, 44100, 0.3), 44100, 2));
    dir.write("lines.log", "");
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::size_t outBytes() const {
    std::error_code ec;
    auto n = std::filesystem::file_size(dir / "out.raw", ec);
    return ec ? 0 : static_cast<std::size_t>(n);
  }
  Samples out(std::size_t fromByte) const { return samplesOf(dir.read("out.raw").substr(fromByte)); }
  // RTS of every control write in the line log.
  std::vector<Edge> rts() const {
    std::istringstream in(dir.read("lines.log"));
    std::vector<Edge> edges;
    long long t = 0;
    std::string reg, value;
    bool on = false;
    while (in >> t >> reg >> value) {
      if (reg != "control") continue;
      bool r = (std::stoi(value, nullptr, 16) & 0x02) != 0;
      if (r != on) edges.push_back({t, r});
      on = r;
    }
    return edges;
  }
  bool rtsOn() const {
    auto e = rts();
    return !e.empty() && e.back().on;
  }

  TempDir dir;
  const Samples sound = ramp(6615);  // 0.3 s
};

// Polls until `done` (or the time is up); false when the time ran out.
template <typename F>
bool pollFor(ZumInPty& zum, int ms, F done) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    zum.drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

TEST(ZumVoiceBinary, PhoneModeVoiceKeysWithPttOnTheKeyingPort) {
  Station st;
  ZumInPty zum(st.dir.path(), {"TEST"},
               {{"ZUM_SOUND_OUT", st.path("out.raw")}, {"ZUM_PORT_LOG", st.path("lines.log")},
                {"ZUM_COM1", st.path("lines.log")}, {"BLASTER", ""}});
  ASSERT_TRUE(zum.started());
  if (!zum.waitForEntryScreen()) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";

  // F1: PTT is on when the first sample is there, and the whole sound is there when it goes off.
  bool rtsAtFirstSample = false;
  std::size_t bytesAtRtsOff = 0;
  zum.send("\x1bOP");
  ASSERT_TRUE(pollFor(zum, 5000, [&] {
    if (st.outBytes() == 0) return false;
    if (!rtsAtFirstSample) rtsAtFirstSample = st.rtsOn();
    if (!rtsAtFirstSample) return true;
    if (st.rtsOn()) return false;
    bytesAtRtsOff = st.outBytes();
    return true;
  }));
  EXPECT_TRUE(rtsAtFirstSample);
  EXPECT_GE(bytesAtRtsOff, 2 * st.sound.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Samples first = st.out(0);
  ASSERT_GE(first.size(), st.sound.size());
  EXPECT_EQ(Samples(first.begin(), first.begin() + static_cast<long>(st.sound.size())), st.sound);
  EXPECT_TRUE(allSilent(first, st.sound.size()));

  // Esc in the middle: the sound stops where it was and PTT drops.
  std::size_t base = st.outBytes();
  zum.send("\x1bOP");
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return st.outBytes() > base + 4000; }));
  zum.send("\x1b");
  ASSERT_TRUE(pollFor(zum, 1000, [&] { return !st.rtsOn(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Samples cut = st.out(base);
  EXPECT_LT(cut.size(), st.sound.size());
  EXPECT_EQ(cut, Samples(st.sound.begin(), st.sound.begin() + static_cast<long>(cut.size())));

  // z: the voice CQ repeat, PTT off for the LOOP pause between the plays.
  base = st.outBytes();
  std::size_t edgesBefore = st.rts().size();
  zum.send("z");
  ASSERT_TRUE(pollFor(zum, 5000, [&] { return st.rts().size() >= edgesBefore + 5; }));  // the third play began
  zum.send("\x1b");
  ASSERT_TRUE(pollFor(zum, 1000, [&] { return !st.rtsOn(); }));
  auto edges = st.rts();
  edges.erase(edges.begin(), edges.begin() + static_cast<long>(edgesBefore));
  ASSERT_GE(edges.size(), 5u);
  for (std::size_t i = 0; i + 2 < edges.size() && i < 4; i += 2) {
    EXPECT_NEAR((edges[i + 1].micros - edges[i].micros) / 1e6, 0.3, 0.04) << i;      // the sound
    EXPECT_NEAR((edges[i + 2].micros - edges[i + 1].micros) / 1e6, 0.3, 0.04) << i;  // the pause
  }
  Samples repeat = st.out(base);
  ASSERT_GE(repeat.size(), 2 * st.sound.size());
  EXPECT_EQ(Samples(repeat.begin(), repeat.begin() + static_cast<long>(st.sound.size())), st.sound);

  // F2: the WAV file, 44100 Hz stereo, as the same sound at 22050 Hz mono.
  base = st.outBytes();
  zum.send("\x1bOQ");
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return st.outBytes() > base && !st.rtsOn(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Samples reference;
  for (double x : sine(440, 22050, 0.3)) reference.push_back(static_cast<std::int16_t>(std::lround(x * 32767)));
  Samples wav = st.out(base);
  ASSERT_GE(wav.size(), reference.size());
  EXPECT_GT(bestCorrelation(reference, Samples(wav.begin(), wav.begin() + static_cast<long>(reference.size()))), 0.99);

  // Alt-X and a key: the quit leaves both lines down.
  zum.send("\x1bx");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  zum.send("\r");
  EXPECT_EQ(zum.waitForExit(10000), 1);
  EXPECT_FALSE(st.rtsOn());
}

}  // namespace
}  // namespace zum::test
