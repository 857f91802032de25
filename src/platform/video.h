// Video memory (the 80x25 text screen, two bytes a cell) and the console output layer
// that writes into it with a current window, cursor and text attribute.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zum {

class Terminal;

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenCols * kScreenRows;
constexpr int kScreenBytes = kScreenCells * 2;

// The 4000-byte screen: cell (x, y), both 1-based, at byte ((y-1)*80 + (x-1))*2; the
// character byte, then the attribute byte.
struct VideoMemory {
  std::array<std::uint8_t, kScreenBytes> bytes{};

  static constexpr int offset(int col, int row) { return ((row - 1) * kScreenCols + (col - 1)) * 2; }
  std::uint8_t charAt(int col, int row) const { return bytes[static_cast<std::size_t>(offset(col, row))]; }
  std::uint8_t attrAt(int col, int row) const { return bytes[static_cast<std::size_t>(offset(col, row)) + 1]; }
  void put(int col, int row, std::uint8_t attr, std::uint8_t ch) {
    auto o = static_cast<std::size_t>(offset(col, row));
    bytes[o] = ch;
    bytes[o + 1] = attr;
  }
};

// The console: a current window (0-based inclusive corners, as the BIOS data keeps them),
// a cursor (1-based, window-relative) and a text attribute. Every write goes into video
// memory and asks the terminal to show it.
class Console {
 public:
  explicit Console(Terminal& terminal);

  // Window from 1-based absolute corners; an invalid rectangle is ignored. Cursor to (1, 1).
  void window(int left, int top, int right, int bottom);
  int windowLeft() const { return left_; }    // 0-based
  int windowTop() const { return top_; }      // 0-based
  int windowRight() const { return right_; }  // 0-based
  int windowBottom() const { return bottom_; }
  int windowWidth() const { return right_ - left_ + 1; }
  int windowHeight() const { return bottom_ - top_ + 1; }
  // Sets the corners (0-based) directly, as a saved window state gives them.
  void setWindowRaw(int left, int top, int right, int bottom);

  void clearWindow();        // blanks in the text attribute, cursor to (1, 1)
  void clearToEndOfLine();   // from the cursor to the window's right edge
  void insertLine();         // a blank line at the cursor row, the lines below move down
  void deleteLine();         // the lines below move up, a blank last line comes in

  void gotoXY(int col, int row);  // window-relative; outside the window: ignored
  void setCursorRaw(int col, int row);  // window-relative, unchecked (saved states)
  int whereX() const { return curX_; }
  int whereY() const { return curY_; }
  // Absolute 1-based cursor position on the screen.
  int cursorScreenCol() const { return left_ + curX_; }
  int cursorScreenRow() const { return top_ + curY_; }

  void write(std::string_view text);  // CR, LF, BS and BEL act as on a terminal
  void write(char c);
  void writeLine(std::string_view text = {});  // text, then CR LF
  void writeInt(long value, int width = 0);    // right-aligned in at least width
  void writeReal(double value, int width, int decimals);

  void textColor(int colour);       // foreground only
  void textBackground(int colour);  // background bits only
  void highVideo();
  void lowVideo();
  void normVideo();  // the attribute the console started with (7)
  std::uint8_t textAttr() const { return attr_; }
  void setTextAttr(std::uint8_t a) { attr_ = a; }

 private:
  void putRaw(char c);
  void lineFeed();
  void scrollUp(int fromRow);  // window rows fromRow..bottom move up one (1-based)
  void blankRow(int row);      // window-relative row
  void changed();

  Terminal& t_;
  int left_ = 0, top_ = 0, right_ = kScreenCols - 1, bottom_ = kScreenRows - 1;
  int curX_ = 1, curY_ = 1;
  std::uint8_t attr_ = 7;
};

}  // namespace zum
