// The figures of the report page, worked out on small fixture logs.
#include <gtest/gtest.h>

#include <chrono>

#include "converter_support.h"
#include "harness.h"
#include "logger/score.h"
#include "report/figures.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The country file of the repository: home country Japan.
const CountryTable& countries() {
  static const CountryTable table = [] {
    CountryTable t;
    CountryLoadReport report;
    t.loadFile(FileSystem(sourcePath("data")), "cqww.dat", report);
    return t;
  }();
  return table;
}

QsoRecord on(int month, int day, int time, int band = 3, std::string_view call = "W1AW") {
  QsoRecord r = qso(call, 1, band);
  r.month = static_cast<std::uint8_t>(month);
  r.day = static_cast<std::uint8_t>(day);
  r.time = static_cast<std::int16_t>(time);
  return r;
}

QsoLog logOf(const std::vector<QsoRecord>& records) {
  QsoLog log;
  for (std::size_t i = 0; i < records.size(); ++i) {
    QsoRecord r = records[i];
    r.serial = static_cast<std::int16_t>(i + 1);
    log.append(r);
  }
  return log;
}

LogFigures figuresOf(const std::vector<QsoRecord>& records, int year = 2024) {
  QsoLog log = logOf(records);
  return logFigures(log, countries(), QsoYears(year));
}

// Minutes since the chart's start of a clock time on its first day.
std::int64_t at(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

TEST(ReportFigures, HourBucketsAcrossMidnightAndTheDayBoundary) {
  // The log's first record is not its earliest: the chart starts at 00:00 UTC of 31 May,
  // the day of the earliest QSO, and its hours run on into June.
  LogFigures f = figuresOf({on(6, 1, 0), on(5, 31, 2359), on(6, 1, 59, 2), on(6, 1, 100, 2), on(6, 1, 2330, 4),
                            on(6, 2, 10, 4)});
  EXPECT_EQ(f.chartStart, sys_days(2024y / May / 31));
  EXPECT_EQ(f.hourQsos[23][3], 1);
  EXPECT_EQ(f.hourQsos[24][3], 1);  // 00:00 on 1 June
  EXPECT_EQ(f.hourQsos[24][2], 1);  // 00:59
  EXPECT_EQ(f.hourQsos[25][2], 1);  // 01:00
  EXPECT_EQ(f.hourQsos[47][4], 1);
  EXPECT_EQ(f.beyondChart, 1u);     // 00:10 on 2 June lies after the 48 hours
  std::int32_t drawn = 0;
  for (const auto& h : f.hourQsos) {
    for (auto n : h) drawn += n;
  }
  EXPECT_EQ(drawn, 5);
  EXPECT_EQ(f.firstMinute, at(2359));
  EXPECT_EQ(f.lastMinute, 2 * 24 * 60 + 10);

  // New Year's Eve in a log last written in January: the December QSOs are of the year before.
  TempDir dir;
  dir.write("log.bin", "");
  std::tm tm{};
  tm.tm_year = 125;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 12;
  fs::last_write_time(dir / "log.bin", fs::file_time_type::clock::from_sys(system_clock::from_time_t(std::mktime(&tm))));
  QsoLog log = logOf({on(12, 31, 2330), on(1, 1, 15)});
  LogFigures ny = logFigures(log, countries(), QsoYears(LogOptions{}, FileSystem(dir.path()), "log.bin"));
  EXPECT_EQ(ny.chartStart, sys_days(2024y / December / 31));
  EXPECT_EQ(ny.hourQsos[23][3], 1);
  EXPECT_EQ(ny.hourQsos[24][3], 1);
  EXPECT_TRUE(ny.skipped.empty());
}

TEST(ReportFigures, BestTenAndSixtyMinuteRates) {
  std::vector<QsoRecord> recs;
  auto add = [&](int hhmm, int n) {
    for (int i = 0; i < n; ++i) recs.push_back(on(5, 25, hhmm));
  };
  add(1000, 3), add(1005, 3), add(1009, 2);             // 8 within 10:00-10:10
  add(1030, 1);
  add(1100, 4), add(1102, 4), add(1109, 1), add(1110, 2);  // 9 within 11:00-11:10, 11:10 outside
  LogFigures f = figuresOf(recs);
  EXPECT_EQ(f.best10.qsos, 9);
  EXPECT_EQ(f.best10.startMinute, at(1100));
  // 10:05-11:05 holds 3 + 2 + 1 + 4 + 4; 10:00-11:00 only 9, 11:00-12:00 only 11.
  EXPECT_EQ(f.best60.qsos, 14);
  EXPECT_EQ(f.best60.startMinute, at(1005));

  // Of equal windows the earliest counts; one QSO is a rate of one.
  f = figuresOf({on(5, 25, 900), on(5, 25, 905), on(5, 25, 1200), on(5, 25, 1201)});
  EXPECT_EQ(f.best10.qsos, 2);
  EXPECT_EQ(f.best10.startMinute, at(900));
  f = figuresOf({on(5, 25, 1234)});
  EXPECT_EQ(f.best10.qsos, 1);
  EXPECT_EQ(f.best60.startMinute, at(1234));
}

TEST(ReportFigures, OperatingTimeSumsTheGapsUnderHalfAnHour) {
  // Gaps of 29 (counted), 30 and 31 minutes (breaks), 5 (counted), and two QSOs in one minute.
  LogFigures f = figuresOf({on(5, 25, 1000), on(5, 25, 1029), on(5, 25, 1059), on(5, 25, 1130), on(5, 25, 1135),
                            on(5, 25, 1135)});
  EXPECT_EQ(f.operatingMinutes, 29 + 5);
  // Across midnight and out of log order.
  f = figuresOf({on(5, 26, 10), on(5, 25, 2350)});
  EXPECT_EQ(f.operatingMinutes, 20);
  EXPECT_EQ(figuresOf({on(5, 25, 1000)}).operatingMinutes, 0);
}

TEST(ReportFigures, ScoreLineIsTheRecalculationAtEachQso) {
  std::vector<QsoRecord> recs = contestWeekend(300, 5);
  recs[40].month = 13;  // damaged: not on the line, but counted as the logger counts it
  recs[41].band = 9;
  QsoLog log = logOf(recs);
  LogFigures f = logFigures(log, countries(), QsoYears(2024));
  ASSERT_EQ(f.scoreLine.size(), 298u);
  std::size_t point = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (i == 40 || i == 41) continue;
    QsoLog upTo = logOf(std::vector<QsoRecord>(recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(i) + 1));
    ScoreTables tables(countries());
    tables.recalculate(upTo);
    ASSERT_EQ(f.scoreLine[point].score, tables.score()) << "after record " << i;
    ++point;
  }
  ScoreTables whole(countries());
  QsoLog all = logOf(recs);
  whole.recalculate(all);
  EXPECT_EQ(f.score, whole.score());
  EXPECT_EQ(f.points, whole.totalPoints());
  EXPECT_EQ(f.prefixes, whole.totalPrefixes());
  EXPECT_EQ(f.qsos, whole.totalQsos());
  for (std::size_t b = 0; b < kBandCount; ++b) {
    EXPECT_EQ(f.bands[b].qsos, whole.bandQsos()[b]);
    EXPECT_EQ(f.bands[b].points, whole.bandPoints()[b]);
    EXPECT_EQ(f.bands[b].prefixes, whole.bandPrefixes()[b]);
    std::int32_t byContinent = 0;
    for (auto n : f.bands[b].continentQsos) byContinent += n;
    EXPECT_EQ(byContinent, f.bands[b].qsos);
  }
  // The new prefixes of the hour chart are the recalculation's new prefixes.
  std::int32_t newPrefixes = 0;
  for (auto n : f.hourPrefixes) newPrefixes += n;
  std::int32_t marked = 0;
  for (std::size_t i = 0; i < all.size(); ++i) marked += (i != 40 && i != 41 && all[i].qso.isNewPrefix) ? 1 : 0;
  EXPECT_EQ(newPrefixes, marked);
}

TEST(ReportFigures, DamagedRecordsAreListedAndNotDrawn) {
  struct Case {
    QsoRecord record;
    std::string damage;  // empty: sound
  };
  const std::vector<Case> cases = {
      {on(0, 25, 1200), "month 0"},
      {on(13, 25, 1200), "month 13"},
      {on(6, 31, 1200), "day 31 of month 6"},
      {on(2, 29, 1200), ""},  // 2024 is a leap year
      {on(5, 0, 1200), "day 0 of month 5"},
      {on(5, 25, 2400), "time 2400"},
      {on(5, 25, 1260), "time 1260"},
      {on(5, 25, -5), "time -5"},
      {on(5, 25, 2359, 5), ""},
      {on(5, 25, 1200, 6), "band 6"},
  };
  std::vector<QsoRecord> recs;
  for (const auto& c : cases) recs.push_back(c.record);
  LogFigures f = figuresOf(recs);
  std::vector<std::string> got, want;
  for (const auto& s : f.skipped) got.push_back(std::to_string(s.record) + "/" + std::to_string(s.serial) + " " + s.damage);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].damage.empty()) want.push_back(std::to_string(i + 1) + "/" + std::to_string(i + 1) + " " + cases[i].damage);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.drawn, 2u);
  EXPECT_EQ(f.scoreLine.size(), 2u);
  EXPECT_EQ(f.chartStart, sys_days(2024y / February / 29));
  // A damaged date keeps its QSO in the score as zumcbr claims it; a band outside 0..5
  // counts in no band, as in the logger.
  EXPECT_EQ(f.records, cases.size());
  EXPECT_EQ(f.qsos, static_cast<std::int32_t>(cases.size()) - 1);
  EXPECT_EQ(figuresOf({on(2, 29, 1200)}, 2023).skipped.size(), 1u);

  LogFigures empty = figuresOf({});
  EXPECT_EQ(empty.records, 0u);
  EXPECT_EQ(empty.drawn, 0u);
  EXPECT_EQ(empty.score, 0);
}

}  // namespace
}  // namespace zum::test
