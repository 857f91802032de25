// Recalculation of a 100,000-QSO log with the shipped country file (start-up and every edit
// mode operation run it), beside its floor: the country lookups of the same 100,000 calls,
// which any recalculation makes (the continents give the points).
#include <benchmark/benchmark.h>

#include "harness.h"
#include "logger/score.h"
#include "rules_calls.h"

namespace {

constexpr std::size_t kQsos = 100000;

bool loadTable(zum::CountryTable& table) {
  zum::FileSystem fs(zum::test::sourcePath("data"));
  zum::CountryLoadReport report;
  return table.loadFile(fs, "cqww.dat", report);
}

void BM_Recalculate100000(benchmark::State& state) {
  zum::CountryTable table;
  if (!loadTable(table)) {
    state.SkipWithError("data/cqww.dat is missing");
    return;
  }
  zum::QsoLog log = zum::bench::benchLog(kQsos);
  zum::ScoreTables score(table);
  for (auto _ : state) {
    score.recalculate(log);
    benchmark::DoNotOptimize(score.score());
  }
  state.SetItemsProcessed(state.iterations() * kQsos);
}
BENCHMARK(BM_Recalculate100000)->Unit(benchmark::kMillisecond);

void BM_CountryLookups100000(benchmark::State& state) {
  zum::CountryTable table;
  if (!loadTable(table)) {
    state.SkipWithError("data/cqww.dat is missing");
    return;
  }
  const zum::QsoLog log = zum::bench::benchLog(kQsos);
  for (auto _ : state) {
    unsigned sum = 0;
    for (const zum::LogEntry& e : log) sum += table.CountryOfCall(e.qso);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQsos);
}
BENCHMARK(BM_CountryLookups100000)->Unit(benchmark::kMillisecond);

}  // namespace
