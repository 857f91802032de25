// Reading a long log with little memory: the records in time order with their frequencies,
// and the claimed score from the records in file order, each against the whole log sorted
// in memory as the converters did it before.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "converter/contest_log.h"
#include "converter/log_files.h"
#include "converter_support.h"
#include "harness.h"
#include "logger/score.h"

namespace zum::test {
namespace {

// A log written as a contest goes (times rising) with what edit mode and a power cut leave
// in it: QSOs inserted later with earlier times, a clock set back, runs of equal times,
// zero-filled records, records on no band.
std::vector<QsoRecord> untidyLog(int n, unsigned seed) {
  std::vector<QsoRecord> recs = contestWeekend(n, seed);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    recs[i].serial = static_cast<std::uint16_t>(i + 1);
    switch (rng() % 40) {
      case 0: recs[i].time = static_cast<std::int16_t>(recs[i].time / 2); break;  // inserted later
      case 1: recs[i] = decodeQso(QsoBytes{}.data()); recs[i].serial = static_cast<std::uint16_t>(i + 1); break;
      case 2: recs[i].band = static_cast<std::uint8_t>(6 + rng() % 3); break;
      case 3: if (i > 0) recs[i].time = recs[i - 1].time; break;
      default: break;
    }
  }
  // The clock set back by an hour for a stretch in the middle.
  for (std::size_t i = recs.size() / 2; i < recs.size() / 2 + 50 && i < recs.size(); ++i)
    recs[i].time = static_cast<std::int16_t>(std::max(0, recs[i].time - 100));
  return recs;
}

TEST(LogStreaming, RecordsComeInTimeOrderWithTheirFrequenciesWhateverTheBudget) {
  const std::vector<QsoRecord> recs = untidyLog(3000, 5);
  std::vector<QsoFrequency> freqs;
  for (std::size_t i = 0; i < recs.size(); ++i) freqs.push_back(static_cast<QsoFrequency>(70000 + i));
  std::vector<std::size_t> order(recs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return qsoTimeKey(recs[a]) < qsoTimeKey(recs[b]); });
  TempDir dir;
  // The side file ends 100 QSOs early, the log with half a record.
  dir.write("LOG.bin", logBytes(recs) + std::string(20, '\x07'));
  dir.write("LOG.frq", frequencyBytes(std::vector<QsoFrequency>(freqs.begin(), freqs.end() - 100)));
  FileSystem fs(dir.path());
  // Budgets: the default, a block of a few records per run, one record per run.
  for (std::size_t budget : {std::size_t{1} << 20, std::size_t{4000}, std::size_t{1}}) {
    TimeOrderedLog log(fs);
    ASSERT_TRUE(log.open("LOG.bin", "LOG.frq"));
    log.setMergeBudget(budget);
    std::size_t seen = 0;
    log.scan([&](const QsoRecord& r, std::size_t i) {
      EXPECT_EQ(r, recs[i]);
      ++seen;
    });
    EXPECT_EQ(seen, recs.size());
    EXPECT_GT(log.runs(), 10u);
    std::size_t k = 0;
    log.inTimeOrder([&](const QsoRecord& r, QsoFrequency f) {
      ASSERT_LT(k, order.size());
      const std::size_t i = order[k++];
      EXPECT_EQ(r, recs[i]) << "budget " << budget << ", place " << k;
      EXPECT_EQ(f, i < recs.size() - 100 ? freqs[i] : 0u) << "budget " << budget << ", place " << k;
    });
    EXPECT_EQ(k, recs.size());
    k = 0;
    log.inFileOrder([&](const QsoRecord& r, QsoFrequency) { EXPECT_EQ(r, recs[k++]); });
    EXPECT_EQ(k, recs.size());
  }
  // A log without a side file has no frequencies; an empty log gives nothing.
  TimeOrderedLog bare(fs);
  ASSERT_TRUE(bare.open("LOG.bin", "NONE.frq"));
  bare.scan([](const QsoRecord&, std::size_t) {});
  bare.inTimeOrder([](const QsoRecord&, QsoFrequency f) { EXPECT_EQ(f, 0u); });
  dir.write("EMPTY.bin", "");
  TimeOrderedLog empty(fs);
  ASSERT_TRUE(empty.open("EMPTY.bin"));
  empty.scan([](const QsoRecord&, std::size_t) { ADD_FAILURE(); });
  empty.inTimeOrder([](const QsoRecord&, QsoFrequency) { ADD_FAILURE(); });
  EXPECT_FALSE(TimeOrderedLog(fs).open("MISSING.bin"));
}

// The score from the records in file order equals the logger's recalculation over the log
// in time order, also where a prefix is first worked in time by a record on no band.
TEST(LogStreaming, ClaimedScoreEqualsTheRecalculationInTimeOrder) {
  CountryTable countries;
  FileSystem data(sourcePath("data"));
  CountryLoadReport report;
  ASSERT_TRUE(countries.loadFile(data, "cqww.dat", report));
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<QsoRecord> recs = untidyLog(4000, seed);
    // A prefix whose first QSO in time is on no band: it counts for no band.
    QsoRecord early = qso("ZL9ZZ", 1, 7);
    early.month = 5, early.day = 1, early.time = 0;
    QsoRecord late = qso("ZL9AB", 2, 3);
    recs.insert(recs.begin() + 10, late);
    recs.push_back(early);
    ClaimedScore streamed(countries);
    for (const QsoRecord& r : recs) streamed.add(r);
    QsoLog sorted;
    std::vector<QsoRecord> byTime = recs;
    std::stable_sort(byTime.begin(), byTime.end(), [](const QsoRecord& a, const QsoRecord& b) { return qsoTimeKey(a) < qsoTimeKey(b); });
    for (const QsoRecord& r : byTime) sorted.append(r);
    ScoreTables tables(countries);
    tables.recalculate(sorted);
    EXPECT_EQ(streamed.points(), tables.totalPoints()) << seed;
    EXPECT_EQ(streamed.prefixes(), tables.totalPrefixes()) << seed;
    EXPECT_EQ(streamed.score(), tables.score()) << seed;
    EXPECT_GT(streamed.score(), 0) << seed;
  }
}

// zumcbr writes a log edited after the contest in time order: the inserted QSO in its
// place, each with its own frequency; zumadif keeps the file's order.
TEST(LogStreaming, ConvertersOnALogWithAnInsertedQso) {
  Station st;
  QsoRecord a = qso("JA1ABC", 1, 3), b = qso("W1AW", 2, 3), c = qso("DL1ABC", 3, 3);
  a.time = 1200, b.time = 1230, c.time = 1215;  // c was inserted in edit mode after b
  st.log({a, b, c}, "LOG.bin");
  st.dir.write("LOG.frq", frequencyBytes({140100, 140200, 140300}));
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"--year", "2026", "LOG"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines;
  for (const std::string& l : crlfLines(st.dir.read("LOG.cbr")))
    if (l.rfind("QSO: ", 0) == 0) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "QSO: 14010 CW 2026-05-30 1200 JR1ZZZ        599 001    JA1ABC        599 001",
                       "QSO: 14030 CW 2026-05-30 1215 JR1ZZZ        599 003    DL1ABC        599 001",
                       "QSO: 14020 CW 2026-05-30 1230 JR1ZZZ        599 002    W1AW          599 001",
                   }));
  run = runProgram("zumadif", st.dir.path(), {"--year", "2026", "LOG"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> faults;
  std::vector<AdifRecord> recs = parseAdif(st.dir.read("LOG.adi"), faults);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[2]["CALL"], "DL1ABC");
  EXPECT_EQ(recs[2]["FREQ"], "14.0300");
}

}  // namespace
}  // namespace zum::test
