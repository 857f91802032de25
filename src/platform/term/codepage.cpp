/*
 * Converts text between UTF-8 and code page 932 through iconv, and picks the character that a
 * single byte shows as from fixed tables. The three conversions share one helper that opens and
 * closes its own iconv descriptor, so nothing is kept between calls.
 */
#include "platform/term/codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace zum {

namespace {

// Converts with iconv; a character that cannot be converted becomes "?" and the rest goes on.
std::string convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  // With no converter the input comes back unchanged, so a caller cannot tell this from a
  // conversion.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  // Four output bytes per input byte covers UTF-32, the widest target used here.
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // iconv advances both pointers and both counts, so after a failure src stands at the offending
    // character.
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with the size above
    // EILSEQ or EINVAL: skip one input byte (one UTF-8 sequence's lead) and write "?".
    ++src;
    --srcLeft;
    // Only UTF-8 continuation bytes are skipped, so F0 9F 98 80 gives one "?"; in code page 932
    // such a byte may be a character itself.
    while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80 && std::string_view(from) == "UTF-8") {
      ++src;
      --srcLeft;
    }
    if (dstLeft > 0) {
      *dst++ = '?';
      --dstLeft;
    }
  }
  out.resize(out.size() - dstLeft);
  iconv_close(cd);
  return out;
}

// Code page 437 glyphs of the bytes 00h..1Fh and 7Fh..FFh.
constexpr std::array<char32_t, 32> kLow437 = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
constexpr std::array<char32_t, 129> kHigh437 = {
    U'⌂', U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' '};

}  // namespace

std::string toCp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8); }

std::string cp932ToUtf8(std::string_view cp932) { return convert("UTF-8", "CP932", cp932); }

char32_t cp932PairToUnicode(std::uint8_t lead, std::uint8_t trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  // Naming the byte order keeps iconv from putting a byte order mark in front.
  std::string u = convert("UTF-32LE", "CP932", std::string_view(in, 2));
  // One character is exactly four bytes; a replaced lead adds a single "?" byte, and two separate
  // characters make eight.
  if (u.size() != 4) return 0;
  char32_t c = static_cast<char32_t>(static_cast<unsigned char>(u[0])) |
               static_cast<char32_t>(static_cast<unsigned char>(u[1])) << 8 |
               static_cast<char32_t>(static_cast<unsigned char>(u[2])) << 16 |
               static_cast<char32_t>(static_cast<unsigned char>(u[3])) << 24;
  return c == U'?' ? 0 : c;
}

char32_t singleByteGlyph(std::uint8_t b, int codePage) {
  static constexpr char32_t kBox[6] = {U'┌', U'┐', U'└', U'┘', U'│', U'─'};
  if (b >= 0x01 && b <= 0x06 && codePage != 437) return kBox[b - 1];
  if (b < 0x20) return kLow437[b];
  if (b < 0x7F) {
    if (b == 0x5C && codePage == 932) return U'¥';
    return static_cast<char32_t>(b);
  }
  // Here b is at least 7Fh, so the index runs 0..128: 80h takes entry 1, U'Ç'.
  if (codePage == 437) return kHigh437[static_cast<std::size_t>(b - 0x7F)];
  // B1h, for example, gives U+FF71.
  if (b >= 0xA1 && b <= 0xDF) return static_cast<char32_t>(0xFF61 + (b - 0xA1));
  if (b == 0x7F) return kHigh437[0];
  // Lead bytes and unassigned ones show as a blank.
  return U' ';
}

}  // namespace zum
