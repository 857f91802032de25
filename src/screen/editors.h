// The two line editors: a fixed-width field with chosen character classes, and a line that
// scrolls sideways under a window of fixed width. Both work in the current console window.
#pragma once

#include <string>
#include <string_view>

#include "screen/keyboard.h"
#include "screen/screen.h"

namespace zum {

struct EditResult {
  std::string text;
  bool escaped = false;
};

class LineEditors {
 public:
  LineEditors(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

  // Column and row are relative to the console window; the field takes maxLength cells.
  EditResult EditField(int col, int row, int maxLength, bool letters, bool digits, bool symbols,
                       std::string_view initial);
  // On Esc `result` receives the initial text unchanged. Returns true when left with Esc.
  bool EditScrollingLine(std::string& result, int col, int row, int visibleWidth, int maxLength,
                         std::string_view initial);

  static bool isLetterClass(std::uint8_t c);
  static bool isDigitClass(std::uint8_t c);
  static bool isSymbolClass(std::uint8_t c);
  static bool isScrollingLineChar(std::uint8_t c);

 private:
  Screen& screen_;
  Keyboard& keyboard_;
};

}  // namespace zum
