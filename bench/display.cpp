// The terminal display's cost: bytes sent to the terminal and CPU time for one changed cell,
// a whole screen changed, and an unchanged screen (which should cost nothing). The peer is
// ncurses given the same changes the way a program that knows them hands them over (only the
// changed cells written, then a refresh), on a terminal of its own whose output goes to a
// file: the library such a program would draw with. Both write their bytes to a file.
#include <benchmark/benchmark.h>
#include <curses.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

// The typical screen with rows 6-20 in other text and colours and a bar on row 25.
VideoMemory changedScreen() {
  VideoMemory b = typicalScreen();
  for (int r = 6; r <= 20; ++r) {
    for (int c = 3; c <= 70; ++c) b.put(c, r, 0x1E, static_cast<std::uint8_t>('a' + (c * r) % 26));
  }
  for (int c = 1; c <= kScreenCols; ++c) b.put(c, 25, 0x70, '-');
  return b;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes_per_update"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

// The terminal's side: the bytes of an update written to a file, as the terminal machine
// writes them (nothing when there are none).
class Sink {
 public:
  Sink() : file_(std::tmpfile()) {}
  ~Sink() {
    if (file_ != nullptr) std::fclose(file_);
  }
  void write(const std::string& out) {
    if (!out.empty() && ::write(fileno(file_), out.data(), out.size()) < 0) std::abort();
  }

 private:
  FILE* file_;
};

void BM_OneCellChange(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  Sink sink;
  VideoMemory v = typicalScreen();
  d.update(v, 10, 24, true);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    v.put(70, 2, 15, static_cast<std::uint8_t>('0' + n++ % 10));  // a clock's seconds digit
    std::string out = d.update(v, 10, 24, true);
    bytes += out.size();
    sink.write(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_OneCellChange);

void BM_FullScreenChange(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  Sink sink;
  VideoMemory a = typicalScreen();
  VideoMemory b = changedScreen();
  d.update(a, 10, 24, true);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    std::string out = d.update(flip ? b : a, 10, 24, true);
    bytes += out.size();
    sink.write(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_FullScreenChange);

void BM_UnchangedScreen(benchmark::State& state) {
  TerminalDisplay d(benchCaps(), 932);
  Sink sink;
  VideoMemory v = typicalScreen();
  d.update(v, 10, 24, true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = d.update(v, 10, 24, true);
    bytes += out.size();
    sink.write(out);
  }
  report(state, bytes);
}
BENCHMARK(BM_UnchangedScreen);

// ncurses on an xterm-256color of 80x25 whose output goes to a temporary file, with the
// typical screen drawn; cells take the PC colours as colour pairs (bright foregrounds as
// colours 8-15).
class Curses {
 public:
  Curses() {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm("xterm-256color", out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    start_color();
    for (int a = 0; a < 128; ++a) init_pair(static_cast<short>(a + 1), kCurses[a & 15], kCurses[(a >> 4) & 7]);
    putScreen(typicalScreen());
    refresh();
    drawnBefore_ = bytes();
  }
  ~Curses() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
  }
  // False (the benchmark skipped) when ncurses could not start.
  bool ready(benchmark::State& state) const {
    if (screen_ == nullptr) state.SkipWithError("ncurses has no xterm-256color");
    return screen_ != nullptr;
  }
  void put(int col, int row, std::uint8_t attr, std::uint8_t ch) {
    // Bytes beyond ASCII (the Japanese text, the frame) stand as one placeholder glyph: they
    // never change in the measured updates.
    mvaddch(row - 1, col - 1, (ch >= 0x20 && ch < 0x7f ? ch : '#') | COLOR_PAIR((attr & 0x7f) + 1));
  }
  void putScreen(const VideoMemory& v, int firstRow = 1, int lastRow = kScreenRows) {
    for (int r = firstRow; r <= lastRow; ++r) {
      for (int c = 1; c <= kScreenCols; ++c) put(c, r, v.attrAt(c, r), v.charAt(c, r));
    }
  }
  // The bytes it sent per update since the typical screen was drawn.
  void report(benchmark::State& state) { zum::report(state, static_cast<std::size_t>(bytes() - drawnBefore_)); }

 private:
  long bytes() {
    std::fflush(out_);
    return std::ftell(out_);
  }
  // PC colour 0-15 to the terminal's colour numbers.
  static constexpr short kCurses[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  long drawnBefore_ = 0;
};

void BM_CursesOneCellChange(benchmark::State& state) {
  Curses curses;
  if (!curses.ready(state)) return;
  int n = 0;
  for (auto _ : state) {
    curses.put(70, 2, 15, static_cast<std::uint8_t>('0' + n++ % 10));
    refresh();
  }
  curses.report(state);
}
BENCHMARK(BM_CursesOneCellChange);

// The changed rows (6-20 and 25) written anew, alternately from each screen.
void BM_CursesFullScreenChange(benchmark::State& state) {
  Curses curses;
  if (!curses.ready(state)) return;
  const VideoMemory a = typicalScreen(), b = changedScreen();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    curses.putScreen(flip ? b : a, 6, 20);
    curses.putScreen(flip ? b : a, 25, 25);
    refresh();
  }
  curses.report(state);
}
BENCHMARK(BM_CursesFullScreenChange);

void BM_CursesUnchangedScreen(benchmark::State& state) {
  Curses curses;
  if (!curses.ready(state)) return;
  for (auto _ : state) refresh();
  curses.report(state);
}
BENCHMARK(BM_CursesUnchangedScreen);

}  // namespace
}  // namespace zum
