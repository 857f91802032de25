// Keyboard access: 16-bit BIOS key codes, and the key waits that make the DOS idle call in
// every turn so that the background work (packet link, clock, paddle) goes on.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/term/term.h"

namespace zum {

// Key codes that recur.
namespace keys {
constexpr std::uint16_t Esc = 0x011B;
constexpr std::uint16_t Enter = 0x1C0D;
constexpr std::uint16_t KeypadEnter = 0xE00D;
constexpr std::uint16_t Backspace = 0x0E08;
constexpr std::uint16_t Tab = 0x0F09;
constexpr std::uint16_t Up = 0x4800, GreyUp = 0x48E0;
constexpr std::uint16_t Down = 0x5000, GreyDown = 0x50E0;
constexpr std::uint16_t Left = 0x4B00, GreyLeft = 0x4BE0;
constexpr std::uint16_t Right = 0x4D00, GreyRight = 0x4DE0;
constexpr std::uint16_t PageUp = 0x4900, GreyPageUp = 0x49E0;
constexpr std::uint16_t PageDown = 0x5100, GreyPageDown = 0x51E0;
constexpr std::uint16_t Home = 0x4700, GreyHome = 0x47E0;
constexpr std::uint16_t End = 0x4F00, GreyEnd = 0x4FE0;
constexpr std::uint16_t Insert = 0x5200, GreyInsert = 0x52E0;
constexpr std::uint16_t Delete = 0x5300, GreyDelete = 0x53E0;
constexpr std::uint16_t CtrlA = 0x1E01, CtrlB = 0x3002, CtrlC = 0x2E03, CtrlD = 0x2004, CtrlE = 0x1205,
                        CtrlF = 0x2106, CtrlK = 0x250B, CtrlL = 0x260C, CtrlO = 0x180F, CtrlP = 0x1910,
                        CtrlQ = 0x1011, CtrlR = 0x1312, CtrlT = 0x1414, CtrlW = 0x1117, CtrlY = 0x1519,
                        CtrlZ = 0x2C1A, CtrlG = 0x2207;
constexpr std::uint16_t F1 = 0x3B00, F10 = 0x4400, F11 = 0x8500, F12 = 0x8600;
constexpr std::uint16_t ShiftF1 = 0x5400, ShiftF10 = 0x5D00;
constexpr std::uint16_t CtrlF1 = 0x5E00, CtrlF10 = 0x6700;
constexpr std::uint16_t AltF1 = 0x6800, AltF10 = 0x7100;
constexpr std::uint16_t AltX = 0x2D00, AltB = 0x3000, AltH = 0x2300, AltL = 0x2600, AltN = 0x3100,
                        AltS = 0x1F00, AltT = 0x1400, AltM = 0x3200, AltC = 0x2E00, AltK = 0x2500,
                        AltW = 0x1100, AltE = 0x1200, AltU = 0x1600, AltO = 0x1800, AltZ = 0x2C00,
                        AltD = 0x2000, AltG = 0x2200;
constexpr std::uint16_t AltPageDown = 0xA100, AltPageUp = 0x9900;
constexpr std::uint16_t Yen = 0x7D5C;
// Function key n (1..10) in its plain, Shift, Ctrl and Alt forms.
constexpr std::uint16_t fn(int n) { return static_cast<std::uint16_t>((n <= 10 ? 0x3A + n : 0x7A + n) << 8); }
}  // namespace keys

constexpr std::uint8_t keyChar(std::uint16_t code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr std::uint8_t keyScan(std::uint16_t code) { return static_cast<std::uint8_t>(code >> 8); }

class Keyboard {
 public:
  // The keys of `terminal`; the waits are the machine's (they run its idle hooks).
  Keyboard(Machine& m, Terminal& terminal) : m_(m), t_(terminal) {}

  std::uint16_t ReadKeyCode();  // waits without idle calls
  bool KeyAvailable();
  bool KeyAvailableIdle();      // one idle call, then KeyAvailable
  std::uint16_t WaitKey();      // idle calls until a key is there, then reads it
  bool WaitKeyEsc();            // WaitKey; true when the character byte is 1Bh
  // The keys typed ahead and still waiting are dropped, so the next wait takes a key typed
  // after this moment.
  void DiscardTypedAhead();
  bool ShiftPressed();
  bool CapsLockOn();

 private:
  Machine& m_;
  Terminal& t_;
};

}  // namespace zum
