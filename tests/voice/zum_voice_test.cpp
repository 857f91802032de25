// The voice keyer in the whole program: F1-F8 and Shift-F1-F8 in phone mode, Esc, the voice
// CQ repeat, PTT on the keying port following the playback, recordings, and the ways a
// voice file or the extended memory can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/sound/sound_backends.h"
#include "voice_support.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kShiftF(int n) { return static_cast<std::uint16_t>(keys::ShiftF1 + (n - 1) * 0x100); }
constexpr std::uint16_t kF(int n) { return static_cast<std::uint16_t>(keys::F1 + (n - 1) * 0x100); }
constexpr std::uint16_t kF_ = 0x2166;  // f: the other bank
constexpr std::uint16_t kZ = 0x2C7A;   // z: CQ repeat

TEST(ZumVoice, F1PlaysVoiceKeyOneWithPttAroundTheSound) {
  const Samples sound = ramp(3000);
  VoiceRun r("VF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(sound));
  auto b = std::make_unique<MemorySoundBackend>();
  MemorySoundBackend* mem = b.get();
  r.machine.setSoundBackend(std::move(b));
  std::vector<std::int64_t> blockAt;
  mem->onBlock([&](int) { blockAt.push_back(r.machine.monotonicMicros()); });
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(1000);
  r.go();
  EXPECT_EQ(r.text(1, 25, 7), "CQ     ");
  EXPECT_EQ(r.attr(1, 25), 0x20);
  Samples out = mem->played();
  ASSERT_GE(out.size(), sound.size());
  EXPECT_EQ(Samples(out.begin(), out.begin() + 3000), sound);
  EXPECT_TRUE(allSilent(out, 3000));
  auto ptt = r.pttEdges();
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_TRUE(ptt[0].down);
  EXPECT_LE(ptt[0].when, blockAt.front());                   // on before the first sample
  EXPECT_GE(ptt[1].when, blockAt[(3000 + 255) / 256 - 1]);  // off after the last
  EXPECT_FALSE(r.pttOn());
}

TEST(ZumVoice, EscStopsThePlaybackAndDropsPtt) {
  VoiceRun r("VF2_A TU V2.RAW\n");
  r.dir.write("V2.RAW", sampleBytes(ramp(22050)));
  r.machine.pushKey(kF(2));
  r.machine.pushPause(300);
  r.machine.pushKey(keys::Esc);
  r.machine.pushPause(500);
  r.go();
  Samples out = r.played();
  EXPECT_GT(out.size(), 4000u);
  EXPECT_LT(out.size(), 8000u);
  EXPECT_EQ(Samples(out.begin(), out.begin() + 4000), ramp(4000));
  EXPECT_FALSE(r.pttOn());
  auto ptt = r.pttEdges();
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_NEAR(static_cast<double>(ptt[1].when - ptt[0].when), 300000, 1000);  // within a tick of the Esc
  // No main menu: the first Esc only stopped the voice.
  EXPECT_EQ(r.row(4).find(sj("   バックアップ   ")), std::string::npos);
}

TEST(ZumVoice, CqRepeatPlaysVoiceKeyOneWithTheLoopPauseBetween) {
  const Samples sound = ramp(6615);  // 0.3 s
  VoiceRun r("VF1_A CQ V1.RAW\nVF1_B OTHER V1B.RAW\nLOOP 0.5\n");
  r.dir.write("V1.RAW", sampleBytes(sound));
  r.dir.write("V1B.RAW", sampleBytes(ramp(100, 9000)));
  r.machine.pushKey(kF_);  // bank 2: the repeat plays bank 1's key all the same
  r.machine.pushKey(kZ);
  r.machine.pushPause(2600);
  r.machine.pushKey(keys::Esc);
  r.machine.pushPause(300);
  r.go();
  auto ptt = r.pttEdges();
  ASSERT_GE(ptt.size(), 6u);
  // Whole plays, and the pauses between them; Esc cuts the last play short.
  for (std::size_t i = 0; i + 3 < ptt.size(); i += 2) {
    double on = static_cast<double>(ptt[i + 1].when - ptt[i].when) / 1e6;
    EXPECT_NEAR(on, 0.3, 0.03) << i;
    if (i + 2 < ptt.size()) {
      EXPECT_NEAR(static_cast<double>(ptt[i + 2].when - ptt[i + 1].when) / 1e6, 0.5, 0.02) << i;
    }
  }
  EXPECT_FALSE(r.pttOn());
  // Each play is the whole sound from its start, followed by silence.
  Samples out = r.played();
  int plays = 0;
  for (std::size_t i = 0; i + sound.size() <= out.size(); ++i) {
    if (out[i] == 1 && Samples(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i + sound.size())) == sound) {
      ++plays;
      i += sound.size();
    }
  }
  EXPECT_EQ(plays, static_cast<int>(ptt.size() / 2) - 1);
}

TEST(ZumVoice, RecordingKeyThreeOfBankTwoWritesTheDefaultFileAndF3PlaysIt) {
  VoiceRun r("");
  const Samples voice = ramp(3 * 22050);
  r.dir.write("in.raw", sampleBytes(voice));
  r.machine.pushKey(kF_);
  r.machine.pushKey(kShiftF(3), true);
  r.machine.pushKey('x');         // start
  r.machine.pushPause(4000);
  r.machine.pushKey('x');         // stop after about 4 s
  r.machine.pushPause(1500);      // a while before the key that saves: not saved
  r.machine.pushKey(keys::Enter);
  r.machine.pushPause(1100);
  r.machine.pushKey(kF(3));
  r.machine.pushPause(5000);
  r.go();
  ASSERT_TRUE(r.dir.exists("ZVOICE3B.RAW"));
  Samples saved = samplesOf(r.dir.read("ZVOICE3B.RAW"));
  EXPECT_EQ(saved.size() % 256, 0u);
  EXPECT_NEAR(static_cast<double>(saved.size()) / 22050, 4.0, 0.05);
  EXPECT_EQ(Samples(saved.begin(), saved.begin() + static_cast<long>(voice.size())), voice);
  EXPECT_TRUE(allSilent(saved, voice.size()));
  Samples out = r.played();
  ASSERT_GE(out.size(), saved.size());
  EXPECT_EQ(Samples(out.begin(), out.begin() + static_cast<long>(saved.size())), saved);
  EXPECT_FALSE(r.pttOn());
}

TEST(ZumVoice, AFullRecordingSavesTenSeconds) {
  VoiceRun r("");
  r.machine.pushKey(kShiftF(1), true);
  r.machine.pushKey('x');
  r.machine.pushPause(10500);
  r.machine.pushKey(keys::Enter);
  r.machine.pushPause(1100);
  r.go();
  EXPECT_EQ(r.dir.read("ZVOICE1A.RAW").size(), 441000u);
  EXPECT_FALSE(r.pttOn());  // recording keys no transmitter
  EXPECT_TRUE(r.pttEdges().empty());
}

TEST(ZumVoice, EscAfterTheRecordingKeepsTheOldFile) {
  VoiceRun r("VF2_A TU V2.RAW\n");
  const std::string old = sampleBytes(ramp(1234));
  r.dir.write("V2.RAW", old);
  r.machine.pushKey(kShiftF(2), true);
  r.machine.pushKey('x');
  r.machine.pushPause(1500);
  r.machine.pushKey('x');
  r.go();  // the keys end at "Hit ESC to cancel recording."
  EXPECT_EQ(r.text(22, 12, 19), "Recording finished.");
  EXPECT_EQ(r.attr(22, 12), 10);
  EXPECT_EQ(r.text(22, 13, 28), "Hit ESC to cancel recording.");
  EXPECT_NE(r.row(8).find("Voice Memory #2a"), std::string::npos);

  VoiceRun c("VF2_A TU V2.RAW\n");
  c.dir.write("V2.RAW", old);
  c.machine.pushKey(kShiftF(2), true);
  c.machine.pushKey('x');
  c.machine.pushPause(1500);
  c.machine.pushKey('x');
  c.machine.pushKey(keys::Esc);
  c.machine.pushPause(1100);
  c.go();
  EXPECT_EQ(c.dir.read("V2.RAW"), old);
}

TEST(ZumVoice, NotEnoughExtendedMemoryEndsWithTheThreeLinesAndExitCodeTwo) {
  VoiceRun r("");
  r.machine.setEnv("ZUM_XMS_KB", "300");
  r.logQso("K1AB", "5");
  r.machine.pushKey(kShiftF(1), true);
  r.machine.pushKey('x');
  r.go();
  EXPECT_EQ(r.exitCode, 2);
  bool first = false, second = false, third = false;
  for (int row = 1; row <= 25; ++row) {
    first = first || r.row(row).find("ERROR:  Not enough free XMS") != std::string::npos;
    second = second || r.row(row).find("        Bytes required:  441000") != std::string::npos;
    third = third || r.row(row).find("        Bytes free:      307200") != std::string::npos;
  }
  EXPECT_TRUE(first && second && third);
  EXPECT_EQ(r.machine.endReport(), "ERROR:  Not enough free XMS\n        Bytes required:  441000\n        Bytes free:      307200");
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
  EXPECT_EQ(r.rec()->readControl() & 0x03, 0);
}

TEST(ZumVoice, AVoiceFileLargerThanExtendedMemoryEndsZumAtStartUp) {
  VoiceRun r("VF1_A CQ BIG.RAW\nPTTDELAY 10\n");
  r.machine.setEnv("ZUM_XMS_KB", "100");
  r.dir.write("BIG.RAW", std::string(200 * 1024, '\x01'));
  r.go();  // the memories are loaded before the log is opened
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.machine.endReport().find("Bytes required:  204800"), std::string::npos);
  EXPECT_NE(r.machine.endReport().find("Bytes free:      102400"), std::string::npos);
  EXPECT_FALSE(r.dir.exists("TEST.bin"));
}

// The note line: what the voice keyer says on the bottom row but one.
std::string noteLine(VoiceRun& r) { return r.text(2, 24, 78); }

TEST(ZumVoice, AVoiceFileGoneAtItsKeyIsNamedInOneLineAndTheQsoInHandGoesOn) {
  for (bool folder : {false, true}) {
    VoiceRun r("VF1_A CQ V1.RAW\n");
    const std::filesystem::path v1 = r.dir / "V1.RAW";
    r.dir.write("V1.RAW", sampleBytes(ramp(22050)));
    // The file goes away (or a folder takes its place) while it plays; F1 again finds none.
    auto mem = std::make_unique<MemorySoundBackend>();
    mem->onBlock([v1, folder](int) {
      if (!std::filesystem::is_regular_file(v1)) return;
      std::filesystem::remove(v1);
      if (folder) std::filesystem::create_directory(v1);
    });
    r.machine.setSoundBackend(std::move(mem));
    r.logQso("K1AB", "5");
    r.machine.typeText("JA1");
    r.machine.pushKey(keys::F1);
    r.machine.pushPause(1300);
    r.machine.pushKey(keys::F1);
    r.machine.pushPause(200);
    r.machine.pushAction([&] {
      const std::string want = folder ? " Runtime error 5: I/O error on file V1.RAW " : " Runtime error 2: I/O error on file V1.RAW ";
      EXPECT_EQ(noteLine(r).substr(0, want.size()), want);
      EXPECT_EQ(r.attr(2, 24), 0x4F);
    });
    r.logQso("ZZZ", "7");  // the call typed before the key goes on
    r.quit();
    r.go();
    EXPECT_EQ(r.exitCode, 1);
    auto qsos = r.records("TEST.bin");
    ASSERT_EQ(qsos.size(), 2u);
    EXPECT_EQ(qsos[1].callView().substr(0, 6), "JA1ZZZ");
    EXPECT_EQ(r.pttEdges().size(), 2u);  // the first F1 only: the second keyed nothing
    EXPECT_EQ(r.rec()->readControl() & 0x03, 0);
  }
}

// How many times the sound `s` stands whole in `all`.
int plays(const Samples& all, const Samples& s) {
  int n = 0;
  for (std::size_t i = 0; i + s.size() <= all.size(); ++i) {
    if (all[i] == s[0] && std::equal(s.begin(), s.end(), all.begin() + static_cast<long>(i))) {
      ++n;
      i += s.size() - 1;
    }
  }
  return n;
}

// A file changed on the disk is converted anew on a thread of its own: its key plays the
// sound held until the new one is ready, then the new one; one that no longer fits the
// extended memory is named, and its key does nothing.
TEST(ZumVoice, AChangedVoiceFileIsConvertedAnewAndOneTooBigIsNamed) {
  VoiceRun r("VF1_A CQ V1.RAW\nVF2_A TU V2.RAW\n");
  r.machine.setEnv("ZUM_XMS_KB", "150");
  const Samples a = ramp(2000, 100), b = ramp(3000, 5000), c = ramp(1000, 9000);
  r.dir.write("V1.RAW", sampleBytes(a));
  r.dir.write("V2.RAW", sampleBytes(c));
  VoiceMemories* voice = nullptr;
  r.machine.pushAction([&] {
    r.dir.write("V1.RAW", sampleBytes(b));
    r.dir.write("V2.RAW", std::string(200 * 1024, '\x01'));
  });
  r.machine.pushKey(keys::F1);  // the old sounds: a key press never converts
  r.machine.pushPause(500);
  r.machine.pushKey(kF(2));
  r.machine.pushPause(500);
  r.machine.pushAction([&] {
    for (int i = 0; i < 2000 && voice->converting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(500);
  r.machine.pushKey(kF(2));
  r.machine.pushPause(200);
  r.machine.pushAction([&] {
    EXPECT_EQ(noteLine(r).substr(0, 52), " Not enough free XMS for V2.RAW: 204800 bytes requir");
  });
  r.logQso("K1AB", "5");
  r.quit();
  r.runWith([&](ZumProgram& p) {
    auto sub = std::make_unique<WithVoice<KeyerSubsystems>>(p);
    voice = &sub->voice();
    return sub;
  });
  EXPECT_EQ(r.exitCode, 1);
  Samples out = r.played();
  EXPECT_EQ(plays(out, a), 1);
  EXPECT_EQ(plays(out, c), 1);
  EXPECT_EQ(plays(out, b), 1);
  EXPECT_EQ(r.pttEdges().size(), 6u);  // the last F2 keyed nothing
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
}

// A voice key during the voice CQ repeat plays its message once and ends the repeat.
TEST(ZumVoice, AnotherVoiceKeyDuringTheCqRepeatPlaysOnceAndEndsTheRepeat) {
  const Samples cq = ramp(6615, 100), tu = ramp(4410, 20000);  // 0.3 s, 0.2 s
  VoiceRun r("VF1_A CQ V1.RAW\nVF2_A TU V2.RAW\nLOOP 1.0\n");
  r.dir.write("V1.RAW", sampleBytes(cq));
  r.dir.write("V2.RAW", sampleBytes(tu));
  r.machine.pushKey(kZ);
  r.machine.pushPause(600);  // in the pause after the first CQ
  r.machine.pushKey(kF(2));
  r.machine.pushPause(4000);
  r.logQso("K1AB", "5");
  r.quit();
  r.go();
  Samples out = r.played();
  EXPECT_EQ(plays(out, cq), 1);
  EXPECT_EQ(plays(out, tu), 1);
  EXPECT_EQ(r.pttEdges().size(), 4u);
  EXPECT_FALSE(r.pttOn());
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
}

// With PTT control the lead comes before the first sample and the hold after the last;
// Esc drops PTT at once.
TEST(ZumVoice, PttLeadBeforeTheFirstSampleAndHoldAfterTheLast) {
  VoiceRun r("VF1_A CQ V1.RAW\nPTTDELAY 200\nPTTHOLD 150\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(3000)));
  auto b = std::make_unique<MemorySoundBackend>();
  std::vector<std::int64_t> blockAt;
  b->onBlock([&](int) { blockAt.push_back(r.machine.monotonicMicros()); });
  r.machine.setSoundBackend(std::move(b));
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(1000);
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(250);  // in the sound
  r.machine.pushKey(keys::Esc);
  r.machine.pushPause(500);
  r.go();
  auto ptt = r.pttEdges();
  ASSERT_EQ(ptt.size(), 4u);
  ASSERT_GE(blockAt.size(), 13u);
  const std::int64_t lead = blockAt.front() - ptt[0].when;
  EXPECT_GE(lead, 200000);
  EXPECT_LE(lead, 200000 + 11610 + 1000);  // the lead, then the card's first block
  // The hold (174 ticks) from the block after the sound's last, which ends the transfer.
  const std::int64_t lastBlock = blockAt[(3000 + 255) / 256];
  EXPECT_GE(ptt[1].when - lastBlock, 174 * 858 - 1000);
  EXPECT_LE(ptt[1].when - lastBlock, 175 * 859 + 1000);
  EXPECT_NEAR(static_cast<double>(ptt[3].when - ptt[2].when), 250000, 1000);  // Esc: no hold
  EXPECT_FALSE(r.pttOn());
}

TEST(ZumVoice, ASoundDeviceThatCannotBeOpenedRaisesNoPtt) {
  VoiceRun r("VF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(3000)));
  auto b = std::make_unique<MemorySoundBackend>();
  b->failOpen(true);
  r.machine.setSoundBackend(std::move(b));
  r.machine.typeText("K1");
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(300);
  r.machine.pushAction([&] { EXPECT_EQ(noteLine(r).substr(0, 31), " sound device cannot be opened "); });
  r.logQso("AB", "5");
  r.quit();
  r.go();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.pttEdges().empty());
  ASSERT_EQ(r.records("TEST.bin").size(), 1u);
  EXPECT_EQ(r.records("TEST.bin")[0].callView().substr(0, 4), "K1AB");
}

TEST(ZumVoice, ASoundDeviceThatGoesAwayEndsThePlaybackAndTheLoggerGoesOn) {
  VoiceRun r("VF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(44100)));
  auto b = std::make_unique<MemorySoundBackend>();
  b->failFromBlock(10);
  r.machine.setSoundBackend(std::move(b));
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(500);
  r.logQso("K1AB", "5");
  r.quit();
  r.go();
  EXPECT_EQ(r.exitCode, 1);
  auto ptt = r.pttEdges();
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_LT(ptt[1].when - ptt[0].when, 11 * 11610 + 2000);  // off right after the device went
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
}

TEST(ZumVoice, QuitWhilePlayingStopsTheVoiceAndReleasesPtt) {
  VoiceRun r("VF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(44100)));
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(200);
  r.quit();
  r.go();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.pttOn());
  EXPECT_LT(r.played().size(), 44100u / 4);
  EXPECT_FALSE(r.machine.soundCard().pcSoundIfBuilt()->transferRunning());
}

TEST(ZumVoice, TypingStopsACtrlZRepeatAndASignalStopsAPlayingMessage) {
  VoiceRun r("VF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(22050)));
  r.machine.pushKey(keys::CtrlZ);
  r.machine.pushPause(300);
  r.machine.typeText("K");
  r.machine.pushPause(500);
  r.go();
  EXPECT_EQ(r.text(12, 23, 2), "K ");  // the typed character is the call's first
  EXPECT_FALSE(r.pttOn());
  Samples out = r.played();
  EXPECT_LT(out.size(), 22050u / 2);
  EXPECT_EQ(r.pttEdges().size(), 2u);

  VoiceRun t("VF1_A CQ V1.RAW\n");
  t.dir.write("V1.RAW", sampleBytes(ramp(22050)));
  t.machine.pushKey(keys::F1);
  t.machine.pushPause(300);
  t.machine.pushSignal(SIGTERM);
  t.go();
  EXPECT_EQ(t.exitCode, 128 + SIGTERM);
  EXPECT_EQ(t.rec()->readControl() & 0x03, 0);
  EXPECT_LT(t.played().size(), 22050u / 2);
}

TEST(ZumVoice, WithoutASoundDeviceTheVoiceKeyerStaysOffAndF1SendsCw) {
  LoggerRun r({"TEST"});
  r.dir.write("zum.cfg", "SOUND ON\nCWPORT COM1\nF1_A E\nVF1_A CQ V1.RAW\n");
  r.dir.write("V1.RAW", sampleBytes(ramp(100)));
  r.dir.write("ttyFAKE", "");
  r.machine.setEnv("ZUM_COM1", (r.dir / "ttyFAKE").string());
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(500);
  r.runWith(makeVoiceSubsystems);
  PortRecorder* rec = r.machine.portRecorder((r.dir / "ttyFAKE").string());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->keyEdges().size(), 2u);  // "E": one dot
  EXPECT_EQ(r.text(1, 25, 2), "E ");      // the CW labels
}

TEST(ZumVoice, SlashCwSwitchesTheVoiceKeyerOff) {
  VoiceRun r("VF1_A CQ V1.RAW\nF1_A E\n", {"/CW", "TEST"});
  const InterruptVector bios = r.machine.bus().pic.getVector(0x0D);
  r.dir.write("V1.RAW", sampleBytes(ramp(100)));
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(500);
  r.go();
  EXPECT_TRUE(r.played().empty());
  EXPECT_EQ(r.rec()->keyEdges().size(), 2u);
  ASSERT_NE(r.machine.soundCard().pcSoundIfBuilt(), nullptr);
  EXPECT_EQ(r.machine.bus().pic.getVector(0x0D), bios);  // the card's vector is back
}

}  // namespace
}  // namespace zum::test
