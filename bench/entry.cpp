// The work of the entry line: one key typed and drawn on the call field, and one QSO
// logged (dupe check, score, the record appended and synced, the window scrolled), on a
// log of 10,000 QSOs beside the same on an empty log (the cost must not grow with the log).
// Only the scripted keys are timed, from the first taken to the last; the start-up is not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "harness.h"
#include "logger/program.h"
#include "logger/qso_record.h"
#include "screen/keyboard.h"

namespace {

using zum::test::TempDir;

std::string makeLog(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) {
    zum::QsoRecord r;
    std::string call = "W";
    call += std::to_string(i % 10);
    for (int d : {1, 26, 676}) call += static_cast<char>('A' + i / d % 26);
    r.setCall(call);
    r.band = static_cast<std::uint8_t>(i % 6);
    r.serial = static_cast<std::int16_t>(i);
    zum::QsoBytes b = zum::encodeQso(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

struct Folder {
  TempDir dir;
  explicit Folder(int qsos) {
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("LOG.bin", makeLog(qsos));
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

}  // namespace
