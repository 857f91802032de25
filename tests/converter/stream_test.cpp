// Reading a long log with little memory: the records in time order with their frequencies
// against the whole log sorted in memory, and the claimed score from the records in file
// order against the logger's own recalculation.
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
// in it: QSOs inserted later with earlier times, times typed an hour late, a clock set back,
// runs of equal times, zero-filled records, records on no band.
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
      case 4: if (recs[i].time < 2300) recs[i].time = static_cast<std::int16_t>(recs[i].time + 100); break;  // typed wrong
      default: break;
    }
  }
  // The clock set back by two hours for a stretch in the afternoon of the second day.
  for (std::size_t i = recs.size() * 3 / 4; i < recs.size() * 3 / 4 + 50 && i < recs.size(); ++i)
    if (recs[i].time >= 200) recs[i].time = static_cast<std::int16_t>(recs[i].time - 200);
  return recs;
}

TEST(LogStreaming, RecordsComeInTimeOrderWithTheirFrequenciesWhateverTheBudget) {
  const std::vector<QsoRecord> recs = untidyLog(10000, 5);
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
  const QsoYears years(2024);
  // Budgets: the default, a block of a few records per run, one record per run; the QSOs
  // out of place kept aside (the clock set back is a run of its own), or no room for them
  // (each step back starts a run).
  for (std::size_t budget : {std::size_t{1} << 20, std::size_t{4000}, std::size_t{1}})
    for (std::size_t aside : {std::size_t{1} << 16, std::size_t{0}}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + ", kept aside " + std::to_string(aside));
      TimeOrderedLog log(fs, years);
      ASSERT_TRUE(log.open("LOG.bin", "LOG.frq"));
      log.setMergeBudget(budget);
      log.setStragglerLimit(aside);
      std::size_t seen = 0;
      log.scan([&](const QsoRecord& r, std::size_t i) {
        EXPECT_EQ(r, recs[i]);
        ++seen;
      });
      EXPECT_EQ(seen, recs.size());
      EXPECT_EQ(log.tornBytes(), 20u);
      // Of some 750 QSOs out of place, only a few in a row start a run.
      if (aside > 0) {
        EXPECT_LT(log.runs(), 30u);
        EXPECT_GT(log.stragglers(), 600u);
      } else {
        EXPECT_GT(log.runs(), 500u);
        EXPECT_EQ(log.stragglers(), 0u);
      }
      std::size_t k = 0;
      log.inTimeOrder([&](const QsoRecord& r, QsoFrequency f) {
        ASSERT_LT(k, order.size());
        const std::size_t i = order[k++];
        EXPECT_EQ(r, recs[i]) << "place " << k;
        EXPECT_EQ(f, i < recs.size() - 100 ? freqs[i] : 0u) << "place " << k;
      });
      EXPECT_EQ(k, recs.size());
      k = 0;
      log.inFileOrder([&](const QsoRecord& r, QsoFrequency) { EXPECT_EQ(r, recs[k++]); });
      EXPECT_EQ(k, recs.size());
    }
  // A log without a side file has no frequencies; an empty log gives nothing.
  TimeOrderedLog bare(fs, years);
  ASSERT_TRUE(bare.open("LOG.bin", "NONE.frq"));
  bare.scan([](const QsoRecord&, std::size_t) {});
  bare.inTimeOrder([](const QsoRecord&, QsoFrequency f) { EXPECT_EQ(f, 0u); });
  dir.write("EMPTY.bin", "");
  TimeOrderedLog empty(fs, years);
  ASSERT_TRUE(empty.open("EMPTY.bin"));
  empty.scan([](const QsoRecord&, std::size_t) { ADD_FAILURE(); });
  empty.inTimeOrder([](const QsoRecord&, QsoFrequency) { ADD_FAILURE(); });
  EXPECT_EQ(empty.tornBytes(), 0u);
  EXPECT_FALSE(TimeOrderedLog(fs, years).open("MISSING.bin"));

  // Across New Year, in a log last written in January: December's QSOs are of the year
  // before, so they come first.
  QsoRecord nye = qso("DL1AA", 1, 3), ny = qso("K1AA", 2, 3);
  nye.month = 12, nye.day = 31, nye.time = 2330;
  ny.month = 1, ny.day = 1, ny.time = 15;
  dir.write("NY.bin", logBytes({ny, nye}));
  setModifiedDate(dir / "NY.bin", 2025, 1, 2);
  const QsoYears fileYears(LogOptions{}, fs, "NY.bin");
  TimeOrderedLog newYear(fs, fileYears);
  ASSERT_TRUE(newYear.open("NY.bin"));
  newYear.scan([](const QsoRecord&, std::size_t) {});
  std::vector<std::uint16_t> serials;
  newYear.inTimeOrder([&](const QsoRecord& r, QsoFrequency) { serials.push_back(r.serial); });
  EXPECT_EQ(serials, (std::vector<std::uint16_t>{1, 2}));
}

// The claimed score from the records in file order equals the logger's recalculation of the
// log as zum loads it (a damaged record marked, counting nowhere), whatever the order of
// the records, also when the call book has room for only a few calls and forgets them.
TEST(LogStreaming, ClaimedScoreIsTheLoggersOwnWithoutTheDamagedRecords) {
  CountryTable countries;
  FileSystem data(sourcePath("data"));
  CountryLoadReport report;
  ASSERT_TRUE(countries.loadFile(data, "cqww.dat", report));
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<QsoRecord> recs = untidyLog(4000, seed);
    QsoLog loaded;
    std::size_t damaged = 0;
    for (const QsoRecord& r : recs) {
      const bool bad = recordDamage(r, 2024).has_value();
      damaged += bad ? 1 : 0;
      loaded.append(r, 0, bad);
    }
    ASSERT_GT(damaged, 100u) << seed;
    ScoreTables tables(countries);
    tables.recalculate(loaded);
    std::vector<QsoRecord> shuffled = recs;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    for (std::size_t remembered : {std::size_t{0}, kRememberedCalls, std::size_t{16}}) {
      for (const auto* order : {&recs, &shuffled}) {
        CallBook calls(countries, remembered);
        ClaimedScore claimed(calls, countries);
        std::size_t named = 0;
        for (const QsoRecord& r : *order) named += claimed.add(r, 2024) ? 1 : 0;
        EXPECT_EQ(named, damaged);
        EXPECT_EQ(claimed.tally().qsos, tables.totalQsos()) << seed;
        EXPECT_EQ(claimed.tally().points, tables.totalPoints()) << seed;
        EXPECT_EQ(claimed.tally().prefixes, tables.totalPrefixes()) << seed;
        EXPECT_EQ(claimed.score(), tables.score()) << seed;
        EXPECT_LE(calls.size(), remembered ? remembered : recs.size()) << "a book of fixed size stays so";
      }
    }
    EXPECT_GT(tables.score(), 0) << seed;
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

// A write cut short leaves a torn last record: zumcbr, zumadif and zumreport leave it out,
// name it on stderr alike and end with the status of a log that is not clean; so does
// zumcbr for each log of a station.
TEST(LogStreaming, EveryConverterNamesATornLastRecordAlike) {
  Station st;
  const std::vector<QsoRecord> recs = contestWeekend(30, 4);
  st.dir.write("LOG.bin", logBytes(recs) + logBytes({recs[5]}).substr(0, 17));
  st.dir.write("TWO.bin", logBytes({recs[0]}) + logBytes({recs[1]}).substr(0, 9));
  struct Case {
    std::string program, file;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // on stderr, in this order
  };
  const std::vector<Case> cases = {
      {"zumcbr", "LOG.cbr", {"LOG"}, {"zumcbr: torn record after record 30: 17 of 35 bytes, left out\n"}},
      {"zumadif", "LOG.adi", {"LOG"}, {"zumadif: torn record after record 30: 17 of 35 bytes, left out\n"}},
      {"zumreport", "LOG.html", {"LOG"}, {"zumreport: torn record after record 30: 17 of 35 bytes, left out\n"}},
      {"zumcbr",
       "LOG.cbr",
       {"--operator", "MULTI-OP", "LOG", "TWO"},
       {"zumcbr: torn record after record 30 of LOG: 17 of 35 bytes, left out\n",
        "zumcbr: torn record after record 1 of TWO: 9 of 35 bytes, left out\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.back());
    std::vector<std::string> args = {"--year", "2024"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = runProgram(c.program, st.dir.path(), args);
    EXPECT_EQ(run.exitCode, kExitDamagedRecords) << run.err;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      at = run.err.find(line, at);
      EXPECT_NE(at, std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find(c.program + ": " + std::to_string(c.lines.size()) + " damaged records in " + c.file),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(st.dir.exists(c.file));
  }
  // The QSO lines are the whole records.
  runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  std::size_t lines = 0;
  for (const std::string& l : crlfLines(st.dir.read("LOG.cbr"))) lines += l.rfind("QSO: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(lines, recs.size());
}

// A station's logs merged by zumcbr: a zero-filled record in one of them counts nowhere, as
// at the positions.
TEST(LogStreaming, AStationsClaimedScoreLeavesADamagedRecordOut) {
  Station st;
  const std::vector<QsoRecord> recs = contestWeekend(60, 6);
  const std::vector<QsoRecord> run(recs.begin(), recs.begin() + 30), mult(recs.begin() + 30, recs.end());
  st.log(run, "RUN.bin");
  st.log(mult, "MULT.bin");
  auto claimed = [&] {
    const ProgramRun r = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "--operator", "MULTI-OP", "RUN", "MULT"});
    const std::string cbr = st.dir.read("RUN.cbr");
    const std::size_t at = cbr.find("CLAIMED-SCORE: ");
    return std::pair(r.exitCode, at == std::string::npos ? std::string() : cbr.substr(at, cbr.find('\r', at) - at));
  };
  const auto clean = claimed();
  EXPECT_EQ(clean.first, 0);
  ASSERT_NE(clean.second, "CLAIMED-SCORE: 0");
  st.dir.write("MULT.bin", logBytes(std::vector<QsoRecord>(mult.begin(), mult.begin() + 10)) +
                               std::string(kQsoRecordSize, '\0') +
                               logBytes(std::vector<QsoRecord>(mult.begin() + 10, mult.end())));
  const auto damaged = claimed();
  EXPECT_EQ(damaged.first, kExitDamagedRecords);
  EXPECT_EQ(damaged.second, clean.second);
}

}  // namespace
}  // namespace zum::test
