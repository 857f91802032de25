// A log damaged the way a power cut damages it (a record of zero bytes on a file system
// that zero-fills, a record cut short at the end) or holding a record the logger cannot
// have written: the damaged record stays in the file as it stands and counts nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_support.h"
#include "logger_run.h"
#include "tools/tool_subsystems.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kSpace = 0x3920, kB = 0x3062;
const std::string kZeroRecord(kQsoRecordSize, '\0');

// The log zum writes for three QSOs (JA1ABC on 3.5, K1ABC and DL1ABC on 7), its own points
// and prefixes in it.
std::string goodLog() {
  LoggerRun run({"good"});
  run.logQso("JA1ABC", "001");
  run.machine.pushKey(kB);
  run.logQso("K1ABC", "002");
  run.logQso("DL1ABC", "003");
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  return run.dir.read("GOOD.bin");
}

// The data window (figures, rates) and the log window's 20 rows.
struct Shown {
  std::vector<std::string> data, window;
};
Shown shown(const LoggerRun& r) {
  Shown s;
  for (int row = 6; row <= 14; ++row) s.data.push_back(r.text(40, row, 40));
  for (int row = 3; row <= 22; ++row) s.window.push_back(r.text(2, row, 35));
  return s;
}

TEST(DamagedLog, AZeroFilledRecordAndATornTailCountNowhereAndStayInTheFile) {
  const std::string good = goodLog();
  const std::string torn = good.substr(0, 17);  // a record cut short at the end
  // JA1ABC, K1ABC, 35 zero bytes, DL1ABC, a torn tail.
  const std::string damaged = good.substr(0, 70) + kZeroRecord + good.substr(70) + torn;

  Shown without, with;
  {
    LoggerRun run({"TEST"});
    run.dir.write("TEST.bin", good);
    run.machine.pushAction([&] { without = shown(run); });
    run.run();
  }
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "Alt-B, then quit" : "quit");
    LoggerRun run({"TEST"});
    run.dir.write("TEST.bin", damaged);
    run.machine.pushAction([&] { with = shown(run); });
    std::string afterBackup;
    if (backup) {
      run.machine.pushKey(keys::AltB);
      run.machine.pushAction([&] { afterBackup = run.dir.read("TEST.bin"); });
    }
    run.quit();
    run.run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(with.data, without.data) << "the figures of the log without the damaged record";
    EXPECT_EQ(with.window, without.window) << "the log window leaves it out";
    // Written anew, the file holds every whole record byte for byte, the zeros included;
    // the torn tail, no record, is gone.
    const std::string kept = good.substr(0, 70) + kZeroRecord + good.substr(70);
    if (backup) {
      EXPECT_TRUE(afterBackup == kept) << "after Alt-B";
    }
    EXPECT_TRUE(run.dir.read("TEST.bin") == kept) << "after the quit";
    // The converters name the same record as damaged.
    ProgramRun cbr = runProgram("zumcbr", run.dir.path(), {"--year", "1999", "--call", "JR1ZZZ", "TEST"});
    EXPECT_EQ(cbr.exitCode, 3) << cbr.err;
    EXPECT_NE(cbr.err.find("damaged record"), std::string::npos) << cbr.err;
  }
}

TEST(DamagedLog, TheNextSerialBandAndModeFollowTheLastRecordThatIsNotDamaged) {
  // A zero-filled last record: the new line goes on after DL1ABC (serial 4, 7 MHz, phone),
  // not at serial 1 on band code 0; the QSO logged takes the place after the zeros.
  const std::string good = goodLog();
  LoggerRun run({"TEST"});
  run.dir.write("TEST.bin", good + kZeroRecord);
  std::string serial, band;
  run.machine.pushAction([&] {
    serial = run.text(2, 23, 4);
    band = run.text(31, 23, 4);
  });
  run.logQso("W1AW", "004");
  run.quit();
  run.run();
  EXPECT_EQ(serial, " 004");
  EXPECT_EQ(band, "7   ");
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(run.dir.read("TEST.bin").substr(3 * kQsoRecordSize, kQsoRecordSize) == kZeroRecord);
  EXPECT_EQ(log[4].callView(), "W1AW      ");
  EXPECT_EQ(log[4].serialNumber(), 4);
  EXPECT_EQ(log[4].band, 2);
}

TEST(DamagedLog, ARecordWithACallButAnImpossibleDateIsNoDupeAndNoPartialMatch) {
  // K1ABC on 3.5 with month 13: the check zumcbr makes names it damaged, so K1ABC on 3.5 is
  // no dupe, and the partial check lists only the sound QSO.
  QsoRecord bad = qso("K1ABC", 7, 1);
  bad.month = 13;
  QsoRecord ok = qso("K1ABD", 8, 1);
  ok.month = 11;
  ok.day = 27;
  LoggerRun run({"TEST"});
  run.dir.write("TEST.bin", recordBytes({ok, bad}));
  run.machine.typeText("K1AB");
  run.machine.pushKey(0x1A40);  // @: partial check by position, this band
  std::string listed;
  run.machine.pushAction([&] {
    for (int row = 11; row <= 12; ++row) listed += run.text(43, row, 15) + "|";
  });
  run.machine.pushKey(keys::Enter);  // closes the list
  run.machine.typeText("C");         // K1ABC
  run.machine.pushKey(kSpace);
  run.machine.typeText("009");
  run.machine.pushKey(keys::Enter);
  run.quit();
  run.run();
  EXPECT_EQ(listed, "1234 K1ABD     |               |");
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].callView(), "K1ABC     ");
  EXPECT_EQ(log[1].month, 13) << "the damaged record as it stood";
}

TEST(DamagedLog, EditModeShowsADamagedRecordAndAChangeThatMendsItCountsAgain) {
  // Records 1 and 3 sound, record 2 with the time 2460. Up: the rows by position, record 2
  // named as damaged. Enter on it with the time typed anew: it counts again (two QSOs, then
  // three in the data window), and the log window shows it.
  QsoRecord a = qso("JA1ABC", 1, 1), b = qso("K1ABC", 2, 1), c = qso("DL1ABC", 3, 1);
  for (QsoRecord* r : {&a, &b, &c}) {
    r->month = 11;
    r->day = 27;
  }
  b.time = 2460;
  LoggerRun run({"TEST"});
  run.dir.write("TEST.bin", recordBytes({a, b, c}));
  std::string totalBefore, totalAfter, row19, windowRow;
  run.machine.pushAction([&] { totalBefore = run.text(49, 13, 4); });
  run.machine.pushKey(keys::Up);  // edit mode on record 3
  run.machine.pushKey(keys::Up);  // record 2
  run.machine.pushAction([&] { row19 = run.text(2, 21, 35); });
  run.machine.pushKey(keys::Enter);
  run.machine.pushKey(0x2F76);  // v: the time
  run.machine.typeText("2359");
  run.machine.pushKeys({keys::Enter, keys::Enter});  // the time box, then the QSO
  run.machine.pushKey(keys::Esc);
  run.machine.pushAction([&] {
    totalAfter = run.text(49, 13, 4);
    windowRow = run.text(2, 21, 35);
  });
  run.quit();
  run.runWith(makeToolSubsystems);
  EXPECT_EQ(totalBefore, "   2");
  EXPECT_EQ(row19, "  record 2 damaged, not counted    ");
  EXPECT_EQ(totalAfter, "   3");
  EXPECT_EQ(windowRow.substr(0, 20), " 002 2359 K1ABC     ");
  std::vector<QsoRecord> log = run.records("TEST.bin");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].time, 2359);
}

}  // namespace
}  // namespace zum::test
