// The voice memories over the card model with a sample file for the sound: the halves of the
// DMA buffer, the end of a playback, replays, sound files of other formats and rates, odd
// and broken files, stopping, and a sound device that goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <thread>

#include "logger/program.h"
#include "platform/sound/sound_backends.h"
#include "voice_support.h"

namespace zum::test {
namespace {

constexpr std::int64_t kBlockMicros = 11610;  // 256 samples at 22050 Hz, rounded up

struct VoiceRig {
  TempDir dir;
  HeadlessMachine m{{}, dir.path()};
  Settings s;
  ScreenLayer ui{m};
  VoiceMemories v{m, m.bus(), m.soundCard(), s, ui.screen, ui.keyboard, ui.popups};
  MemorySoundBackend* memory = nullptr;

  explicit VoiceRig(bool memoryBackend = false, bool realTime = false) {
    if (memoryBackend) {
      auto b = std::make_unique<MemorySoundBackend>();
      memory = b.get();
      m.setSoundBackend(std::move(b), realTime);
    } else {
      m.setEnv("ZUM_SOUND_OUT", (dir / "out.raw").string());
    }
    ui.screen.InitVideo();
    EXPECT_TRUE(v.EnableVoiceKeyer());
  }
  VoiceRig(std::unique_ptr<SoundBackend> backend, bool realTime) {
    m.setSoundBackend(std::move(backend), realTime);
    ui.screen.InitVideo();
    EXPECT_TRUE(v.EnableVoiceKeyer());
  }
  Samples half(int h) {
    std::string bytes(512, '\0');
    m.soundCard().conventionalMemory().read(v.soundBlaster().dmaBuffer().linear + static_cast<std::uint32_t>(h - 1) * 512, bytes.data(), 512);
    return samplesOf(bytes);
  }
  Samples played() { return memory ? memory->played() : samplesOf(dir.read("out.raw")); }
  std::uint64_t interrupts() { return v.soundBlaster().card()->interruptsRaised(); }
};

Samples join(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VoiceMemories, AThousandByteFileFillsTheHalvesAndEndsAtTheThirdInterrupt) {
  VoiceRig r;
  const Samples sound = ramp(500);
  r.dir.write("V.RAW", sampleBytes(sound));
  r.v.PlayVoiceFile("V.RAW");
  EXPECT_EQ(r.v.totalSamples(), 500);
  EXPECT_EQ(r.half(1), Samples(sound.begin(), sound.begin() + 256));
  EXPECT_EQ(r.half(2), join(Samples(sound.begin() + 256, sound.end()), Samples(12, 0)));
  EXPECT_TRUE(r.v.VoicePlaying());
  int doneAt = 0;
  for (int block = 1; block <= 8 && doneAt == 0; ++block) {
    r.m.advanceMicros(kBlockMicros);
    if (!r.v.VoicePlaying()) doneAt = static_cast<int>(r.interrupts());
  }
  EXPECT_EQ(doneAt, 3);
  r.m.advanceMicros(100000);
  Samples out = r.played();
  ASSERT_EQ(out.size(), 4u * 256);  // the block after the end is the last one the card plays
  EXPECT_EQ(Samples(out.begin(), out.begin() + 500), sound);
  EXPECT_TRUE(allSilent(out, 500));
}

TEST(VoiceMemories, ReplayStartsFromTheFirstSampleAndLeavesAFreshStartAlone) {
  VoiceRig r;
  const Samples sound = ramp(600);
  r.dir.write("V.RAW", sampleBytes(sound));
  r.v.PlayVoiceFile("V.RAW");
  r.v.ReplayVoice();  // still in its first half: it goes on from where it is
  r.m.advanceMicros(200000);
  ASSERT_FALSE(r.v.VoicePlaying());
  Samples first = r.played();
  ASSERT_EQ(first.size(), 5u * 256);
  EXPECT_EQ(Samples(first.begin(), first.begin() + 600), sound);

  // After a finished playback the halves hold silence; the replay starts with the sound.
  r.v.ReplayVoice();
  EXPECT_TRUE(r.v.VoicePlaying());
  r.m.advanceMicros(200000);
  Samples all = r.played();
  ASSERT_EQ(all.size(), 10u * 256);
  EXPECT_EQ(Samples(all.begin() + 1280, all.begin() + 1280 + 600), sound);
  EXPECT_TRUE(allSilent(Samples(all.begin() + 1880, all.end())));
}

// A voice key's sound file at 44100 Hz stereo, of each format, and how closely it must come
// back at 22050 Hz mono: the lossless ones as the sine itself, Vorbis as about the same sound.
struct SoundFileCase {
  const char* name;
  const char* file;    // written as
  const char* played;  // and named in the voice key
  SoundFormat format;  // WAV written by hand, the others by libsndfile
  double correlation;  // at least
  double energy;       // the sound's to the sine's, within this of 1
};

class VoiceMemoriesSoundFile : public ::testing::TestWithParam<SoundFileCase> {};

TEST_P(VoiceMemoriesSoundFile, At44100StereoPlaysAsTheSameSoundAt22050Mono) {
  const SoundFileCase& c = GetParam();
  VoiceRig r;
  const std::vector<double> frames = sine(440, 44100, 0.5);
  if (c.format == SoundFormat::Wav) {
    r.dir.write(c.file, wavBytes(frames, 44100, 2));
  } else if (!writeSoundFile(r.dir / c.file, frames, 44100, 2, c.format)) {
    GTEST_SKIP() << "the libsndfile here cannot write " << c.name;
  }
  Samples reference;
  for (double x : sine(440, 22050, 0.5)) reference.push_back(static_cast<std::int16_t>(std::lround(x * 32767)));
  r.v.PlayVoiceFile(c.played);
  EXPECT_NEAR(r.v.totalSamples(), 11025, 30);
  r.m.advanceMicros(1000000);
  EXPECT_FALSE(r.v.VoicePlaying());
  Samples out = r.played();
  ASSERT_GE(out.size(), reference.size());
  Samples sound(out.begin(), out.begin() + static_cast<long>(reference.size()));
  EXPECT_GT(bestCorrelation(reference, sound), c.correlation);
  EXPECT_NEAR(rms(sound) / rms(reference), 1.0, c.energy);
  EXPECT_TRUE(allSilent(out, static_cast<std::size_t>(r.v.totalSamples())));
}

INSTANTIATE_TEST_SUITE_P(Formats, VoiceMemoriesSoundFile,
                         ::testing::Values(SoundFileCase{"Wav", "CQ.WAV", "cq.wav", SoundFormat::Wav, 0.999, 0.01},
                                           SoundFileCase{"Flac", "CQ.FLAC", "cq.flac", SoundFormat::Flac, 0.999, 0.01},
                                           SoundFileCase{"OggVorbis", "CQ.OGG", "cq.ogg", SoundFormat::OggVorbis, 0.99, 0.05}),
                         [](const ::testing::TestParamInfo<SoundFileCase>& info) { return std::string(info.param.name); });

TEST(VoiceMemories, ANameEndingInRawIsRawSoundWhateverItsBytesAre) {
  VoiceRig r;
  r.dir.write("HDR.RAW", wavBytes(sine(440, 44100, 0.1), 44100, 2));
  r.v.PlayVoiceFile("HDR.RAW");
  EXPECT_EQ(r.v.totalSamples(), static_cast<std::int32_t>(r.dir.read("HDR.RAW").size() / 2));
}

// What a file holds is what plays: a raw file's whole samples, the decoded part of a
// damaged sound file with its line, and nothing (with its line) for a sound file's name on
// something that is not sound.
TEST(VoiceMemories, OddDamagedAndForeignFiles) {
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path&)> make;  // the bytes of the file
    std::size_t played;  // samples of sound heard (about, for the damaged one)
    const char* note;    // the note line's text
  };
  const std::string flacFrames = [] {
    TempDir d;
    return writeSoundFile(d / "W.FLAC", sine(440, 22050, 2.0), 22050, 1, SoundFormat::Flac) ? d.read("W.FLAC") : std::string();
  }();
  const Case cases[] = {
      {"EMPTY.RAW", [](auto&) { return std::string(); }, 0, ""},
      {"ODD.RAW", [](auto&) { return sampleBytes(ramp(500)) + "x"; }, 500, ""},  // the last byte is left out
      {"NOTES.WAV", [](auto&) { return std::string("this is not a sound file at all\r\n"); }, 0, " NOTES.WAV is not a sound file "},
      // A FLAC cut in half, as a copy broken off leaves it.
      {"CUT.FLAC", [&](auto&) { return flacFrames.substr(0, flacFrames.size() / 2); }, 22050, " CUT.FLAC damaged: "},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "CUT.FLAC" && flacFrames.empty()) continue;
    VoiceRig r;
    r.dir.write(c.name, c.make(r.dir.path()));
    r.v.PlayVoiceFile(c.name);
    r.m.advanceMicros(2500000);
    EXPECT_FALSE(r.v.VoicePlaying()) << c.name;
    EXPECT_EQ(r.v.note().substr(0, std::string(c.note).size()), c.note) << c.name;
    Samples out = r.played();
    std::size_t heard = out.size();
    while (heard > 0 && out[heard - 1] == 0) --heard;
    if (std::string(c.name) == "CUT.FLAC") {
      EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(c.played), 4096) << c.name;
      EXPECT_NE(r.v.note().find(" of 2.0 s decoded"), std::string::npos) << r.v.note();
    } else {
      EXPECT_EQ(heard, c.played) << c.name;
    }
  }
}

TEST(VoiceMemories, StopVoiceEndsThePlaybackAtOnce) {
  VoiceRig r;
  r.dir.write("V.RAW", sampleBytes(ramp(22050)));
  r.v.PlayVoiceFile("V.RAW");
  r.m.advanceMicros(100000);
  EXPECT_TRUE(r.v.StopVoiceIfPlaying());
  EXPECT_FALSE(r.v.VoicePlaying());
  EXPECT_FALSE(r.v.soundLoaded());
  EXPECT_FALSE(r.v.soundBlaster().installed());
  std::size_t n = r.played().size();
  EXPECT_LT(n, 22050u);
  r.m.advanceMicros(500000);
  EXPECT_EQ(r.played().size(), n);
  EXPECT_FALSE(r.v.StopVoiceIfPlaying());
  r.v.ReplayVoice();  // nothing is loaded any more: nothing plays
  EXPECT_FALSE(r.v.VoicePlaying());
}

TEST(VoiceMemories, ASoundDeviceThatGoesAwayEndsThePlayback) {
  VoiceRig r(true);
  r.memory->failFromBlock(3);
  r.dir.write("V.RAW", sampleBytes(ramp(44100)));
  r.v.PlayVoiceFile("V.RAW");
  r.m.advanceMicros(5 * kBlockMicros);
  EXPECT_FALSE(r.v.VoicePlaying());
  EXPECT_TRUE(r.v.soundBlaster().card()->deviceLost());
  EXPECT_EQ(r.played().size(), 3u * 256);
  // The next playback tries the device again.
  r.memory->failFromBlock(-1);
  r.v.PlayVoiceFile("V.RAW");
  r.m.advanceMicros(100000);
  EXPECT_TRUE(r.v.VoicePlaying());
  EXPECT_GT(r.played().size(), 3u * 256);
}

// A device that takes some blocks and then none, as a sound server that froze: play()
// does not come back until the gate opens.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int blocks = 0;
};
class StallingDevice : public SoundBackend {
 public:
  StallingDevice(std::shared_ptr<Gate> gate, int takes) : gate_(std::move(gate)), takes_(takes) {}
  bool open(SoundDirection, int) override { return true; }
  bool play(const std::int16_t*, int) override {
    std::unique_lock lock(gate_->mu);
    if (++gate_->blocks > takes_) gate_->cv.wait(lock, [&] { return gate_->open; });
    return true;
  }
  bool record(std::int16_t*, int) override { return true; }
  void close(bool) override {}

 private:
  std::shared_ptr<Gate> gate_;
  int takes_;
};

TEST(VoiceMemories, ASoundDeviceThatStopsTakingSamplesEndsThePlaybackAndIsNeverWaitedFor) {
  auto gate = std::make_shared<Gate>();
  auto r = std::make_unique<VoiceRig>(std::make_unique<StallingDevice>(gate, 4), true);
  r->dir.write("V.RAW", sampleBytes(ramp(2 * 22050)));
  auto quiet = [&] {
    for (int i = 0; i < 400 && r->v.VoicePlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !r->v.VoicePlaying();
  };
  r->v.PlayVoiceFile("V.RAW");
  ASSERT_TRUE(quiet()) << "the 2 s message ended when the device stopped taking samples";
  r->m.idle();
  EXPECT_EQ(r->v.note(), " sound device not answering ");
  // The device is still stuck: the next message is refused at once and plays nothing.
  r->v.PlayVoiceFile("V.RAW");
  EXPECT_FALSE(r->v.VoicePlaying());
  EXPECT_EQ(r->v.note(), " sound device not answering ");
  // The end does not wait for it: the call stuck in the device stays behind.
  r.reset();
  {
    std::lock_guard lock(gate->mu);
    gate->open = true;
  }
  gate->cv.notify_all();
}

TEST(VoiceMemories, TheCardsOwnThreadPlaysInRealTimeAndStopsAtOnce) {
  VoiceRig r(true, true);
  const Samples sound = ramp(4410);  // 0.2 s
  r.dir.write("V.RAW", sampleBytes(sound));
  auto waitQuiet = [&] {
    for (int i = 0; i < 600 && r.v.VoicePlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto start = std::chrono::steady_clock::now();
  r.v.PlayVoiceFile("V.RAW");
  waitQuiet();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.v.VoicePlaying());
  EXPECT_GE(took, 0.19);
  Samples out = r.played();
  ASSERT_GE(out.size(), sound.size());
  EXPECT_EQ(Samples(out.begin(), out.begin() + static_cast<long>(sound.size())), sound);

  r.v.PlayVoiceFile("V.RAW");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  r.v.StopVoice();
  std::size_t n = r.played().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(r.played().size(), n + 256);  // at most the block that was on its way
  EXPECT_LT(r.played().size(), out.size() + sound.size());
}

TEST(SoundDevice, AlsaTakesAPlaybackAndARecordingOnItsNullDevice) {
  if (!alsaDeviceUsable("null")) GTEST_SKIP() << "no ALSA null device";
  AlsaSoundBackend b("null");
  Samples block(256, 1000);
  ASSERT_TRUE(b.open(SoundDirection::Playback, 22050));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(b.play(block.data(), 256));
  b.close(true);
  ASSERT_TRUE(b.open(SoundDirection::Recording, 22050));
  EXPECT_TRUE(b.record(block.data(), 256));
  b.close(false);
}

}  // namespace
}  // namespace zum::test
