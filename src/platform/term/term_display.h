// The display of video memory on a terminal: cells rendered as the DOS/V display showed them
// (code page 932 pairs as one double-width glyph, half-width katakana, the DOS/V box glyphs,
// code page 437 glyphs for control bytes), the 16 PC colours on the terminal's colours, and
// only the cells that changed sent. It produces the bytes; the caller writes them to the
// terminal (or counts them). Cells are only ever drawn from the glyph tables, so nothing a
// cell holds can reach the terminal as a control sequence.
//
// It keeps its own picture of the terminal and takes only the control strings from ncursesw
// (its terminfo layer, TermCaps): the curses layer puts attributes and colours back to normal
// after every refresh, which made a one-cell change cost 40 to 50 bytes instead of about 16.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/term/term_caps.h"
#include "platform/video.h"

namespace zum {

class TerminalDisplay {
 public:
  TerminalDisplay(TermCaps caps, int codePage);

  // The terminal's size in cells. A change redraws everything at the next update.
  void setSize(int rows, int cols);
  bool fits() const { return rows_ >= kScreenRows && cols_ >= kScreenCols; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Full-screen mode on: alternate screen, cleared; the next update draws every cell.
  std::string start();
  // Back to what the terminal was: attributes off, cursor shown, alternate screen left.
  std::string end() const;
  // The bytes that bring the terminal up to date with video memory and the cursor (1-based
  // screen position); empty when nothing changed. A terminal smaller than 80x25 shows a
  // one-line request to enlarge it instead.
  std::string update(const VideoMemory& video, int cursorCol, int cursorRow, bool cursorVisible);
  // Forget what the terminal shows: the next update clears it and draws every cell.
  void invalidate();
  const TermCaps& caps() const { return caps_; }

 private:
  struct Cell {
    char32_t glyph = U' ';
    std::uint8_t attr = 0;
    std::uint8_t width = 1;  // 2: a double-width glyph that covers the next cell too; 0: covered
    bool operator==(const Cell&) const = default;
  };
  struct Pen {  // what the terminal's attributes are set to
    int fg = -1, bg = -1;
    bool bold = false, rev = false;
    bool operator==(const Pen&) const = default;
  };
  using Row = std::array<Cell, kScreenCols>;

  void renderRow(const VideoMemory& v, int row, Row& out);
  char32_t pairGlyph(std::uint8_t lead, std::uint8_t trail);
  Pen penFor(std::uint8_t attr) const;
  void setPen(std::string& out, std::uint8_t attr);
  void moveTo(std::string& out, int row, int col, const Row& shownRow);
  void put(std::string& out, int row, int col, const Row& cells);  // cells[col], the row as it is to be
  std::string tooSmallRequest();

  TermCaps caps_;
  int codePage_;
  int rows_ = kScreenRows, cols_ = kScreenCols;
  std::array<char32_t, 256> single_{};
  std::vector<char32_t> pairs_;  // cache of code page 932 pairs, indexed lead << 8 | trail
  std::array<std::string, 16> fgSeq_;
  std::array<std::string, 16> bgSeq_;

  // What the terminal shows, as far as known.
  bool valid_ = false;       // shown_ and shownVideo_ hold what is on the terminal
  bool requestShown_ = false;
  std::array<Row, kScreenRows> shown_{};
  VideoMemory shownVideo_{};
  int curRow_ = -1, curCol_ = -1;  // terminal cursor, 0-based; -1: unknown
  Pen pen_;                        // fg -1: unknown
  bool penKnown_ = false;
  int cursorState_ = -1;           // 0 hidden, 1 shown, -1 unknown
};

// Whether a character takes two cells on a terminal (East Asian wide and fullwidth).
bool isWideGlyph(char32_t c);

}  // namespace zum
