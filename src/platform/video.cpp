#include "platform/video.h"

#include <cstdio>
#include <string>

#include "platform/term/term.h"

namespace zum {

Console::Console(Terminal& terminal) : t_(terminal) {}

void Console::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right || top > bottom) return;
  setWindowRaw(left - 1, top - 1, right - 1, bottom - 1);
  curX_ = 1;
  curY_ = 1;
}

void Console::setWindowRaw(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

void Console::changed() { t_.refreshCells(0, kScreenCells); }

void Console::blankRow(int row) {
  for (int x = left_; x <= right_; ++x) t_.video().put(x + 1, top_ + row, attr_, ' ');
}

void Console::clearWindow() {
  for (int y = 1; y <= windowHeight(); ++y) blankRow(y);
  curX_ = 1;
  curY_ = 1;
  changed();
}

void Console::clearToEndOfLine() {
  for (int x = left_ + curX_; x <= right_ + 1; ++x) t_.video().put(x, top_ + curY_, attr_, ' ');
  changed();
}

void Console::scrollUp(int fromRow) {
  VideoMemory& v = t_.video();
  for (int y = fromRow; y < windowHeight(); ++y) {
    for (int x = left_ + 1; x <= right_ + 1; ++x) {
      v.put(x, top_ + y, v.attrAt(x, top_ + y + 1), v.charAt(x, top_ + y + 1));
    }
  }
  blankRow(windowHeight());
}

void Console::insertLine() {
  VideoMemory& v = t_.video();
  for (int y = windowHeight(); y > curY_; --y) {
    for (int x = left_ + 1; x <= right_ + 1; ++x) {
      v.put(x, top_ + y, v.attrAt(x, top_ + y - 1), v.charAt(x, top_ + y - 1));
    }
  }
  blankRow(curY_);
  changed();
}

void Console::deleteLine() {
  scrollUp(curY_);
  changed();
}

void Console::gotoXY(int col, int row) {
  if (col < 1 || row < 1 || col > windowWidth() || row > windowHeight()) return;
  curX_ = col;
  curY_ = row;
}

void Console::setCursorRaw(int col, int row) {
  curX_ = col;
  curY_ = row;
}

void Console::lineFeed() {
  if (curY_ < windowHeight()) {
    ++curY_;
  } else {
    scrollUp(1);
  }
}

void Console::putRaw(char c) {
  switch (c) {
    case '\r':
      curX_ = 1;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      if (curX_ > 1) --curX_;
      return;
    case '\a':
      t_.bell();
      return;
    default:
      break;
  }
  t_.video().put(left_ + curX_, top_ + curY_, attr_, static_cast<std::uint8_t>(c));
  if (++curX_ > windowWidth()) {
    curX_ = 1;
    lineFeed();
  }
}

void Console::write(std::string_view text) {
  if (text.empty()) return;
  for (char c : text) putRaw(c);
  changed();
}

void Console::write(char c) { write(std::string_view(&c, 1)); }

void Console::writeLine(std::string_view text) {
  for (char c : text) putRaw(c);
  putRaw('\r');
  putRaw('\n');
  changed();
}

void Console::writeInt(long value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  write(s);
}

void Console::writeReal(double value, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  write(buf);
}

void Console::textColor(int colour) { attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (colour & 0x0F)); }
void Console::textBackground(int colour) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4)); }
void Console::highVideo() { attr_ = static_cast<std::uint8_t>(attr_ | 0x08); }
void Console::lowVideo() { attr_ = static_cast<std::uint8_t>(attr_ & ~0x08); }
void Console::normVideo() { attr_ = 7; }

}  // namespace zum
