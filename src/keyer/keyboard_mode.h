// Keyboard mode: the PC keyboard as a CW keyboard. Typed text goes into send buffer 0 used
// as a ring of 100 character slots, which the keyer follows and waits in at the first slot
// not typed yet; the text shows in a window of five lines of 39 characters and changes
// colour as it goes out.
#pragma once

#include <array>
#include <cstdint>

#include "keyer/config.h"
#include "logger/qso_record.h"

namespace zum {

class Keyer;
class Screen;
class Keyboard;
class Popups;

class KeyboardMode {
 public:
  KeyboardMode(Keyer& keyer, Settings& s, Screen& screen, Keyboard& keyboard, Popups& popups)
      : k_(keyer), s_(s), screen_(screen), keyboard_(keyboard), popups_(popups) {}

  // Runs until Esc (the keyer stops), ";" or Shift-Enter (the typed text still goes out).
  // `red`: white on red instead of light blue for the sent text.
  void keyboardMode(const QsoRecord& qso, bool red = false);
  // The start values; with `screen` also the window, buffer 0 and the key line.
  void clearKeyboardState(bool screen = true);
  void queueCharacter(std::uint8_t ch);

  bool ringFull() const;
  int writeSlot() const { return writeSlot_; }
  int echoSlot() const { return echoSlot_; }

 private:
  struct EchoRecord {
    std::uint8_t column = 1, line = 1, ch = ' ';
  };
  static int nextSlot(int s) { return s == 100 ? 1 : s + 1; }
  static int prevSlot(int s) { return s == 1 ? 100 : s - 1; }
  void newLine();
  void cursorToTyping();
  void eraseLabel(int col);
  void drawSpeed();

  Keyer& k_;
  Settings& s_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  int writeSlot_ = 1, echoSlot_ = 1;
  int typeColumn_ = 1, typeRow_ = 1;
  int lineNumber_ = 1, lastColumn_ = 1;
  int scrolledLines_ = 0;
  std::array<EchoRecord, 101> echo_{};  // 1-based
};

}  // namespace zum
