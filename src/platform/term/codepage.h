// Code page 932 (Shift-JIS) helpers. Japanese literals are written in UTF-8 in the source
// and turned into code page 932 bytes here, once, when a module builds its texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zum {

// UTF-8 text to code page 932 bytes. Characters without a code page 932 form become "?".
std::string toCp932(std::string_view utf8);

// Code page 932 bytes to UTF-8 (for logs and test messages; the display renders cells itself).
std::string cp932ToUtf8(std::string_view cp932);

// True for a byte that starts a double-byte character of code page 932.
constexpr bool isCp932Lead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// True for a byte that may follow a lead byte.
constexpr bool isCp932Trail(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The Unicode character of one code page 932 double-byte character; 0 when it has none.
char32_t cp932PairToUnicode(std::uint8_t lead, std::uint8_t trail);

// The Unicode character a single byte shows as: half-width katakana (A1h..DFh) under code
// page 932, the DOS/V box glyphs for 01h..06h, code page 437 glyphs for the other control
// bytes and (under code page 437) the upper half.
char32_t singleByteGlyph(std::uint8_t b, int codePage);

}  // namespace zum
