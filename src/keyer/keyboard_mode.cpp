#include "keyer/keyboard_mode.h"

#include <string>

#include "keyer/keyer.h"
#include "keyer/messages.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

using namespace element;

namespace {
constexpr std::uint8_t kLabelAttr = 0x0E;
constexpr int kLeft = 21, kTop = 10;
}  // namespace

bool KeyboardMode::ringFull() const { return writeSlot_ + 1 == echoSlot_ || (writeSlot_ == 100 && echoSlot_ == 1); }

void KeyboardMode::clearKeyboardState(bool screen) {
  if (screen) {
    screen_.console().clearWindow();
    Keyer::Change lock(k_);
    k_.buffer(0).fill(End);
    k_.shared().readPos = 1;
    k_.speakerOff();
    k_.writeKeyRegister(0);
  }
  echoSlot_ = 1;
  typeColumn_ = typeRow_ = lastColumn_ = lineNumber_ = 1;
  scrolledLines_ = 0;
  writeSlot_ = 1;
}

void KeyboardMode::cursorToTyping() { screen_.console().gotoXY(typeColumn_, typeRow_); }

void KeyboardMode::newLine() {
  typeColumn_ = 1;
  ++typeRow_;
  ++lineNumber_;
  if (typeRow_ > 5) {
    typeRow_ = 5;
    screen_.console().gotoXY(1, 1);
    screen_.console().deleteLine();
    ++scrolledLines_;
  }
}

void KeyboardMode::queueCharacter(std::uint8_t ch) {
  if (!k_.morseTable().defined(ch)) return;
  echo_[static_cast<std::size_t>(writeSlot_)] = {static_cast<std::uint8_t>(lastColumn_), static_cast<std::uint8_t>(lineNumber_), ch};
  if (ch != '{') screen_.PutCharAt(typeColumn_ + kLeft, typeRow_ + kTop, 15, ch);
  if (++typeColumn_ > 39) newLine();
  lastColumn_ = typeColumn_;
  Keyer::Change lock(k_);
  SendBuffer& buf = k_.buffer(0);
  const MorseSlot& e = k_.morseTable()[ch];
  // The character first, then the Hold moves on: the keyer never sees a half-written slot.
  std::copy(e.begin(), e.end(), buf.begin() + (writeSlot_ - 1) * kSlotElements);
  writeSlot_ = nextSlot(writeSlot_);
  std::fill_n(buf.begin() + (writeSlot_ - 1) * kSlotElements, kSlotElements, Hold);
}

void KeyboardMode::eraseLabel(int col) {
  std::string line(6, static_cast<char>(screen_.ActiveFrameSet()[6]));
  screen_.WriteAt(col, 16, 0x04, line);
}

void KeyboardMode::drawSpeed() {
  screen_.WriteAt(23, 16, kLabelAttr, std::to_string(s_.cwSpeed));
  // A one-figure speed gives the frame back the cell of a second figure drawn before.
  if (s_.cwSpeed < 10) screen_.PutCharAt(24, 16, 0x04, screen_.ActiveFrameSet()[6]);
}

void KeyboardMode::keyboardMode(const QsoRecord& qso, bool red) {
  Machine& m = screen_.machine();
  const std::uint8_t sentAttr = red ? 0x4F : 0x09;
  popups_.OpenPopup(21, 10, 61, 16, "", 4, 4);
  clearKeyboardState();
  cursorToTyping();
  screen_.WriteAt(23, 10, kLabelAttr, "Keyboard");
  {
    Keyer::Change lock(k_);
    k_.buffer(0)[0] = Hold;
    // The ring is buffer 0, whatever a CQ repeat was sending from, and it holds no call.
    k_.shared().bufferIndex = 0;
    k_.shared().callSlot = 0;
    k_.shared().sending = true;
    if (s_.pttControl) k_.setPtt(true);
  }
  drawSpeed();
  screen_.WriteAt(25, 16, kLabelAttr, "wpm");
  if (s_.sidetoneOn) screen_.WriteAt(50, 16, kLabelAttr, "tone");
  screen_.WriteAt(31, 16, kLabelAttr, std::to_string(s_.cwWeight) + "%");

  for (;;) {
    // Echo: what the keyer has passed changes colour.
    int current = k_.readPos() / kSlotElements + 1;
    if (current > 100) current = 1;
    if (current != echoSlot_) {
      const EchoRecord& r = echo_[static_cast<std::size_t>(echoSlot_)];
      if (r.line > scrolledLines_ && r.ch != '{') {
        screen_.PutCharAt(r.column + kLeft, r.line - scrolledLines_ + kTop, sentAttr, r.ch);
      }
      echoSlot_ = nextSlot(echoSlot_);
      continue;
    }
    // The keys are read without the idle call (the paddle rests meanwhile); the keyer wakes
    // the wait when it enters the next slot.
    if (!keyboard_.KeyAvailable()) {
      screen_.terminal().updateDisplay();
      m.waitUntil(Machine::kNoDeadline);
      continue;
    }
    std::uint16_t key = keyboard_.ReadKeyCode();
    std::uint8_t ch = keyChar(key);
    std::uint8_t scan = keyScan(key);
    if (ch == 0 && scan >= 0x3B && scan <= 0x42) {
      ExpandedMessage e = expandMacros(s_.cwMessage(s_.messageBank, scan - 0x3A).view(), qso, s_);
      for (char c : e.text) {
        if (!ringFull()) queueCharacter(static_cast<std::uint8_t>(c));
      }
    }
    switch (ch) {
      case 'c': {
        Keyer::Change lock(k_);
        k_.shared().readPos = (writeSlot_ - 1) * kSlotElements + 1;
        k_.speakerOff();
        k_.writeKeyRegister(0);
        break;
      }
      case 'p': {
        Keyer::Change lock(k_);
        k_.shared().sending = false;
        k_.speakerOff();
        k_.writeKeyRegister(0);
        // A paused transmitter is not left in transmit.
        if (s_.pttControl) k_.setPtt(false);
        screen_.WriteAt(55, 16, kLabelAttr, "pause");
        break;
      }
      case 'r': {
        {
          InterruptGuard lock(m.interruptLock());
          // PTT back on, and the lead time before the next element.
          if (s_.pttControl && !k_.shared().sending) {
            k_.setPtt(true);
            k_.shared().countdown = s_.pttDelayTicks;
          }
          k_.shared().sending = true;
        }
        eraseLabel(55);
        break;
      }
      case 't':
        k_.setSidetone(!s_.sidetoneOn);
        if (s_.sidetoneOn) {
          screen_.WriteAt(50, 16, kLabelAttr, "tone");
        } else {
          eraseLabel(50);
        }
        break;
      // The status line keeps the speed at column 49 (as the entry line's y and u write it).
      case 'y':
        k_.speedUp(49, 3);
        drawSpeed();
        break;
      case 'u':
        k_.speedDown(49, 3);
        drawSpeed();
        break;
      case 0x08: {
        Keyer::Change lock(k_);
        const int pos = k_.shared().readPos;
        const bool waiting = k_.buffer(0)[static_cast<std::size_t>(pos - 1)] == Hold;
        const int keyerSlot = pos / kSlotElements + 1 > 100 ? 1 : pos / kSlotElements + 1;
        if (!waiting && nextSlot(keyerSlot) != writeSlot_ && !(typeColumn_ == 1 && typeRow_ == 1)) {
          int slot = prevSlot(writeSlot_);
          k_.buffer(0)[static_cast<std::size_t>((slot - 1) * kSlotElements)] = Hold;
          writeSlot_ = slot;
          if (--typeColumn_ == 0) {
            typeColumn_ = echo_[static_cast<std::size_t>(slot)].column;
            --typeRow_;
            --lineNumber_;
          }
          lastColumn_ = typeColumn_;
          echo_[static_cast<std::size_t>(slot)].ch = ' ';
          screen_.PutCharAt(typeColumn_ + kLeft, typeRow_ + kTop, 0x07, ' ');
        }
        break;
      }
      case 0x0D:
        if (keyboard_.ShiftPressed()) break;
        if (typeColumn_ == 1 && !ringFull()) queueCharacter('{');
        newLine();
        lastColumn_ = 1;
        break;
      default: {
        bool typed = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
                     ch == '?' || ch == '/' || ch == ' ' || ch == ',' || ch == '.' || ch == '=' || ch == '-' ||
                     (ch >= 0xA1 && ch <= 0xDF);
        if (typed && !ringFull()) queueCharacter(ch);
        break;
      }
    }
    cursorToTyping();
    if ((ch == 0x0D && keyboard_.ShiftPressed()) || ch == ';') {
      // The text in the ring still goes out; then the transmission ends there, PTT off
      // (when it is switched), as after a message.
      {
        InterruptGuard lock(m.interruptLock());
        auto at = k_.buffer(0).begin() + (writeSlot_ - 1) * kSlotElements;
        at[0] = s_.pttControl ? PttOff : End;
        at[1] = End;
      }
      popups_.ClosePopup();
      return;
    }
    if (ch == 0x1B) {
      screen_.console().clearWindow();
      clearKeyboardState();
      popups_.ClosePopup();
      if (s_.pttControl) k_.setPtt(false);
      return;
    }
  }
}

}  // namespace zum
