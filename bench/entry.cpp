// The work of the entry line: one key typed and drawn on the call field, and one QSO
// logged (dupe check, score, the record appended and synced, the window scrolled), on a
// log of 10,000 QSOs.
#include <benchmark/benchmark.h>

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
  Folder() {
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("LOG.bin", makeLog(10000));
  }
};

// A run of zum over the scripted keys; returns when they are used up.
void runWithKeys(const Folder& f, const std::function<void(zum::HeadlessMachine&)>& script) {
  std::filesystem::copy_file(f.dir / "LOG.bin", f.dir / "RUN.bin", std::filesystem::copy_options::overwrite_existing);
  zum::HeadlessMachine m({"RUN"}, f.dir.path());
  script(m);
  try {
    zum::runZum(m);
  } catch (const zum::KeysExhausted&) {
  }
}

// Keys per run, so that the start-up is a small part of the time measured.
constexpr int kKeys = 20000;
constexpr int kQsos = 500;

void BM_KeyOnTheCallField(benchmark::State& state) {
  Folder f;
  for (auto _ : state) {
    runWithKeys(f, [](zum::HeadlessMachine& m) {
      for (int i = 0; i < kKeys / 8; ++i) {
        m.typeText("JA1ABC/");
        m.pushKey(0x1117);  // Ctrl-W: the field blanked again
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_KeyOnTheCallField)->Unit(benchmark::kMillisecond);

void BM_LoggedQso(benchmark::State& state) {
  Folder f;
  for (auto _ : state) {
    runWithKeys(f, [](zum::HeadlessMachine& m) {
      for (int i = 0; i < kQsos; ++i) {
        m.typeText("JA" + std::to_string(i % 10) + "Q" + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26) +
                   " 5");
        m.pushKey(zum::keys::Enter);
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * kQsos);
}
BENCHMARK(BM_LoggedQso)->Unit(benchmark::kMillisecond);

}  // namespace
