// CountryOfCall with the shipped country file, and isDupe against a 10,000-QSO log.
#include <benchmark/benchmark.h>

#include "country/country.h"
#include "harness.h"
#include "logger/dupe_check.h"
#include "rules_calls.h"

namespace {

const zum::CountryTable& shippedTable() {
  static const zum::CountryTable table = [] {
    zum::CountryTable t;
    zum::FileSystem fs(zum::test::sourcePath("data"));
    zum::CountryLoadReport report;
    if (!t.loadFile(fs, "cqww.dat", report)) throw std::runtime_error("data/cqww.dat is missing");
    return t;
  }();
  return table;
}

void BM_CountryOfCall(benchmark::State& state) {
  const zum::CountryTable& table = shippedTable();
  std::vector<std::string> calls = zum::bench::benchCalls(10000);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.CountryOfCall(std::string_view(calls[i])));
    i = i + 1 == calls.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CountryOfCall);

void BM_LoadCountryFile(benchmark::State& state) {
  zum::FileSystem fs(zum::test::sourcePath("data"));
  for (auto _ : state) {
    zum::CountryTable t;
    zum::CountryLoadReport report;
    benchmark::DoNotOptimize(t.loadFile(fs, "cqww.dat", report));
  }
}
BENCHMARK(BM_LoadCountryFile)->Unit(benchmark::kMillisecond);

void BM_IsDupe10000(benchmark::State& state) {
  zum::QsoLog log = zum::bench::benchLog(10000);
  std::vector<std::string> calls = zum::bench::benchCalls(1000, 7);
  std::vector<zum::QsoRecord> records(calls.size());
  for (std::size_t k = 0; k < calls.size(); ++k) {
    records[k].setCall(calls[k]);
    records[k].band = static_cast<std::uint8_t>(k % zum::kBandCount);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zum::isDupe(log, records[i]));
    i = i + 1 == records.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsDupe10000)->Unit(benchmark::kMicrosecond);

}  // namespace
