// Terminal input bytes to BIOS key codes (scan code high, character low). Table-driven and
// pure: the bytes come stamped with their arrival time, and a lone ESC is the Esc key when
// no byte arrived within 25 ms after it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zum {

struct StampedByte {
  std::uint8_t byte;
  std::int64_t micros;  // arrival time
};

struct InputEvent {
  enum class Kind : std::uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  std::uint16_t code = 0;      // Key: the BIOS key code
  bool shift = false;          // Key: Shift was part of the sequence
  std::uint8_t buttons = 0;    // Mouse: bit 0 left, bit 1 right, bit 2 middle held (KeyDecoder fills it)
  std::uint8_t button = 0;     // Mouse: the button the report is about (a bit as in buttons; 0: motion)
  bool pressed = false;        // Mouse: that button went down (false: released)
  bool releaseAll = false;     // Mouse: a legacy release report, which names no button
  std::uint16_t col = 0, row = 0;  // Mouse: 1-based cell of the report

  static InputEvent key(std::uint16_t code, bool shift = false) {
    InputEvent e;
    e.code = code;
    e.shift = shift;
    return e;
  }
};

struct DecodeResult {
  std::vector<InputEvent> events;
  std::size_t consumed = 0;  // bytes of the input used up; the rest waits for more bytes
  // When the bytes left over can be decided without more input (the arrival of the last one
  // plus the ESC time); -1 when nothing is left over.
  std::int64_t decideAt = -1;
};

constexpr std::int64_t kEscAloneMicros = 25000;

// The sequences that differ between terminals: Shift+F1..F10 as CSI 25~..34~ are Shift-F1..F8
// on the Linux console (and VT220-style terminals) but Shift-F3..F10 on rxvt.
enum class TermFlavor : std::uint8_t { Xterm, Linux, Rxvt };
TermFlavor flavorOfTerm(std::string_view termName);

// Decodes as much of `input` as can be decided at time `nowMicros`. Unknown or malformed
// sequences are dropped whole, never passed on as keys.
DecodeResult decodeInput(std::span<const StampedByte> input, std::int64_t nowMicros,
                         TermFlavor flavor = TermFlavor::Xterm);

// The BIOS key code of a plain character typed on a US keyboard: letters, digits,
// punctuation, blank, CR (Enter 1C0Dh), BS (0E08h), ESC (011Bh), TAB (0F09h), Ctrl letters
// 01h..1Ah with their letter's scan code; 0 for any other byte.
std::uint16_t keyCodeForChar(std::uint8_t c);

// The stateful wrapper the terminal machine uses: bytes in, events out. It keeps the mouse
// buttons held across reports.
class KeyDecoder {
 public:
  explicit KeyDecoder(TermFlavor flavor = TermFlavor::Xterm) : flavor_(flavor) {}
  void push(std::uint8_t byte, std::int64_t micros) { pending_.push_back({byte, micros}); }
  // Events decidable at nowMicros, in order.
  std::vector<InputEvent> take(std::int64_t nowMicros);
  // Microseconds until the pending bytes can be decided without more input; -1 when none wait.
  std::int64_t microsUntilDecided(std::int64_t nowMicros) const;
  bool hasPending() const { return !pending_.empty(); }
  std::uint8_t mouseButtons() const { return buttons_; }

 private:
  TermFlavor flavor_;
  std::vector<StampedByte> pending_;
  std::uint8_t buttons_ = 0;
};

}  // namespace zum
