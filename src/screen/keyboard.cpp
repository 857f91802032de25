#include "screen/keyboard.h"

namespace zum {

namespace {
// One turn of a key wait blocks for at most this long before the idle hooks run again.
constexpr int kWaitTurnMs = 1;
}  // namespace

std::uint16_t Keyboard::ReadKeyCode() {
  m_.updateDisplay();
  return m_.readKey();
}

bool Keyboard::KeyAvailable() { return m_.keyAvailable(); }

bool Keyboard::KeyAvailableIdle() {
  m_.idle();
  if (m_.keyAvailable()) return true;
  m_.updateDisplay();
  m_.waitForInput(kWaitTurnMs);
  return m_.keyAvailable();
}

std::uint16_t Keyboard::WaitKey() {
  m_.updateDisplay();
  while (!m_.keyAvailable()) {
    m_.idle();
    if (m_.keyAvailable()) break;
    m_.updateDisplay();
    m_.waitForInput(kWaitTurnMs);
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
