// Pop-ups (framed windows opened over the screen and removed without trace), the vertical
// menu with its remembered choices, the three help pages and the free-memory box.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/short_string.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace zum {

struct PopupRecord {
  std::unique_ptr<PopupRecord> below;
  WindowState saved;
  ShortString<63> title;
  std::uint8_t titleAttr = 0;
  std::uint8_t frameAttr = 0;
  std::vector<std::uint8_t> savedCells;
};

// A stack of pop-ups. The program has two: the one every dialogue uses, and the DX info
// form's own.
class PopupStack {
 public:
  explicit PopupStack(Screen& screen) : screen_(screen) {}
  void OpenPopup(int left, int top, int right, int bottom, std::string_view title, std::uint8_t titleAttr,
                 std::uint8_t frameAttr);
  void ClosePopup();
  void Clear() { top_.reset(); }  // empties the stack without touching the screen
  bool empty() const { return !top_; }
  int depth() const;
  const PopupRecord* top() const { return top_.get(); }

 private:
  void redrawTop(bool covered);
  Screen& screen_;
  std::unique_ptr<PopupRecord> top_;
};

constexpr int kMenuCount = 10;
constexpr int kMaxMenuItems = 12;
constexpr int kHelpPages = 3;
constexpr int kHelpLines = 21;

class Popups {
 public:
  Popups(Screen& screen, Keyboard& keyboard);

  PopupStack& stack() { return stack_; }
  PopupStack& formStack() { return formStack_; }
  void OpenPopup(int left, int top, int right, int bottom, std::string_view title, std::uint8_t titleAttr,
                 std::uint8_t frameAttr) {
    stack_.OpenPopup(left, top, right, bottom, title, titleAttr, frameAttr);
  }
  void ClosePopup() { stack_.ClosePopup(); }

  // The edit-mode flag that decides whether highlighting is turned back on after a dialogue.
  void setEditModeFlag(const bool* editMode) { editMode_ = editMode; }
  bool editModeActive() const { return editMode_ && *editMode_; }

  // Selection 1..count, 0 for Esc. Items end at the first empty one or after 12.
  int ChooseFromMenu(int menuNumber, const std::vector<std::string>& items, int left, int top);
  int lastChoice(int menuNumber) const { return lastChoice_[static_cast<std::size_t>(menuNumber - 1)]; }
  void ShowHelpPages(bool editModeActive);
  int helpPage() const { return helpPage_; }
  void ShowMemoryLeft();

  // The texts of the help pages (code page 932), line 1..21 of page 1..3.
  const std::string& helpLine(int page, int line) const {
    return help_[static_cast<std::size_t>(page - 1)][static_cast<std::size_t>(line - 1)];
  }
  // Menu 1 (the main menu) and menu 2's two uses, in code page 932.
  const std::vector<std::string>& mainMenuItems() const { return mainMenu_; }
  const std::vector<std::string>& bandMenuItems() const { return bandMenu_; }
  const std::vector<std::string>& packetMenuItems() const { return packetMenu_; }

 private:
  void drawHelpPage();
  Screen& screen_;
  Keyboard& keyboard_;
  PopupStack stack_;
  PopupStack formStack_;
  const bool* editMode_ = nullptr;
  std::array<int, kMenuCount> lastChoice_{};
  int helpPage_ = 1;
  std::array<std::array<std::string, kHelpLines>, kHelpPages> help_;
  std::vector<std::string> mainMenu_, bandMenu_, packetMenu_;
};

}  // namespace zum
