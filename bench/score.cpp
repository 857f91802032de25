// Recalculation of a 100,000-QSO log with the shipped country file.
#include <benchmark/benchmark.h>

#include "harness.h"
#include "logger/score.h"
#include "rules_calls.h"

namespace {

void BM_Recalculate100000(benchmark::State& state) {
  zum::CountryTable table;
  zum::FileSystem fs(zum::test::sourcePath("data"));
  zum::CountryLoadReport report;
  if (!table.loadFile(fs, "cqww.dat", report)) {
    state.SkipWithError("data/cqww.dat is missing");
    return;
  }
  zum::QsoLog log = zum::bench::benchLog(100000);
  zum::ScoreTables score(table);
  for (auto _ : state) {
    score.recalculate(log);
    benchmark::DoNotOptimize(score.score());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Recalculate100000)->Unit(benchmark::kMillisecond);

}  // namespace
