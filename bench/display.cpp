// The terminal display's cost: bytes sent to the terminal and CPU time for one changed cell,
// a whole screen changed, and an unchanged screen (which should cost nothing).
#include <benchmark/benchmark.h>

#include "harness.h"
#include "platform/term/term_display.h"

namespace zum {
namespace {

TermCaps benchCaps() {
  auto c = TermCaps::load("xterm-256color");
  return c ? *c : TermCaps::ansi();
}

// A typical entry screen: text in a few colours, a frame, Japanese text.
VideoMemory typicalScreen() {
  VideoMemory v;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) v.put(c, r, 0x07, ' ');
  }
  std::string title = "ZUM  Release CQWPX '99h/v";
  for (std::size_t i = 0; i < title.size(); ++i) v.put(23 + static_cast<int>(i), 1, 14, static_cast<std::uint8_t>(title[i]));
  std::string jp = test::sj("ログファイルの名前を入力して下さい。");
  for (std::size_t i = 0; i < jp.size(); ++i) v.put(1 + static_cast<int>(i), 3, 7, static_cast<std::uint8_t>(jp[i]));
  for (int c = 2; c <= 40; ++c) v.put(c, 5, 4, 0x06);
  for (int r = 6; r <= 20; ++r) {
    for (int c = 3; c <= 70; ++c) v.put(c, r, r % 2 ? 15 : 11, static_cast<std::uint8_t>('A' + (c + r) % 26));
  }
  return v;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes_per_update"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void BM_OneCellChange(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  VideoMemory v = typicalScreen();
  d.update(v, 10, 24, true);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    v.put(70, 2, 15, static_cast<std::uint8_t>('0' + n++ % 10));  // a clock's seconds digit
    std::string out = d.update(v, 10, 24, true);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_OneCellChange);

void BM_FullScreenChange(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  VideoMemory a = typicalScreen();
  VideoMemory b = a;
  for (int r = 6; r <= 20; ++r) {
    for (int c = 3; c <= 70; ++c) b.put(c, r, 0x1E, static_cast<std::uint8_t>('a' + (c * r) % 26));
  }
  for (int c = 1; c <= kScreenCols; ++c) b.put(c, 25, 0x70, '-');
  d.update(a, 10, 24, true);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    std::string out = d.update(flip ? b : a, 10, 24, true);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_FullScreenChange);

void BM_UnchangedScreen(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  VideoMemory v = typicalScreen();
  d.update(v, 10, 24, true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = d.update(v, 10, 24, true);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_UnchangedScreen);

}  // namespace
}  // namespace zum
