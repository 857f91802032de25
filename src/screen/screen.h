// The text screen: direct cell writes with the DOS/V refresh, framed windows, rectangle and
// full-screen save and restore, frame sets by code page, cursor shape and highlight mode.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/term/term.h"
#include "platform/short_string.h"

namespace zum {

// Console window corners (0-based), cursor (1-based, window-relative) and text attribute.
struct WindowState {
  std::uint8_t left = 0, top = 0, right = 79, bottom = 24;
  std::uint8_t cursorCol = 1, cursorRow = 1;
  std::uint8_t attr = 7;
  bool operator==(const WindowState&) const = default;
};

// Frame characters: top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
using FrameSet = std::array<std::uint8_t, 8>;
constexpr FrameSet kFrameSet437 = {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};
constexpr FrameSet kFrameSetDosV = {0x01, 0x06, 0x02, 0x05, 0x05, 0x03, 0x06, 0x04};

// Attributes that recur.
constexpr std::uint8_t kAttrBrightWhite = 15;
constexpr std::uint8_t kAttrYellow = 14;
constexpr std::uint8_t kAttrLightCyan = 11;
constexpr std::uint8_t kAttrGrey = 7;
constexpr std::uint8_t kAttrRed = 4;
constexpr std::uint8_t kAttrLightRed = 12;
constexpr std::uint8_t kAttrMenuHighlight = 240;

class Screen {
 public:
  // The screen of `terminal`; `m` gives the code page and the machine's clock to the
  // screens built on this one.
  Screen(Machine& m, Terminal& terminal);

  Machine& machine() { return m_; }
  Terminal& terminal() { return t_; }
  Console& console() { return t_.console(); }
  VideoMemory& video() { return t_.video(); }

  void InitVideo();
  void SetVideoMode(std::uint8_t mode);
  static int CellOffset(int col, int row) { return VideoMemory::offset(col, row); }
  void RefreshCells(int firstCellOffset, int cellCount);  // offset in bytes from the base
  void RefreshScreen();
  void PutCharAt(int col, int row, std::uint8_t attr, std::uint8_t ch);
  void PutCharAtNoRefresh(int col, int row, std::uint8_t attr, std::uint8_t ch);
  void WriteAt(int col, int row, std::uint8_t attr, std::string_view text);
  void WriteAtNoRefresh(int col, int row, std::uint8_t attr, std::string_view text);
  void ClearScreenDirect();
  void SaveScreen();
  void RestoreScreen();
  void CenterText(std::string_view text);
  bool IsEnglishCodePage();
  void FillRun(int col, int row, int count, std::uint8_t ch, std::uint8_t attr);
  void WriteInWindow(int col, int row, std::string_view text, std::uint8_t attr);
  std::uint16_t WindowRectSize();
  void SaveWindowRect(std::vector<std::uint8_t>& buffer);
  void RestoreWindowRect(const std::vector<std::uint8_t>& buffer);
  void GetWindowState(WindowState& s);
  WindowState GetWindowState();
  void SetWindowState(const WindowState& s);
  void DrawFrame(std::string_view title, const FrameSet& frame, std::uint8_t titleAttr, std::uint8_t frameAttr);
  void UnframeWindow();
  void ChooseFrameSets();
  void HideCursor();
  void ShowCursor();
  // Highlight on: the console's text attribute shows in reverse (foreground and background
  // swapped); off: the attribute it had before. Direct writes are never affected.
  void SetHighlightMode(bool on);
  bool highlightOn() const { return highlight_; }

  const FrameSet& ActiveFrameSet() const { return active_; }
  const FrameSet& InactiveFrameSet() const { return inactive_; }
  std::uint8_t fillAttr() const { return fillAttr_; }
  void setFillAttr(std::uint8_t a) { fillAttr_ = a; }

 private:
  Machine& m_;
  Terminal& t_;
  std::uint8_t fillAttr_ = 15;
  std::array<std::uint8_t, kScreenBytes> saveBuffer_{};
  FrameSet active_ = kFrameSetDosV;
  FrameSet inactive_ = kFrameSetDosV;
  bool highlight_ = false;
  std::uint8_t attrBeforeHighlight_ = 7;
};

}  // namespace zum
