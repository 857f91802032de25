// zumtxt on a log of 100,000 QSOs (with a memo on every tenth), against copying the same
// bytes as cp does.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "converter/zumtxt.h"
#include "harness.h"
#include "logger/qso_record.h"

namespace {

using zum::test::TempDir;
constexpr int kQsos = 100000;

struct Fixture {
  TempDir dir;
  Fixture() {
    std::string log;
    log.reserve(kQsos * zum::kQsoRecordSize);
    std::string mem;
    for (int i = 0; i < kQsos; ++i) {
      zum::QsoRecord r;
      r.month = 5;
      r.day = 30;
      r.time = static_cast<std::int16_t>((i / 60 % 24) * 100 + i % 60);
      r.setCall("JA" + std::to_string(i % 10) + "ABC");
      r.setRcvdNumber(std::to_string(i % 2000));
      r.band = static_cast<std::uint8_t>(i % 6);
      r.mode = zum::kModeCw;
      r.serial = static_cast<std::int16_t>(i % 30000 + 1);
      r.points = 3;
      if (i % 7 == 0) r.setNewPrefix("JA" + std::to_string(i % 10));
      if (i % 10 == 0) {
        mem += std::string(reinterpret_cast<const char*>(zum::encodeMemo("name " + std::to_string(i)).data()), 256);
        r.memo = static_cast<std::int16_t>(mem.size() / 256 % 30000);
      }
      zum::QsoBytes b = zum::encodeQso(r);
      log.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    dir.write("LOG.BIN", log);
    dir.write("LOG.MEM", mem);
    zum::FileSystem fs(dir.path());
    zum::BufferConsole con;
    zum::runZumtxt({"LOG"}, fs, con);
  }
};

void BM_Zumtxt100k(benchmark::State& state) {
  Fixture f;
  zum::FileSystem fs(f.dir.path());
  for (auto _ : state) {
    zum::BufferConsole con("y");
    benchmark::DoNotOptimize(zum::runZumtxt({"LOG"}, fs, con));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(f.dir / "LOG.TXT")));
}
BENCHMARK(BM_Zumtxt100k)->Unit(benchmark::kMillisecond);

void copyBench(benchmark::State& state, const char* from) {
  Fixture f;
  for (auto _ : state) {
    std::filesystem::copy_file(f.dir / from, f.dir / "COPY", std::filesystem::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(f.dir / from)));
}

// cp of the log file (what zumtxt reads) and of a file of the text's size (what it writes).
void BM_CopyLogFile(benchmark::State& state) { copyBench(state, "LOG.BIN"); }
void BM_CopyTextFile(benchmark::State& state) { copyBench(state, "LOG.TXT"); }
BENCHMARK(BM_CopyLogFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTextFile)->Unit(benchmark::kMillisecond);

}  // namespace
