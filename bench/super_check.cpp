// RefreshSuperCheck2 for one typed character against the shipped ZUM.SPC (about 85,000
// calls): the SuperCheck2 window is redrawn after every key on the call field, so this is
// the time a key costs while it is open. Also the load of the file at start-up.
#include <benchmark/benchmark.h>

#include "harness.h"
#include "logger/program.h"
#include "tools/super_check.h"

namespace zum {
namespace {

struct Rig {
  HeadlessMachine m;
  ScreenLayer ui{m};
  SuperCheck spc{ui.screen, ui.keyboard, ui.popups, m.files()};
  Rig() {
    ui.screen.InitVideo();
    spc.LoadSuperCheckFile(test::sourcePath("data/ZUM.SPC").string());
    spc.ToggleSuperCheck2();
  }
};

// The call as it stands after the typed character: a common start, a typical call, one
// found only once, and one found nowhere (the walk visits every candidate).
void BM_RefreshSuperCheck2(benchmark::State& state, const char* call) {
  Rig rig;
  QsoRecord qso;
  qso.setCall(call);
  for (auto _ : state) rig.spc.RefreshSuperCheck2(qso);
  state.SetLabel(std::to_string(rig.spc.list().size()) + " calls");
}
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, one_character, "K")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, prefix, "JA1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, whole_call, "DL1ABC")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, rare_pair, "Q9Q")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, no_match, "KA1AAAAAA")->Unit(benchmark::kMicrosecond);
// Every pair of it is common, their combination found nowhere: the slowest kind.
BENCHMARK_CAPTURE(BM_RefreshSuperCheck2, common_pairs_no_match, "K1K1K1")->Unit(benchmark::kMicrosecond);

void BM_LoadSuperCheckFile(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.spc.LoadSuperCheckFile(test::sourcePath("data/ZUM.SPC").string());
}
BENCHMARK(BM_LoadSuperCheckFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zum
