// zumreport on contest weekends of 200,000 and 1,000,000 QSOs, each beside its floor
// measured in the same run: a plain C loop that reads the same records with fread and
// formats each as a Cabrillo QSO line with snprintf (record_loop.h).
//
// 200,000 QSOs: the page, written in this process, with its counts checked against the
// logger's own recalculation. Target: the page in under 1 s.
// 1,000,000 QSOs (the log of bench/logs.h): the real binary as a child process, its wall
// time and peak memory (ru_maxrss), the memory beside the same binary's on a log of one QSO.
// Targets: at most 3x the floor, at most 30 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "converter_support.h"
#include "harness.h"
#include "logs.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "record_loop.h"
#include "report/zumreport.h"

namespace {

using zum::test::Station;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The floor: the records read and formatted as QSO lines, into a file.
double floorSeconds(const std::filesystem::path& log, const std::filesystem::path& out) {
  const auto t0 = Clock::now();
  zum::bench::formatRecords(log.string(), "", out.string());
  return secondsSince(t0);
}

struct Weekend {
  Station station;
  std::vector<zum::QsoRecord> records;
  explicit Weekend(int qsos) : records(zum::test::contestWeekend(qsos, 11)) {
    // Calling CQ in the first three hours of every five.
    for (auto& r : records) r.cq = (r.time / 100) % 5 < 3 ? 1 : 0;
    station.log(records, "LOG.bin");
  }
};

std::string tileValue(const std::string& page, const std::string& key) {
  const std::string head = "<div class=\"k\">" + key + "</div><div class=\"v\">";
  std::size_t at = page.find(head);
  if (at == std::string::npos) return {};
  at += head.size();
  return page.substr(at, page.find("</div>", at) - at);
}

void BM_Zumreport200k(benchmark::State& state) {
  Weekend w(200000);
  const auto dir = w.station.dir.path();
  // The counts, checked once: the claimed score is the logger's recalculation of the log as
  // it stands; every QSO of the weekend is in the rate sheet's 48 hours.
  {
    zum::FileSystem fs(dir);
    zum::BufferConsole con;
    zum::runZumreport({"--year", "2024", "LOG"}, fs, con);
    const std::string page = w.station.dir.read("LOG.html");
    zum::QsoLog log;
    for (const auto& r : w.records) log.append(r);
    zum::CountryTable countries;
    zum::CountryLoadReport loaded;
    countries.loadFile(fs, "cqww.dat", loaded);
    zum::ScoreTables tables(countries);
    tables.recalculate(log);
    if (tileValue(page, "Claimed score") != std::to_string(tables.score()) ||
        page.find("<tr class=\"total\"><td>48 hours</td>") == std::string::npos ||
        page.find("counted; 200000 in the period") == std::string::npos) {
      state.SkipWithError("the page's counts are wrong");
      return;
    }
  }
  std::vector<double> page, floor;
  for (auto _ : state) {
    zum::FileSystem fs(dir);
    zum::BufferConsole con;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(zum::runZumreport({"--year", "2024", "LOG"}, fs, con));
    page.push_back(secondsSince(t0));
    floor.push_back(floorSeconds(dir / "LOG.bin", dir / "FLOOR.cbr"));
    state.SetIterationTime(page.back());
  }
  const double p = *std::min_element(page.begin(), page.end()), f = *std::min_element(floor.begin(), floor.end());
  state.counters["page_s"] = p;
  state.counters["floor_s"] = f;
  state.counters["ratio"] = p / f;
  state.counters["page_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "LOG.html"));
}
BENCHMARK(BM_Zumreport200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// zumreport run as a child in `dir` on LOG: its wall time and peak memory; false when it did
// not end with status 0.
bool runZumreportBinary(const std::filesystem::path& dir, const char* year, zum::bench::ChildRun& run) {
  run = zum::bench::runChild(dir, zum::test::binaryPath("zumreport"), {"--year", year, "LOG"});
  return run.status == 0;
}

// The real binary on the benchmarks' log of 1,000,000 QSOs (some 53,000 calls, every QSO
// on Saturday 27 May 2023, the times going round the clock): wall time and peak memory of
// the child, the memory beside the same binary's on the log's first QSO alone.
void BM_Zumreport1MBinary(benchmark::State& state) {
  Station station, small;
  station.dir.write("LOG.bin", makeLog(1000000));
  small.dir.write("LOG.bin", makeLog(1));
  const auto dir = station.dir.path();
  std::vector<double> wall, floor;
  long peakKb = 0;
  zum::bench::ChildRun run, one;
  if (!runZumreportBinary(small.dir.path(), "2023", one)) {
    state.SkipWithError("zumreport did not end with status 0 on one QSO");
    return;
  }
  for (auto _ : state) {
    if (!runZumreportBinary(dir, "2023", run)) {
      state.SkipWithError("zumreport did not end with status 0");
      return;
    }
    wall.push_back(run.seconds);
    peakKb = std::max(peakKb, run.peakKb);
    floor.push_back(floorSeconds(dir / "LOG.bin", dir / "FLOOR.cbr"));
    state.SetIterationTime(wall.back());
  }
  const double t = *std::min_element(wall.begin(), wall.end()), f = *std::min_element(floor.begin(), floor.end());
  state.counters["zumreport_s"] = t;
  state.counters["floor_s"] = f;
  state.counters["ratio"] = t / f;
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["one_qso_peak_MB"] = static_cast<double>(one.peakKb) / 1024.0;
}
BENCHMARK(BM_Zumreport1MBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
