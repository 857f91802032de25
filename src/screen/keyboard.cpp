#include "screen/keyboard.h"

namespace zum {

std::uint16_t Keyboard::ReadKeyCode() {
  m_.updateDisplay();
  return m_.readKey();
}

bool Keyboard::KeyAvailable() { return m_.keyAvailable(); }

bool Keyboard::KeyAvailableIdle() {
  // One turn: what the last key drew goes out first (no hook delays its echo), then the
  // hooks, then a wait for a key, a wake or the earliest moment a hook asked.
  m_.updateDisplay();
  std::int64_t due = m_.idle();
  if (m_.keyAvailable()) return true;
  m_.updateDisplay();
  m_.waitUntil(due);
  return m_.keyAvailable();
}

std::uint16_t Keyboard::WaitKey() {
  m_.updateDisplay();
  while (!m_.keyAvailable()) {
    std::int64_t due = m_.idle();
    if (m_.keyAvailable()) break;
    m_.updateDisplay();
    m_.waitUntil(due);
  }
  return m_.readKey();
}

bool Keyboard::WaitKeyEsc() { return keyChar(WaitKey()) == 0x1B; }

void Keyboard::DiscardTypedAhead() {
  while (m_.keyAvailable()) m_.readKey();
}

bool Keyboard::ShiftPressed() { return m_.shiftPressed(); }

bool Keyboard::CapsLockOn() { return m_.capsLockOn(); }

}  // namespace zum
