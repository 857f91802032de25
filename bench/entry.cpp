// The work of the entry line: one key typed and drawn on the call field, and one QSO
// logged (dupe check, score, the record appended and synced, the window scrolled), on a
// log of 10,000 QSOs beside the same on an empty log, and one QSO logged on a log of
// 1,000,000 QSOs beside the same on an empty log, turn about in the same run (the cost must
// not grow with the log). Only the scripted keys are timed; the start-up is not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "logs.h"
#include "logger/program.h"
#include "logger/qso_record.h"
#include "screen/keyboard.h"

namespace {

using zum::test::TempDir;

std::string makeSmallLog(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) {
    zum::QsoRecord r;
    std::string call = "W";
    call += std::to_string(i % 10);
    for (int d : {1, 26, 676}) call += static_cast<char>('A' + i / d % 26);
    r.setCall(call);
    r.band = static_cast<std::uint8_t>(i % 6);
    r.serial = static_cast<std::uint16_t>(i);
    zum::QsoBytes b = zum::encodeQso(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

struct Folder {
  TempDir dir;
  explicit Folder(int qsos) {
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("LOG.bin", makeSmallLog(qsos));
  }
};

// A run of zum over the scripted keys, until they are used up; the seconds from the first
// of them taken to the last.
double runWithKeys(const Folder& f, const std::function<void(zum::HeadlessMachine&)>& script) {
  using Clock = std::chrono::steady_clock;
  std::filesystem::copy_file(f.dir / "LOG.bin", f.dir / "RUN.bin", std::filesystem::copy_options::overwrite_existing);
  zum::HeadlessMachine m({"RUN"}, f.dir.path());
  Clock::time_point first, last;
  m.pushAction([&] { first = Clock::now(); });
  script(m);
  m.pushAction([&] { last = Clock::now(); });
  try {
    zum::runZum(m);
  } catch (const zum::KeysExhausted&) {
  }
  return std::chrono::duration<double>(last - first).count();
}

// Keys per run, so that the start-up is a small part of the time measured.
constexpr int kKeys = 20000;
constexpr int kQsos = 500;

// The argument: the QSOs in the log.
void BM_KeyOnTheCallField(benchmark::State& state) {
  Folder f(static_cast<int>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    const double s = runWithKeys(f, [](zum::HeadlessMachine& m) {
      for (int i = 0; i < kKeys / 8; ++i) {
        m.typeText("JA1ABC/");
        m.pushKey(0x1117);  // Ctrl-W: the field blanked again
      }
    });
    state.SetIterationTime(s);
    seconds += s;
  }
  state.counters["key_us"] = seconds * 1e6 / static_cast<double>(state.iterations() * kKeys);
}
BENCHMARK(BM_KeyOnTheCallField)->Arg(10000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoggedQso(benchmark::State& state) {
  Folder f(static_cast<int>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    const double s = runWithKeys(f, [](zum::HeadlessMachine& m) {
      for (int i = 0; i < kQsos; ++i) {
        m.typeText("JA" + std::to_string(i % 10) + "Q" + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26) +
                   " 5");
        m.pushKey(zum::keys::Enter);
      }
    });
    state.SetIterationTime(s);
    seconds += s;
  }
  state.counters["qso_ms"] = seconds * 1e3 / static_cast<double>(state.iterations() * kQsos);
}
BENCHMARK(BM_LoggedQso)->Arg(10000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds per QSO of kBatch QSOs typed on a copy of `log` (empty: no log), from the first
// key of the first QSO to the last one logged; the start-up is not counted.
constexpr int kBatch = 300;
double secondsPerQso(const TempDir& dir, const std::string& log) {
  const auto bin = dir / "RUN.bin";
  std::filesystem::remove(bin);
  std::filesystem::remove(dir / "RUN.frq");
  if (!log.empty()) {
    std::filesystem::copy_file(dir / log, bin);
    // On the disk before the run, as a log zum opens at a restart is: otherwise the first
    // QSO's sync would write the whole fresh copy.
    const int fd = ::open(bin.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  zum::HeadlessMachine m({"RUN"}, dir.path());
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0, t1;
  m.pushAction([&] { t0 = Clock::now(); });
  for (int i = 0; i < kBatch; ++i) {
    // Calls the log does not hold, so each is logged.
    m.typeText("JT" + std::to_string(1 + i % 9) + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26 % 26) +
               " 5");
    m.pushKey(zum::keys::Enter);
  }
  m.pushAction([&] { t1 = Clock::now(); });
  try {
    zum::runZum(m);
  } catch (const zum::KeysExhausted&) {
  }
  return std::chrono::duration<double>(t1 - t0).count() / kBatch;
}

void BM_LoggedQsoOnAMillionQsoLogBesideAnEmptyOne(benchmark::State& state) {
  TempDir dir;
  std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
  dir.write("BIG.bin", makeLog(1000000));
  double empty = 0, big = 0;
  for (auto _ : state) {
    // Turn about, so that the machine's load falls on both alike; the median of each.
    std::vector<double> e, b;
    for (int round = 0; round < 3; ++round) {
      e.push_back(secondsPerQso(dir, ""));
      b.push_back(secondsPerQso(dir, "BIG.bin"));
    }
    std::sort(e.begin(), e.end());
    std::sort(b.begin(), b.end());
    empty = e[1];
    big = b[1];
    state.SetIterationTime(big);
  }
  state.counters["qso_1M_ms"] = big * 1e3;
  state.counters["qso_empty_ms"] = empty * 1e3;
}
BENCHMARK(BM_LoggedQsoOnAMillionQsoLogBesideAnEmptyOne)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
