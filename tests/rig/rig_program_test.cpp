// The whole logger with a radio, on the headless machine: hamlib's dummy radio in-process
// (or a scripted one) tuned while the operator waits on the entry line; the band of the QSO
// in hand, the status line and the frequencies logged checked.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/logger_run.h"
#include "converter_support.h"
#include "harness.h"
#include "platform/rig.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kB = 0x3062;

std::vector<QsoFrequency> frequencies(const TempDir& dir, const std::string& name) { return frequenciesIn(dir, name); }

// A run of zum on TEST with RIG 1 (hamlib's dummy radio) in zum.cfg, and what the entry
// line and the status line showed at the moments the test noted.
struct RadioRun : LoggerRun {
  explicit RadioRun(const std::string& rigLine = "RIG 1") : LoggerRun({"TEST"}) {
    dir.write("zum.cfg", rigLine + "\r\n");
  }
  // The radio tuned, then one poll's time.
  void tune(double hz) {
    machine.pushAction([this, hz] { ASSERT_TRUE(machine.rig() != nullptr && machine.rig()->setFrequency(hz)); });
    machine.pushPause(RigLink::kPollMs + 1);
  }
  struct Seen {
    std::string band, status;
    std::uint8_t statusAttr;
  };
  // Notes the band on the entry line and the status line now.
  void note() {
    machine.pushAction([this] {
      seen.push_back({machine.text(31, 23, 4), machine.text(57, 3, 23), machine.video().attrAt(57, 3)});
    });
  }
  std::vector<Seen> seen;
};

std::string status(const std::string& text) { return text + std::string(23 - text.size(), ' '); }

TEST(RigProgram, TheBandOfTheQsoInHandFollowsTheDummyRadioWithinOnePoll) {
  RadioRun run;
  HeadlessMachine& m = run.machine;
  m.pushPause(RigLink::kPollMs + 1);
  run.note();                      // 0: the dummy radio starts on 145 MHz
  run.tune(21025000);
  run.note();                      // 1: into 21 MHz
  run.tune(145000000);
  run.note();                      // 2: out of the bands: the band stays
  m.pushKey(kB);                   // the band key: 28 MHz
  run.tune(21200000);
  run.note();                      // 3: the radio on the band it was on: the key's band stands
  run.tune(7010500);
  run.note();                      // 4: the radio on 7 MHz
  m.typeText("JA1ABC");
  run.tune(14025300);              // while the call is typed
  run.note();                      // 5
  m.pushKey(0x3920);
  m.typeText("1");
  run.tune(3525000);               // on the number field too
  run.note();                      // 6
  m.pushKey(keys::Enter);
  run.logQso("K1AB", "2");
  run.quit();
  run.run();
  ASSERT_EQ(run.exitCode, 1) << run.machine.row(1);
  ASSERT_EQ(run.seen.size(), 7u);
  EXPECT_EQ(run.seen[0].band, "3.5 ");
  EXPECT_EQ(run.seen[0].status, status("RIG 145000.0 kHz"));
  EXPECT_EQ(run.seen[0].statusAttr, 0x0F);
  EXPECT_EQ(run.seen[1].band, "21  ");
  EXPECT_EQ(run.seen[1].status, status("RIG 21025.0 kHz"));
  EXPECT_EQ(run.seen[2].band, "21  ");
  EXPECT_EQ(run.seen[3].band, "28  ");
  EXPECT_EQ(run.seen[3].status, status("RIG 21200.0 kHz"));
  EXPECT_EQ(run.seen[4].band, "7   ");
  EXPECT_EQ(run.seen[5].band, "14  ");
  EXPECT_EQ(run.seen[6].band, "3.5 ");
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].band, 1);
  EXPECT_EQ(frequencies(run.dir, "TEST.frq"), (std::vector<QsoFrequency>{35250, 35250}));
}

TEST(RigProgram, TheDupeCheckRunsOnTheBandTheRadioMovedTheQsoInHandTo) {
  // JA1ABC is in the log on 14 MHz. With the radio on 7 MHz the call is no dupe, whether the
  // call field is left with Space (the number field opens) or Enter (the QSO is logged on 7);
  // then the radio moves to 14 MHz while the call is in hand again, and the same key refuses
  // it as a dupe.
  struct Case {
    const char* name;
    std::uint16_t key;
  } cases[] = {{"Space", 0x3920}, {"Enter", keys::Enter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool logs = c.key == keys::Enter;
    RadioRun run;
    HeadlessMachine& m = run.machine;
    struct Line {
      std::string band, call;
      std::uint8_t callAttr;
      int dupeTones;
    };
    std::vector<Line> lines;
    auto note = [&] {
      m.pushAction([&] {
        int tones = 0;
        for (const auto& t : m.tones()) tones += t.hz == 750;
        lines.push_back({m.text(31, 23, 4), m.text(12, 23, 10), m.video().attrAt(12, 23), tones});
      });
    };
    m.pushPause(RigLink::kPollMs + 1);  // the first poll opens the radio
    run.tune(14025000);
    run.logQso("JA1ABC", "1");
    run.tune(7025000);
    m.typeText("JA1ABC");
    m.pushKey(c.key);
    note();  // 0: on 7 MHz, no dupe
    if (logs) {
      m.typeText("JA1ABC");
    } else {
      m.pushKey(0x3920);  // from the number field, still blank, back to the call
    }
    run.tune(14025000);
    note();  // 1: the QSO in hand followed the radio to 14 MHz
    m.pushKey(c.key);
    m.pushPause(500);
    note();  // 2: DUPE, waiting for its key
    m.pushKey(keys::Enter);
    note();  // 3: the line cleared
    run.quit();
    run.run();
    ASSERT_EQ(run.exitCode, 1) << run.machine.row(1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].band, "7   ");
    EXPECT_EQ(lines[0].call, logs ? "          " : "JA1ABC    ");
    EXPECT_EQ(lines[0].callAttr, 0x0F);
    EXPECT_EQ(lines[0].dupeTones, 0);
    EXPECT_EQ(lines[1].band, "14  ");
    EXPECT_EQ(lines[1].call, "JA1ABC    ");
    EXPECT_EQ(lines[1].dupeTones, 0);
    EXPECT_EQ(lines[2].call, "JA1ABC    ");
    EXPECT_EQ(lines[2].callAttr, 0x0D);  // the dupe colour
    EXPECT_EQ(lines[2].dupeTones, 1);
    EXPECT_EQ(lines[3].band, "14  ");
    EXPECT_EQ(lines[3].call, "          ");
    std::vector<QsoRecord> log = run.records("TEST.bin");
    ASSERT_EQ(log.size(), logs ? 2u : 1u);
    EXPECT_EQ(log[0].band, 3);
    if (logs) {
      EXPECT_EQ(log[1].callView(), "JA1ABC    ");
      EXPECT_EQ(log[1].band, 2);
      EXPECT_EQ(frequencies(run.dir, "TEST.frq"), (std::vector<QsoFrequency>{140250, 70250}));
    }
  }
}

TEST(RigProgram, TheRadioMovingBackToTheBandOfADupeOnTheNumberFieldRefusesIt) {
  // K1ABC logged on 14 MHz; on 7 the next K1ABC gets its number, then the radio goes back
  // to 14 while the number field waits: DUPE shows without a key, and the line is cleared.
  RadioRun run;
  HeadlessMachine& m = run.machine;
  m.pushPause(RigLink::kPollMs + 1);
  run.tune(14025000);
  run.logQso("K1ABC", "001");
  run.tune(7025000);
  m.typeText("K1ABC");
  m.pushKey(0x3920);
  m.typeText("002");
  run.note();  // 0: on 7, no dupe
  run.tune(14025000);
  m.pushPause(500);  // DUPE shows and waits
  std::string call;
  std::uint8_t attr = 0;
  int dupeTones = 0;
  m.pushAction([&] {
    call = m.text(12, 23, 10);
    attr = m.video().attrAt(12, 23);
    for (const auto& t : m.tones()) dupeTones += t.hz == 750;
  });
  m.pushKey(keys::Enter);  // dismisses DUPE
  m.pushPause(100);
  m.pushKey(keys::Enter);  // the cleared line logs nothing
  run.note();              // 1
  run.quit();
  run.run();
  ASSERT_EQ(run.exitCode, 1) << run.machine.row(1);
  ASSERT_EQ(run.seen.size(), 2u);
  EXPECT_EQ(run.seen[0].band, "7   ");
  EXPECT_EQ(call, "K1ABC     ");
  EXPECT_EQ(attr, 0x0D);
  EXPECT_EQ(dupeTones, 1);
  EXPECT_EQ(run.seen[1].band, "14  ");
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].band, 3);
}

TEST(RigProgram, NonsenseFromTheRadioNeverChangesTheBandNorReachesTheLog) {
  RadioRun run;
  auto radio = std::make_shared<ScriptedRig>();
  radio->setRadioFrequency(14025000);
  run.machine.setRig(radio);
  run.machine.pushPause(RigLink::kPollMs + 1);
  const double nonsense[] = {0, -14025000, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 6e11};
  for (double hz : nonsense) {
    run.tune(hz);
    run.note();
  }
  run.logQso("JA1ABC", "1");
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  ASSERT_EQ(run.seen.size(), std::size(nonsense));
  for (const auto& s : run.seen) {
    EXPECT_EQ(s.band, "14  ");
    EXPECT_EQ(s.status, status("RIG: no frequency"));
  }
  EXPECT_EQ(frequencies(run.dir, "TEST.frq"), (std::vector<QsoFrequency>{0}));
}

TEST(RigProgram, ARadioThatStopsAnsweringIsShownRetriedAndTheLoggingGoesOn) {
  RadioRun run;
  auto radio = std::make_shared<ScriptedRig>();
  radio->setRadioFrequency(7025000);
  run.machine.setRig(radio);
  HeadlessMachine& m = run.machine;
  run.logQso("JA1ABC", "1");
  m.pushPause(RigLink::kPollMs + 1);
  run.logQso("JA2ABC", "2");
  int opensWhenDown = 0;
  m.pushAction([&] {
    radio->setAnswering(false);
    opensWhenDown = radio->opens();
  });
  m.pushPause(RigLink::kPollMs + 1);
  run.note();  // 0: down
  run.logQso("JA3ABC", "3");
  m.pushPause(3000);
  int opensAfterThreeSeconds = 0;
  m.pushAction([&] { opensAfterThreeSeconds = radio->opens(); });
  run.note();  // 1: still down, the same text
  m.pushAction([&] {
    radio->setRadioFrequency(7030000);
    radio->setAnswering(true);
  });
  m.pushPause(1000 + RigLink::kPollMs);
  run.note();  // 2: up again
  run.logQso("JA4ABC", "4");
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  ASSERT_EQ(run.seen.size(), 3u);
  EXPECT_EQ(run.seen[0].status, status("RIG: not answering"));
  EXPECT_EQ(run.seen[0].statusAttr, 0x0C);
  EXPECT_EQ(run.seen[1].status, status("RIG: not answering"));
  EXPECT_EQ(opensAfterThreeSeconds - opensWhenDown, 3);  // tried again once a second
  EXPECT_EQ(run.seen[2].status, status("RIG 7030.0 kHz"));
  EXPECT_EQ(run.seen[2].statusAttr, 0x0F);
  // The first QSO went in before the first poll: unknown. The third while the radio was down.
  EXPECT_EQ(frequencies(run.dir, "TEST.frq"), (std::vector<QsoFrequency>{0, 70250, 0, 70300}));
  EXPECT_EQ(run.records("TEST.bin").size(), 4u);
}

TEST(RigProgram, ZumRigInTheEnvironmentWinsOverTheConfigurationFile) {
  RadioRun run("RIG 99999");
  run.machine.setEnv("ZUM_RIG", "1");
  run.machine.pushPause(RigLink::kPollMs + 1);
  run.note();
  run.run();
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_EQ(run.seen[0].status, status("RIG 145000.0 kHz"));

  RadioRun bad("RIG 99999");
  bad.machine.pushPause(RigLink::kPollMs + 1);
  bad.note();
  bad.logQso("JA1ABC", "1");
  bad.run();
  ASSERT_TRUE(bad.keysRanOut);
  ASSERT_EQ(bad.seen.size(), 1u);
  EXPECT_EQ(bad.seen[0].status, std::string(23, ' '));  // no radio, no status
  EXPECT_EQ(bad.records("TEST.bin").size(), 1u);        // and the logging goes on
  EXPECT_EQ(frequencies(bad.dir, "TEST.frq"), (std::vector<QsoFrequency>{0}));
}

TEST(RigProgram, EditModeIsLeftAloneAndTheQsoInHandCatchesUpAfterwards) {
  RadioRun run;
  HeadlessMachine& m = run.machine;
  m.pushPause(RigLink::kPollMs + 1);  // the first poll opens the radio
  run.tune(14025000);
  run.logQso("JA1ABC", "1");
  m.pushKeys({keys::Up, keys::Enter});  // edit mode, changing QSO 1
  run.tune(21025000);
  m.pushAction([&] { run.seen.push_back({m.text(31, 22, 4), "", 0}); });
  m.pushKeys({keys::Esc, keys::Esc});
  m.pushPause(1);
  run.note();
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  ASSERT_EQ(run.seen.size(), 2u);
  EXPECT_EQ(run.seen[0].band, "14  ");  // the QSO being changed keeps its band
  EXPECT_EQ(run.seen[1].band, "21  ");  // the QSO in hand follows once edit mode ends
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].band, 3);
  EXPECT_EQ(frequencies(run.dir, "TEST.frq"), (std::vector<QsoFrequency>{140250}));
}

}  // namespace
}  // namespace zum::test
