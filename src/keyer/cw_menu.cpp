#include "keyer/cw_menu.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "keyer/keyer.h"
#include "platform/term/codepage.h"
#include "screen/editors.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

namespace {

constexpr std::uint8_t kLabelAttr = 0x70, kVoiceLabelAttr = 0x20, kSeparatorAttr = 0x0B, kFixedLabelAttr = 0x4F;

std::string trimmed(std::string_view t) {
  std::size_t a = 0, b = t.size();
  while (a < b && t[a] == ' ') ++a;
  while (b > a && t[b - 1] == ' ') --b;
  return std::string(t.substr(a, b - a));
}

// The whole text of a field as a decimal number (the blanks around it aside).
std::optional<long> fieldNumber(std::string_view t) {
  std::string s = trimmed(t);
  if (s.empty() || s.size() > 6) return std::nullopt;
  long n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 0 && (s[i] == '-' || s[i] == '+') && s.size() > 1) continue;
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    n = n * 10 + (s[i] - '0');
  }
  return s[0] == '-' ? -n : n;
}

std::optional<double> fieldReal(std::string_view t) {
  std::string s = trimmed(t);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  // Only plain decimal or exponent notation.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  return d;
}

}  // namespace

std::string oneDecimal(double seconds) {
  double a = std::fabs(seconds);
  if (!std::isfinite(a) || a >= 1e9) a = std::isfinite(a) ? std::fmin(a, 999999999.0) : 0.0;
  double whole = std::floor(a);
  int tenth = static_cast<int>(std::floor(a * 10.0 - whole * 10.0 + 1e-9)) % 10;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%.0f.%d", seconds < 0 ? "-" : "", whole, tenth);
  return buf;
}

// ---------------------------------------------------------------- label line

namespace {

// Eight labels of seven cells with a separator after each, then the labels of F9 and F10.
void drawLabels(Screen& screen, const std::array<std::string, 8>& labels, std::uint8_t attr) {
  for (int i = 1; i <= 8; ++i) {
    std::string label = labels[static_cast<std::size_t>(i - 1)].substr(0, 7);
    label.resize(7, ' ');
    screen.WriteAt(8 * (i - 1) + 1, 25, attr, label);
    screen.WriteAt(8 * i, 25, kSeparatorAttr, " ");
  }
  screen.WriteAt(65, 25, kFixedLabelAttr, " Multi ");
  screen.WriteAt(73, 25, kFixedLabelAttr, "Partial");
}

}  // namespace

void CwMenu::drawCwMessageKeys() {
  std::array<std::string, 8> labels;
  for (int i = 1; i <= 8; ++i) labels[static_cast<std::size_t>(i - 1)] = s_.cwMessage(s_.messageBank, i).str();
  drawLabels(screen_, labels, kLabelAttr);
}

void CwMenu::drawMessageKeys(const QsoRecord& qso) {
  if (!s_.voiceEnabled || qso.mode == kModeCw) {
    drawCwMessageKeys();
    return;
  }
  std::array<std::string, 8> labels;
  const auto& bank = s_.voiceKeys[static_cast<std::size_t>(s_.voiceBank - 1)];
  for (std::size_t i = 0; i < 8; ++i) labels[i] = bank[i].label.str();
  drawLabels(screen_, labels, kVoiceLabelAttr);
}

int CwMenu::selectItem(int col, int row0, int count, int sel, bool wrap, const std::function<std::string(int)>& item) {
  auto highlight = [&] {
    screen_.SetHighlightMode(true);
    screen_.WriteAt(col, row0 + sel, kAttrMenuHighlight, item(sel));
    screen_.SetHighlightMode(false);
  };
  highlight();
  for (;;) {
    std::uint16_t key = keyboard_.WaitKey();
    int before = sel;
    if (key == keys::Esc) return 0;
    if (key == keys::Up || key == keys::GreyUp) {
      if (sel > 1) --sel;
      else if (wrap) sel = count;
    } else if (key == keys::Down || key == keys::GreyDown) {
      if (sel < count) ++sel;
      else if (wrap) sel = 1;
    }
    if (keyChar(key) == 0x0D) return sel;
    if (sel != before) {
      screen_.WriteAt(col, row0 + before, 15, item(before));
      highlight();
    }
  }
}

void CwMenu::restoreHighlight() {
  if (popups_.editModeActive()) screen_.SetHighlightMode(true);
}

// ---------------------------------------------------------------- messages

void CwMenu::editMessage(int n) {
  if (n < 1 || n > 8) return;
  screen_.SetHighlightMode(false);
  std::string title = "Message #" + std::to_string(n) + (s_.messageBank == 1 ? "a" : "b");
  popups_.OpenPopup(3, 4, 78, 6, title, 4, 4);
  screen_.console().clearWindow();
  auto& msg = s_.cwMessage(s_.messageBank, n);
  std::string result;
  editors_.EditScrollingLine(result, 1, 1, 73, 255, msg.view());
  msg = result;
  drawCwMessageKeys();
  popups_.ClosePopup();
  restoreHighlight();
}

void CwMenu::chooseMessageToEdit() {
  popups_.OpenPopup(47, 8, 65, 18, "Set message", 4, 4);
  screen_.console().clearWindow();
  auto item = [](int i) { return "Message  #" + std::to_string(i); };
  for (int i = 1; i <= 8; ++i) screen_.WriteAt(48, 8 + i, 15, item(i));
  screen_.WriteAt(48, 17, 15, "Hit ESC to exit");
  int sel = selectItem(48, 8, 8, 1, true, item);
  screen_.ShowCursor();
  if (sel != 0) editMessage(sel);
  screen_.HideCursor();
  popups_.ClosePopup();
}

// ---------------------------------------------------------------- CW functions

std::string CwMenu::menuItem(int i) const {
  std::string t;
  switch (i) {
    case 1: t = toCp932("ＣＷ送信速度      ") + std::to_string(s_.cwSpeed) + " WPM"; break;
    case 2: t = toCp932("ＣＱループ間隔    ") + oneDecimal(s_.cqRepeatSeconds) + " sec"; break;
    case 3: t = toCp932("サイドトーン      ") + (s_.sidetoneOn ? "On" : "Off"); break;
    case 4: t = toCp932("数字省略          ") + s_.cutOne + s_.cutNine + s_.cutZero; break;
    case 5: t = toCp932("メッセージ変更 "); break;
    case 6: t = toCp932("ウエイト          ") + std::to_string(s_.cwWeight) + " %"; break;
    case 7: t = toCp932("チューン"); break;
    default: break;
  }
  return t.substr(0, 40);
}

void CwMenu::cwFunctionsMenu() {
  screen_.console().normVideo();
  screen_.HideCursor();
  popups_.OpenPopup(27, 4, 54, 13, "CW functions", 4, 4);
  int sel = 1;
  do {
    screen_.console().clearWindow();
    for (int i = 1; i <= 7; ++i) screen_.WriteAt(28, 4 + i, 15, menuItem(i));
    screen_.WriteAt(28, 12, 15, "Hit ESC to exit");
    sel = selectItem(28, 4, 7, sel, false, [this](int i) { return menuItem(i); });
    switch (sel) {
      case 1: askSpeed(); break;
      case 2: askRepeatPause(); break;
      case 3: askSidetone(); break;
      case 4: askCutLetters(); break;
      case 5: chooseMessageToEdit(); break;
      case 6: askWeight(); break;
      case 7: tune(); break;
      default: break;
    }
  } while (sel != 0);
  popups_.ClosePopup();
  screen_.ShowCursor();
  restoreHighlight();
}

void CwMenu::askSpeed() {
  popups_.OpenPopup(30, 12, 73, 15, "Set CW Speed", 4, 4);
  screen_.console().clearWindow();
  // The prompt names 50; the keyer itself goes to 60, and so does the field.
  screen_.WriteAt(31, 13, 15, toCp932("９から５０ＷＰＭの範囲で入力して下さい"));
  screen_.ShowCursor();
  EditResult r = editors_.EditField(1, 2, 2, false, true, false, std::to_string(s_.cwSpeed));
  screen_.HideCursor();
  if (!r.escaped) {
    auto n = fieldNumber(r.text);
    if (n && *n >= 9 && *n <= 60) k_.setSpeed(static_cast<int>(*n));
  }
  popups_.ClosePopup();
}

void CwMenu::askRepeatPause() {
  popups_.OpenPopup(36, 12, 63, 14, "Set loop interval", 4, 4);
  screen_.console().clearWindow();
  screen_.ShowCursor();
  EditResult r = editors_.EditField(1, 1, 4, false, true, true, oneDecimal(s_.cqRepeatSeconds));
  if (!r.escaped) {
    std::string t = r.text.substr(0, r.text.find(' '));
    if (auto d = fieldReal(t)) s_.cqRepeatSeconds = *d;
  }
  k_.setCqRepeatTicks(secondsToTicks(s_.cqRepeatSeconds));
  popups_.ClosePopup();
  screen_.HideCursor();
}

void CwMenu::askSidetone() {
  popups_.OpenPopup(49, 8, 57, 11, "Tone", 4, 4);
  screen_.console().clearWindow();
  const char* items[] = {"", "On ", "Off"};
  screen_.WriteAt(50, 9, 15, items[1]);
  screen_.WriteAt(50, 10, 15, items[2]);
  int choice = selectItem(50, 8, 2, s_.sidetoneOn ? 1 : 2, false, [&](int i) { return std::string(items[i]); });
  if (choice != 0) k_.setSidetone(choice == 1);
  popups_.ClosePopup();
}

void CwMenu::askCutLetters() {
  popups_.OpenPopup(29, 13, 35, 15, "190", 6, 4);
  screen_.console().clearWindow();
  screen_.ShowCursor();
  std::string initial{s_.cutOne, s_.cutNine, s_.cutZero};
  EditResult r = editors_.EditField(2, 1, 3, true, true, true, initial);
  if (!r.escaped) {
    // A character the operator removed keeps its letter.
    std::string t = r.text;
    if (t.size() >= 1 && t[0] != ' ') s_.cutOne = t[0];
    if (t.size() >= 2 && t[1] != ' ') s_.cutNine = t[1];
    if (t.size() >= 3 && t[2] != ' ') s_.cutZero = t[2];
  }
  screen_.HideCursor();
  popups_.ClosePopup();
}

void CwMenu::askWeight() {
  popups_.OpenPopup(40, 12, 58, 15, "Set CW Weight", 4, 4);
  screen_.console().clearWindow();
  screen_.WriteAt(41, 13, 15, "0 to 99 %");
  screen_.ShowCursor();
  EditResult r = editors_.EditField(1, 2, 2, false, true, false, std::to_string(s_.cwWeight));
  screen_.HideCursor();
  if (!r.escaped) {
    auto n = fieldNumber(r.text);
    if (n && *n >= 0 && *n <= 100) {
      s_.cwWeight = static_cast<std::uint8_t>(*n);
      k_.setSpeed(s_.cwSpeed);
    }
  }
  popups_.ClosePopup();
}

void CwMenu::tune() {
  popups_.OpenPopup(33, 12, 70, 14, "Tune", 4, 4);
  screen_.console().clearWindow();
  screen_.WriteAt(41, 13, 15, toCp932("何かキーを押して下さい"));
  k_.tuneKey(true);
  keyboard_.WaitKeyEsc();
  k_.tuneKey(false);
  popups_.ClosePopup();
}

}  // namespace zum
