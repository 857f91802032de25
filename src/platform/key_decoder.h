// Terminal input bytes to BIOS key codes (scan code high, character low). Table-driven and
// pure: the bytes come stamped with their arrival time, and a lone ESC is the Esc key when
// no byte arrived within 25 ms after it.
#pragma once

#include <cstdint>
#include <span>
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
  std::uint8_t buttons = 0;    // Mouse: bit 0 left, bit 1 right, bit 2 middle held
};

struct DecodeResult {
  std::vector<InputEvent> events;
  std::size_t consumed = 0;  // bytes of the input used up; the rest waits for more bytes
};

constexpr std::int64_t kEscAloneMicros = 25000;

// Decodes as much of `input` as can be decided at time `nowMicros`. Unknown or malformed
// sequences are dropped whole, never passed on as keys.
DecodeResult decodeInput(std::span<const StampedByte> input, std::int64_t nowMicros);

// The BIOS key code of a plain character typed on a US keyboard: letters, digits,
// punctuation, blank, CR (Enter 1C0Dh), BS (0E08h), ESC (011Bh), TAB (0F09h), Ctrl letters
// 01h..1Ah with their letter's scan code; 0 for any other byte.
std::uint16_t keyCodeForChar(std::uint8_t c);

// The stateful wrapper the terminal machine uses: bytes in, events out.
class KeyDecoder {
 public:
  void push(std::uint8_t byte, std::int64_t micros) { pending_.push_back({byte, micros}); }
  // Events decidable at nowMicros, in order.
  std::vector<InputEvent> take(std::int64_t nowMicros);
  // Microseconds until the pending bytes can be decided without more input; -1 when none wait.
  std::int64_t microsUntilDecided(std::int64_t nowMicros) const;
  bool hasPending() const { return !pending_.empty(); }

 private:
  std::vector<StampedByte> pending_;
};

}  // namespace zum
