// The operator's screens of the keyer: the function-key label line, the message editor and
// its selection menu, and the CW functions menu with its items.
#pragma once

#include <functional>
#include <string>

#include "keyer/config.h"
#include "logger/qso_record.h"

namespace zum {

class Keyer;
class Screen;
class Keyboard;
class LineEditors;
class Popups;

class CwMenu {
 public:
  CwMenu(Keyer& keyer, Settings& s, Screen& screen, Keyboard& keyboard, LineEditors& editors, Popups& popups)
      : k_(keyer), s_(s), screen_(screen), keyboard_(keyboard), editors_(editors), popups_(popups) {}

  // ---- label line (row 25) ----
  void drawCwMessageKeys();
  void drawMessageKeys(const QsoRecord& qso);

  // ---- messages ----
  void editMessage(int n);  // message n (1..8) of the current bank
  void chooseMessageToEdit();

  // ---- CW functions ----
  void cwFunctionsMenu();
  std::string menuItem(int i) const;  // the text of item i (1..7) as the menu shows it
  void askSpeed();
  void askRepeatPause();
  void askSidetone();
  void askCutLetters();
  void askWeight();
  void tune();

 private:
  void restoreHighlight();
  // The selection of a list of `count` items written at (col, row0 + i): Up and Down move the
  // highlight (around the ends when `wrap`), Enter chooses, Esc gives 0.
  int selectItem(int col, int row0, int count, int sel, bool wrap, const std::function<std::string(int)>& item);
  Keyer& k_;
  Settings& s_;
  Screen& screen_;
  Keyboard& keyboard_;
  LineEditors& editors_;
  Popups& popups_;
};

// The repeat pause as the menu writes it: the whole seconds, ".", the first decimal
// (truncated).
std::string oneDecimal(double seconds);

}  // namespace zum
