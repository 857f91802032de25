// The whole logger with the shipped country file: QSOs logged on the entry line show up in
// the data window (per band, totals, score, rates, QSOs per multiplier) and the country
// window; a reloaded log is recalculated to the same figures; no country file, no zum.
#include <gtest/gtest.h>

#include "logger_run.h"

namespace zum::test {
namespace {

// A cell text of the data window's interior (its (1, 1) is column 40, row 6).
std::string dataCell(const ZumRun& run, int col, int row, int len) { return run.text(39 + col, 5 + row, len); }

void logSix(LoggerRun& run) {
  run.logQso("JA1ABC", "001");  // own country: 1 point, nothing added
  run.logQso("K1ABC", "002");   // North America on 3.5 MHz: 6
  run.logQso("HL1XYZ", "003");  // Asia: 2
  run.logQso("W1AW", "004");    // 6
  run.logQso("JA1XYZ", "005");  // own country, JA1 again
  run.logQso("DL1ABC", "006");  // Europe: 6
}

TEST(ScoreEndToEnd, DataWindowAndCountryWindowFollowTheLog) {
  LoggerRun run({"test"});
  logSix(run);
  run.machine.typeText("W1AW ");  // a dupe on 3.5 MHz: DUPE, a key, the line is cleared
  run.machine.pushPause(500);
  run.machine.typeText("x");
  run.machine.typeText("N1XX/KH6 ");  // left with Space: the country window shows it
  run.run();
  ASSERT_TRUE(run.keysRanOut);

  EXPECT_EQ(dataCell(run, 1, 3, 5), "  3.5");
  EXPECT_EQ(dataCell(run, 10, 3, 16), "   6    20     5");  // QSOs, points, prefixes on 3.5 MHz
  EXPECT_EQ(dataCell(run, 10, 5, 16), "   0     0     0");  // nothing on 14 MHz
  EXPECT_EQ(dataCell(run, 10, 8, 16), "   6    20     5");  // totals
  EXPECT_EQ(dataCell(run, 10, 9, 16), "             100");  // 20 points x 5 prefixes
  EXPECT_EQ(run.attr(39 + 25, 14), 14);
  EXPECT_EQ(dataCell(run, 29, 9, 7), "1.2    ");           // 6 QSOs / 5 prefixes
  EXPECT_EQ(dataCell(run, 29, 4, 5), "0.0  ");             // fewer than 10 QSOs
  EXPECT_EQ(dataCell(run, 29, 6, 5), "0.0  ");

  // The last logged QSO on row 20 of the log window: new prefix mark and points.
  EXPECT_EQ(run.text(12, 22, 6), "DL1ABC");
  EXPECT_EQ(run.text(35, 22, 2), "*6");
  EXPECT_EQ(run.text(35, 21, 2), " 1");  // JA1XYZ: JA1 was worked, own country

  // The dupe was refused with its tone; the country window shows the portable call.
  bool tone = false;
  for (const auto& t : run.machine.tones()) tone = tone || t.hz == 750;
  EXPECT_TRUE(tone);
  EXPECT_EQ(run.text(50, 18, 4), "KH6 ");
  EXPECT_EQ(run.text(41, 20, 6), "Hawaii");
  EXPECT_EQ(run.text(66, 20, 8), "Oceania ");
  EXPECT_EQ(run.attr(66, 20), 0x0A);
  EXPECT_EQ(run.text(50, 22, 4), "KH6 ");
  EXPECT_EQ(run.text(66, 22, 11), "New prefix!");

  // The file holds what the score computed.
  std::vector<QsoRecord> recs = run.records("TEST.bin");
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs[1].points, 6);
  EXPECT_EQ(recs[1].isNewPrefix, 1);
  EXPECT_EQ(recs[1].newPrefixView(), "K1");
  EXPECT_EQ(recs[4].isNewPrefix, 0);
  EXPECT_EQ(recs[4].points, 1);
}

TEST(ScoreEndToEnd, RatesFromTheTenthQso) {
  LoggerRun run({"test"});
  const char* calls[] = {"K1AA", "K2BB", "K3CC", "K4DD", "K5EE", "K6FF", "K7GG", "K8HH", "K9II", "K0JJ"};
  for (const char* c : calls) {
    run.logQso(c, "1");
    run.machine.pushPause(60000);  // a QSO a minute
  }
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  EXPECT_EQ(dataCell(run, 29, 4, 5), "66.7 ");  // 10 QSOs over 9 minutes
  EXPECT_EQ(dataCell(run, 35, 4, 3), "/hr");
  EXPECT_EQ(dataCell(run, 29, 6, 5), "0.0  ");
}

TEST(ScoreEndToEnd, ReloadedLogIsRecalculated) {
  std::string bin;
  {
    LoggerRun run({"test"});
    logSix(run);
    run.run();
    bin = run.dir.read("TEST.bin");
  }
  LoggerRun again({"test"});
  again.dir.write("TEST.bin", bin);
  again.run();
  ASSERT_TRUE(again.keysRanOut);
  EXPECT_EQ(dataCell(again, 10, 8, 16), "   6    20     5");
  EXPECT_EQ(dataCell(again, 10, 9, 16), "             100");
}

// A log of 70,000 QSOs on 14 MHz (more than 16 bits count): loaded, the data window shows
// them; one more logged on the band counts on from there.
TEST(ScoreEndToEnd, SeventyThousandQsosOnOneBandCountWhole) {
  std::vector<QsoRecord> log(70000);
  for (std::size_t i = 0; i < log.size(); ++i) {
    QsoRecord& r = log[i];
    r.month = 11;
    r.day = 27;
    r.time = 300;
    r.setCall(i % 2 ? "K1ABC" : "W1AW");
    r.setRcvdNumber("001");
    r.band = 3;
    r.mode = kModePhone;
    r.serial = static_cast<std::uint16_t>(i + 1);
  }
  LoggerRun run({"test"});
  run.dir.write("TEST.bin", recordBytes(log));
  std::string loaded;
  run.machine.pushAction([&] { loaded = dataCell(run, 1, 5, 28) + "|" + dataCell(run, 1, 8, 28); });
  run.logQso("VK2ABC", "002");
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  EXPECT_EQ(loaded, "   14    70000 210k     2   |  Total: 70000 210k     2   ");
  EXPECT_EQ(dataCell(run, 1, 5, 28), "   14    70001 210k     3   ");
}

TEST(ScoreEndToEnd, AltMBrowsesTheWorkedPrefixes) {
  LoggerRun run({"test"});
  logSix(run);
  run.machine.pushKey(keys::AltM);
  run.machine.typeText("K");
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  EXPECT_EQ(run.text(38, 3, 15), "Prefixes worked");
  EXPECT_EQ(run.text(12, 4, 1), "K");
  EXPECT_EQ(run.text(12, 5, 3), "K1 ");
  EXPECT_EQ(run.text(12, 6, 3), "   ");
}

TEST(ScoreEndToEnd, F10ListsTheCallsThatHoldTheTypedText) {
  LoggerRun run({"test"});
  run.logQso("JA1ABC", "1");
  run.logQso("K1ABC", "2");
  run.logQso("4JA1X", "3");
  run.machine.typeText("JA");
  run.machine.pushKey(keys::F10);
  run.run();
  ASSERT_TRUE(run.keysRanOut);
  EXPECT_EQ(run.text(48, 11, 10), "JA1ABC    ");
  EXPECT_EQ(run.text(48, 12, 10), "4JA1X     ");
  EXPECT_EQ(run.text(43, 13, 10), std::string(10, ' '));
  EXPECT_EQ(run.text(43, 23, 11), "Hit any key");
}

TEST(ScoreEndToEnd, WithoutTheCountryFileZumEndsWithZero) {
  ZumRun run({"test"});
  run.run();
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_EQ(run.exitCode, 0);
  std::string message = sj("CQWW.DAT が読めません");
  bool shown = false;
  for (int r = 1; r <= 25; ++r) shown = shown || run.row(r).find(message) != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_FALSE(run.dir.exists("TEST.bin"));
}

}  // namespace
}  // namespace zum::test
