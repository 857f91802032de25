// The keyer in the whole program: function keys, Tab's exchange, Esc, keyboard mode, the
// keying port of zum.cfg, on the headless machine with a recorder behind COM1; and every
// way a transmission ends, on a serial and on a printer port, leaving key line and PTT up.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <functional>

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
  // `portName` is the port CWPORT names in the configuration.
  explicit KeyerRun(const std::string& cfg = kConfig, const std::string& portName = "COM1")
      : LoggerRun({"/CW", "TEST"}) {
    dir.write("zum.cfg", cfg);
    dir.write("ttyFAKE", "");
    port = (dir.path() / "ttyFAKE").string();
    machine.setEnv("ZUM_" + portName, port);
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

// ---- every way a transmission ends leaves the transmitter unkeyed ----

// The moments PTT changed: RTS (control bit 1) on a serial port, data bit 3 on a printer port.
std::vector<PortRecorder::Edge> pttEdges(const PortRecorder& rec, bool serial) {
  std::vector<PortRecorder::Edge> edges;
  bool on = false;
  for (const auto& w : rec.writes()) {
    if (w.reg != (serial ? PortRecorder::Control : PortRecorder::Data)) continue;
    bool o = (w.value & (serial ? 0x02 : 0x08)) != 0;
    if (o != on) edges.push_back({w.when, o});
    on = o;
  }
  return edges;
}

// Whole keyer ticks between two moments of the machine's clock (both on the tick grid, or
// the same moment).
std::int64_t ticksBetween(std::int64_t from, std::int64_t to) {
  return std::llround(static_cast<double>(to - from) * kTimerTickHz / 1e6);
}

struct EndCase {
  const char* name;
  // Scripts the transmission and its end; `mark` notes the moment the end is asked for.
  std::function<void(KeyerRun&, std::function<void()> mark)> script;
  // When PTT must go down: ticks after the asked-for end (`fromMark`), or else ticks after
  // the last key-line release.
  bool fromMark;
  std::int64_t ticks;
  int exitCode = -1;  // -1: the keys ran out with zum still running
};

TEST(ZumKeyer, EveryWayATransmissionEndsReleasesKeyAndPtt) {
  const std::string cfg = std::string(kConfig) + "PTTDELAY 200\nPTTHOLD 200\nF4_A " + std::string(98, 'E') + "\n";
  // At 30 wpm: the character space after the last element lasts 139 ticks, then one tick
  // for the slot's end before ")" drops PTT.
  constexpr std::int64_t kAfterLastChar = 139 + 1;
  // A paddle character: its element space (47), 69 ticks of waiting for a further element,
  // then the PTT hold of 200 ms (232 ticks) and the tick that ends it.
  constexpr std::int64_t kAfterPaddleChar = 47 + 69 + 232 + 1;
  auto mid = [](KeyerRun& r) {
    r.machine.pushKey(keys::F1);
    r.machine.pushPause(700);
  };
  const EndCase cases[] = {
      {"End of the message", [](KeyerRun& r, auto) {
         r.machine.pushKey(keys::F1);
         r.machine.pushPause(9000);
       }, false, kAfterLastChar},
      {"Esc", [&](KeyerRun& r, auto mark) {
         mid(r);
         r.machine.pushAction(mark);
         r.machine.pushKey(keys::Esc);
         r.machine.pushPause(500);
       }, true, 0},
      {"typing into a Ctrl-Z CQ repeat", [](KeyerRun& r, auto mark) {
         r.machine.pushKey(keys::CtrlZ);
         r.machine.pushPause(700);
         r.machine.pushAction(mark);
         r.machine.typeText("K");
         r.machine.pushPause(3000);
       }, true, 0},
      {"keyboard mode left with ;", [](KeyerRun& r, auto) {
         r.machine.pushKey(0x1769);  // i
         r.machine.typeText("TEST;");
         r.machine.pushPause(4000);
       }, false, kAfterLastChar},
      {"keyboard mode left with Esc", [](KeyerRun& r, auto mark) {
         r.machine.pushKey(0x1769);
         r.machine.typeText("PARIS PARIS");
         r.machine.pushPause(800);
         r.machine.pushAction(mark);
         r.machine.pushKey(keys::Esc);
         r.machine.pushPause(500);
       }, true, 0},
      {"paddle break-in", [&](KeyerRun& r, auto) {
         mid(r);
         r.machine.pushAction([&r] { r.machine.setMouseButtons(2); });  // right button: dot
         r.machine.pushPause(400);  // after the PTT lead, dots
         r.machine.pushAction([&r] { r.machine.setMouseButtons(0); });
         r.machine.pushPause(3000);
       }, false, kAfterPaddleChar},
      {"message cut to the buffer", [](KeyerRun& r, auto) {
         r.machine.pushKey(0x3E00);  // F4
         r.machine.pushPause(25000);
       }, false, kAfterLastChar},
      {"quit", [&](KeyerRun& r, auto mark) {
         mid(r);
         r.machine.pushAction(mark);
         r.quit();
       }, true, 0, 1},
      {"SIGTERM", [&](KeyerRun& r, auto mark) {
         mid(r);
         r.machine.pushAction(mark);
         r.machine.pushSignal(SIGTERM);
       }, true, 0, 128 + SIGTERM},
  };
  for (const EndCase& c : cases) {
    for (bool serial : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (serial ? " on COM1" : " on LPT1"));
      KeyerRun r(cfg + "CWPORT " + (serial ? "COM1" : "LPT1") + "\n", serial ? "COM1" : "LPT1");
      std::int64_t marked = -1;
      c.script(r, [&] { marked = r.machine.monotonicMicros(); });
      r.go();
      EXPECT_EQ(r.exitCode, c.exitCode);
      ASSERT_NE(r.rec(), nullptr);
      PortRecorder& rec = *r.rec();
      // Key line up, PTT off.
      EXPECT_EQ(rec.readControl() & 0x01, 0);
      EXPECT_EQ(serial ? rec.readControl() & 0x02 : rec.readData() & 0x08, 0);
      // PTT went up once and down once, at its moment.
      auto ptt = pttEdges(rec, serial);
      ASSERT_EQ(ptt.size(), 2u);
      EXPECT_TRUE(ptt[0].down);
      EXPECT_FALSE(ptt[1].down);
      auto keys = rec.keyEdges();
      ASSERT_FALSE(keys.empty());
      EXPECT_FALSE(keys.back().down);
      std::int64_t from = c.fromMark ? marked : keys.back().when;
      ASSERT_GE(from, 0);
      EXPECT_EQ(ticksBetween(from, ptt[1].when), c.ticks);
      if (std::string(c.name) == "message cut to the buffer") {
        EXPECT_EQ(keys.size(), 2u * 97);  // "(" and 97 of the 98 characters fit before ")"
      }
    }
  }
}

// Esc on an idle entry line releases a key line or PTT left on before the main menu opens,
// without waiting for the keyer's next tick. Every way a transmission ends releases them
// itself (the test above), so here the lines are set on the port, behind the keyer's back,
// while its timer is parked (nothing to time): only Esc can release them. The operator's
// PTT (the yen key) stays.
TEST(ZumKeyer, EscOnAnIdleEntryLineReleasesLeftLinesBeforeTheMenuOpens) {
  struct Case {
    const char* name;
    bool key, ptt;     // the lines set on the port
    bool operatorPtt;  // PTT switched on with the yen key instead
  };
  const Case cases[] = {
      {"key line left down", true, false, false},
      {"PTT left on", false, true, false},
      {"key line and PTT left on", true, true, false},
      {"the operator's PTT", false, false, true},
  };
  const std::string backup = sj("   バックアップ   ");
  for (const Case& c : cases) {
    for (bool serial : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (serial ? " on COM1" : " on LPT1"));
      const std::string portName = serial ? "COM1" : "LPT1";
      KeyerRun r(std::string(kConfig) + "CWPORT " + portName + "\n", portName);
      auto keyOn = [&] { return (r.rec()->readControl() & 0x01) != 0; };
      auto pttOn = [&] { return serial ? (r.rec()->readControl() & 0x02) != 0 : (r.rec()->readData() & 0x08) != 0; };
      if (c.operatorPtt) r.machine.pushKey(keys::Yen);
      r.machine.pushPause(500);
      bool parked = false, setOn = false;
      std::uint64_t ticksBefore = 0;
      r.machine.pushAction([&] {
        parked = r.machine.timerParked();
        ticksBefore = r.machine.timerTicksRun();
        if (c.key) r.rec()->writeControl(static_cast<std::uint8_t>(r.rec()->readControl() | 0x01));
        if (c.ptt && serial) r.rec()->writeControl(static_cast<std::uint8_t>(r.rec()->readControl() | 0x02));
        if (c.ptt && !serial) r.rec()->writeData(static_cast<std::uint8_t>(r.rec()->readData() | 0x08));
        setOn = (c.key && keyOn()) || ((c.ptt || c.operatorPtt) && pttOn());
      });
      r.machine.pushKey(keys::Esc);
      // At the menu's first key wait.
      bool menuShown = false, keyAtMenu = true, pttAtMenu = true;
      std::uint64_t ticksAtMenu = 0;
      r.machine.pushAction([&] {
        for (int row = 3; row <= 12; ++row) menuShown = menuShown || r.row(row).find(backup) != std::string::npos;
        keyAtMenu = keyOn();
        pttAtMenu = pttOn();
        ticksAtMenu = r.machine.timerTicksRun();
      });
      r.go();
      EXPECT_TRUE(r.keysRanOut);
      ASSERT_NE(r.rec(), nullptr);
      EXPECT_TRUE(parked);
      EXPECT_TRUE(setOn);
      EXPECT_TRUE(menuShown);
      EXPECT_EQ(ticksAtMenu, ticksBefore) << "no tick of the keyer in between";
      EXPECT_FALSE(keyAtMenu);
      EXPECT_EQ(pttAtMenu, c.operatorPtt);
    }
  }
}

}  // namespace
}  // namespace zum::test
