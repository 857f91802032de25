// zumtxt on a log of 100,000 QSOs (with a memo on every tenth), beside its floor: a plain
// loop that reads the same records and memos and writes a line for each (record_loop.h).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "converter/zumtxt.h"
#include "harness.h"
#include "record_loop.h"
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
      r.serial = static_cast<std::uint16_t>(i % 30000 + 1);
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

void BM_RecordLoop100k(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zum::bench::formatRecords((f.dir / "LOG.BIN").string(), (f.dir / "LOG.MEM").string(), (f.dir / "LOOP.TXT").string()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(f.dir / "LOOP.TXT")));
}
BENCHMARK(BM_RecordLoop100k)->Unit(benchmark::kMillisecond);

}  // namespace
