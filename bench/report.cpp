// zumreport on a log of 20,000 QSOs (and another log beside it), and zumcbr on the same log,
// beside their floor: a plain loop that reads the same records and writes a line for each
// (record_loop.h), over one log and over both. The page's size is the counter "page_bytes".
#include <benchmark/benchmark.h>

#include <filesystem>

#include "converter/cabrillo.h"
#include "converter_support.h"
#include "harness.h"
#include "record_loop.h"
#include "report/zumreport.h"

namespace {

using zum::test::Station;
constexpr int kQsos = 20000;

struct Fixture {
  Station station;
  Fixture() {
    station.log(zum::test::contestWeekend(kQsos, 1), "LOG.bin");
    station.log(zum::test::contestWeekend(kQsos, 2), "OLD.bin");
  }
};

void reportBench(benchmark::State& state, const std::vector<std::string>& args) {
  Fixture f;
  zum::FileSystem fs(f.station.dir.path());
  for (auto _ : state) {
    zum::BufferConsole con;
    benchmark::DoNotOptimize(zum::runZumreport(args, fs, con));
  }
  state.counters["page_bytes"] = static_cast<double>(std::filesystem::file_size(f.station.dir / "LOG.html"));
}

void BM_Zumreport20k(benchmark::State& state) { reportBench(state, {"--year", "2024", "LOG"}); }
void BM_Zumreport20kWithOtherLog(benchmark::State& state) { reportBench(state, {"--year", "2024", "LOG", "OLD"}); }
BENCHMARK(BM_Zumreport20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zumreport20kWithOtherLog)->Unit(benchmark::kMillisecond);

// The peer: zumcbr reads, scores and writes the same log.
void BM_Zumcbr20k(benchmark::State& state) {
  Fixture f;
  zum::FileSystem fs(f.station.dir.path());
  for (auto _ : state) {
    zum::BufferConsole con;
    benchmark::DoNotOptimize(zum::runZumcbr({"--year", "2024", "LOG"}, fs, con));
  }
}
BENCHMARK(BM_Zumcbr20k)->Unit(benchmark::kMillisecond);

// The floor: the records read and written as lines, of one log and of both.
void BM_RecordLoop20k(benchmark::State& state) {
  Fixture f;
  const bool both = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zum::bench::formatRecords((f.station.dir / "LOG.bin").string(), "", (f.station.dir / "LOOP.TXT").string()));
    if (both) {
      benchmark::DoNotOptimize(
          zum::bench::formatRecords((f.station.dir / "OLD.bin").string(), "", (f.station.dir / "LOOP2.TXT").string()));
    }
  }
}
BENCHMARK(BM_RecordLoop20k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
