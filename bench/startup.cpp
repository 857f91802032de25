// Start-up of zum on a log of 20,000 and of 100,000 QSOs: open, load, recalculation, the
// fixed screen and the last 20 QSOs drawn, up to the first key wait of the entry line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "logger/program.h"
#include "logger/qso_record.h"

namespace {

using zum::test::TempDir;

std::string makeLog(int n) {
  static const char* kHeads[] = {"JA1", "K1", "DL2", "OH2", "UA9", "VK2", "PY1", "ZS6", "W6", "G4", "I2", "EA3"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * zum::kQsoRecordSize);
  for (int i = 1; i <= n; ++i) {
    zum::QsoRecord r;
    r.month = 5;
    r.day = 27;
    r.time = static_cast<std::int16_t>((i / 60 % 24) * 100 + i % 60);
    std::string call = std::string(kHeads[i % 12]) + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26 % 26) +
                       static_cast<char>('A' + i / 676 % 26);
    r.setCall(call);
    r.band = static_cast<std::uint8_t>(i % 6);
    r.mode = zum::kModeCw;
    r.setRcvdNumber(std::to_string(i % 10000));
    r.serial = static_cast<std::int16_t>(i % 32000);
    zum::QsoBytes b = zum::encodeQso(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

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
