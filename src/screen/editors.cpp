#include "screen/editors.h"

#include <algorithm>
#include <string>

namespace zum {

bool LineEditors::isLetterClass(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c == '-' || c == ' ';
}
bool LineEditors::isDigitClass(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool LineEditors::isSymbolClass(std::uint8_t c) {
  return c == '/' || c == '.' || c == '$' || c == '?' || c == '~' || c == '>' || c == '@';
}
bool LineEditors::isScrollingLineChar(std::uint8_t c) {
  if (isLetterClass(c) || isDigitClass(c) || isSymbolClass(c)) return true;
  static constexpr std::string_view kMore = "\\^()=!*\"&%#][<";
  return kMore.find(static_cast<char>(c)) != std::string_view::npos;
}

EditResult LineEditors::EditField(int col, int row, int maxLength, bool letters, bool digits, bool symbols,
                                  std::string_view initial) {
  Console& con = screen_.console();
  const int absCol = con.windowLeft() + col;
  const int absRow = con.windowTop() + row;
  EditResult r;
  r.text = std::string(initial.substr(0, std::min<std::size_t>(initial.size(), 255)));
  int cursor = 1;
  auto redraw = [&] {
    std::string shown = r.text;
    if (static_cast<int>(shown.size()) < maxLength) shown.resize(static_cast<std::size_t>(maxLength), ' ');
    screen_.WriteAt(absCol, absRow, kAttrBrightWhite, shown);
  };
  screen_.WriteAt(absCol, absRow, kAttrBrightWhite, r.text);
  con.gotoXY(col, row);
  for (;;) {
    std::uint16_t key = keyboard_.WaitKey();
    if (key == keys::Enter) break;
    std::uint8_t ch = keyChar(key);
    bool allowed = (letters && isLetterClass(ch)) || (digits && isDigitClass(ch)) || (symbols && isSymbolClass(ch));
    if (allowed) {
      r.text.insert(static_cast<std::size_t>(cursor - 1), 1, static_cast<char>(ch));
      if (static_cast<int>(r.text.size()) > maxLength) r.text.erase(static_cast<std::size_t>(maxLength), 1);
      redraw();
      if (cursor < maxLength) ++cursor;
    } else if (ch == 0x1B) {
      r.escaped = true;
      return r;
    } else if (ch == 0x08) {
      if (cursor > 1) {
        r.text.erase(static_cast<std::size_t>(cursor - 2), 1);
        redraw();
        --cursor;
      }
    }
    const int len = static_cast<int>(r.text.size());
    switch (key) {
      case keys::Left:
      case keys::GreyLeft:
        if (cursor > 1) --cursor;
        break;
      case keys::Right:
      case keys::GreyRight:
        if (cursor < maxLength && cursor < len) ++cursor;
        break;
      case keys::Delete:
      case keys::GreyDelete:
        // A character after the cursor moves up; on the last character it becomes a blank
        // (the text keeps its length), and the character the cursor then stands on is kept.
        if (cursor < len) {
          r.text.erase(static_cast<std::size_t>(cursor - 1), 1);
          redraw();
        } else if (cursor == len) {
          r.text[static_cast<std::size_t>(len - 1)] = ' ';
          redraw();
        }
        break;
      default:
        break;
    }
    con.gotoXY(col + cursor - 1, row);
  }
  return r;
}

bool LineEditors::EditScrollingLine(std::string& result, int col, int row, int visibleWidth, int maxLength,
                                    std::string_view initial) {
  Console& con = screen_.console();
  const int absCol = con.windowLeft() + col;
  const int absRow = con.windowTop() + row;
  std::string text(initial.substr(0, std::min<std::size_t>(initial.size(), static_cast<std::size_t>(maxLength))));
  // Editing starts at the beginning of the line: index 1, column 1.
  int cursor = 1;
  int column = 1;
  auto draw = [&] {
    screen_.WriteAt(absCol, absRow, kAttrBrightWhite, std::string(static_cast<std::size_t>(visibleWidth), ' '));
    std::size_t from = static_cast<std::size_t>(cursor - column);
    if (from < text.size()) {
      screen_.WriteAt(absCol, absRow, kAttrBrightWhite, std::string_view(text).substr(from, static_cast<std::size_t>(visibleWidth)));
    }
  };
  con.gotoXY(col, row);
  draw();
  for (;;) {
    std::uint16_t key = keyboard_.WaitKey();
    std::uint8_t ch = keyChar(key);
    if (ch == 0x0D) break;
    const int len = static_cast<int>(text.size());
    if (isScrollingLineChar(ch)) {
      text.insert(static_cast<std::size_t>(cursor - 1), 1, static_cast<char>(ch));
      if (static_cast<int>(text.size()) > maxLength) text.resize(static_cast<std::size_t>(maxLength));
      const int newLen = static_cast<int>(text.size());
      if (cursor < maxLength && cursor <= newLen) {
        ++cursor;
        if (column < visibleWidth && column < newLen) ++column;
      }
    } else if (ch == 0x1B) {
      result = std::string(initial);
      return true;
    } else if (ch == 0x08) {
      if (cursor > 1) {
        text.erase(static_cast<std::size_t>(cursor - 2), 1);
        --cursor;
        if (column > 1) --column;
      }
    }
    switch (key) {
      case keys::CtrlA:
        cursor = 1;
        column = 1;
        break;
      case keys::CtrlE:
        if (len > 0) {
          cursor = len + 1;
          column = len < visibleWidth ? len + 1 : visibleWidth;
        }
        break;
      case keys::CtrlB:
      case keys::Left:
      case keys::GreyLeft:
        if (cursor > 1) {
          --cursor;
          if (column > 1) --column;
        }
        break;
      case keys::CtrlF:
      case keys::Right:
      case keys::GreyRight:
        if (cursor < maxLength && cursor <= static_cast<int>(text.size())) {
          ++cursor;
          if (column < visibleWidth) ++column;
        }
        break;
      case keys::CtrlD:
      case keys::Delete:
      case keys::GreyDelete:
        if (cursor <= static_cast<int>(text.size())) text.erase(static_cast<std::size_t>(cursor - 1), 1);
        break;
      default:
        break;
    }
    con.gotoXY(col + column - 1, row);
    draw();
  }
  result = text;
  return false;
}

}  // namespace zum
