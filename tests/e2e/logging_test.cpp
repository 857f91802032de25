// Logging QSOs from the entry line through to the log file, quitting, and starting again
// on the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logger_run.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kSpace = 0x3920, kB = 0x3062, kS = 0x1F73, kQ = 0x1071, kT = 0x1474, kV = 0x2F76,
                        kE = 0x1265, kCtrlP = 0x1910, kCtrlL = 0x260C, kCtrlK = 0x250B, kCtrlF3 = 0x6000,
                        kCtrlF4 = 0x6100;

struct Expect {
  int time;
  const char* call;
  int rst;
  const char* rcvd;
  int band;
  const char* prefix;  // "" when not a new prefix
  int serial;
  int points;
  int cq;
};

QsoRecord record(const Expect& e) {
  QsoRecord r;
  r.month = 11;
  r.day = 27;
  r.time = static_cast<std::int16_t>(e.time);
  r.setCall(e.call);
  r.rstIndex = static_cast<std::uint8_t>(e.rst);
  r.setRcvdNumber(e.rcvd);
  r.band = static_cast<std::uint8_t>(e.band);
  r.mode = kModePhone;
  if (*e.prefix) r.setNewPrefix(e.prefix);
  else r.clearNewPrefix();
  r.isNewPrefix = *e.prefix ? 1 : 0;
  r.serial = static_cast<std::uint16_t>(e.serial);
  r.points = static_cast<std::uint8_t>(e.points);
  r.cq = static_cast<std::uint8_t>(e.cq);
  return r;
}

std::string bytesOf(const std::vector<Expect>& qsos) {
  std::vector<QsoRecord> records;
  for (const Expect& e : qsos) records.push_back(record(e));
  return recordBytes(records);
}

// Six QSOs typed the way an operator does: bands, reports, times, CQ, serial steps, the
// previous call, corrections in insert and overwrite mode.
void typeSixQsos(LoggerRun& run) {
  HeadlessMachine& m = run.machine;
  run.logQso("JA1ABC", "123");                    // 1: 3.5 MHz, 59, 0300
  m.pushKeys({kB, kS});                           // 2: 7 MHz, report 51
  run.logQso("K1AB", "5");
  m.pushKey(kQ);                                  // 3: CQ on, time stepped twice on the number
  m.typeText("W1AW");
  m.pushKey(kSpace);
  m.typeText("1");
  m.pushKeys({kCtrlP, kCtrlP, keys::Enter});
  m.pushKeys({kCtrlL, kB, kSpace});               // 4: the previous call on 14 MHz
  m.typeText("77");
  m.pushKey(keys::Enter);
  m.pushKey(kCtrlF4);                             // 5: serial 6, corrected call, typed time
  m.typeText("ABC");
  m.pushKey(kCtrlK);
  m.typeText("OH2BX");
  m.pushKey(keys::Left);
  m.typeText("H");                                // insert mode: OH2BHX
  m.pushKeys({keys::Insert, kE, keys::Backspace});  // overwrite mode, end, erase: OH2BH
  m.pushKey(kSpace);
  m.typeText("12");
  m.pushKey(kV);
  m.typeText("1530");
  m.pushKeys({keys::Enter, keys::Enter});
  m.pushKey(kCtrlF3);                             // 6: serial back to 6, stamped 0302, then t at 0303
  m.pushPause(120000);
  m.typeText("DL1AA");
  m.pushKey(kSpace);
  m.typeText("9");
  m.pushPause(60000);
  m.pushKey(kT);
  m.pushKey(keys::Enter);
}

const std::vector<Expect> kSix = {
    {300, "JA1ABC", 8, "123", 1, "JA1", 1, 1, 0}, {300, "K1AB", 0, "5", 2, "K1", 2, 6, 0},
    {302, "W1AW", 8, "1", 2, "W1", 3, 6, 1},      {300, "W1AW", 8, "77", 3, "", 4, 3, 1},
    {1530, "OH2BH", 8, "12", 3, "OH2", 6, 3, 1},  {303, "DL1AA", 8, "9", 3, "DL1", 6, 3, 1},
};

TEST(Logging, QsosTypedOnTheEntryLineAreLoggedByteForByteAndQuitRewritesTheLog) {
  LoggerRun run({"test"});
  typeSixQsos(run);
  run.quit();
  run.run();
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_EQ(run.exitCode, 1);
  std::string expected = bytesOf(kSix);
  EXPECT_EQ(run.dir.read("TEST.bin"), expected);
  // The quit kept the appended file as .bak: the same records.
  EXPECT_EQ(run.dir.read("TEST.bak"), expected);
  std::vector<QsoRecord> got = run.records("TEST.bin");
  ASSERT_EQ(got.size(), kSix.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], record(kSix[i])) << "QSO " << i + 1;
  // Nothing but the log, its .bak and the country file is left in the folder.
  EXPECT_FALSE(run.dir.exists("TEST.bin.$$$"));
}

TEST(Logging, TheLogWindowShowsEachLoggedQsoInItsColours) {
  LoggerRun run({"test"});
  typeSixQsos(run);
  run.run();
  EXPECT_TRUE(run.keysRanOut);
  // Six QSOs on log window rows 15..20 (screen rows 17..22), the new line on row 23.
  EXPECT_EQ(run.text(2, 17, 35), " 001 0300 JA1ABC      59123  3.5 *1");
  EXPECT_EQ(run.text(2, 18, 35), " 002 0300 K1AB        515    7   *6");
  EXPECT_EQ(run.text(2, 20, 35), " 004 0300 W1AW        5977   14   3");
  EXPECT_EQ(run.text(2, 22, 35), " 006 0303 DL1AA       599    14  *3");
  EXPECT_EQ(run.text(2, 23, 12), " 007 0303   ");
  // The fields of the entry line keep the colours they were typed in.
  const std::pair<int, std::uint8_t> colours[] = {{3, 0x0B}, {7, 0x0F}, {12, 0x0F}, {23, 0x0B},
                                                  {26, 0x0F}, {31, 0x0F}, {35, 0x0E}, {36, 0x0E}};
  for (auto [col, attr] : colours) EXPECT_EQ(run.attr(col, 17), attr) << "column " << col;
  // CQ flag, insert mode switched off by QSO 5.
  EXPECT_EQ(run.text(11, 1, 2), "CQ");
  EXPECT_EQ(run.attr(11, 1), 12);
  EXPECT_EQ(run.text(41, 3, 3), "   ");
}

TEST(Logging, StartingAgainCarriesOnWithSerialAndBandAndKeepsThePreviousFileAsBak) {
  std::string firstBin;
  {
    LoggerRun run({"test"});
    typeSixQsos(run);
    run.quit();
    run.run();
    firstBin = run.dir.read("TEST.bin");
  }
  LoggerRun again({"TEST"});
  again.dir.write("TEST.bin", firstBin);
  again.logQso("UA9AA", "4");
  again.quit();
  again.run();
  EXPECT_EQ(again.exitCode, 1);
  std::vector<Expect> seven = kSix;
  // Serial 7 after the last QSO's 6, on its band (14 MHz), report 59 again, CQ off after the
  // restart; UA9 is a new prefix, Asia to Asia on 14 MHz gives 1 point.
  seven.push_back({300, "UA9AA", 8, "4", 3, "UA9", 7, 1, 0});
  EXPECT_EQ(again.dir.read("TEST.bin"), bytesOf(seven));
  // The .bak is the file before the quit's rewrite: the six QSOs and the one appended.
  EXPECT_EQ(again.dir.read("TEST.bak"), bytesOf(seven));
}

TEST(Logging, AStartOnALongLogDrawsItsLastTwentyQsos) {
  LoggerRun run({"big"});
  std::vector<QsoRecord> records;
  for (int i = 1; i <= 25; ++i) {
    records.push_back(record({1200, "", 8, "1", 4, "", i, 1, 0}));
    records.back().setCall("JA" + std::to_string(i) + "AA");
  }
  run.dir.write("BIG.bin", recordBytes(records));
  run.run();
  EXPECT_TRUE(run.keysRanOut);
  for (int row = 1; row <= 20; ++row) {
    int n = row + 5;
    char want[40];
    std::snprintf(want, sizeof want, " %03d 1200 %-10s  591", n, ("JA" + std::to_string(n) + "AA").c_str());
    EXPECT_EQ(run.text(2, row + 2, 25), want) << "row " << row;
  }
  // A drawn row in its colours: serial and report light cyan, the rest white, mark and
  // points yellow.
  const std::pair<int, std::uint8_t> colours[] = {{2, 0x0B}, {5, 0x0B}, {6, 0x0F}, {7, 0x0F}, {12, 0x0F},
                                                  {22, 0x0F}, {23, 0x0B}, {26, 0x0F}, {31, 0x0F}, {35, 0x0E}, {36, 0x0E}};
  for (auto [col, attr] : colours) EXPECT_EQ(run.attr(col, 3), attr) << "column " << col;
  // The new line: serial 26 on 21 MHz.
  EXPECT_EQ(run.text(2, 23, 4), " 026");
  EXPECT_EQ(run.text(31, 23, 4), "21  ");
}

// From serial 1000 on the number fills columns 2-5 on the entry line as in the drawn rows,
// clear of the time.
TEST(Logging, FourDigitSerialsStandInTheSerialColumns) {
  LoggerRun run({"big"});
  std::vector<QsoRecord> records;
  for (int i = 1; i <= 998; ++i) {
    records.push_back(record({1200, "", 8, "1", 4, "", i, 1, 0}));
    records.back().setCall("JA" + std::to_string(i) + "AA");
  }
  run.dir.write("BIG.bin", recordBytes(records));
  run.logQso("W1AW", "1");
  run.logQso("K1ZZ", "2");
  run.machine.pushKeys({0x6000, 0x6000});  // Ctrl-F3 twice: back to 999
  run.run();
  EXPECT_TRUE(run.keysRanOut);
  EXPECT_EQ(run.text(2, 21, 9), " 999 0300");
  EXPECT_EQ(run.text(2, 22, 19), "1000 0300 K1ZZ     ");
  EXPECT_EQ(run.text(2, 23, 9), " 999 0300");
  EXPECT_EQ(run.attr(2, 23), 0x0B);
}

// From serial 10000 on the number takes the blank before the time as well: every digit
// shows, live and after a restart alike. The rows drawn at the start show the points and
// new-prefix marks of the recalculation, not what another program stored.
TEST(Logging, FiveDigitSerialsShowEveryDigitLiveAndAfterARestart) {
  std::vector<std::string> live;  // rows 20-22 before the quit
  std::string liveEntry;           // the entry line's serial and time before the quit
  std::string bin;
  {
    LoggerRun run({"big"});
    // Written by another program: no points and no new-prefix marks stored.
    run.dir.write("BIG.bin", recordBytes({record({1200, "JA1AA", 8, "1", 4, "", 9999, 0, 0}),
                                          record({1201, "W1AW", 8, "2", 4, "", 10000, 0, 0})}));
    run.logQso("K1ZZ", "3");
    run.machine.pushAction([&] {
      for (int row = 20; row <= 22; ++row) live.push_back(run.text(2, row, 35));
      liveEntry = run.text(2, 23, 9);
      for (int col = 2; col <= 6; ++col) EXPECT_EQ(run.attr(col, 23), 0x0B) << "live entry line, column " << col;
    });
    run.quit();
    run.run();
    EXPECT_EQ(run.exitCode, 1);
    bin = run.dir.read("BIG.bin");
  }
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[1].substr(0, 15), "100001201 W1AW ");
  EXPECT_EQ(live[2].substr(0, 15), "100010300 K1ZZ ");
  EXPECT_NE(live[1].substr(33, 2), " 0") << "the recalculation's mark and points, not the file's";
  LoggerRun again({"BIG"});
  again.dir.write("BIG.bin", bin);
  again.run();
  for (int row = 20; row <= 22; ++row) EXPECT_EQ(again.text(2, row, 35), live[static_cast<std::size_t>(row - 20)]) << "row " << row;
  EXPECT_EQ(again.attr(6, 21), 0x0B) << "the fifth digit in the serial's colour";
  // The entry line's serial: 10002 after the QSO logged as 10001, again after the restart.
  EXPECT_EQ(liveEntry, "100020300");
  EXPECT_EQ(again.text(2, 23, 9), "100020300");
  for (int col = 2; col <= 6; ++col) EXPECT_EQ(again.attr(col, 23), 0x0B) << "entry line after the restart, column " << col;

  // The entry line when the next serial is the first of five digits, one the 16 bits hold
  // only unsigned, and the largest a record holds: one QSO logged before it, then zum
  // started again on the log.
  for (int next : {10000, 32767, 40000, 65535}) {
    SCOPED_TRACE(next);
    const std::string want = std::to_string(next) + "0300";
    std::string shown;
    std::string file;
    {
      LoggerRun run({"big"});
      run.dir.write("BIG.bin", recordBytes({record({1200, "JA1AA", 8, "1", 4, "", next - 2, 0, 0})}));
      run.logQso("K1ZZ", "2");
      run.machine.pushAction([&] { shown = run.text(2, 23, 9); });
      run.quit();
      run.run();
      EXPECT_EQ(run.exitCode, 1);
      file = run.dir.read("BIG.bin");
    }
    EXPECT_EQ(shown, want);
    LoggerRun restarted({"BIG"});
    restarted.dir.write("BIG.bin", file);
    restarted.run();
    EXPECT_TRUE(restarted.keysRanOut);
    EXPECT_EQ(restarted.text(2, 23, 9), want);
    EXPECT_EQ(restarted.attr(6, 23), 0x0B);
    if (next > 32768) {
      EXPECT_EQ(restarted.text(2, 22, 5), std::to_string(next - 1)) << "the log window's row";
    }
  }
}

// The serial counter stops at 65535, the largest a record holds: the next line and Ctrl-F4
// keep 65535 with "SER MAX" on the status line; Ctrl-F3 steps down and the note goes.
TEST(Logging, TheSerialCounterStopsAt65535WithANote) {
  LoggerRun run({"big"});
  run.dir.write("BIG.bin", recordBytes({record({1200, "JA1AA", 8, "1", 4, "", 65534, 0, 0})}));
  std::vector<std::string> shown;  // the serial and the note, after each step
  auto note = [&] { run.machine.pushAction([&] { shown.push_back(run.text(2, 23, 5) + "|" + run.text(13, 1, 7)); }); };
  note();
  run.logQso("K1ZZ", "2");  // serial 65535
  note();
  run.machine.pushKey(kCtrlF4);
  note();
  run.machine.pushKey(kCtrlF3);
  note();
  run.logQso("W1AW", "3");  // serial 65534
  note();
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"65535|       ", "65535|SER MAX", "65535|SER MAX", "65534|       ",
                                             "65535|       "}));
  std::vector<QsoRecord> log = run.records("BIG.bin");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].serialNumber(), 65535);
  EXPECT_EQ(log[2].serialNumber(), 65534);
}

}  // namespace
}  // namespace zum::test
