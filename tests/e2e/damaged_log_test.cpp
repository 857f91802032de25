// A log damaged the way a power cut damages it (a record of zero bytes on a file system
// that zero-fills, a record cut short at the end) or holding a record the logger cannot
// have written: the damaged record stays in the file as it stands and counts nowhere.
#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "converter/contest_log.h"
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

// The log file dated as written at `t` (local time): the date the next start-up and the
// converters judge its records' years by.
void dateFile(const std::filesystem::path& file, const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_isdst = -1;
  const utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(::utime(file.c_str(), &times), 0) << file;
}

DateTime at(int year, int month, int day, int hour = 12) {
  DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  return t;
}

constexpr std::uint16_t kV = 0x2F76;  // v: the time box

// Every time and date zum stamps or takes is one the check of a damaged record accepts:
// the time box takes only a clock time, the manual clock's date is a day of its month, the
// one-minute steps count February by the QSO's year, in the entry line and in edit mode. Each
// QSO logged this way is sound and is counted after a restart.
TEST(DamagedLog, EveryTimeAndDateZumGivesAQsoIsSoundAndCountsAfterARestart) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    DateTime now;
    std::vector<QsoRecord> before;  // the log as it was
    std::function<void(LoggerRun&)> keys;
    int time, month, day;  // of the last record
  };
  // Call, Space, then `then` on the number field, the number, Enter.
  auto qsoWith = [](std::function<void(HeadlessMachine&)> then) {
    return [then](LoggerRun& r) {
      r.machine.typeText("K1ABC");
      r.machine.pushKey(kSpace);
      then(r.machine);
      r.machine.typeText("001");
      r.machine.pushKey(keys::Enter);
    };
  };
  auto typedTime = [](const char* hhmm) {
    return [hhmm](HeadlessMachine& m) {
      m.pushKey(kV);
      m.pushKeys({keys::Delete, keys::Delete, keys::Delete, keys::Delete});
      m.typeText(hhmm);
      m.pushKey(keys::Enter);
    };
  };
  auto pressed = [](std::vector<std::uint16_t> k) { return [k](HeadlessMachine& m) { m.pushKeys(k); }; };
  auto nothing = [](HeadlessMachine&) {};
  // The log's one QSO at 0000 on 1 March, changed in edit mode with `change`.
  QsoRecord march1 = qso("JA1ABC", 1, 1);
  march1.month = 3;
  march1.day = 1;
  march1.time = 0;
  auto edited = [](std::function<void(HeadlessMachine&)> change) {
    return [change](LoggerRun& r) {
      r.machine.pushKeys({keys::Up, keys::Enter});
      change(r.machine);
      r.machine.pushKeys({keys::Enter, keys::Esc});
    };
  };
  // The machine runs on Japan time: 12:00 there is 0300 UTC.
  const std::vector<Case> cases = {
      {"v 2400", {"TEST"}, at(1999, 11, 27), {}, qsoWith(typedTime("2400")), 300, 11, 27},
      {"v 2460", {"TEST"}, at(1999, 11, 27), {}, qsoWith(typedTime("2460")), 300, 11, 27},
      {"v 1260", {"TEST"}, at(1999, 11, 27), {}, qsoWith(typedTime("1260")), 300, 11, 27},
      {"v 2359", {"TEST"}, at(1999, 11, 27), {}, qsoWith(typedTime("2359")), 2359, 11, 27},
      {"/PC0230", {"/PC0230", "TEST"}, at(1999, 11, 27), {}, qsoWith(nothing), 0, 2, 28},
      {"/PC0230 in a leap year", {"/PC0230", "TEST"}, at(2000, 11, 27), {}, qsoWith(nothing), 0, 2, 29},
      {"/PC0431", {"/PC0431", "TEST"}, at(1999, 11, 27), {}, qsoWith(nothing), 0, 4, 30},
      {"/PC0301 Ctrl-O", {"/PC0301", "TEST"}, at(1999, 11, 27), {}, qsoWith(pressed({keys::CtrlO})), 2359, 2, 28},
      {"/PC0301 Ctrl-O in a leap year", {"/PC0301", "TEST"}, at(2000, 11, 27), {}, qsoWith(pressed({keys::CtrlO})),
       2359, 2, 29},
      {"/PC0228 v 2359 Ctrl-P", {"/PC0228", "TEST"}, at(1999, 11, 27), {},
       [&](LoggerRun& r) {
         typedTime("2359")(r.machine);
         r.machine.pushKey(keys::CtrlP);
         qsoWith(nothing)(r);
       },
       0, 3, 1},
      {"the clock at 0800 on 1 March 2100, TIMELAG -9", {"TEST"}, at(2100, 3, 1, 8), {}, qsoWith(nothing), 2300, 2, 28},
      {"edit mode: Ctrl-O from 0000 on 1 March", {"TEST"}, at(1999, 11, 27), {march1}, edited(pressed({keys::CtrlO})),
       2359, 2, 28},
      {"edit mode: v 2460", {"TEST"}, at(1999, 11, 27), {march1}, edited(typedTime("2460")), 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    {
      LoggerRun run(c.args);
      run.machine.setNow(c.now);
      if (c.now.year == 2100) run.dir.write("zum.cfg", "TIMELAG -9\n");
      if (!c.before.empty()) run.dir.write("TEST.bin", recordBytes(c.before));
      c.keys(run);
      run.quit();
      run.runWith(makeToolSubsystems);
      ASSERT_EQ(run.exitCode, 1);
      bytes = run.dir.read("TEST.bin");
      std::vector<QsoRecord> log = run.records("TEST.bin");
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].time, c.time);
      EXPECT_EQ(log[0].month, c.month);
      EXPECT_EQ(log[0].day, c.day);
      const std::optional<std::string> damage = recordDamage(log[0], qsoYear(log[0].month, c.now.year, c.now.month));
      EXPECT_FALSE(damage) << *damage;
    }
    // The next start, the file dated the day it was written: the QSO counts.
    LoggerRun again({"TEST"});
    again.machine.setNow(c.now);
    again.dir.write("TEST.bin", bytes);
    dateFile(again.dir / "TEST.bin", c.now);
    std::string total, last;
    again.machine.pushAction([&] {
      total = again.text(49, 13, 4);
      last = again.text(2, 22, 35);
    });
    again.quit();
    again.run();
    EXPECT_EQ(total, "   1");
    char time[8];
    std::snprintf(time, sizeof time, "%04d", c.time);
    EXPECT_EQ(last.substr(5, 4), time) << last;
  }
}

}  // namespace
}  // namespace zum::test
