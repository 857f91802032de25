// Terminal input to BIOS key codes: real sequences of xterm, tmux/screen, the Linux console
// and rxvt, the ESC timing rule, mouse reports and garbage.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/term/key_decoder.h"

namespace zum {
namespace {

std::vector<StampedByte> stamped(const std::string& bytes, std::int64_t micros = 0) {
  std::vector<StampedByte> v;
  for (char c : bytes) v.push_back({static_cast<std::uint8_t>(c), micros});
  return v;
}

// Keys of bytes that all arrived at once, decided a second later.
std::vector<std::uint16_t> codes(const std::string& bytes, TermFlavor flavor = TermFlavor::Xterm) {
  auto r = decodeInput(stamped(bytes), 1000000, flavor);
  EXPECT_EQ(r.consumed, bytes.size()) << "everything is decided after a second";
  std::vector<std::uint16_t> out;
  for (const auto& e : r.events) {
    if (e.kind == InputEvent::Kind::Key) out.push_back(e.code);
  }
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::uint16_t> expect;
  bool shift = false;
  TermFlavor flavor = TermFlavor::Xterm;
};

TEST(KeyDecoder, RealSequencesGiveTheirBiosCodes) {
  const std::vector<Case> cases = {
      // xterm function keys with Shift/Ctrl/Alt
      {"xterm F1", "\x1bOP", {0x3B00}},
      {"xterm F4", "\x1bOS", {0x3E00}},
      {"xterm F5", "\x1b[15~", {0x3F00}},
      {"xterm F10", "\x1b[21~", {0x4400}},
      {"xterm F11", "\x1b[23~", {0x8500}},
      {"xterm F12", "\x1b[24~", {0x8600}},
      {"xterm Shift-F1", "\x1b[1;2P", {0x5400}, true},
      {"old xterm Shift-F1", "\x1bO2P", {0x5400}, true},
      {"xterm Shift-F10", "\x1b[21;2~", {0x5D00}, true},
      {"xterm Shift-F11", "\x1b[23;2~", {0x8700}, true},
      {"xterm Ctrl-F1", "\x1b[1;5P", {0x5E00}},
      {"xterm Ctrl-F10", "\x1b[21;5~", {0x6700}},
      {"xterm Ctrl-F12", "\x1b[24;5~", {0x8A00}},
      {"xterm Ctrl-Shift-F1 is Ctrl-F1", "\x1b[1;6P", {0x5E00}, true},
      {"xterm Alt-F1", "\x1b[1;3P", {0x6800}},
      {"xterm Alt-F10", "\x1b[21;3~", {0x7100}},
      {"xterm Alt-F12", "\x1b[24;3~", {0x8C00}},
      // the grey cursor block and editing keys: E0h forms
      {"Up", "\x1b[A", {0x48E0}},
      {"Down", "\x1b[B", {0x50E0}},
      {"Right", "\x1b[C", {0x4DE0}},
      {"Left", "\x1b[D", {0x4BE0}},
      {"xterm Home", "\x1b[H", {0x47E0}},
      {"xterm End", "\x1b[F", {0x4FE0}},
      {"Insert", "\x1b[2~", {0x52E0}},
      {"Delete", "\x1b[3~", {0x53E0}},
      {"Page Up", "\x1b[5~", {0x49E0}},
      {"Page Down", "\x1b[6~", {0x51E0}},
      {"Shift-Up carries Shift", "\x1b[1;2A", {0x48E0}, true},
      {"Ctrl-Left", "\x1b[1;5D", {0x73E0}},
      {"Ctrl-Right", "\x1b[1;5C", {0x74E0}},
      {"Ctrl-Home", "\x1b[1;5H", {0x77E0}},
      {"Ctrl-End", "\x1b[1;5F", {0x75E0}},
      {"Ctrl-Page Up", "\x1b[5;5~", {0x84E0}},
      {"Ctrl-Page Down", "\x1b[6;5~", {0x76E0}},
      {"Alt-Up", "\x1b[1;3A", {0x9800}},
      {"Alt-Down", "\x1b[1;3B", {0xA000}},
      {"Alt-Left", "\x1b[1;3D", {0x9B00}},
      {"Alt-Right", "\x1b[1;3C", {0x9D00}},
      {"Alt-Home", "\x1b[1;3H", {0x9700}},
      {"Alt-End", "\x1b[1;3F", {0x9F00}},
      {"Alt-Page Up", "\x1b[5;3~", {0x9900}},
      {"Alt-Page Down", "\x1b[6;3~", {0xA100}},
      {"Alt-Insert", "\x1b[2;3~", {0xA200}},
      {"Alt-Delete", "\x1b[3;3~", {0xA300}},
      // the numeric keypad in application mode: 00h forms
      {"keypad Up", "\x1bOA", {0x4800}},
      {"keypad Left", "\x1bOD", {0x4B00}},
      {"keypad Home", "\x1bOH", {0x4700}},
      {"keypad End", "\x1bOF", {0x4F00}},
      {"keypad 5", "\x1bOE", {0x4C00}},
      {"keypad Enter", "\x1bOM", {0xE00D}},
      {"keypad 8", "\x1bOx", {0x4838}},
      {"keypad minus", "\x1bOm", {0x4A2D}},
      // tmux/screen and the Linux console
      {"screen Home", "\x1b[1~", {0x47E0}},
      {"screen End", "\x1b[4~", {0x4FE0}},
      {"Linux console F1", "\x1b[[A", {0x3B00}, false, TermFlavor::Linux},
      {"Linux console F5", "\x1b[[E", {0x3F00}, false, TermFlavor::Linux},
      {"Linux console Shift-F1", "\x1b[25~", {0x5400}, true, TermFlavor::Linux},
      {"Linux console Shift-F8", "\x1b[34~", {0x5B00}, true, TermFlavor::Linux},
      {"Linux console keypad 5", "\x1b[G", {0x4C00}, false, TermFlavor::Linux},
      // rxvt
      {"rxvt F1", "\x1b[11~", {0x3B00}, false, TermFlavor::Rxvt},
      {"rxvt Ctrl-F1", "\x1b[11^", {0x5E00}, false, TermFlavor::Rxvt},
      {"rxvt Ctrl-F10", "\x1b[21^", {0x6700}, false, TermFlavor::Rxvt},
      {"rxvt Shift-F3", "\x1b[25~", {0x5600}, true, TermFlavor::Rxvt},
      {"rxvt Shift-F12", "\x1b[24$", {0x8800}, true, TermFlavor::Rxvt},
      {"rxvt Home", "\x1b[7~", {0x47E0}, false, TermFlavor::Rxvt},
      {"rxvt End", "\x1b[8~", {0x4FE0}, false, TermFlavor::Rxvt},
      {"rxvt Shift-Up", "\x1b[a", {0x48E0}, true, TermFlavor::Rxvt},
      {"rxvt Ctrl-Down", "\x1bOb", {0x91E0}, false, TermFlavor::Rxvt},
      {"rxvt Ctrl-Delete", "\x1b[3^", {0x93E0}, false, TermFlavor::Rxvt},
      {"rxvt Alt-Page Down", "\x1b\x1b[6~", {0xA100}, false, TermFlavor::Rxvt},
      {"rxvt Alt-F1", "\x1b\x1b[11~", {0x6800}, false, TermFlavor::Rxvt},
      // Alt as ESC prefix
      {"Alt-X", "\x1bx", {0x2D00}},
      {"Alt-Shift-X", "\x1bX", {0x2D00}},
      {"Alt-1", "\x1b" "1", {0x7800}},
      {"Alt-0", "\x1b" "0", {0x8100}},
      {"Alt-Backspace", "\x1b\x7f", {0x0E00}},
      // Alt setting the eighth bit (xterm's default), in UTF-8
      {"eighth-bit Alt-x", "\xc3\xb8", {0x2D00}},
      {"eighth-bit Alt-Shift-X", "\xc3\x98", {0x2D00}},
      {"eighth-bit Alt-l, Alt-b, Alt-1", "\xc3\xac\xc3\xa2\xc2\xb1", {0x2600, 0x3000, 0x7800}},
      {"eighth-bit Alt-Enter", "\xc2\x8d", {0x1C00}},
      {"the yen sign stays the yen key", "\xc2\xa5", {0x7D5C}},
      // plain and control characters
      {"Backspace as DEL", "\x7f", {0x0E08}},
      {"Backspace as ^H", "\x08", {0x0E08}},
      {"Enter", "\r", {0x1C0D}},
      {"Tab", "\t", {0x0F09}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}, true},
      {"Ctrl-A", "\x01", {0x1E01}},
      {"Ctrl-B", "\x02", {0x3002}},
      {"Ctrl-Z", "\x1a", {0x2C1A}},
      {"Ctrl-J arrives as LF", "\n", {0x240A}},
      {"letters", "aZ", {0x1E61, 0x2C5A}},
      {"yen sign in UTF-8", "\xc2\xa5", {0x7D5C}},
      {"half-width katakana", "\xef\xbd\xb1", {0x00B1}},
      {"a kanji as its code page 932 bytes", "\xe6\x97\xa5", {0x0093, 0x00FA}},
      // CSI-u and modifyOtherKeys
      {"CSI-u Shift-Enter", "\x1b[13;2u", {0x1C0D}, true},
      {"modifyOtherKeys Shift-Enter", "\x1b[27;2;13~", {0x1C0D}, true},
      {"CSI-u Ctrl-Enter", "\x1b[13;5u", {0x1C0A}},
      {"CSI-u keypad Enter", "\x1b[57414u", {0xE00D}},
      {"CSI-u Ctrl-a", "\x1b[97;5u", {0x1E01}},
      {"CSI-u Ctrl-j", "\x1b[106;5u", {0x240A}},
      {"CSI-u Shift-Tab", "\x1b[9;2u", {0x0F00}, true},
      {"CSI-u key release is no key", "\x1b[97;1:3u", {}},
      // sequences one after the other
      {"two keys in one read", "\x1b[Aa\x1bOP", {0x48E0, 0x1E61, 0x3B00}},
  };
  for (const auto& c : cases) {
    auto r = decodeInput(stamped(c.bytes), 1000000, c.flavor);
    std::vector<std::uint16_t> got;
    for (const auto& e : r.events) got.push_back(e.code);
    EXPECT_EQ(got, c.expect) << c.what;
    EXPECT_EQ(r.consumed, c.bytes.size()) << c.what;
    if (!r.events.empty()) {
      EXPECT_EQ(r.events.back().shift, c.shift) << c.what;
    }
  }
}

TEST(KeyDecoder, GarbageIsDroppedWholeAndDecodingGoesOn) {
  const std::vector<Case> cases = {
      {"unknown key number", "\x1b[99~a", {0x1E61}},
      {"device attributes reply", "\x1b[?1;2cb", {0x3062}},
      {"intermediate bytes", "\x1b[1 qa", {0x1E61}},
      {"endless parameters", "\x1b[" + std::string(200, '1') + "~a", {0x1E61}},
      {"control byte inside a sequence", "\x1b[1;\rA", {0x1C0D, 0x1E41}},
      {"bytes that are no UTF-8", "\xff\xfe\x80" "a", {0x1E61}},
      {"UTF-8 cut short", "\xe6\x97" "a", {0x1E61}},
      {"overlong UTF-8", "\xc0\xaf" "a", {0x1E61}},
      {"a character code page 932 lacks", "\xc4\x81" "a", {0x1E61}},
      {"an eighth-bit byte with no Alt form", "\xc2\x80" "a", {0x1E61}},
      {"Linux console bracket with a bad letter", "\x1b[[Za", {0x1E61}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(c.bytes), c.expect) << c.what;
  // A sequence cut short by silence is dropped whole; the bytes after the pause are keys.
  std::vector<StampedByte> in = stamped("\x1b[1;5", 0);
  auto later = stamped("D", 40000);
  in.insert(in.end(), later.begin(), later.end());
  auto r = decodeInput(in, 1000000);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].code, 0x2044);  // a plain "D"
}

TEST(KeyDecoder, RandomBytesAreAlwaysDecidedOnceTheirTimeHasPassed) {
  std::mt19937 rng(11);
  const std::string alphabet = "\x1b[O;:<0123456789~$^@ABCDHFMPQRSZmuabcd\x7f\x08\r\xc2\xa5\xe6\x97\xff";
  for (int round = 0; round < 3000; ++round) {
    std::vector<StampedByte> in;
    std::int64_t t = 0;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) {
      std::uint8_t b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
      t += rng() % 8 == 0 ? 30000 : 0;
      in.push_back({b, t});
    }
    auto r = decodeInput(in, t + kEscAloneMicros);
    ASSERT_EQ(r.consumed, in.size()) << "round " << round;
  }
}

TEST(KeyDecoder, EscIsJudgedByArrivalStamps) {
  auto keysOf = [](const std::vector<StampedByte>& in, std::int64_t now) {
    auto r = decodeInput(in, now);
    std::vector<std::uint16_t> out;
    for (const auto& e : r.events) out.push_back(e.code);
    return std::make_pair(out, r);
  };
  // ESC and x within 25 ms: Alt-X.
  {
    auto [k, r] = keysOf({{0x1B, 0}, {'x', 10000}}, 500000);
    EXPECT_EQ(k, std::vector<std::uint16_t>({0x2D00}));
  }
  // ESC, then x 30 ms later, both read only now: Esc and x, not Alt-X.
  {
    auto [k, r] = keysOf({{0x1B, 0}, {'x', 30000}}, 500000);
    EXPECT_EQ(k, std::vector<std::uint16_t>({0x011B, 0x2D78}));
  }
  // A lone ESC waits until 25 ms after its arrival, then is Esc.
  {
    auto [k, r] = keysOf({{0x1B, 100}}, 10000);
    EXPECT_TRUE(k.empty());
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.decideAt, 100 + kEscAloneMicros);
    auto [k2, r2] = keysOf({{0x1B, 100}}, 100 + kEscAloneMicros);
    EXPECT_EQ(k2, std::vector<std::uint16_t>({0x011B}));
  }
  // Esc typed before a cursor key that came later: Esc, then Up.
  {
    std::vector<StampedByte> in = {{0x1B, 0}, {0x1B, 40000}, {'[', 40000}, {'A', 40000}};
    auto [k, r] = keysOf(in, 500000);
    EXPECT_EQ(k, std::vector<std::uint16_t>({0x011B, 0x48E0}));
  }
  // Two ESCs together are two Esc keys; ESC [ and ESC O alone are Alt-[ and Alt-O.
  EXPECT_EQ(codes("\x1b\x1b"), std::vector<std::uint16_t>({0x011B, 0x011B}));
  EXPECT_EQ(codes("\x1b["), std::vector<std::uint16_t>({0x1A00}));
  EXPECT_EQ(codes("\x1bO"), std::vector<std::uint16_t>({0x1800}));
  // A sequence still arriving waits; its first part is not taken for keys.
  {
    auto [k, r] = keysOf({{'a', 0}, {0x1B, 1000}, {'[', 1000}, {'1', 1000}}, 2000);
    EXPECT_EQ(k, std::vector<std::uint16_t>({0x1E61}));
    EXPECT_EQ(r.consumed, 1u);
  }
}

TEST(KeyDecoder, StatefulDecoderTakesBytesAsTheyComeAndTracksMouseButtons) {
  KeyDecoder d;
  EXPECT_EQ(d.microsUntilDecided(0), -1);
  d.push(0x1B, 1000);
  EXPECT_TRUE(d.take(2000).empty());
  EXPECT_EQ(d.microsUntilDecided(2000), kEscAloneMicros - 1000);
  d.push('[', 3000);
  d.push('B', 3000);
  auto e = d.take(3000);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].code, 0x50E0);
  EXPECT_FALSE(d.hasPending());

  for (char c : std::string("\x1b[<0;10;5M\x1b[<2;10;5M")) d.push(static_cast<std::uint8_t>(c), 5000);
  e = d.take(5000);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(e[0].col, 10);
  EXPECT_EQ(e[0].row, 5);
  EXPECT_EQ(e[1].buttons, 3);  // left and right held
  for (char c : std::string("\x1b[<0;10;5m\x1b[<64;10;5M")) d.push(static_cast<std::uint8_t>(c), 6000);
  e = d.take(6000);
  ASSERT_EQ(e.size(), 1u);  // the wheel is no button
  EXPECT_EQ(d.mouseButtons(), 2);
  // A legacy report: press of the middle button, then a release that names none.
  for (char c : std::string("\x1b[M\x21\x30\x30\x1b[M\x23\x30\x30")) d.push(static_cast<std::uint8_t>(c), 7000);
  e = d.take(7000);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].buttons, 6);
  EXPECT_EQ(d.mouseButtons(), 0);
}

TEST(KeyDecoder, TerminalNamesPickTheirFlavour) {
  EXPECT_EQ(flavorOfTerm("linux"), TermFlavor::Linux);
  EXPECT_EQ(flavorOfTerm("rxvt-unicode-256color"), TermFlavor::Rxvt);
  EXPECT_EQ(flavorOfTerm("xterm-256color"), TermFlavor::Xterm);
  EXPECT_EQ(flavorOfTerm("tmux-256color"), TermFlavor::Xterm);
}

}  // namespace
}  // namespace zum
