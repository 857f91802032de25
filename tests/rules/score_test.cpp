// Points by continent, the prefix set and per-band tables, recalculation over the log, the
// rate ring, and the data window on a headless machine.
#include <gtest/gtest.h>

#include "harness.h"
#include "logger/program.h"
#include "logger/score.h"
#include "rules_fixture.h"

namespace zum::test {
namespace {

constexpr int k19 = 0, k35 = 1, k7 = 2, k14 = 3, k21 = 4, k28 = 5;

CountryTable countriesWithHome(std::string_view home) {
  CountryTable t;
  t.loadText(rulesCountryFile(home));
  return t;
}

TEST(Score, PointsByHomeContinent) {
  struct Case {
    const char* home;
    const char* call;
    int band;
    int points;
  };
  const Case cases[] = {
      {"DL", "F5ABC", k7, 2},    {"DL", "F5ABC", k14, 1},  // Europe: another European country
      {"DL", "JA1ABC", k35, 6},  {"DL", "JA1ABC", k21, 3},  // another continent
      {"DL", "DL1ABC", k7, 1},                              // own country
      {"K", "VE3ABC", k19, 4},   {"K", "VE3ABC", k28, 2},   // North America
      {"K", "JA1ABC", k7, 6},    {"K", "W1AW", k14, 1},
      {"JA", "HL1ABC", k7, 2},   {"JA", "HL1ABC", k14, 1},  // Asia
      {"JA", "K1ABC", k14, 3},   {"JA", "JE1ABC", k35, 1},
      {"JA", "Q1ABC", k7, 2},    // unknown: the home continent, not the home country
  };
  for (const Case& c : cases) {
    CountryTable countries = countriesWithHome(c.home);
    ScoreTables t(countries);
    QsoRecord r = qso(c.call, c.band);
    t.scoreQso(r);
    EXPECT_EQ(r.points, c.points) << c.home << " " << c.call << " band " << c.band;
    EXPECT_EQ(t.bandQsos()[static_cast<std::size_t>(c.band)], 1);
  }
}

TEST(Score, OwnCountryShowsOnePointButAddsNothing) {
  CountryTable countries = countriesWithHome("JA");
  ScoreTables t(countries);
  QsoRecord own = qso("JA1ABC", k14), dx = qso("K1ABC", k14);
  t.addPrefix(own);
  t.scoreQso(own);
  t.addPrefix(dx);
  t.scoreQso(dx);
  EXPECT_EQ(own.points, 1);
  EXPECT_EQ(t.bandPoints()[k14], 3);
  EXPECT_EQ(t.bandQsos()[k14], 2);
  EXPECT_EQ(t.totalPrefixes(), 2);
  EXPECT_EQ(t.score(), 6);
  EXPECT_DOUBLE_EQ(t.qsosPerMultiplier(), 1.0);
}

TEST(Score, PrefixCountsOnceOnTheBandFirstWorked) {
  CountryTable countries = countriesWithHome("DL");
  ScoreTables t(countries);
  QsoRecord a = qso("JA1ABC", k14), b = qso("JA1XYZ", k7), c = qso("JA1ABC/3", k7);
  EXPECT_TRUE(t.prefixIsNew("JA1"));
  t.addPrefix(a);
  t.addPrefix(b);
  t.addPrefix(c);
  EXPECT_EQ(a.isNewPrefix, 1);
  EXPECT_EQ(a.newPrefixView(), "JA1");
  EXPECT_EQ(b.isNewPrefix, 0);
  EXPECT_EQ(b.newPrefixView(), "      ");
  EXPECT_EQ(c.isNewPrefix, 1);  // JA3
  EXPECT_EQ(t.bandPrefixes()[k14], 1);
  EXPECT_EQ(t.bandPrefixes()[k7], 1);
  EXPECT_FALSE(t.prefixIsNew("JA1"));
  EXPECT_FALSE(t.prefixIsNew(" A1"));
  EXPECT_TRUE(t.prefixIsNew("JA"));
  EXPECT_EQ(t.qsosPerMultiplier(), 0.0);  // no QSO scored yet
}

TEST(Score, PrefixSetBucketsStayInByteOrder) {
  PrefixSet s;
  for (const char* p : {"K10", "K1", "KH6", "K2", "K1", "KC4"}) s.insert(p);
  std::vector<std::string> k;
  for (const auto& p : s.bucket('K')) k.push_back(p.str());
  EXPECT_EQ(k, (std::vector<std::string>{"K1", "K10", "K2", "KC4", "KH6"}));
  EXPECT_EQ(s.size(), 5u);
  EXPECT_TRUE(s.contains("K10"));
  EXPECT_FALSE(s.contains("K3"));
}

TEST(Score, RecalculationAfterADeletionMovesTheNewPrefixMark) {
  CountryTable countries = countriesWithHome("JA");
  ScoreTables t(countries);
  QsoLog log;
  for (auto r : {qso("K1ABC", k14), qso("W1AW", k7), qso("K1XYZ", k7), qso("JA1ABC", k14)}) log.append(r);
  t.recalculate(log);
  EXPECT_EQ(log[0].qso.isNewPrefix, 1);
  EXPECT_EQ(log[2].qso.isNewPrefix, 0);
  EXPECT_EQ(t.bandPrefixes()[k14], 2);
  EXPECT_EQ(t.totalPoints(), 6 + 6 + 3);
  log.erase(0);
  t.recalculate(log);
  EXPECT_EQ(log[1].qso.isNewPrefix, 1);  // K1XYZ, now the first K1
  EXPECT_EQ(log[1].qso.newPrefixView(), "K1");
  EXPECT_EQ(t.bandPrefixes()[k14], 1);  // JA1
  EXPECT_EQ(t.bandPrefixes()[k7], 2);
  EXPECT_EQ(t.totalQsos(), 3);
  EXPECT_EQ(t.score(), 12 * 3);
}

DateTime at(int h, int m, int s) {
  DateTime t;
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

TEST(Rates, LastTenAndLastHundred) {
  RateRing ring;
  RateRing::Rates r;
  for (int i = 0; i < 9; ++i) r = ring.record(at(10, i, 0));
  EXPECT_FALSE(r.have10);  // nine QSOs since start-up
  r = ring.record(at(10, 9, 0));
  ASSERT_TRUE(r.have10);
  EXPECT_NEAR(r.rate10, 10.0 / 9 * 60, 1e-9);
  EXPECT_FALSE(r.have100);
  for (int i = 10; i < 100; ++i) r = ring.record(at(10 + i / 60, i % 60, 0));
  ASSERT_TRUE(r.have100);
  EXPECT_NEAR(r.rate100, 100.0 / 99 * 60, 1e-9);
  EXPECT_EQ(ring.index(), 1);  // after the 100th QSO the ring starts again
  r = ring.record(at(11, 40, 0));  // QSO 101: the oldest is QSO 2 at 10:01
  EXPECT_NEAR(r.rate100, 100.0 / 99 * 60, 1e-9);
  EXPECT_NEAR(r.rate10, 10.0 / 9 * 60, 1e-9);  // QSO 92 at 11:31
}

TEST(Rates, SpansOverMidnightAndOfNoTime) {
  RateRing ring;
  RateRing::Rates r;
  for (int i = 0; i < 9; ++i) r = ring.record(at(23, 59, 0));
  r = ring.record(at(0, 4, 0));  // five minutes after 23:59
  EXPECT_NEAR(r.rate10, 120.0, 1e-9);
  RateRing burst;
  for (int i = 0; i < 10; ++i) r = burst.record(at(12, 0, 0));
  EXPECT_DOUBLE_EQ(r.rate10, 999.9);  // all in one second: the most the field shows
  EXPECT_DOUBLE_EQ(RateRing::rateFor(10, 0.25), 999.9);
  EXPECT_DOUBLE_EQ(RateRing::rateFor(10, -1), 0.0);
}

class DataWindow : public ::testing::Test {
 protected:
  HeadlessMachine m;
  ScreenLayer ui{m};
  CountryTable countries = countriesWithHome("JA");
  Score score{ui.screen, ui.popups, countries};

  // Cells of the data window interior (column 40, row 6 is its (1, 1)).
  std::string cell(int col, int row, int len) const { return m.text(39 + col, 5 + row, len); }
};

TEST_F(DataWindow, HeadingsNumbersAndRates) {
  ui.screen.ClearScreenDirect();
  m.console().window(2, 3, 37, 23);
  score.drawScoreHeadings(4, 3);
  EXPECT_EQ(m.text(54, 5, 11), "DATA Window");
  EXPECT_EQ(m.video().attrAt(39, 5), 4);
  EXPECT_EQ(cell(1, 1, 25), "  MHz     QSO   Pts    PX");
  EXPECT_EQ(cell(1, 5, 5), "   14");
  EXPECT_EQ(cell(1, 8, 8), "  Total:");
  EXPECT_EQ(cell(29, 2, 9), "QSO rates");
  EXPECT_EQ(cell(29, 8, 11), "QSOs / mult");
  EXPECT_EQ(cell(35, 4, 3), "/hr");
  QsoLog log;
  for (auto r : {qso("K1ABC", k14), qso("W1AW", k14), qso("JA1ABC", k14), qso("DL1ABC", k7)}) log.append(r);
  m.pushKey(keys::Esc);  // nothing waits for it: the box closes by itself
  score.recalculate(log);
  EXPECT_EQ(cell(10, 5, 16), "   3     6     3");  // 14 MHz: QSOs, points, prefixes
  EXPECT_EQ(cell(10, 4, 16), "   1     6     1");  // 7 MHz
  EXPECT_EQ(cell(10, 8, 16), "   4    12     4");
  EXPECT_EQ(cell(10, 9, 16), "              48");
  EXPECT_EQ(m.video().attrAt(49 + 15, 14), 14);
  EXPECT_EQ(cell(29, 9, 7), "1.0    ");
  EXPECT_EQ(m.console().windowLeft(), 1);  // the caller's window is back
  EXPECT_EQ(m.console().windowBottom(), 22);
  EXPECT_TRUE(ui.popups.stack().empty());
  for (int i = 0; i < 10; ++i) {
    m.setNow(at(12, i, 0));
    score.updateRates();
    if (i == 8) {
      EXPECT_EQ(cell(29, 4, 5), "0.0  ");
    }
  }
  EXPECT_EQ(cell(29, 4, 5), "66.7 ");
  EXPECT_EQ(cell(29, 6, 5), "0.0  ");
}

// Counts beyond 16 bits: 70,000 QSOs on one band stand as they are; a count from 100,000 on
// is shown in thousands, so that a blank stays between the figures; a count that shrinks by
// a digit leaves none behind.
TEST_F(DataWindow, BigLogsShowEveryCountWhole) {
  ui.screen.ClearScreenDirect();
  score.drawScoreHeadings(4, 3);
  QsoLog log;
  log.reserve(250000);
  for (int i = 0; i < 70000; ++i) log.append(qso("K1ABC", k14));   // 3 points each
  for (int i = 0; i < 170000; ++i) log.append(qso("K1ABC", k19));  // 6 points each
  for (int i = 0; i < 10000; ++i) log.append(qso("K1ABC", k21));   // 3 points each
  m.pushKey(keys::Esc);
  score.recalculate(log);
  EXPECT_EQ(score.tables().bandQsos()[k14], 70000);
  EXPECT_EQ(score.tables().totalQsos(), 250000);
  //                     "  MHz     QSO   Pts    PX"
  EXPECT_EQ(cell(1, 5, 28), "   14    70000 210k     1   ");
  EXPECT_EQ(cell(1, 2, 28), "  1.9    170k  1020k    0   ");
  EXPECT_EQ(cell(1, 6, 28), "   21    10000 30000    0   ");
  EXPECT_EQ(cell(1, 8, 28), "  Total: 250k  1260k    1   ");
  EXPECT_EQ(cell(10, 9, 16), "         1260000");
  log.erase(log.size() - 1);
  score.recalculate(log);
  EXPECT_EQ(cell(1, 6, 28), "   21    9999  29997    0   ");
}

}  // namespace
}  // namespace zum::test
