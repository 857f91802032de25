// CountryOfCall with the shipped country file, beside a hash-map lookup of the same whole
// calls (the cheapest table there is); the load of the file, beside reading its lines; and
// isDupe against a 10,000-QSO log, beside the same check on 100 QSOs (the dupe check must
// not grow with the log).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "country/country.h"
#include "harness.h"
#include "plain_floors.h"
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

// The peer: the same calls looked up whole in a hash map that holds them.
void BM_HashLookupOfCall(benchmark::State& state) {
  std::vector<std::string> calls = zum::bench::benchCalls(10000);
  std::unordered_map<std::string_view, std::uint16_t> map;
  for (const std::string& c : calls) map.emplace(c, static_cast<std::uint16_t>(map.size()));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(std::string_view(calls[i])));
    i = i + 1 == calls.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashLookupOfCall);

void BM_LoadCountryFile(benchmark::State& state) {
  zum::FileSystem fs(zum::test::sourcePath("data"));
  for (auto _ : state) {
    zum::CountryTable t;
    zum::CountryLoadReport report;
    benchmark::DoNotOptimize(t.loadFile(fs, "cqww.dat", report));
  }
}
BENCHMARK(BM_LoadCountryFile)->Unit(benchmark::kMillisecond);

// The floor: the file's lines read.
void BM_ReadCountryFileLines(benchmark::State& state) {
  zum::bench::readLinesOf(state, zum::test::sourcePath("data/cqww.dat").string());
}
BENCHMARK(BM_ReadCountryFileLines)->Unit(benchmark::kMillisecond);

// The argument: the QSOs in the log.
void BM_IsDupe(benchmark::State& state) {
  zum::QsoLog log = zum::bench::benchLog(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_IsDupe)->Arg(10000)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
