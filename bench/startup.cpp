// Start-up of zum on a log of 20,000 and of 100,000 QSOs: open, load, recalculation, the
// fixed screen and the last 20 QSOs drawn, up to the first key wait of the entry line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "logs.h"
#include "logger/program.h"
#include "logger/qso_record.h"

namespace {

using zum::test::TempDir;

void BM_StartUp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempDir dir;
  std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
  dir.write("LOG.bin", makeLog(n));
  for (auto _ : state) {
    zum::HeadlessMachine m({"LOG"}, dir.path());
    try {
      zum::runZum(m);
    } catch (const zum::KeysExhausted&) {
    }
    benchmark::DoNotOptimize(m.video().bytes.data());
  }
  state.SetLabel(std::to_string(n) + " QSOs");
}
BENCHMARK(BM_StartUp)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
