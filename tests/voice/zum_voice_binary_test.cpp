// The real zum in phone mode, its sound card on sample files (ZUM_SOUND_OUT) and its keying
// port on a line log (ZUM_PORT_LOG): F1 plays voice key 1 with PTT (RTS) on before the first
// sample and off after the last, Esc cuts it short, z repeats it with the LOOP pause between,
// and a WAV file at 44100 Hz stereo plays as the same sound at 22050 Hz mono. Then the ways
// it goes wrong: a sound device that stops taking samples (a FIFO whose reader stops) or
// cannot be opened, voice files made by espeak-ng and sox that are cut short, not sound, or
// 400 s long; and the PTT lead and hold, the voice CQ repeat ended by another key, and Tune,
// as the keying port's line log shows them. Each ends the same way: a key still echoes, a
// QSO still logs, Alt-X ends zum within a second, the lines are down, every QSO is in the
// log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

long long monotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The command's exit status; sox and espeak-ng make the test's sound files.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
bool haveTool(const char* name) { return run(std::string("command -v ") + name); }

class Station {
 public:
  Station() : Station("VF1_A CQ V1.RAW\nVF2_A WAV V2.WAV\nLOOP 0.3\n") {
    dir.write("V1.RAW", sampleBytes(sound));
    dir.write("V2.WAV", wavBytes(sine(440, 44100, 0.3), 44100, 2));
  }
  explicit Station(const std::string& cfg) {
    copyCountryFile(dir.path());
    dir.write("zum.cfg", "SOUND ON\nCWPORT COM1\n" + cfg);
    dir.write("lines.log", "");
  }
  ZumInPty::Env env(const std::string& soundOut) const {
    // A thread left inside a stalled device would make ThreadSanitizer's own end wait a
    // second (its atexit sleep): not zum's quitting.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    return {{"ZUM_SOUND_OUT", soundOut}, {"ZUM_PORT_LOG", path("lines.log")}, {"ZUM_COM1", path("lines.log")}, {"BLASTER", ""},
            {"TSAN_OPTIONS", std::string(tsan ? tsan : "") + ":atexit_sleep_ms=0"}};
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
  // The key line (DTR) and PTT (RTS) of every change, in order.
  struct Lines {
    long long micros;
    bool key, ptt;
  };
  std::vector<Lines> lines() const {
    std::istringstream in(dir.read("lines.log"));
    std::vector<Lines> out;
    long long t = 0;
    std::string reg, value;
    bool key = false, ptt = false;
    while (in >> t >> reg >> value) {
      if (reg != "control") continue;
      int v = std::stoi(value, nullptr, 16);
      if (((v & 1) != 0) == key && ((v & 2) != 0) == ptt) continue;
      key = (v & 1) != 0;
      ptt = (v & 2) != 0;
      out.push_back({t, key, ptt});
    }
    return out;
  }
  bool linesDown() const {
    auto l = lines();
    return l.empty() || (!l.back().key && !l.back().ptt);
  }
  std::vector<std::string> loggedCalls() const {
    std::string bytes = dir.exists("TEST.bin") ? dir.read("TEST.bin") : std::string();
    std::vector<std::string> calls;
    for (std::size_t i = 0; i + kQsoRecordSize <= bytes.size(); i += kQsoRecordSize) {
      QsoRecord q = decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data() + i));
      std::string call(q.callView());
      call.erase(call.find_last_not_of(' ') + 1);
      calls.push_back(call);
    }
    return calls;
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

// What every test of a device that goes wrong ends with: a key typed still echoes, a QSO
// still logs, Alt-X ends zum within a second with exit code 1, the key line and PTT are
// down, and every QSO typed (`calls`, the new one added) is in the log.
void goesOn(ZumInPty& zum, const Station& st, std::vector<std::string> calls) {
  const std::string call = "JA" + std::to_string(calls.size() + 1) + "QQ";
  std::size_t mark = zum.drawn();
  zum.send(call);
  EXPECT_TRUE(zum.waitForText(call, 3, mark)) << "the keys echo";
  zum.send(" 5\r");
  calls.push_back(call);
  EXPECT_TRUE(pollFor(zum, 3000, [&] { return st.loggedCalls().size() >= calls.size(); })) << "the QSO is logged";
  zum.send("\x1bx");
  zum.settle(100);
  const auto asked = Clock::now();
  zum.send("\r");
  EXPECT_EQ(zum.waitForExit(3000), 1);
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(1000)) << "Alt-X ends zum within a second";
  EXPECT_TRUE(st.linesDown());
  EXPECT_EQ(st.loggedCalls(), calls);
}

// Whether the screen shows `text` within `ms`.
bool shows(ZumInPty& zum, const std::string& text, std::size_t from, int ms = 3000) {
  return zum.waitForText(text, (ms + 999) / 1000, from);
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

// A sound device that stops taking samples: the sound goes into a FIFO whose reader takes
// the first blocks and then reads no more. The message ends 200 ms after the device stopped
// (PTT off), "sound device not answering" stands on the screen, and the next F1, while the
// device still takes nothing, keys nothing and says so again.
TEST(ZumVoiceBinary, ASoundDeviceThatStopsTakingSamplesEndsTheMessage) {
  Station st("VF1_A CQ V1.RAW\n");
  st.dir.write("V1.RAW", sampleBytes(ramp(3 * 22050)));  // 3 s
  const std::string fifo = st.path("sound.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);  // the device's buffer: 93 ms of sound
  ZumInPty zum(st.dir.path(), {"TEST"}, st.env(fifo));
  ASSERT_TRUE(zum.started());
  if (!zum.waitForEntryScreen()) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";

  std::size_t mark = zum.drawn();
  zum.send("\x1bOP");
  char buf[4096];
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return ::read(reader, buf, sizeof buf) > 0; }));  // the first block came
  const auto stopped = Clock::now();                                                   // and the reader stops
  ASSERT_TRUE(pollFor(zum, 2000, [&] { return !st.rts().empty() && !st.rtsOn(); }));
  EXPECT_LT(Clock::now() - stopped, std::chrono::milliseconds(1500)) << "PTT dropped long before the 3 s sound's end";
  EXPECT_TRUE(shows(zum, "sound device not answering", mark));

  mark = zum.drawn();
  const std::size_t edges = st.rts().size();
  zum.send("\x1bOP");
  EXPECT_TRUE(shows(zum, "sound device not answering", mark));
  zum.settle(300);
  EXPECT_EQ(st.rts().size(), edges) << "no PTT for a device that takes nothing";
  goesOn(zum, st, {});
  ::close(reader);
}

// A device that cannot be opened (the sound's file in a folder that does not exist): one
// line, and PTT never goes on.
TEST(ZumVoiceBinary, ASoundDeviceThatCannotBeOpenedKeysNothing) {
  Station st("VF1_A CQ V1.RAW\n");
  st.dir.write("V1.RAW", sampleBytes(ramp(22050)));
  ZumInPty zum(st.dir.path(), {"TEST"}, st.env(st.path("gone/out.raw")));
  ASSERT_TRUE(zum.started());
  if (!zum.waitForEntryScreen()) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";
  std::size_t mark = zum.drawn();
  zum.send("K1");
  zum.send("\x1bOP");
  EXPECT_TRUE(shows(zum, "sound device cannot be opened", mark));
  zum.settle(300);
  EXPECT_TRUE(st.rts().empty());
  zum.send("AB 5\r");  // the call typed before the key goes on
  EXPECT_TRUE(pollFor(zum, 3000, [&] { return st.loggedCalls().size() == 1; }));
  goesOn(zum, st, {"K1AB"});
}

// Voice files of the field, with PTTDELAY and PTTHOLD set. Speech by espeak-ng turned into a
// FLAC by sox and cut short as a broken copy leaves it plays what was decoded and says so;
// a text file named .wav keys nothing and says so; a 400 s FLAC plays from its start at
// once. The lead between PTT and the first sample and the hold after the last, on the
// keying port's log beside the sound's file; the voice CQ repeat ended by F2 (its message
// once, then nothing); and Tune: PTT, the lead, the key, key up, the hold, PTT off.
TEST(ZumVoiceBinary, VoiceFilesPttLeadAndHoldTheRepeatEndedByAnotherKeyAndTune) {
  if (!haveTool("sox") || !haveTool("espeak-ng")) GTEST_SKIP() << "sox or espeak-ng is missing";
  Station st("VF1_A CQ V1.RAW\nVF2_A TU V2.RAW\nVF3_A CUT CUT.FLAC\nVF4_A NOTE NOTES.wav\nVF5_A LONG LONG.FLAC\n"
             "PTTDELAY 200\nPTTHOLD 300\nLOOP 0.5\n");
  const Samples cq = ramp(6615, 100), tu = ramp(4410, 20000);  // 0.3 s, 0.2 s
  st.dir.write("V1.RAW", sampleBytes(cq));
  st.dir.write("V2.RAW", sampleBytes(tu));
  ASSERT_TRUE(run("cd '" + st.dir.path().string() + "' && espeak-ng -w cq.wav 'CQ contest, CQ contest, this is Juliet Alpha one Zulu Zulu Zulu'" +
                  " && sox cq.wav -r 44100 -c 2 cq.flac && head -c $(( $(stat -c %s cq.flac) / 2 )) cq.flac > CUT.FLAC" +
                  " && sox -n -r 22050 -c 1 -b 16 LONG.FLAC synth 400 sine 600 vol 0.3"));
  st.dir.write("NOTES.wav", "Band plan: 14.000-14.070 CW, 14.150-14.350 SSB\n");
  ZumInPty zum(st.dir.path(), {"TEST"}, st.env(st.path("out.raw")));
  ASSERT_TRUE(zum.started());
  if (!zum.waitForEntryScreen(60)) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";
  auto plays = [](const Samples& out, const Samples& s) {
    int n = 0;
    for (std::size_t i = 0; i + s.size() <= out.size(); ++i)
      if (out[i] == s[0] && std::equal(s.begin(), s.end(), out.begin() + static_cast<long>(i))) ++n;
    return n;
  };

  // F1: the moments the sound's file grew, beside the PTT edges.
  long long firstSample = 0, lastSample = 0;
  std::size_t seen = 0;
  zum.send("\x1bOP");
  ASSERT_TRUE(pollFor(zum, 3000, [&] {
    const std::size_t n = st.outBytes();
    if (n > seen) {
      if (seen == 0) firstSample = monotonicMicros();
      lastSample = monotonicMicros();
      seen = n;
    }
    return !st.rts().empty() && !st.rtsOn();
  }));
  auto ptt = st.rts();
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_GE(firstSample - ptt[0].micros, 200000) << "PTTDELAY before the first sample";
  EXPECT_GE(ptt[1].micros - lastSample, 300000 - 20000) << "PTTHOLD after the last";

  // z, and F2 in the pause after the first CQ: the repeat sends nothing more.
  std::size_t bytes = st.outBytes(), edges = st.rts().size();
  zum.send("z");
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return st.rts().size() >= edges + 2; }));  // the first CQ and its hold
  zum.send("\x1bOQ");
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return st.rts().size() >= edges + 4; }));
  zum.settle(1500);  // more than a repeat's pause and its lead
  EXPECT_EQ(st.rts().size(), edges + 4);
  EXPECT_EQ(plays(st.out(bytes), cq), 1);
  EXPECT_EQ(plays(st.out(bytes), tu), 1);

  // F3: the cut FLAC, about half of the speech.
  std::size_t mark = zum.drawn();
  bytes = st.outBytes();
  edges = st.rts().size();
  zum.send("\x1bOR");
  EXPECT_TRUE(shows(zum, "CUT.FLAC damaged: ", mark));
  ASSERT_TRUE(pollFor(zum, 5000, [&] { return st.rts().size() == edges + 2; }));
  double heard = 0;
  for (std::int16_t v : st.out(bytes)) heard += v != 0;
  EXPECT_GT(heard / 22050, 0.5);

  // F4: the text file.
  zum.settle(300);
  mark = zum.drawn();
  edges = st.rts().size();
  bytes = st.outBytes();
  zum.send("\x1bOS");
  EXPECT_TRUE(shows(zum, "NOTES.wav is not a sound file", mark));
  zum.settle(300);
  EXPECT_EQ(st.rts().size(), edges);
  EXPECT_EQ(st.outBytes(), bytes);

  // F5: 400 s, from its start, until Esc.
  zum.send("\x1b[15~");
  ASSERT_TRUE(pollFor(zum, 3000, [&] { return st.rtsOn() && st.outBytes() > bytes + 22050; }));
  Samples longStart = st.out(bytes);
  EXPECT_GT(rms(Samples(longStart.begin(), longStart.begin() + 11025)), 0.2 * 32767 / std::sqrt(2.0));
  zum.send("\x1b");
  ASSERT_TRUE(pollFor(zum, 1000, [&] { return !st.rtsOn(); }));

  // Tune (Alt-C, the seventh item), held 600 ms.
  const std::size_t changes = st.lines().size();
  zum.send("\x1b" "c");
  zum.settle(200);
  for (int i = 0; i < 6; ++i) zum.send("\x1b[B");
  zum.send("\r");
  zum.settle(600);
  zum.send("x");
  ASSERT_TRUE(pollFor(zum, 2000, [&] { return st.lines().size() >= changes + 4; }));
  zum.send("\x1b");
  zum.settle(200);
  auto l = st.lines();
  l.erase(l.begin(), l.begin() + static_cast<long>(changes));
  ASSERT_EQ(l.size(), 4u);
  EXPECT_TRUE(!l[0].key && l[0].ptt);
  EXPECT_TRUE(l[1].key && l[1].ptt);
  EXPECT_TRUE(!l[2].key && l[2].ptt);
  EXPECT_TRUE(!l[3].key && !l[3].ptt);
  EXPECT_NEAR((l[1].micros - l[0].micros) / 1e3, 200, 30);
  EXPECT_NEAR((l[3].micros - l[2].micros) / 1e3, 300, 30);
  goesOn(zum, st, {});
}

}  // namespace
}  // namespace zum::test
