// The decoder of terminal input: xterm, tmux/screen, the Linux console and rxvt sequences,
// the CSI-u and modifyOtherKeys forms, SGR and legacy mouse reports, UTF-8 text.
#include "platform/term/key_decoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/term/codepage.h"
#include "platform/term/term_utf8.h"

namespace zum {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The keys with more than one form: cursor block, editing keys, function keys, and the
// keys CSI-u sequences name by their character.
enum Key : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCenter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kKpEnter, kEnter, kTab, kBackspace, kEscKey, kKeyCount, kNoKey = 0xFF
};

struct Forms {
  std::uint16_t plain, shift, ctrl, alt;
};

// The BIOS codes of each key: the grey cursor block and editing keys (character E0h) and
// the keys that exist once.
constexpr std::array<Forms, kKeyCount> kGrey = {{
    {0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x49E0, 0x49E0, 0x84E0, 0x9900},  // Page Up
    {0x51E0, 0x51E0, 0x76E0, 0xA100},  // Page Down
    {0x52E0, 0x52E0, 0x92E0, 0xA200},  // Insert
    {0x53E0, 0x53E0, 0x93E0, 0xA300},  // Delete
    {0x4C00, 0x4C00, 0x8F00, 0x4C00},  // keypad 5 (no grey twin)
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
}};

// The numeric keypad's cursor and editing keys (character 00h), for the keypad's own
// sequences (SS3 in application mode).
constexpr std::array<Forms, kCenter + 1> kPad = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},
    {0x5000, 0x5000, 0x9100, 0xA000},
    {0x4B00, 0x4B00, 0x7300, 0x9B00},
    {0x4D00, 0x4D00, 0x7400, 0x9D00},
    {0x4700, 0x4700, 0x7700, 0x9700},
    {0x4F00, 0x4F00, 0x7500, 0x9F00},
    {0x4900, 0x4900, 0x8400, 0x9900},
    {0x5100, 0x5100, 0x7600, 0xA100},
    {0x5200, 0x5200, 0x9200, 0xA200},
    {0x5300, 0x5300, 0x9300, 0xA300},
    {0x4C00, 0x4C00, 0x8F00, 0x4C00},
}};

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Mods modsFromParam(int p) {
  int bits = p > 1 ? p - 1 : 0;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

void addNamed(std::vector<InputEvent>& out, Key k, bool keypad, Mods m) {
  const Forms& f = keypad && k <= kCenter ? kPad[k] : kGrey[k];
  std::uint16_t code = m.alt ? f.alt : m.ctrl ? f.ctrl : m.shift ? f.shift : f.plain;
  out.push_back(InputEvent::key(code, m.shift));
}

// Alt plus a character: the character's scan code with character 00h; the digit row's Alt
// codes are 78h..83h.
std::uint16_t altCode(std::uint8_t c) {
  switch (c) {
    case 0x0D: return 0x1C00;
    case 0x09: return 0xA500;
    case 0x08:
    case 0x7F: return 0x0E00;
    case 0x1B: return 0x0100;
    case ' ': return 0x3920;
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) c = static_cast<std::uint8_t>('a' + c - 1);
  std::uint16_t k = keyCodeForChar(c);
  if (k == 0) return 0;
  auto scan = static_cast<std::uint8_t>(k >> 8);
  if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<std::uint8_t>(scan + 0x76);
  return static_cast<std::uint16_t>(scan << 8);
}

// A control byte or plain ASCII character typed alone.
std::uint16_t plainCode(std::uint8_t c) {
  switch (c) {
    case 0x00: return 0x0300;  // Ctrl-@ (Ctrl-2)
    case 0x1C: return 0x2B1C;  // Ctrl-backslash
    case 0x1D: return 0x1B1D;  // Ctrl-]
    case 0x1E: return 0x071E;  // Ctrl-^
    case 0x1F: return 0x0C1F;  // Ctrl-_
    case 0x7F: return 0x0E08;  // DEL from the Backspace key
    default: return keyCodeForChar(c);
  }
}

void addChar(std::vector<InputEvent>& out, std::uint16_t code, bool shift = false) {
  if (code != 0) out.push_back(InputEvent::key(code, shift));
}

// A character beyond ASCII, as DOS/V delivered typed Japanese text: the yen sign of the
// Japanese keyboard as its key, anything else as its code page 932 bytes with scan code 0
// (but U+0080..U+00FF, the eighth-bit Alt).
// Characters code page 932 does not have are dropped.
void addUnicode(std::vector<InputEvent>& out, char32_t cp, bool shift) {
  if (cp == 0xA5) {
    out.push_back(InputEvent::key(0x7D5C, shift));
    return;
  }
  if (cp >= 0x80 && cp <= 0xFF) {
    // Alt from a terminal that sets the eighth bit (xterm's default, where the request for
    // an ESC prefix went unanswered): Alt plus the character of the low seven bits. No other
    // text zum takes lies here.
    addChar(out, altCode(static_cast<std::uint8_t>(cp & 0x7F)), shift);
    return;
  }
  if (cp >= 0xFF61 && cp <= 0xFF9F) {  // half-width katakana
    out.push_back(InputEvent::key(static_cast<std::uint16_t>(0xA1 + (cp - 0xFF61)), shift));
    return;
  }
  std::string utf8;
  appendUtf8(utf8, cp);
  std::string bytes = toCp932(utf8);
  if (bytes.empty() || bytes == "?") return;
  for (char b : bytes) out.push_back(InputEvent::key(static_cast<std::uint8_t>(b), shift));
}

// A key named by its character (CSI-u, modifyOtherKeys), with modifiers.
void addCodepoint(std::vector<InputEvent>& out, long cp, Mods m) {
  switch (cp) {
    case 13: addNamed(out, kEnter, false, m); return;
    case 9: addNamed(out, kTab, false, m); return;
    case 27: addNamed(out, kEscKey, false, m); return;
    case 8:
    case 127: addNamed(out, kBackspace, false, m); return;
    case 57414: addNamed(out, kKpEnter, false, m); return;  // kitty's keypad Enter
    default: break;
  }
  if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF)) return;
  if (cp < 0x80) {
    auto c = static_cast<std::uint8_t>(cp);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (m.alt) {
      addChar(out, altCode(c), m.shift);
    } else if (m.ctrl && letter) {
      addChar(out, keyCodeForChar(static_cast<std::uint8_t>(c & 0x1F)), m.shift);
    } else {
      if (m.shift && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 32);
      addChar(out, plainCode(c), m.shift);
    }
    return;
  }
  addUnicode(out, static_cast<char32_t>(cp), m.shift);
}

// CSI n ~ (and rxvt's n $ / n ^ / n @): the editing and function keys by number.
Key tildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;  // 1: Linux console, screen, VT220 Find; 7: rxvt
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;   // 4: VT220 Select; 8: rxvt
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return kNoKey;
  }
}

// CSI 25~..34~: VT220's F13..F20, which the Linux console sends for Shift-F1..F8 and rxvt for
// Shift-F3..F10.
Key shiftedTildeKey(int n, TermFlavor flavor) {
  static constexpr std::array<int, 8> kNumbers = {25, 26, 28, 29, 31, 32, 33, 34};
  auto it = std::find(kNumbers.begin(), kNumbers.end(), n);
  if (it == kNumbers.end()) return kNoKey;
  int i = static_cast<int>(it - kNumbers.begin());
  return static_cast<Key>((flavor == TermFlavor::Rxvt ? kF3 : kF1) + i);
}

Key letterKey(std::uint8_t f) {
  switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': case 'G': return kCenter;  // keypad 5: xterm "begin", Linux console
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return kNoKey;
  }
}

// rxvt's Shift (CSI a..d) and Ctrl (SS3 a..d) arrows.
Key rxvtArrow(std::uint8_t f) {
  switch (f) {
    case 'a': return kUp;
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
    default: return kNoKey;
  }
}

// The keypad's characters in application mode (SS3 j..y, X).
std::uint16_t keypadChar(std::uint8_t f) {
  struct Entry {
    std::uint8_t final;
    std::uint16_t code;
  };
  static constexpr std::array<Entry, 17> kTable = {{
      {'j', 0x372A}, {'k', 0x4E2B}, {'l', 0x332C}, {'m', 0x4A2D}, {'n', 0x532E}, {'o', 0xE02F},
      {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34}, {'u', 0x4C35},
      {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939}, {'X', 0x0D3D},
  }};
  for (const auto& e : kTable) {
    if (e.final == f) return e.code;
  }
  return 0;
}

// One parameter of a CSI sequence with its ':' sub-parameters; -1 where a number is absent.
using Param = std::vector<long>;

std::vector<Param> parseParams(std::span<const StampedByte> bytes) {
  std::vector<Param> params(1, Param(1, -1));
  for (const auto& sb : bytes) {
    std::uint8_t c = sb.byte;
    if (c == ';') {
      params.emplace_back(1, -1);
    } else if (c == ':') {
      params.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      long& v = params.back().back();
      v = std::min<long>((v < 0 ? 0 : v) * 10 + (c - '0'), 9999999);
    }
  }
  return params;
}

long param(const std::vector<Param>& ps, std::size_t i, long dflt) {
  if (i >= ps.size() || ps[i].empty() || ps[i][0] < 0) return dflt;
  return ps[i][0];
}

long subParam(const std::vector<Param>& ps, std::size_t i, std::size_t j, long dflt) {
  if (i >= ps.size() || j >= ps[i].size() || ps[i][j] < 0) return dflt;
  return ps[i][j];
}

void addMouse(std::vector<InputEvent>& out, long b, long x, long y, bool release, bool legacy) {
  if (b < 0 || (b & 64) != 0) return;  // wheel
  InputEvent e;
  e.kind = InputEvent::Kind::Mouse;
  e.col = static_cast<std::uint16_t>(std::clamp<long>(x, 0, 0xFFFF));
  e.row = static_cast<std::uint16_t>(std::clamp<long>(y, 0, 0xFFFF));
  static constexpr std::array<std::uint8_t, 3> kBit = {1, 4, 2};  // left, middle, right
  long which = b & 3;
  if (which == 3) {
    if (!legacy) return;  // SGR motion without a button
    e.releaseAll = true;
  } else {
    e.button = kBit[static_cast<std::size_t>(which)];
    e.pressed = !release;
  }
  out.push_back(e);
}

// How one step of decoding ended.
struct Step {
  std::size_t used = 0;
  bool wait = false;  // the bytes so far cannot be decided yet
};

class Decoder {
 public:
  Decoder(TermFlavor flavor, std::vector<InputEvent>& out) : flavor_(flavor), out_(out) {}

  // Decodes the first key of `run`, a stretch of bytes each within the ESC time of the one
  // before it; `open` says more bytes of the stretch may still arrive.
  Step one(std::span<const StampedByte> run, bool open) {
    std::uint8_t b = run[0].byte;
    if (b == kEsc) return escape(run, open, false);
    if (b < 0x80) {
      addChar(out_, plainCode(b));
      return {1, false};
    }
    return utf8(run, open);
  }

 private:
  // An ESC at run[0]; `alt` when an ESC before it makes this an Alt sequence (rxvt).
  Step escape(std::span<const StampedByte> run, bool open, bool alt) {
    if (run.size() == 1) {
      if (open) return {0, true};
      addNamed(out_, kEscKey, false, Mods{false, alt, false});
      return {1, false};
    }
    std::uint8_t c = run[1].byte;
    if (c == '[' || c == 'O') {
      Step s = c == '[' ? csi(run, alt) : ss3(run, alt);
      if (!s.wait) return s;
      if (open) return {0, true};
      // The sequence stopped short: ESC [ or ESC O alone were Alt-[ and Alt-O; a longer
      // fragment is dropped whole.
      if (run.size() == 2) {
        addChar(out_, altCode(c));
        return {2, false};
      }
      return {run.size(), false};
    }
    if (c == kEsc && !alt) {
      // ESC ESC [ ... is Alt plus that sequence; ESC ESC otherwise is Esc twice.
      if (run.size() == 2) {
        if (open) return {0, true};
      } else if (run[2].byte == '[' || run[2].byte == 'O') {
        Step s = escape(run.subspan(1), open, true);
        if (s.wait) return s;
        return {s.used + 1, false};
      }
      addNamed(out_, kEscKey, false, Mods{});
      return {1, false};
    }
    if (c < 0x80 && !alt) {
      addChar(out_, altCode(c));
      return {2, false};
    }
    // ESC before text beyond ASCII (no Alt form): Esc, then the text.
    addNamed(out_, kEscKey, false, Mods{});
    return {1, false};
  }

  // CSI: ESC [ at run[0..1].
  Step csi(std::span<const StampedByte> run, bool alt) {
    std::size_t k = 2;
    if (k >= run.size()) return {0, true};
    if (run[k].byte == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (k + 1 >= run.size()) return {0, true};
      std::uint8_t f = run[k + 1].byte;
      if (f >= 'A' && f <= 'E') addNamed(out_, static_cast<Key>(kF1 + (f - 'A')), false, Mods{false, alt, false});
      return {k + 2, false};
    }
    if (run[k].byte == 'M') {  // legacy mouse report: ESC [ M b x y, each plus 32
      if (k + 3 >= run.size()) return {0, true};
      addMouse(out_, run[k + 1].byte - 32L, run[k + 2].byte - 32L, run[k + 3].byte - 32L, false, true);
      return {k + 4, false};
    }
    std::uint8_t marker = 0;
    if (run[k].byte >= 0x3C && run[k].byte <= 0x3F) marker = run[k++].byte;
    std::size_t paramStart = k;
    while (k < run.size() && run[k].byte >= 0x30 && run[k].byte <= 0x3B) ++k;
    std::size_t paramEnd = k;
    bool intermediates = false;
    while (k < run.size() && run[k].byte >= 0x20 && run[k].byte <= 0x2F && run[k].byte != '$') {
      ++k;
      intermediates = true;
    }
    constexpr std::size_t kMaxLength = 48;
    if (k >= run.size()) return k > kMaxLength ? Step{k, false} : Step{0, true};
    std::uint8_t f = run[k].byte;
    if (f != '$' && (f < 0x40 || f > 0x7E)) return {k, false};  // malformed: dropped up to here
    if (k > kMaxLength) return {k + 1, false};
    if (!intermediates) {
      interpretCsi(marker, parseParams(run.subspan(paramStart, paramEnd - paramStart)), paramEnd > paramStart, f, alt);
    }
    return {k + 1, false};
  }

  void interpretCsi(std::uint8_t marker, const std::vector<Param>& ps, bool hasParams, std::uint8_t f, bool alt) {
    if (marker == '<') {
      if ((f == 'M' || f == 'm') && ps.size() == 3) {
        addMouse(out_, param(ps, 0, -1), param(ps, 1, 0), param(ps, 2, 0), f == 'm', false);
      }
      return;
    }
    if (marker != 0) return;  // replies to queries the program never makes
    auto withAlt = [alt](Mods m) {
      m.alt = m.alt || alt;
      return m;
    };
    switch (f) {
      case '~': {
        long n = param(ps, 0, -1);
        Mods m = withAlt(modsFromParam(static_cast<int>(param(ps, 1, 1))));
        if (n == 27 && ps.size() >= 3) {  // modifyOtherKeys: CSI 27 ; mods ; char ~
          addCodepoint(out_, param(ps, 2, -1), m);
          return;
        }
        Key k = tildeKey(static_cast<int>(n));
        if (k == kNoKey) {
          k = shiftedTildeKey(static_cast<int>(n), flavor_);
          m.shift = true;
        }
        if (k != kNoKey) addNamed(out_, k, false, m);
        return;
      }
      case '$':
      case '^':
      case '@': {  // rxvt: Shift, Ctrl, Ctrl+Shift forms of CSI n ~
        if (!hasParams) return;
        Key k = tildeKey(static_cast<int>(param(ps, 0, -1)));
        if (k == kNoKey) return;
        addNamed(out_, k, false, withAlt(Mods{f != '^', false, f != '$'}));
        return;
      }
      case 'Z':
        addNamed(out_, kTab, false, withAlt(Mods{true, false, false}));
        return;
      case 'u': {  // CSI char ; mods[:event] u
        if (subParam(ps, 1, 1, 1) == 3) return;  // key release
        addCodepoint(out_, param(ps, 0, -1), withAlt(modsFromParam(static_cast<int>(param(ps, 1, 1)))));
        return;
      }
      case 'M':  // keypad Enter with modifiers: CSI 1 ; mods M
        if (ps.size() == 2) addNamed(out_, kKpEnter, false, withAlt(modsFromParam(static_cast<int>(param(ps, 1, 1)))));
        return;
      default:
        break;
    }
    if (Key k = rxvtArrow(f); k != kNoKey) {
      if (!hasParams) addNamed(out_, k, false, withAlt(Mods{true, false, false}));
      return;
    }
    if (Key k = letterKey(f); k != kNoKey) {
      // CSI A, CSI 1 ; mods A. A lone parameter (CSI 2 A) is not a key.
      if (ps.size() == 1 && hasParams && param(ps, 0, 1) != 1) return;
      addNamed(out_, k, false, withAlt(modsFromParam(static_cast<int>(param(ps, 1, 1)))));
    }
  }

  // SS3: ESC O at run[0..1], an optional modifier number, a final byte.
  Step ss3(std::span<const StampedByte> run, bool alt) {
    std::size_t k = 2;
    int mod = 0;
    while (k < run.size() && ((run[k].byte >= '0' && run[k].byte <= '9') || run[k].byte == ';')) {
      mod = run[k].byte == ';' ? 0 : std::min(mod * 10 + (run[k].byte - '0'), 999);
      ++k;
      if (k > 8) return {k, false};
    }
    if (k >= run.size()) return {0, true};
    std::uint8_t f = run[k].byte;
    if (f < 0x40 || f > 0x7E) return {k, false};
    Mods m = modsFromParam(mod);
    m.alt = m.alt || alt;
    if (f >= 'P' && f <= 'S') {
      addNamed(out_, static_cast<Key>(kF1 + (f - 'P')), false, m);
    } else if (Key kk = letterKey(f); kk != kNoKey) {
      addNamed(out_, kk, true, m);
    } else if (Key ka = rxvtArrow(f); ka != kNoKey) {
      addNamed(out_, ka, false, Mods{false, m.alt, true});
    } else if (f == 'M') {
      addNamed(out_, kKpEnter, false, m);
    } else if (f == 'I') {
      addNamed(out_, kTab, false, m);
    } else if (std::uint16_t code = keypadChar(f); code != 0) {
      out_.push_back(InputEvent::key(m.alt ? altCode(static_cast<std::uint8_t>(code)) : code, m.shift));
    }
    return {k + 1, false};
  }

  Step utf8(std::span<const StampedByte> run, bool open) {
    std::uint8_t b = run[0].byte;
    std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0) return {1, false};  // not a UTF-8 lead byte: ignored
    char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < len; ++i) {
      if (i >= run.size()) {
        if (open) return {0, true};
        return {i, false};  // cut short: dropped
      }
      if ((run[i].byte & 0xC0) != 0x80) return {i, false};
      cp = cp << 6 | (run[i].byte & 0x3F);
    }
    static constexpr std::array<char32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {len, false};
    addUnicode(out_, cp, false);
    return {len, false};
  }

  TermFlavor flavor_;
  std::vector<InputEvent>& out_;
};

}  // namespace

TermFlavor flavorOfTerm(std::string_view termName) {
  if (termName.substr(0, 5) == "linux") return TermFlavor::Linux;
  if (termName.find("rxvt") != std::string_view::npos) return TermFlavor::Rxvt;
  return TermFlavor::Xterm;
}

DecodeResult decodeInput(std::span<const StampedByte> input, std::int64_t nowMicros, TermFlavor flavor) {
  DecodeResult r;
  Decoder decoder(flavor, r.events);
  std::size_t i = 0;
  const std::size_t n = input.size();
  while (i < n) {
    // The stretch of bytes from i on that each came within the ESC time of the one before.
    std::size_t end = i + 1;
    while (end < n && input[end].micros - input[end - 1].micros <= kEscAloneMicros) ++end;
    bool open = end == n && nowMicros - input[n - 1].micros < kEscAloneMicros;
    bool waiting = false;
    while (i < end) {
      Step s = decoder.one(input.subspan(i, end - i), open);
      if (s.wait) {
        waiting = true;
        break;
      }
      i += std::max<std::size_t>(s.used, 1);
    }
    if (waiting) {
      r.decideAt = input[n - 1].micros + kEscAloneMicros;
      break;
    }
  }
  r.consumed = i;
  return r;
}

std::vector<InputEvent> KeyDecoder::take(std::int64_t nowMicros) {
  DecodeResult r = decodeInput(pending_, nowMicros, flavor_);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(r.consumed));
  for (auto& e : r.events) {
    if (e.kind != InputEvent::Kind::Mouse) continue;
    if (e.releaseAll) {
      buttons_ = 0;
    } else if (e.pressed) {
      buttons_ = static_cast<std::uint8_t>(buttons_ | e.button);
    } else {
      buttons_ = static_cast<std::uint8_t>(buttons_ & ~e.button);
    }
    e.buttons = buttons_;
  }
  return r.events;
}

std::int64_t KeyDecoder::microsUntilDecided(std::int64_t nowMicros) const {
  if (pending_.empty()) return -1;
  DecodeResult r = decodeInput(pending_, nowMicros, flavor_);
  if (r.decideAt < 0) return 0;
  return std::max<std::int64_t>(0, r.decideAt - nowMicros);
}

}  // namespace zum
