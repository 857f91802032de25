#include "screen/keyboard.h"

namespace zum {

std::uint16_t Keyboard::ReadKeyCode() {
  t_.updateDisplay();
  return t_.readKey();
}

bool Keyboard::KeyAvailable() { return t_.keyAvailable(); }

bool Keyboard::KeyAvailableIdle() {
  // One turn: what the last key drew goes out first (no hook delays its echo), then the
  // hooks, then a wait for a key, a wake or the earliest moment a hook asked.
  t_.updateDisplay();
  std::int64_t due = m_.idle();
  if (t_.keyAvailable()) return true;
  t_.updateDisplay();
  m_.waitUntil(due);
  return t_.keyAvailable();
}

std::uint16_t Keyboard::WaitKey() {
  t_.updateDisplay();
  while (!t_.keyAvailable()) {
    std::int64_t due = m_.idle();
    if (t_.keyAvailable()) break;
    t_.updateDisplay();
    m_.waitUntil(due);
  }
  return t_.readKey();
}

bool Keyboard::WaitKeyEsc() { return keyChar(WaitKey()) == 0x1B; }

void Keyboard::DiscardTypedAhead() {
  while (t_.keyAvailable()) t_.readKey();
}

bool Keyboard::ShiftPressed() { return t_.shiftPressed(); }

bool Keyboard::CapsLockOn() { return t_.capsLockOn(); }

}  // namespace zum
