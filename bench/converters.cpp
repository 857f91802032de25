// zumcbr and zumadif on a contest weekend of 1,000,000 QSOs (with its .frq), each run as the
// real binary in a child process: its wall time beside the floor measured in the same run (a
// plain C loop that reads the same records and formats each as a Cabrillo QSO line,
// record_loop.h), and its peak memory beside the same binary's on a log of one QSO. Each
// figure is the best of the rounds, the memory the most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "converter_support.h"
#include "harness.h"
#include "record_loop.h"

namespace {

using zum::test::TempDir;
constexpr int kQsos = 1000000;

// The tests' contest weekend, a fifth of it phone, with the radio's frequency for two QSOs
// in three; the country file and MYCALL beside it.
struct LogFolder {
  TempDir dir;
  explicit LogFolder(int qsos) {
    std::vector<zum::QsoRecord> recs = zum::test::contestWeekend(qsos, 7);
    std::mt19937 rng(3);
    std::vector<zum::QsoFrequency> freqs;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      zum::QsoRecord& r = recs[i];
      r.serial = static_cast<std::uint16_t>(i % 30000 + 1);
      if (rng() % 5 == 0) r.mode = zum::kModePhone;
      r.rstIndex = static_cast<std::uint8_t>(rng() % 9);
      freqs.push_back(rng() % 3 ? static_cast<zum::QsoFrequency>(zum::kBandRanges[r.band].lowKhz * 10 + rng() % 1000) : 0);
    }
    dir.write("LOG.bin", zum::test::logBytes(recs));
    dir.write("LOG.frq", zum::test::frequencyBytes(freqs));
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("zum.cfg", "MYCALL JR1ZZZ\n");
  }
};

void converterBench(benchmark::State& state, const std::string& program) {
  static LogFolder big(kQsos), one(1);
  const std::filesystem::path binary = zum::test::binaryPath(program);
  const zum::bench::ChildRun small = zum::bench::runChild(one.dir.path(), binary, {"--year", "2024", "LOG"});
  if (small.status != 0) {
    state.SkipWithError((program + " did not end with status 0 on one QSO").c_str());
    return;
  }
  std::vector<double> wall, floor;
  long peakKb = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    zum::bench::formatRecords((big.dir / "LOG.bin").string(), "", (big.dir / "FLOOR.cbr").string());
    floor.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    const zum::bench::ChildRun run = zum::bench::runChild(big.dir.path(), binary, {"--year", "2024", "LOG"});
    if (run.status != 0) {
      state.SkipWithError((program + " did not end with status 0").c_str());
      return;
    }
    wall.push_back(run.seconds);
    peakKb = std::max(peakKb, run.peakKb);
    state.SetIterationTime(run.seconds);
  }
  const double t = *std::min_element(wall.begin(), wall.end()), f = *std::min_element(floor.begin(), floor.end());
  state.counters[program + "_s"] = t;
  state.counters["floor_s"] = f;
  state.counters["ratio"] = t / f;
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["one_qso_peak_MB"] = static_cast<double>(small.peakKb) / 1024.0;
}

void BM_Zumcbr1M(benchmark::State& state) { converterBench(state, "zumcbr"); }
void BM_Zumadif1M(benchmark::State& state) { converterBench(state, "zumadif"); }
BENCHMARK(BM_Zumcbr1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Zumadif1M)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
