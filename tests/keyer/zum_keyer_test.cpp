// The keyer in the whole program: function keys, Tab's exchange, Esc, keyboard mode, the
// keying port of zum.cfg, on the headless machine with a recorder behind COM1.
#include <gtest/gtest.h>

#include "../e2e/logger_run.h"
#include "keyer/keyer_subsystems.h"
#include "keyer_support.h"

namespace zum::test {
namespace {

const char* kConfig =
    "MYCALL JA1ZZZ\n"
    "F1_A CQ $M TEST\n"
    "F2_A $C 5NN $S\n"
    "F3_A TU\n"
    "F8_A $C DUPE\n"
    "CWPORT COM1\n"
    "WPM 30\n";

struct KeyerRun : LoggerRun {
  std::string port;
  explicit KeyerRun(const std::string& cfg = kConfig) : LoggerRun({"/CW", "TEST"}) {
    dir.write("zum.cfg", cfg);
    dir.write("ttyFAKE", "");
    port = (dir.path() / "ttyFAKE").string();
    machine.setEnv("ZUM_COM1", port);
  }
  void go() { runWith(makeKeyerSubsystems); }
  PortRecorder* rec() { return machine.portRecorder(port); }
  // The text keyed since `from` (µs), decoded at 30 wpm.
  std::string sent(std::int64_t from = 0) {
    if (!rec()) return "<no port>";
    std::vector<PortRecorder::Edge> e;
    for (auto& x : rec()->keyEdges())
      if (x.when >= from) e.push_back(x);
    return decodeEdges(e, 47 * 1e6 / kTimerTickHz);
  }
};

TEST(ZumKeyer, F1SendsMessageOneOfTheBank) {
  KeyerRun r;
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(8000);
  r.go();
  EXPECT_TRUE(r.keysRanOut);
  EXPECT_EQ(r.sent(), "CQ JA1ZZZ TEST");
  // The label line and the keyer status.
  EXPECT_EQ(r.text(1, 25, 8), "CQ JA1Z ");  // $M of message 1 is filled in at start-up
  EXPECT_EQ(r.text(45, 3, 2), "ST");
  EXPECT_EQ(r.text(49, 3, 2), "30");
}

TEST(ZumKeyer, TabOnAFreshCallMovesToTheNumberWhenTheCallIsOut) {
  KeyerRun r;
  r.machine.typeText("K1AB");
  r.machine.pushKey(keys::Tab);
  r.machine.pushPause(2500);  // the call is out after about 1.9 s
  r.machine.typeText("123");
  r.machine.pushKey(keys::Enter);
  r.machine.pushPause(3000);
  r.quit();
  r.go();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.sent(), "K1AB 5NN OOA");
  auto recs = r.records("TEST.bin");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].callView(), "K1AB      ");
  EXPECT_EQ(recs[0].rcvdView(), "123 ");
  EXPECT_FALSE(r.machine.timerRunning());
}

TEST(ZumKeyer, TabTypedOverBeforeTheCallIsOutCorrectsIt) {
  KeyerRun r;
  r.machine.typeText("K1AB");
  r.machine.pushKey(keys::Tab);
  r.machine.pushPause(300);  // inside the "K"
  r.machine.typeText("C");   // K1ABC goes out
  r.machine.pushPause(8000);
  r.go();
  EXPECT_EQ(r.sent(), "K1ABC 5NN OOA");
}

TEST(ZumKeyer, TabOnADupeSendsMessageEightAndClearsTheLine) {
  KeyerRun r;
  r.logQso("K1AB", "5");
  r.machine.typeText("K1AB");
  std::int64_t start = 0;
  r.machine.pushKey(keys::Tab);
  r.machine.pushPause(5000);
  r.machine.pushKey('x');  // the DUPE display waits for a key
  r.go();
  EXPECT_TRUE(r.keysRanOut);
  EXPECT_EQ(r.sent(start), "K1AB DUPE");
  EXPECT_EQ(r.text(12, 23, 10), "          ");
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
}

TEST(ZumKeyer, EscStopsThenASecondEscOpensTheMenu) {
  KeyerRun r;
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(700);
  r.machine.pushKey(keys::Esc);
  r.machine.pushPause(3000);
  r.go();
  // Stopped inside the transmission: only its beginning went out, the key line is up.
  std::string s = r.sent();
  EXPECT_TRUE(std::string("CQ JA1ZZZ TEST").rfind(s.substr(0, s.size() - 1), 0) == 0) << s;
  EXPECT_LT(s.size(), 5u);
  EXPECT_EQ(r.rec()->readControl() & 1, 0);
  std::string backup = sj("   バックアップ   ");
  EXPECT_EQ(r.row(4).find(backup), std::string::npos);  // no menu yet

  KeyerRun m;
  m.machine.pushKey(keys::F1);
  m.machine.pushPause(700);
  m.machine.pushKey(keys::Esc);
  m.machine.pushKey(keys::Esc);
  m.go();
  bool shown = false;
  for (int row = 3; row <= 12; ++row) shown = shown || m.row(row).find(backup) != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST(ZumKeyer, KeyboardModeSendsWhatIsTyped) {
  KeyerRun r;
  r.machine.pushKey(0x1769);  // i
  r.machine.typeText("TEST");
  r.machine.pushPause(3000);
  r.go();
  EXPECT_EQ(r.sent(), "TEST");
  EXPECT_EQ(r.text(22, 11, 4), "TEST");
  EXPECT_EQ(r.machine.video().attrAt(22, 11), 0x09);
}

TEST(ZumKeyer, SpeedKeysAndSidetoneToggleOnTheStatusLine) {
  KeyerRun r;
  r.machine.pushKey(0x1579);  // y
  r.machine.pushKey(0x1579);
  r.machine.pushKey(0x1675);  // u
  r.machine.pushKey(keys::CtrlT);
  r.go();
  EXPECT_EQ(r.text(49, 3, 3), "31 ");
  EXPECT_EQ(r.text(45, 3, 2), "  ");
}

TEST(ZumKeyer, KeyingPortThatCannotBeOpenedIsReportedAndZumGoesOn) {
  KeyerRun r;
  r.machine.failPort(r.port);
  r.machine.pushKey(keys::F1);
  r.machine.pushPause(2000);
  r.logQso("K1AB", "5");
  r.quit();
  r.go();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.rec(), nullptr);
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
}

}  // namespace
}  // namespace zum::test
