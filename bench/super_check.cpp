// RefreshSuperCheck2 for one typed character against the shipped ZUM.SPC (about 85,000
// calls): the SuperCheck2 window is redrawn after every key on the call field, so this is
// the time a key costs while it is open. Its peer draws the same window with the same calls
// found by a plain scan of the list in file order (no index), the way a first version would;
// the index must never cost more than that scan. Also the load of the file at start-up,
// beside reading its lines.
#include <benchmark/benchmark.h>


#include "harness.h"
#include "plain_floors.h"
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

// The peer: the window blanked and its first 16 matches written, found by a plain scan.
void BM_PlainScanRefresh(benchmark::State& state, const char* call) {
  Rig rig;
  const SuperCheckList& list = rig.spc.list();
  QsoRecord qso;
  qso.setCall(call);
  const std::string_view pattern = SuperCheck::searchPattern(qso);
  Screen& screen = rig.ui.screen;
  for (auto _ : state) {
    for (int row = 4; row <= 19; ++row) {
      for (int col = 4; col <= 25; ++col) screen.PutCharAt(col, row, kAttrBrightWhite, ' ');
    }
    int shown = 0;
    for (std::size_t i = 0; i < list.size() && shown < SuperCheck::kSuperCheck2Rows; ++i) {
      if (list[i].view().find(pattern) != std::string_view::npos) screen.WriteAt(5, 4 + shown++, kAttrBrightWhite, list[i].view());
    }
  }
}
BENCHMARK_CAPTURE(BM_PlainScanRefresh, one_character, "K")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainScanRefresh, prefix, "JA1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainScanRefresh, common_pairs_no_match, "K1K1K1")->Unit(benchmark::kMicrosecond);

void BM_LoadSuperCheckFile(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.spc.LoadSuperCheckFile(test::sourcePath("data/ZUM.SPC").string());
}
BENCHMARK(BM_LoadSuperCheckFile)->Unit(benchmark::kMillisecond);

// The floor: the file's lines read.
void BM_ReadSuperCheckFileLines(benchmark::State& state) {
  zum::bench::readLinesOf(state, test::sourcePath("data/ZUM.SPC").string());
}
BENCHMARK(BM_ReadSuperCheckFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zum
