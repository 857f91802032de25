// The figures of the report page, worked out on small fixture logs: one fixture for each
// rule of the log checker, and the score beside an independent calculation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>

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

// A QSO at minute `m` of the WPX weekend of 25 and 26 May 2024 (Saturday 00:00 UTC is 0;
// a minute below 0 lies on Friday).
QsoRecord at(int m, std::string_view call = "W1AW", int band = 3, bool cq = false) {
  QsoRecord r = qso(call, 1, band);
  const sys_days d = sys_days(2024y / May / 25) + days(m >= 0 ? m / 1440 : -1 + (m + 1) / 1440);
  const int inDay = ((m % 1440) + 1440) % 1440;
  const year_month_day ymd(d);
  r.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  r.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  r.time = static_cast<std::int16_t>(inDay / 60 * 100 + inDay % 60);
  r.cq = cq ? 1 : 0;
  return r;
}

// The figures of a log file written with `records` (serial 1 becomes the record's place).
LogFigures figuresOf(const std::vector<QsoRecord>& records, const ReportRules& rules = {}, int year = 2024) {
  std::vector<QsoRecord> recs = records;
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (recs[i].serial == 1) recs[i].serial = static_cast<std::uint16_t>(i + 1);
  TempDir dir;
  dir.write("LOG.bin", logBytes(recs));
  const FileSystem fs(dir.path());
  const QsoYears years(year);
  TimeOrderedLog log(fs, years);
  EXPECT_TRUE(log.open("LOG.bin"));
  CallBook calls(countries());
  return logFigures(log, calls, {"JR1ZZZ", &countries()}, years, rules);
}

// A call of its own for the i-th QSO, from several countries and prefixes.
std::string callNo(int i) {
  static const char* kHeads[] = {"W1", "DL2", "JA1", "K3", "G4", "VK2", "UA9", "PY1"};
  std::string c = std::string(kHeads[i % 8]) + static_cast<char>('A' + i / 8 % 26) + static_cast<char>('A' + i / 208 % 26) +
                  static_cast<char>('A' + i / 5408 % 26);
  return c;
}

std::vector<std::int64_t> minutesOf(const QsoList& l) {
  std::vector<std::int64_t> v;
  for (const auto& q : l.listed) v.push_back(q.minute);
  return v;
}

TEST(ReportFigures, OperatingTimeByTheSixtyMinuteRuleAndTheLimit) {
  // 20 sessions of 105 minutes with 46-minute breaks, a QSO on every even minute: no gap
  // reaches 60 minutes, so there is no off time at all, and the sessions run on past the 48
  // hours (the last counted at 47:58).
  std::vector<QsoRecord> log;
  for (int s = 0; s < 20; ++s) {
    const int start = s * (105 + 46);
    for (int m = start + start % 2; m < start + 105; m += 2) log.push_back(at(m, callNo(static_cast<int>(log.size()))));
  }
  LogFigures f = figuresOf(log);
  EXPECT_EQ(f.periodStart, sys_days(2024y / May / 25));
  EXPECT_TRUE(f.offTimes.empty());
  EXPECT_EQ(durationText(f.operatingMinutes), "47 h 58 min");
  ASSERT_TRUE(f.limitReached);
  EXPECT_EQ(*f.limitReached, 36 * 60);  // Sunday 12:00
  std::int32_t after = 0, outside = 0;
  for (const auto& q : log) {
    const int m = (q.day - 25) * 1440 + q.time / 100 * 60 + q.time % 100;
    after += m > 36 * 60 && m < 48 * 60;
    outside += m >= 48 * 60;
  }
  EXPECT_EQ(f.overLimit.count, after);
  EXPECT_EQ(f.outOfPeriod.count, outside);
  ASSERT_FALSE(f.overLimit.listed.empty());
  EXPECT_EQ(f.overLimit.listed.front().minute, 36 * 60 + 2);
  EXPECT_EQ(f.counted.qsos + f.overLimit.count, f.inPeriod);
  // The same log of a multi-operator entry, or with --hours 48: everything in the period counts.
  ReportRules multi;
  multi.singleOperator = false;
  EXPECT_EQ(figuresOf(log, multi).counted.qsos, f.inPeriod);
  EXPECT_FALSE(figuresOf(log, multi).limitReached);
  ReportRules all48;
  all48.limitHours = 48;
  EXPECT_EQ(figuresOf(log, all48).overLimit.count, 0);

  // A gap of 59 minutes is operating time, one of 60 is off time.
  f = figuresOf({at(600), at(659, "DL1AA"), at(719, "G3XX"), at(725, "K1AA")});
  EXPECT_EQ(f.operatingMinutes, 59 + 6);
  ASSERT_EQ(f.offTimes.size(), 1u);
  EXPECT_EQ(f.offTimes[0].start, 659);
  EXPECT_EQ(f.offTimes[0].end, 719);

  // With breaks of an hour the limit comes later: 10 h of QSOs, an hour off, 30 h more.
  std::vector<QsoRecord> broken;
  for (int m = 0; m <= 600; m += 5) broken.push_back(at(m, callNo(m)));
  for (int m = 660; m <= 660 + 30 * 60; m += 5) broken.push_back(at(m, callNo(m)));
  f = figuresOf(broken);
  EXPECT_EQ(f.operatingMinutes, 40 * 60);
  ASSERT_TRUE(f.limitReached);
  EXPECT_EQ(*f.limitReached, 660 + 26 * 60);
  EXPECT_EQ(f.overLimit.count, 4 * 12);
}

TEST(ReportFigures, ThePeriodIsTheWeekendOfMostQsos) {
  // One QSO at Friday 23:59 (a clock a minute slow): the charts still start on Saturday
  // 00:00, and that QSO is out of the period, not counted.
  std::vector<QsoRecord> log = {at(-1, "OX3XR")};
  for (int m = 0; m < 300; m += 3) log.push_back(at(m, callNo(m)));
  LogFigures f = figuresOf(log);
  EXPECT_EQ(f.periodStart, sys_days(2024y / May / 25));
  EXPECT_EQ(minutesOf(f.outOfPeriod), (std::vector<std::int64_t>{-1}));
  EXPECT_EQ(f.outOfPeriod.listed[0].call, "OX3XR");
  EXPECT_EQ(f.inPeriod, 100);
  EXPECT_EQ(f.counted.qsos, 100);
  EXPECT_EQ(f.hours[0].qsos(), 20);
  EXPECT_EQ(f.firstMinute, 0);
  // A prefix worked only out of the period is not a multiplier.
  for (const auto& p : f.prefixes) EXPECT_NE(p.prefix, "OX3");

  // The weekend with most QSOs wins over the first QSO's; --start says it outright.
  std::vector<QsoRecord> two = {at(0), at(1, "DL1AA")};
  for (int m = 7 * 1440; m < 7 * 1440 + 30; ++m) two.push_back(at(m, callNo(m)));
  EXPECT_EQ(figuresOf(two).periodStart, sys_days(2024y / June / 1));
  EXPECT_EQ(figuresOf(two).outOfPeriod.count, 2);
  ReportRules given;
  given.start = sys_days(2024y / May / 25);
  EXPECT_EQ(figuresOf(two, given).outOfPeriod.count, 30);
  // No QSO on a weekend: the nearest one (Thursday's log: the Saturday after).
  EXPECT_EQ(figuresOf({qso("W1AW", 1, 3)}).periodStart, sys_days(2024y / June / 1));
}

TEST(ReportFigures, DecemberQsosOfALogWrittenInJanuaryAreOfTheYearBefore) {
  // Logged across New Year, the file last written on 2 January 2025: 31 December is 2024's,
  // so the QSOs stand in that order (no weekend: the one before the first QSO).
  TempDir dir;
  QsoRecord nye = at(0, "DL1AA"), ny = at(0, "K1AA");
  nye.month = 12, nye.day = 31, nye.time = 2330;
  ny.month = 1, ny.day = 1, ny.time = 15;
  dir.write("log.bin", logBytes({ny, nye}));
  setModifiedDate(dir / "log.bin", 2025, 1, 2);
  const FileSystem fs(dir.path());
  const QsoYears years(LogOptions{}, fs, "log.bin");
  TimeOrderedLog log(fs, years);
  ASSERT_TRUE(log.open("log.bin"));
  CallBook calls(countries());
  LogFigures f = logFigures(log, calls, {"JR1ZZZ", &countries()}, years, {});
  EXPECT_EQ(f.damagedCount, 0);
  EXPECT_EQ(f.periodStart, sys_days(2024y / December / 28));
  EXPECT_EQ(minutesOf(f.outOfPeriod), (std::vector<std::int64_t>{3 * 1440 + 23 * 60 + 30, 4 * 1440 + 15}));
  EXPECT_EQ(f.outOfPeriod.listed[0].call, "DL1AA");
}

TEST(ReportFigures, EverythingFollowsTheQsosTimeWhateverTheLogsOrder) {
  std::vector<QsoRecord> inOrder;
  for (int m = 0; m < 2000; m += 7) inOrder.push_back(at(m, callNo(m / 7 % 150), m / 7 % 6, m % 3 == 0));
  // The serials go with the QSOs.
  for (std::size_t i = 0; i < inOrder.size(); ++i) inOrder[i].serial = static_cast<std::uint16_t>(i + 10);
  std::vector<QsoRecord> shuffled = inOrder;
  std::reverse(shuffled.begin(), shuffled.begin() + 100);
  std::rotate(shuffled.begin(), shuffled.begin() + 170, shuffled.end());
  const LogFigures a = figuresOf(inOrder), b = figuresOf(shuffled);
  ASSERT_GT(a.dupes.count, 0);
  EXPECT_EQ(b.counted.score, a.counted.score);
  EXPECT_EQ(minutesOf(b.dupes), minutesOf(a.dupes));
  std::vector<std::uint16_t> sa, sb;
  for (const auto& q : a.dupes.listed) sa.push_back(q.serial);
  for (const auto& q : b.dupes.listed) sb.push_back(q.serial);
  EXPECT_EQ(sb, sa);
  ASSERT_EQ(b.scoreLine.size(), a.scoreLine.size());
  for (std::size_t i = 0; i < a.scoreLine.size(); ++i) {
    EXPECT_EQ(b.scoreLine[i].minute, a.scoreLine[i].minute);
    EXPECT_EQ(b.scoreLine[i].score, a.scoreLine[i].score);
    if (i > 0) {
      EXPECT_GT(b.scoreLine[i].minute, b.scoreLine[i - 1].minute);
    }
  }
  ASSERT_EQ(b.prefixes.size(), a.prefixes.size());
  for (std::size_t i = 0; i < a.prefixes.size(); ++i) EXPECT_EQ(b.prefixes[i].prefix, a.prefixes[i].prefix);
  EXPECT_TRUE(std::is_sorted(b.prefixes.begin(), b.prefixes.end(),
                             [](const FirstPrefix& x, const FirstPrefix& y) { return x.minute < y.minute; }));
  // Two QSOs of one minute keep their order in the log (a stable sort).
  LogFigures same = figuresOf({at(100, "K1AA", 3), at(100, "K1AA", 3)});
  ASSERT_EQ(same.dupes.listed.size(), 1u);
  EXPECT_EQ(same.dupes.listed[0].serial, 2);
}

TEST(ReportFigures, TheCountedScoreIsTheRecalculationOfTheCheckedLogInTimeOrder) {
  // A contest weekend in a shuffled order, with a Friday QSO, a dupe and calls of the home
  // country: the score equals the logger's recalculation run on the in-period QSOs sorted by
  // time with the dupes left out; the claimed score equals it run on the log as it stands.
  std::vector<QsoRecord> recs = contestWeekend(3000, 5);
  recs.push_back(at(-30, "OH2BH"));
  recs.push_back(recs[100]);
  recs[200].cq = 1;
  std::vector<QsoRecord> fileOrder = recs;
  std::rotate(fileOrder.begin(), fileOrder.begin() + 1234, fileOrder.end());
  // (The weekend's 41 operating hours are a multi-operator entry's: the limit is another test's.)
  ReportRules multi;
  multi.singleOperator = false;
  const LogFigures f = figuresOf(fileOrder, multi);

  std::vector<QsoRecord> sorted = fileOrder;
  std::stable_sort(sorted.begin(), sorted.end(), [](const QsoRecord& a, const QsoRecord& b) {
    return std::pair(a.day, a.time) < std::pair(b.day, b.time);
  });
  QsoLog checked;
  std::int32_t dupes = 0;
  for (const auto& r : sorted) {
    if (r.day < 25) continue;
    bool dupe = false;
    LogEntry e = makeEntry(r);
    for (const auto& c : checked) dupe = dupe || (c.dupeKey.view() == e.dupeKey.view() && c.qso.band == r.band);
    if (dupe) {
      ++dupes;
      continue;
    }
    checked.append(r);
  }
  ScoreTables t(countries());
  t.recalculate(checked);
  EXPECT_EQ(f.counted.score, t.score());
  EXPECT_EQ(f.counted.qsos, t.totalQsos());
  EXPECT_EQ(f.counted.points, t.totalPoints());
  EXPECT_EQ(f.counted.prefixes, t.totalPrefixes());
  EXPECT_EQ(f.dupes.count, dupes);
  EXPECT_GE(dupes, 1);
  for (std::size_t b = 0; b < kBandCount; ++b) {
    EXPECT_EQ(f.bands[b].qsos, t.bandQsos()[b]);
    EXPECT_EQ(f.bands[b].points, t.bandPoints()[b]);
    EXPECT_EQ(f.bands[b].prefixes, t.bandPrefixes()[b]);
    std::int32_t byContinent = 0;
    for (auto n : f.bands[b].continentQsos) byContinent += n;
    EXPECT_EQ(byContinent, f.bands[b].qsos);
  }
  EXPECT_EQ(f.scoreLine.back().score, t.score());
  QsoLog asItStands;
  for (const auto& r : fileOrder) asItStands.append(r);
  ScoreTables claimed(countries());
  claimed.recalculate(asItStands);
  EXPECT_EQ(f.claimed.score, claimed.score());
  EXPECT_NE(f.claimed.score, f.counted.score);
  // The hours hold every QSO made in the period, dupes too; run and S&P split them.
  std::int32_t made = 0, run = 0;
  for (const auto& h : f.hours) {
    for (auto n : h.bands) made += n;
    run += h.run;
    EXPECT_EQ(h.run + h.searchAndPounce, std::accumulate(h.bands.begin(), h.bands.end(), 0));
  }
  EXPECT_EQ(made, f.inPeriod);
  EXPECT_EQ(f.inPeriod, 3001);
  EXPECT_EQ(run, 1);
  EXPECT_EQ(f.run, 1);
}

TEST(ReportFigures, DupesCountNothingAndRunComesFromTheCqFlag) {
  // K1ABC twice on 14 MHz (once on 21), and JA1ABC and JA1ABC/1 are one station: a "/" from
  // the fifth character on starts a portable suffix, which the dupe key leaves out.
  LogFigures f = figuresOf({at(10, "K1ABC", 3, true), at(11, "K1ABC", 3, true), at(12, "K1ABC", 4, false),
                            at(13, "JA1ABC", 3, true), at(14, "JA1ABC/1", 3, false), at(15, "DL1AA", 3, false)});
  EXPECT_EQ(f.dupes.count, 2);
  EXPECT_EQ(minutesOf(f.dupes), (std::vector<std::int64_t>{11, 14}));
  EXPECT_EQ(f.dupes.listed[0].firstMinute, 10);
  EXPECT_EQ(f.dupes.listed[1].call, "JA1ABC/1");
  EXPECT_EQ(f.counted.qsos, 4);
  // K1ABC 3 + 3 points, JA1ABC (home) 0, DL1AA 3; prefixes K1, JA1, DL1.
  EXPECT_EQ(f.counted.points, 9);
  EXPECT_EQ(f.counted.prefixes, 3);
  EXPECT_EQ(f.bands[3].dupes, 2);
  EXPECT_EQ(f.bands[3].qsos, 3);
  EXPECT_EQ(f.run, 3);
  EXPECT_EQ(f.searchAndPounce, 3);
  EXPECT_EQ(f.hours[0].run, 3);
  EXPECT_EQ(f.hours[0].searchAndPounce, 3);
  // The claimed score counts the dupes as the logger's recalculation does.
  EXPECT_GT(f.claimed.points, f.counted.points);
}

TEST(ReportFigures, BestTenAndSixtyMinuteRates) {
  std::vector<QsoRecord> recs;
  auto add = [&](int hhmm, int n) {
    for (int i = 0; i < n; ++i) recs.push_back(at(hhmm / 100 * 60 + hhmm % 100, callNo(static_cast<int>(recs.size()))));
  };
  add(1000, 3), add(1005, 3), add(1009, 2);                 // 8 within 10:00-10:10
  add(1030, 1);
  add(1100, 4), add(1102, 4), add(1109, 1), add(1110, 2);  // 9 within 11:00-11:10, 11:10 outside
  LogFigures f = figuresOf(recs);
  EXPECT_EQ(f.best10.qsos, 9);
  EXPECT_EQ(f.best10.startMinute, 660);
  // 10:05-11:05 holds 3 + 2 + 1 + 4 + 4; 10:00-11:00 only 9, 11:00-12:00 only 11.
  EXPECT_EQ(f.best60.qsos, 14);
  EXPECT_EQ(f.best60.startMinute, 605);
  // Of equal windows the earliest counts; one QSO is a rate of one.
  f = figuresOf({at(540), at(545, "DL1AA"), at(720, "G3XX"), at(721, "K1AA")});
  EXPECT_EQ(f.best10.qsos, 2);
  EXPECT_EQ(f.best10.startMinute, 540);
  f = figuresOf({at(754)});
  EXPECT_EQ(f.best10.qsos, 1);
  EXPECT_EQ(f.best60.startMinute, 754);
}

TEST(ReportFigures, DamagedRecordsAreListedAndNotCounted) {
  struct Case {
    QsoRecord record;
    std::string damage;  // empty: sound
  };
  auto on = [](int month, int day, int time, int band = 3) {
    QsoRecord r = at(0, "DL1AA", band);
    r.month = static_cast<std::uint8_t>(month);
    r.day = static_cast<std::uint8_t>(day);
    r.time = static_cast<std::int16_t>(time);
    return r;
  };
  const std::vector<Case> cases = {
      {on(0, 25, 1200), "month 0"},
      {on(13, 25, 1200), "month 13"},
      {on(6, 31, 1200), "day 31 of month 6"},
      {on(5, 25, 1200), ""},
      {on(5, 0, 1200), "day 0 of month 5"},
      {on(5, 25, 2400), "time 2400"},
      {on(5, 25, 1260), "time 1260"},
      {on(5, 25, -5), "time -5"},
      {on(5, 26, 2359, 5), ""},
      {on(5, 25, 1200, 6), "band 6"},
  };
  std::vector<QsoRecord> recs;
  for (const auto& c : cases) recs.push_back(c.record);
  recs.push_back(QsoRecord(decodeQso(std::array<std::uint8_t, kQsoRecordSize>{}.data())));  // 35 zero bytes
  LogFigures f = figuresOf(recs);
  std::vector<std::string> got, want;
  for (const auto& s : f.damaged) got.push_back(std::to_string(s.record) + " " + s.damage);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].damage.empty()) want.push_back(std::to_string(i + 1) + " " + cases[i].damage);
  }
  want.push_back("11 month 0");
  EXPECT_EQ(got, want);
  EXPECT_EQ(f.damagedCount, 9);
  EXPECT_EQ(f.placed, 2);
  EXPECT_EQ(f.counted.qsos, 2);
  EXPECT_EQ(f.claimed.qsos, 2) << "the claimed score counts no damaged record, as the logger's";
  EXPECT_EQ(f.records, recs.size());

  LogFigures empty = figuresOf({});
  EXPECT_EQ(empty.records, 0u);
  EXPECT_EQ(empty.inPeriod, 0);
  EXPECT_EQ(empty.counted.score, 0);
}

TEST(ReportFigures, CountsAndSerialsBeyondSixteenBits) {
  // 40,000 QSOs on one band in the period, serials running past 32,767.
  std::vector<QsoRecord> recs;
  for (int i = 0; i < 40000; ++i) {
    QsoRecord r = at(i * 2879 / 40000, callNo(i), 3);
    r.serial = static_cast<std::uint16_t>(static_cast<std::uint16_t>(i + 1));
    recs.push_back(r);
  }
  recs.push_back(recs.back());  // a dupe with serial 40,000
  ReportRules multi;
  multi.singleOperator = false;
  LogFigures f = figuresOf(recs, multi);
  EXPECT_EQ(f.bands[3].qsos, 40000);
  EXPECT_EQ(f.claimed.qsos, 40001);
  EXPECT_EQ(f.counted.qsos, 40000);
  ASSERT_EQ(f.dupes.listed.size(), 1u);
  EXPECT_EQ(f.dupes.listed[0].serial, 40000);
}

}  // namespace
}  // namespace zum::test
