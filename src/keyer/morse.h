// The Morse table: for every character byte the element codes the keyer executes, 16 a
// character slot, built from the international code and redefined by "zum.cod".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zum {

class FileSystem;

// Element codes of a character slot.
namespace element {
enum : std::uint8_t {
  Space = 0x00,
  Dot = 0x01,
  CharSpace = 0x02,
  Dash = 0x03,
  TriggerOn = 0x04,
  TriggerOff = 0x05,
  NextSlot = 0x09,
  PttOn = 0x10,
  NoOp = 0x14,
  PttOff = 0x1F,
  PttLead = 0x55,
  PttHold = 0xA2,
  PaddleEnd = 0xAA,
  VoiceStart = 0xB0,
  ShortWait = 0xB1,
  VoiceWait = 0xB2,
  Hold = 0xBB,
  Repeat = 0xC1,
  RepeatRandom = 0xCC,
  VoiceRepeatWait = 0xD1,
  RepeatWait = 0xDD,
  SkipCall = 0xEE,
  End = 0xFF,
};
}  // namespace element

constexpr int kSlotElements = 16;
using MorseSlot = std::array<std::uint8_t, kSlotElements>;

// The dot of a code file pattern: the half-width middle dot of code page 932.
constexpr char kCodeFileDot = static_cast<char>(0xA5);

class MorseTable {
 public:
  MorseTable() { buildDefaults(); }
  // All entries empty, then the defaults.
  void buildDefaults();
  // Applies "zum.cod" when it can be opened.
  void readCodeFile(const FileSystem& fs, std::string_view name = "zum.cod");
  // One line of a code file.
  void applyCodeLine(std::string_view line);

  const MorseSlot& operator[](std::uint8_t ch) const { return table_[ch]; }
  MorseSlot& operator[](std::uint8_t ch) { return table_[ch]; }
  bool defined(std::uint8_t ch) const { return table_[ch][0] != element::End; }

 private:
  void setPattern(char ch, std::string_view dotsAndDashes);  // ".-" etc.
  void set(char ch, std::initializer_list<std::uint8_t> codes);
  std::array<MorseSlot, 256> table_{};
};

}  // namespace zum
