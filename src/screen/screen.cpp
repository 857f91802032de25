#include "screen/screen.h"

#include <algorithm>

namespace zum {

Screen::Screen(Machine& m, Terminal& terminal) : m_(m), t_(terminal) {}

void Screen::InitVideo() {
  SetVideoMode(3);
  fillAttr_ = 15;
  saveBuffer_.fill(0);
  ChooseFrameSets();
}

void Screen::SetVideoMode(std::uint8_t /*mode*/) {
  // Mode 3 is the only mode: 80x25 colour text, cleared, the console on the whole screen.
  video().bytes.fill(0);
  for (std::size_t i = 1; i < video().bytes.size(); i += 2) video().bytes[i] = 7;
  console().window(1, 1, kScreenCols, kScreenRows);
  console().setTextAttr(7);
  t_.refreshCells(0, kScreenCells);
}

void Screen::RefreshCells(int firstCellOffset, int cellCount) {
  if (cellCount <= 0) return;
  t_.refreshCells(firstCellOffset / 2, cellCount);
}

void Screen::RefreshScreen() { RefreshCells(0, kScreenCells); }

void Screen::PutCharAtNoRefresh(int col, int row, std::uint8_t attr, std::uint8_t ch) {
  int o = CellOffset(col, row);
  if (o < 0 || o >= kScreenBytes) return;
  video().bytes[static_cast<std::size_t>(o)] = ch;
  video().bytes[static_cast<std::size_t>(o) + 1] = attr;
}

void Screen::PutCharAt(int col, int row, std::uint8_t attr, std::uint8_t ch) {
  PutCharAtNoRefresh(col, row, attr, ch);
  RefreshCells(CellOffset(col, row), 1);
}

void Screen::WriteAtNoRefresh(int col, int row, std::uint8_t attr, std::string_view text) {
  // Consecutive cells from (col, row): past column 80 the text goes on in the next row.
  int o = CellOffset(col, row);
  for (char c : text) {
    if (o >= 0 && o < kScreenBytes) {
      video().bytes[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(c);
      video().bytes[static_cast<std::size_t>(o) + 1] = attr;
    }
    o += 2;
  }
}

void Screen::WriteAt(int col, int row, std::uint8_t attr, std::string_view text) {
  if (text.empty()) return;
  WriteAtNoRefresh(col, row, attr, text);
  RefreshCells(CellOffset(col, row), static_cast<int>(text.size()));
}

void Screen::ClearScreenDirect() {
  for (std::size_t i = 0; i < video().bytes.size(); i += 2) {
    video().bytes[i] = ' ';
    video().bytes[i + 1] = fillAttr_;
  }
  RefreshScreen();
}

void Screen::SaveScreen() { saveBuffer_ = video().bytes; }

void Screen::RestoreScreen() {
  video().bytes = saveBuffer_;
  RefreshScreen();
}

void Screen::CenterText(std::string_view text) {
  Console& c = console();
  int col = (c.windowWidth() - static_cast<int>(text.size())) / 2 + 1;
  c.gotoXY(col, c.whereY());
  c.write(text);
}

bool Screen::IsEnglishCodePage() { return m_.codePage() == 437; }

void Screen::FillRun(int col, int row, int count, std::uint8_t ch, std::uint8_t attr) {
  Console& c = console();
  for (int i = 0; i < count; ++i) PutCharAtNoRefresh(c.windowLeft() + col + i, c.windowTop() + row, attr, ch);
}

void Screen::WriteInWindow(int col, int row, std::string_view text, std::uint8_t attr) {
  Console& c = console();
  WriteAtNoRefresh(c.windowLeft() + col, c.windowTop() + row, attr, text);
}

std::uint16_t Screen::WindowRectSize() {
  Console& c = console();
  return static_cast<std::uint16_t>(c.windowHeight() * c.windowWidth() * 2);
}

void Screen::SaveWindowRect(std::vector<std::uint8_t>& buffer) {
  Console& c = console();
  buffer.resize(WindowRectSize());
  std::size_t i = 0;
  for (int y = c.windowTop(); y <= c.windowBottom(); ++y) {
    for (int x = c.windowLeft(); x <= c.windowRight(); ++x) {
      buffer[i++] = video().charAt(x + 1, y + 1);
      buffer[i++] = video().attrAt(x + 1, y + 1);
    }
  }
}

void Screen::RestoreWindowRect(const std::vector<std::uint8_t>& buffer) {
  Console& c = console();
  std::size_t i = 0;
  for (int y = c.windowTop(); y <= c.windowBottom(); ++y) {
    for (int x = c.windowLeft(); x <= c.windowRight(); ++x) {
      if (i + 1 >= buffer.size()) break;
      video().put(x + 1, y + 1, buffer[i + 1], buffer[i]);
      i += 2;
    }
  }
  RefreshScreen();
}

void Screen::GetWindowState(WindowState& s) { s = GetWindowState(); }

WindowState Screen::GetWindowState() {
  Console& c = console();
  WindowState s;
  s.left = static_cast<std::uint8_t>(c.windowLeft());
  s.top = static_cast<std::uint8_t>(c.windowTop());
  s.right = static_cast<std::uint8_t>(c.windowRight());
  s.bottom = static_cast<std::uint8_t>(c.windowBottom());
  s.cursorCol = static_cast<std::uint8_t>(c.whereX());
  s.cursorRow = static_cast<std::uint8_t>(c.whereY());
  s.attr = c.textAttr();
  return s;
}

void Screen::SetWindowState(const WindowState& s) {
  Console& c = console();
  c.setWindowRaw(s.left, s.top, s.right, s.bottom);
  c.setCursorRaw(s.cursorCol, s.cursorRow);
  c.setTextAttr(s.attr);
}

void Screen::DrawFrame(std::string_view title, const FrameSet& f, std::uint8_t titleAttr, std::uint8_t frameAttr) {
  Console& c = console();
  const int w = c.windowWidth();
  const int h = c.windowHeight();
  if (title.size() > 63) title = title.substr(0, 63);
  PutCharAtNoRefresh(c.windowLeft() + 1, c.windowTop() + 1, frameAttr, f[0]);
  FillRun(2, 1, w - 2, f[1], frameAttr);
  PutCharAtNoRefresh(c.windowLeft() + w, c.windowTop() + 1, frameAttr, f[2]);
  if (static_cast<int>(title.size()) > w - 2) title = title.substr(0, static_cast<std::size_t>(std::max(w - 2, 0)));
  if (!title.empty()) WriteInWindow((w - static_cast<int>(title.size())) / 2 + 1, 1, title, titleAttr);
  for (int row = 2; row <= h - 1; ++row) {
    PutCharAtNoRefresh(c.windowLeft() + 1, c.windowTop() + row, frameAttr, f[3]);
    PutCharAtNoRefresh(c.windowLeft() + w, c.windowTop() + row, frameAttr, f[4]);
  }
  PutCharAtNoRefresh(c.windowLeft() + 1, c.windowTop() + h, frameAttr, f[5]);
  FillRun(2, h, w - 2, f[6], frameAttr);
  PutCharAtNoRefresh(c.windowLeft() + w, c.windowTop() + h, frameAttr, f[7]);
  c.window(c.windowLeft() + 2, c.windowTop() + 2, c.windowRight(), c.windowBottom());
  RefreshScreen();
}

void Screen::UnframeWindow() {
  Console& c = console();
  c.window(c.windowLeft(), c.windowTop(), c.windowRight() + 2, c.windowBottom() + 2);
}

void Screen::ChooseFrameSets() {
  const FrameSet& set = IsEnglishCodePage() ? kFrameSet437 : kFrameSetDosV;
  active_ = set;
  inactive_ = set;
}

void Screen::HideCursor() { t_.setCursorVisible(false); }
void Screen::ShowCursor() { t_.setCursorVisible(true); }

void Screen::SetHighlightMode(bool on) {
  Console& c = console();
  if (on && !highlight_) {
    attrBeforeHighlight_ = c.textAttr();
    std::uint8_t a = c.textAttr();
    c.setTextAttr(static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4)));
    highlight_ = true;
  } else if (!on && highlight_) {
    c.setTextAttr(attrBeforeHighlight_);
    highlight_ = false;
  }
}

}  // namespace zum
