// The terminal display: what it sends is replayed on a small terminal emulator, which must
// end up showing video memory as DOS/V did; only changes are sent, and nothing a cell holds
// reaches the terminal as a control sequence.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/term/term_display.h"
#include "platform/term/term_utf8.h"

namespace zum {
namespace {

// Just enough of an xterm to replay the display's output. Any sequence the display is not
// expected to send is recorded in `unexpected`.
struct Emulator {
  struct Cell {
    char32_t glyph = U' ';
    int fg = -1, bg = -1;
    bool bold = false, blink = false, covered = false;
    bool operator==(const Cell&) const = default;
  };
  int rows, cols;
  std::vector<Cell> grid;
  int r = 0, c = 0;
  int fg = -1, bg = -1;
  bool bold = false, blink = false, cursorVisible = true, alternate = false;
  std::string unexpected;

  Emulator(int rows_, int cols_) : rows(rows_), cols(cols_), grid(static_cast<std::size_t>(rows_ * cols_)) {}
  Cell& at(int row, int col) { return grid[static_cast<std::size_t>(row * cols + col)]; }

  void sgr(const std::vector<int>& ps) {
    for (int p : ps) {
      if (p <= 0) fg = bg = -1, bold = blink = false;
      else if (p == 1) bold = true;
      else if (p == 5) blink = true;
      else if (p >= 30 && p <= 37) fg = p - 30;
      else if (p >= 40 && p <= 47) bg = p - 40;
      else if (p >= 90 && p <= 97) fg = p - 90 + 8;
      else if (p >= 100 && p <= 107) bg = p - 100 + 8;
      else if (p == 39) fg = -1;
      else if (p == 49) bg = -1;
      else unexpected += "SGR " + std::to_string(p) + ";";
    }
  }

  void put(char32_t g) {
    int w = isWideGlyph(g) ? 2 : 1;
    if (c + w > cols) {
      c = 0;
      ++r;
    }
    if (r >= rows) {
      unexpected += "scrolled;";
      r = rows - 1;
    }
    at(r, c) = {g, fg, bg, bold, blink, false};
    if (w == 2) at(r, c + 1) = {U' ', fg, bg, bold, blink, true};
    c += w;
  }

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    auto u = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
      unsigned char b = u(i);
      if (b == 0x1B) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '(') {  // charset designation
          i += 3;
          continue;
        }
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          unexpected += "ESC;";
          ++i;
          continue;
        }
        std::size_t k = i + 2;
        bool priv = k < bytes.size() && bytes[k] == '?';
        if (priv) ++k;
        std::vector<int> ps(1, -1);
        while (k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';')) {
          if (bytes[k] == ';') ps.push_back(-1);
          else ps.back() = (ps.back() < 0 ? 0 : ps.back()) * 10 + (bytes[k] - '0');
          ++k;
        }
        char f = k < bytes.size() ? bytes[k] : 0;
        auto p = [&](std::size_t n, int d) { return n < ps.size() && ps[n] >= 0 ? ps[n] : d; };
        if (priv && (f == 'h' || f == 'l')) {
          for (int q : ps) {
            if (q == 25) cursorVisible = f == 'h';
            else if (q == 1049) alternate = f == 'h';
            else if (q != 12) unexpected += "mode " + std::to_string(q) + ";";
          }
        } else if (f == 'H') {
          r = p(0, 1) - 1;
          c = p(1, 1) - 1;
        } else if (f == 'C') {
          c += p(0, 1);
        } else if (!priv && (f == 'h' || f == 'l')) {
          // screen's cursor modes: nothing to show
        } else if (f == 'J') {
          for (auto& cell : grid) cell = Cell{};
        } else if (f == 'm') {
          sgr(ps);
        } else if (f != 't') {
          unexpected += std::string("CSI ") + f + ";";
        }
        i = k + 1;
        continue;
      }
      if (b == 0x0F) {  // shift-in (part of screen's sgr0)
        ++i;
        continue;
      }
      if (b < 0x20 || b == 0x7F) {
        unexpected += "control " + std::to_string(b) + ";";
        ++i;
        continue;
      }
      std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t j = 1; j < len && i + j < bytes.size(); ++j) cp = cp << 6 | (u(i + j) & 0x3F);
      put(cp);
      i += len;
    }
  }

  // The row as UTF-8, the covered halves of double-width glyphs left out.
  std::string line(int row, int from = 0, int count = -1) {
    std::u32string s;
    for (int col = from; col < cols && (count < 0 || col < from + count); ++col) {
      if (!at(row, col).covered) s.push_back(at(row, col).glyph);
    }
    std::string out;
    for (char32_t g : s) appendUtf8(out, g);
    return out;
  }
};

TermCaps caps(const char* name) {
  auto c = TermCaps::load(name);
  EXPECT_TRUE(c.has_value()) << name;
  return c ? *c : TermCaps::ansi();
}

void write(VideoMemory& v, int col, int row, std::uint8_t attr, const std::string& bytes) {
  for (char ch : bytes) v.put(col++, row, attr, static_cast<std::uint8_t>(ch));
}

VideoMemory blankScreen(std::uint8_t attr = 0x07) {
  VideoMemory v;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) v.put(c, r, attr, ' ');
  }
  return v;
}

TEST(TerminalDisplay, RendersCellsAsTheDosVDisplayShowedThem) {
  TerminalDisplay d(caps("xterm-256color"), 932);
  Emulator e(25, 80);
  VideoMemory v = blankScreen();
  write(v, 23, 1, 14, "ZUM  Release CQWPX '99h/v");
  write(v, 1, 3, 7, test::sj("ログファイルの名前"));
  write(v, 1, 4, 7, "\xB1\xB2\xDF");                   // half-width katakana
  write(v, 2, 5, 7, "\x01\x06\x02\x05\x05\x03\x06\x04");  // DOS/V box glyphs
  write(v, 1, 6, 7, "\x1B\x07\x0D\x1A");                  // control bytes: code page 437 glyphs
  write(v, 1, 7, 7, "a\x88\x1f");                         // a lead byte without a trail byte
  write(v, 1, 10, 7, "\x88\x62");                          // a pair code page 932 leaves unassigned
  v.put(80, 8, 7, 0x83);                                   // a lead byte in the last column
  v.put(1, 9, 7, 0x5C);
  e.feed(d.start() + d.update(v, 1, 1, true));
  EXPECT_EQ(e.unexpected, "");
  EXPECT_EQ(e.line(0, 22, 25), "ZUM  Release CQWPX '99h/v");
  EXPECT_EQ(e.line(2, 0, 18), "ログファイルの名前");
  EXPECT_EQ(e.line(3, 0, 3), "ｱｲﾟ");
  EXPECT_EQ(e.line(4, 1, 8), "┌─┐││└─┘");
  EXPECT_EQ(e.line(5, 0, 4), "←•♪→");
  EXPECT_EQ(e.line(6, 0, 3), "a ▼");
  EXPECT_EQ(e.line(9, 0, 2), "? ");
  EXPECT_EQ(e.line(7, 79, 1), " ");
  EXPECT_EQ(e.line(8, 0, 1), "¥");
  EXPECT_EQ(e.at(0, 22).fg, 11);  // PC yellow (14) is the terminal's bright yellow
  EXPECT_TRUE(e.alternate);

  TerminalDisplay d437(caps("xterm-256color"), 437);
  Emulator e437(25, 80);
  VideoMemory f = blankScreen();
  write(f, 1, 1, 7, "\xC9\xCD\xBB\xBA\xC8\xBC\x01\x5C");
  e437.feed(d437.update(f, 1, 1, false));
  EXPECT_EQ(e437.line(0, 0, 8), "╔═╗║╚╝☺\\");
}

TEST(TerminalDisplay, OnlyChangesAreSentAndACellCostsFewBytes) {
  TerminalDisplay d(caps("xterm-256color"), 932);
  VideoMemory v = blankScreen();
  write(v, 1, 25, 7, "Status line");
  d.update(v, 10, 24, true);
  EXPECT_EQ(d.update(v, 10, 24, true), "") << "an unchanged screen costs nothing";
  v.put(70, 2, 7, '5');
  std::string one = d.update(v, 10, 24, true);
  EXPECT_LE(one.size(), 20u) << one;
  EXPECT_NE(one.find('5'), std::string::npos);
  // The cursor alone: one move (one step right is cheapest as the blank it passes).
  EXPECT_EQ(d.update(v, 40, 12, true), "\x1b[12;40H");
  EXPECT_EQ(d.update(v, 41, 12, true), " ");
  EXPECT_EQ(d.update(v, 41, 12, false), "\x1b[?25l");
}

TEST(TerminalDisplay, IncrementalUpdatesShowWhatAFullRedrawShows) {
  std::mt19937 rng(7);
  const std::string kanji = test::sj("日本語の表示テスト");
  for (const char* term : {"xterm-256color", "xterm", "screen"}) {
    TerminalDisplay d(caps(term), 932);
    TerminalDisplay reference(caps(term), 932);
    Emulator e(25, 80);
    VideoMemory v = blankScreen();
    e.feed(d.start() + d.update(v, 1, 1, true));
    for (int round = 0; round < 150; ++round) {
      int writes = static_cast<int>(rng() % 6) + 1;
      for (int w = 0; w < writes; ++w) {
        int col = static_cast<int>(rng() % 80) + 1, row = static_cast<int>(rng() % 25) + 1;
        auto attr = static_cast<std::uint8_t>(rng() % 256);
        switch (rng() % 3) {
          case 0: v.put(col, row, attr, static_cast<std::uint8_t>(rng() % 256)); break;
          case 1: write(v, std::min(col, 80 - 5), row, attr, kanji.substr(rng() % 4 * 2, 6)); break;
          default: write(v, std::min(col, 80 - 5), row, attr, kanji.substr(1 + rng() % 4 * 2, 5)); break;
        }
      }
      int cc = static_cast<int>(rng() % 80) + 1, cr = static_cast<int>(rng() % 25) + 1;
      e.feed(d.update(v, cc, cr, true));
      ASSERT_EQ(e.unexpected, "") << term << " round " << round;
      reference.invalidate();  // a full redraw
      Emulator full(25, 80);
      full.feed(reference.update(v, cc, cr, true));
      for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
          if (e.at(r, c) == full.at(r, c)) continue;
          ASSERT_EQ(e.line(r), full.line(r)) << term << " round " << round << " row " << r + 1;
          FAIL() << term << " round " << round << ": colours differ at row " << r + 1 << " column " << c + 1;
        }
      }
      ASSERT_EQ(e.r, cr - 1);
      ASSERT_EQ(e.c, cc - 1);
    }
  }
}

TEST(TerminalDisplay, PcColoursOnSixteenAndEightColourTerminals) {
  struct Expect {
    const char* term;
    std::uint8_t attr;
    int fg, bg;
    bool bold, blink;
  };
  const std::vector<Expect> cases = {
      {"xterm-256color", 0x1E, 11, 4, false, false},  // yellow on blue
      {"xterm-256color", 0x4F, 15, 1, false, false},  // bright white on red
      {"xterm-256color", 0x03, 6, 0, false, false},   // cyan
      {"xterm-256color", 0x06, 3, 0, false, false},   // brown
      // Bit 7 is a bright background, never blink: a menu's selected line (F0h) stays legible.
      {"xterm-256color", 0xF0, 0, 15, false, false},
      {"xterm-256color", 0x8A, 10, 8, false, false},
      {"xterm-256color", 0x9F, 15, 12, false, false},
      {"linux", 0xF0, 0, 7, false, false},  // 8 background colours: the colour itself
      {"xterm", 0x1E, 3, 4, true, false},   // 8 colours: bright as bold
      {"xterm", 0x07, 7, 0, false, false},
      {"xterm", 0xF0, 0, 7, false, false},
  };
  for (const auto& c : cases) {
    TerminalDisplay d(caps(c.term), 932);
    Emulator e(25, 80);
    VideoMemory v = blankScreen();
    v.put(5, 5, c.attr, 'X');
    e.feed(d.update(v, 1, 1, false));
    const auto& cell = e.at(4, 4);
    EXPECT_EQ(cell.fg, c.fg) << c.term << " " << int(c.attr);
    EXPECT_EQ(cell.bg, c.bg) << c.term << " " << int(c.attr);
    EXPECT_EQ(cell.bold, c.bold) << c.term << " " << int(c.attr);
    EXPECT_EQ(cell.blink, c.blink) << c.term << " " << int(c.attr);
  }
}

TEST(TerminalDisplay, PaddingOfTerminfoNeverReachesTheTerminal) {
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
      {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"$<1.5*/>x$<3/>", "x"},
      {"cost $<5 dollars", "cost $<5 dollars"},  // no padding: kept
      {"$<>", "$<>"},
  };
  for (const auto& [in, out] : strings) EXPECT_EQ(withoutPadding(in), out) << in;
  for (const char* term : {"vt100", "vt220", "vt102", "xterm-mono", "linux"}) {
    auto c = TermCaps::load(term);
    if (!c) continue;  // not in this terminfo database
    TerminalDisplay d(*c, 932);
    VideoMemory v = blankScreen(0x1E);
    write(v, 3, 3, 0xF0, "Selected");
    std::string out = d.start() + d.update(v, 3, 3, true);
    write(v, 3, 4, 0x4F, "Changed");
    out += d.update(v, 1, 1, false) + d.end();
    EXPECT_EQ(out.find("$<"), std::string::npos) << term;
  }
}

TEST(TerminalDisplay, SmallTerminalShowsTheRequestLargerShowsTheScreenTopLeft) {
  TerminalDisplay d(caps("xterm-256color"), 932);
  VideoMemory v = blankScreen();
  write(v, 23, 1, 14, "ZUM");
  d.setSize(20, 60);
  Emulator small(20, 60);
  small.feed(d.update(v, 1, 1, true));
  EXPECT_EQ(small.line(0).substr(0, 49), "zum: please enlarge the terminal to 80x25 (it is ");
  EXPECT_FALSE(small.cursorVisible);
  EXPECT_EQ(d.update(v, 1, 1, true), "");
  d.setSize(30, 100);
  Emulator big(30, 100);
  big.feed(d.update(v, 5, 3, true));
  EXPECT_EQ(big.unexpected, "");
  EXPECT_EQ(big.line(0, 22, 3), "ZUM");
  EXPECT_TRUE(big.cursorVisible);
  EXPECT_EQ(big.r, 2);
  EXPECT_EQ(big.c, 4);
  // The end puts the terminal back: attributes off, cursor shown, alternate screen left.
  big.alternate = true;
  big.cursorVisible = false;
  big.feed(d.end());
  EXPECT_FALSE(big.alternate);
  EXPECT_TRUE(big.cursorVisible);
  EXPECT_EQ(big.fg, -1);
}

}  // namespace
}  // namespace zum
