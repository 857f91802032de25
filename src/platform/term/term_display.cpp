#include "platform/term/term_display.h"

#include <algorithm>
#include <cstring>

#include "platform/term/codepage.h"
#include "platform/term/term_utf8.h"

namespace zum {

namespace {

constexpr char32_t kUnset = 0xFFFFFFFF;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the terminal's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kTermColour = {0, 4, 2, 6, 1, 5, 3, 7};

// A glyph that can be sent as it stands: never a control character.
char32_t printable(char32_t g) {
  if (g < 0x20 || (g >= 0x7F && g < 0xA0) || g > 0x10FFFF || (g >= 0xD800 && g <= 0xDFFF)) return U' ';
  return g;
}

// A plain "ESC [ params m" string: such strings can be merged into one.
bool isPlainSgr(const std::string& s) {
  if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
  return std::all_of(s.begin() + 2, s.end() - 1, [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

void appendAttributes(std::string& out, const std::vector<const std::string*>& pieces) {
  bool merging = false;
  for (const std::string* p : pieces) {
    if (p->empty()) continue;
    if (isPlainSgr(*p)) {
      if (merging) {
        out.pop_back();
        out.push_back(';');
        out.append(*p, 2, std::string::npos);
      } else {
        out += *p;
      }
      merging = true;
    } else {
      out += *p;
      merging = false;
    }
  }
}

}  // namespace

bool isWideGlyph(char32_t c) {
  return c >= 0x1100 &&
         (c <= 0x115F || c == 0x2329 || c == 0x232A || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
          (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
          (c >= 0x20000 && c <= 0x2FFFD) || (c >= 0x30000 && c <= 0x3FFFD));
}

TerminalDisplay::TerminalDisplay(TermCaps caps, int codePage)
    : caps_(std::move(caps)), codePage_(codePage), pairs_(65536, kUnset) {
  for (int b = 0; b < 256; ++b) single_[static_cast<std::size_t>(b)] = printable(singleByteGlyph(static_cast<std::uint8_t>(b), codePage_));
  if (caps_.colors > 0) {
    for (int c = 0; c < 16; ++c) {
      int t = kTermColour[static_cast<std::size_t>(c & 7)] + (c >= 8 && caps_.colors >= 16 ? 8 : 0);
      fgSeq_[static_cast<std::size_t>(c)] = caps_.foreground(t);
    }
    for (int c = 0; c < 16; ++c) {
      int t = kTermColour[static_cast<std::size_t>(c & 7)] + (c >= 8 && caps_.colors >= 16 ? 8 : 0);
      bgSeq_[static_cast<std::size_t>(c)] = caps_.background(t);
    }
  }
}

void TerminalDisplay::setSize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  requestShown_ = false;
  invalidate();
}

void TerminalDisplay::invalidate() {
  valid_ = false;
  penKnown_ = false;
  curRow_ = curCol_ = -1;
  cursorState_ = -1;
}

std::string TerminalDisplay::start() {
  invalidate();
  requestShown_ = false;
  return caps_.smcup;
}

std::string TerminalDisplay::end() const {
  std::string out = caps_.sgr0 + caps_.cnorm;
  // Without an alternate screen the program's screen is cleared away.
  out += caps_.rmcup.empty() ? caps_.clear : caps_.rmcup;
  return out;
}

char32_t TerminalDisplay::pairGlyph(std::uint8_t lead, std::uint8_t trail) {
  char32_t& g = pairs_[static_cast<std::size_t>(lead) << 8 | trail];
  if (g == kUnset) {
    char32_t u = cp932PairToUnicode(lead, trail);
    g = u == 0 ? 0 : printable(u);
  }
  return g;
}

void TerminalDisplay::renderRow(const VideoMemory& v, int row, Row& out) {
  for (int c = 0; c < kScreenCols;) {
    std::uint8_t b = v.charAt(c + 1, row + 1);
    std::uint8_t a = v.attrAt(c + 1, row + 1);
    auto i = static_cast<std::size_t>(c);
    if (codePage_ == 932 && isCp932Lead(b) && c + 1 < kScreenCols && isCp932Trail(v.charAt(c + 2, row + 1))) {
      // Lead and trail byte: one character over two cells, in the lead byte's colours.
      char32_t g = pairGlyph(b, v.charAt(c + 2, row + 1));
      if (g != 0 && isWideGlyph(g)) {
        out[i] = {g, a, 2};
        out[i + 1] = {U' ', a, 0};
      } else {
        // A character the terminal shows one cell wide (Greek, Cyrillic, some symbols), or
        // none at all: the glyph (or "?") and a blank.
        out[i] = {g != 0 ? g : U'?', a, 1};
        out[i + 1] = {U' ', a, 1};
      }
      c += 2;
      continue;
    }
    out[i] = {single_[b], a, 1};
    ++c;
  }
}

TerminalDisplay::Pen TerminalDisplay::penFor(std::uint8_t attr) const {
  Pen p;
  // Attribute bit 7 is a bright background, as the DOS/V screen showed it, never blink:
  // blinking text (the selected line of a menu, F0h) is gone half of the time. A terminal
  // of 8 colours shows the background's own colour.
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  if (caps_.colors >= 8) {
    p.fg = fg;
    p.bg = attr >> 4;
    p.bold = fg >= 8 && caps_.colors < 16 && !caps_.bold.empty();
  } else {
    // No colours: bright text bold, a lit background as reverse video.
    p.bold = fg >= 8 && !caps_.bold.empty();
    p.rev = bg != 0 && bg >= (fg & 7) && !caps_.rev.empty();
  }
  return p;
}

void TerminalDisplay::setPen(std::string& out, std::uint8_t attr) {
  Pen p = penFor(attr);
  if (penKnown_ && p == pen_) return;
  std::vector<const std::string*> pieces;
  bool reset = !penKnown_ || (pen_.bold && !p.bold) || (pen_.rev && !p.rev);
  if (reset) pieces.push_back(&caps_.sgr0);
  if (p.bold && (reset || !pen_.bold)) pieces.push_back(&caps_.bold);
  if (p.rev && (reset || !pen_.rev)) pieces.push_back(&caps_.rev);
  if (p.fg >= 0 && (reset || p.fg != pen_.fg)) pieces.push_back(&fgSeq_[static_cast<std::size_t>(p.fg)]);
  if (p.bg >= 0 && (reset || p.bg != pen_.bg)) pieces.push_back(&bgSeq_[static_cast<std::size_t>(p.bg)]);
  appendAttributes(out, pieces);
  pen_ = p;
  penKnown_ = true;
}

void TerminalDisplay::moveTo(std::string& out, int row, int col, const Row& cells) {
  if (curRow_ == row && curCol_ == col) return;
  if (curRow_ == row && curCol_ >= 0 && col > curCol_) {
    int gap = col - curCol_;
    // A few plain cells in the current colours are cheaper to write again than to jump.
    bool rewrite = gap <= 4 && penKnown_;
    for (int c = curCol_; rewrite && c < col; ++c) {
      const Cell& cell = cells[static_cast<std::size_t>(c)];
      rewrite = cell.width == 1 && cell.glyph < 0x80 && penFor(cell.attr) == pen_;
    }
    if (rewrite) {
      for (int c = curCol_; c < col; ++c) out.push_back(static_cast<char>(cells[static_cast<std::size_t>(c)].glyph));
      curCol_ = col;
      return;
    }
    std::string jump = caps_.moveTo(row, col);
    std::string step = caps_.right(gap);
    out += !step.empty() && step.size() < jump.size() ? step : jump;
  } else {
    out += caps_.moveTo(row, col);
  }
  curRow_ = row;
  curCol_ = col;
}

void TerminalDisplay::put(std::string& out, int row, int col, const Row& cells) {
  const Cell& cell = cells[static_cast<std::size_t>(col)];
  moveTo(out, row, col, cells);
  setPen(out, cell.attr);
  appendUtf8(out, cell.glyph);
  curCol_ += cell.width;
  if (curCol_ >= cols_) curRow_ = curCol_ = -1;  // at the right margin: where it stands is terminal-specific
}

std::string TerminalDisplay::tooSmallRequest() {
  std::string text = "zum: please enlarge the terminal to 80x25 (it is " + std::to_string(cols_) + "x" +
                     std::to_string(rows_) + ")";
  if (static_cast<int>(text.size()) >= cols_) text.resize(static_cast<std::size_t>(std::max(cols_ - 1, 0)));
  std::string out = caps_.sgr0 + caps_.civis + caps_.clear + caps_.moveTo(0, 0) + text;
  invalidate();
  cursorState_ = 0;
  return out;
}

std::string TerminalDisplay::update(const VideoMemory& video, int cursorCol, int cursorRow, bool cursorVisible) {
  std::string out;
  if (!fits()) {
    if (!requestShown_) {
      out = tooSmallRequest();
      requestShown_ = true;
    }
    return out;
  }
  bool full = !valid_ || requestShown_;
  if (full) {
    requestShown_ = false;
    out += caps_.sgr0;
    out += caps_.clear;
    penKnown_ = false;
    curRow_ = curCol_ = -1;
  }
  bool same = !full && std::memcmp(video.bytes.data(), shownVideo_.bytes.data(), kScreenBytes) == 0;
  for (int r = 0; r < kScreenRows && !same; ++r) {
    auto off = static_cast<std::size_t>(VideoMemory::offset(1, r + 1));
    if (!full && std::memcmp(video.bytes.data() + off, shownVideo_.bytes.data() + off, kScreenCols * 2) == 0) continue;
    Row fresh;
    renderRow(video, r, fresh);
    Row& shown = shown_[static_cast<std::size_t>(r)];
    for (int c = 0; c < kScreenCols; ++c) {
      auto i = static_cast<std::size_t>(c);
      const Cell& cell = fresh[i];
      if (cell.width == 0) continue;  // the right half of the glyph before it
      bool changed = full || !(cell == shown[i]) || (cell.width == 2 && !(fresh[i + 1] == shown[i + 1]));
      if (!changed) continue;
      // With auto margins but without the newline glitch, the bottom-right cell would scroll.
      if (caps_.autoMargin && !caps_.eatNewlineGlitch && r == rows_ - 1 && c + cell.width >= cols_) continue;
      put(out, r, c, fresh);
    }
    shown = fresh;
  }
  if (!same) shownVideo_ = video;
  valid_ = true;

  if (cursorVisible) {
    int row = std::clamp(cursorRow, 1, kScreenRows) - 1;
    int col = std::clamp(cursorCol, 1, kScreenCols) - 1;
    moveTo(out, row, col, shown_[static_cast<std::size_t>(row)]);
    if (cursorState_ != 1) {
      out += caps_.cnorm;
      cursorState_ = 1;
    }
  } else if (cursorState_ != 0) {
    out += caps_.civis;
    cursorState_ = 0;
  }
  return out;
}

}  // namespace zum
