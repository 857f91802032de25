// The spot and announcement rings with their repeat rules, spot lines' calls and bands, and
// the DX info form's field editing.
#include <gtest/gtest.h>

#include "packet/dx_info.h"
#include "packet/packet_terminal.h"
#include "platform/term/key_decoder.h"
#include "screen/keyboard.h"

namespace zum::test {
namespace {

void feed(LineRings& r, std::string_view line) {
  for (char c : line) r.append(static_cast<std::uint8_t>(c));
  r.endOfLine();
}

TEST(LineRings, RepeatRulesCompareTheSlicesBeforeTheEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> spots, announcements;
  } cases[] = {
      {"same six characters from length - 8",
       {"DX de A: 14000.0 K1AA  hello 1234Z", "DX de B: 14001.0 K2BB  hello 1234Z"},
       {"DX de A: 14000.0 K1AA  hello 1234Z"},
       {}},
      {"differing slices are both kept",
       {"DX de A: 14000.0 K1AA  hello 1234Z", "DX de B: 14001.0 K2BB  HELLO 1335Z"},
       {"DX de A: 14000.0 K1AA  hello 1234Z", "DX de B: 14001.0 K2BB  HELLO 1335Z"},
       {}},
      {"a short line counts from position 1",
       {"DX de", "DX deX"},
       {"DX de", "DX deX"},
       {}},
      {"a short repeat", {"DX de", "DX de"}, {"DX de"}, {}},
      {"announcements are cut to To ALL and compared six from the end",
       {"xx To ALL de JA1A: QRV 21", "yy To ALL de JA2B: QRV 28", "To ALL de JA2B: QSY 28"},
       {},
       {"To ALL de JA1A: QRV 21", "To ALL de JA2B: QSY 28"}},
      {"lines without a mark are not kept", {"hello", "", "dx de lowercase"}, {}, {}},
  };
  for (const auto& c : cases) {
    LineRings r;
    for (const auto& l : c.lines) feed(r, l);
    EXPECT_EQ(r.keptLines(LineRings::Spots), c.spots) << c.what;
    EXPECT_EQ(r.keptLines(LineRings::Announcements), c.announcements) << c.what;
  }
}

TEST(LineRings, SeventeenLinesAreKeptAndLongLinesCutAt128) {
  LineRings r;
  // The part past 128 characters is cut away; the slice before the end holds the number.
  for (int i = 0; i < 30; ++i) feed(r, "DX de " + std::string(110, 'x') + std::to_string(1000 + i) + "Zabcdefghijklmnop");
  auto kept = r.keptLines(LineRings::Spots);
  ASSERT_EQ(kept.size(), 17u);
  for (const auto& k : kept) EXPECT_EQ(k.size(), 128u);
  EXPECT_EQ(r.current(LineRings::Spots), 30 % 18 + 1);
}

TEST(LineRings, ALineFromElsewhereTakesTheSameRuleAndLeavesTheLineBeingReceived) {
  LineRings r;
  for (char c : std::string_view("DX de partial")) r.append(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(r.addLine(LineRings::Spots, "DX de X: 14000.0 K1AA 1200Z"));
  EXPECT_FALSE(r.addLine(LineRings::Spots, "DX de Y: 14002.0 K1AA 1200Z"));  // a repeat
  EXPECT_FALSE(r.addLine(LineRings::Spots, "no mark"));
  for (char c : std::string_view(" 1300Z")) r.append(static_cast<std::uint8_t>(c));
  r.endOfLine();
  EXPECT_EQ(r.keptLines(LineRings::Spots),
            (std::vector<std::string>{"DX de X: 14000.0 K1AA 1200Z", "DX de partial 1300Z"}));
}

TEST(SpotLine, CallAndBandOfASpot) {
  struct Case {
    const char* line;
    bool ok;
    const char* call;
    int band;
  } cases[] = {
      {"DX de W3LPL:     14025.0  JA1ABC       cq up 5    1234Z", true, "JA1ABC", 3},
      {"DX de JA1XYZ:  1830.5  ve3ej/p  599", true, "VE3EJ/P", 0},
      {"DX de JA1XYZ:  28500  K1AA", true, "K1AA", 5},
      {"DX de JA1XYZ:  10105.0  K1AA", true, "K1AA", -1},
      {"DX de JA1XYZ:  14025.0", false, "", 0},
      {"DX de JA1XYZ  14025.0  K1AA", false, "", 0},
      {"DX de JA1XYZ:  14.025.0  K1AA", false, "", 0},
      {"DX de JA1XYZ:  14025.0  K1@A", false, "", 0},
  };
  for (const auto& c : cases) {
    SpotCall s;
    EXPECT_EQ(parseSpotLine(c.line, s), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(s.call, c.call) << c.line;
    EXPECT_EQ(s.band, c.band) << c.line;
    EXPECT_EQ(std::string_view(c.line).substr(s.callAt, s.call.size()).size(), s.call.size());
  }
}

// ---- the form field ----

std::uint16_t k(char c) { return keyCodeForChar(static_cast<std::uint8_t>(c)); }

struct FieldCase {
  const char* what;
  const char* initial;
  std::vector<std::uint16_t> keys;
  const char* text;
  int cursorColumn, scroll;
  bool insert = true;
};

std::vector<std::uint16_t> typed(std::string_view s) {
  std::vector<std::uint16_t> out;
  for (char c : s) out.push_back(k(c));
  return out;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FormField, KeysActAsTheirTableSays) {
  const FieldCase cases[] = {
      {"characters outside the set do nothing", "", {k('@'), k('+'), k(','), k('~')}, "", 1, 1},
      {"half-width katakana are taken", "", {0x00B1, 0x00DF}, "\xB1\xDF", 3, 1},
      {"a long text scrolls", "", typed("14025.12345"), "14025.12345", 10, 3},
      {"Ctrl-E shows the end with the cursor after it", "14025.12345", {keys::CtrlE}, "14025.12345", 10, 3},
      {"Ctrl-E on a short text", "14025", {keys::CtrlE}, "14025", 6, 1},
      {"overwrite replaces, then appends at the end", "ABC", {0x2F16, k('X'), keys::CtrlE, k('Y')}, "XBCY", 5, 1},
      {"insert in the middle", "AC", {keys::CtrlF, k('B')}, "ABC", 3, 1},
      {"Backspace at the start does nothing", "AB", {keys::Backspace}, "AB", 1, 1},
      {"Backspace deletes left", "AB", {keys::CtrlE, keys::Backspace}, "A", 2, 1},
      {"Ctrl-D and grey Delete delete under the cursor", "ABC", {keys::CtrlD, keys::GreyDelete}, "C", 1, 1},
      {"the keypad's Delete and arrows are not recognised", "ABC", {keys::Delete, keys::Right, keys::Insert}, "ABC", 1, 1},
      {"grey Right and Left move", "ABC", {keys::GreyRight, keys::GreyRight, keys::GreyLeft}, "ABC", 2, 1},
      {"Right stops one past the end", "A", {keys::CtrlF, keys::CtrlF, keys::CtrlF}, "A", 2, 1},
      {"Ctrl-K deletes to the end", "ABCD", {keys::CtrlF, keys::CtrlK}, "A", 2, 1},
      {"Ctrl-Y empties the field", "ABCD", {keys::CtrlE, keys::CtrlY}, "", 1, 1},
      {"Ctrl-A back to the start", "ABCD", {keys::CtrlE, keys::CtrlA}, "ABCD", 1, 1},
      {"grey Insert switches to overwrite", "AB", {keys::GreyInsert, k('X')}, "XB", 2, 1},
      {"Left at the window's first cell scrolls back", "", typed("ABCDEFGHIJKL") + std::vector<std::uint16_t>{keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB, keys::CtrlB},
       "ABCDEFGHIJKL", 1, 3},
  };
  for (const auto& c : cases) {
    FormField f;
    f.width = 10;
    f.text = f.initialText = c.initial;
    f.insertMode = c.insert;
    for (auto key : c.keys) EXPECT_TRUE(DxInfo::formFieldKey(f, key)) << c.what;
    EXPECT_EQ(f.text.view(), std::string_view(c.text)) << c.what;
    EXPECT_EQ(f.cursorColumn, c.cursorColumn) << c.what;
    EXPECT_EQ(f.scroll, c.scroll) << c.what;
  }
}

TEST(FormField, TheTextStopsAt255AndEscGivesTheInitialText) {
  FormField f;
  f.width = 10;
  for (int i = 0; i < 300; ++i) DxInfo::formFieldKey(f, k('7'));
  EXPECT_EQ(f.text.size(), 255u);
  EXPECT_EQ(f.position(), 256);
  f.insertMode = false;
  DxInfo::formFieldKey(f, k('8'));  // overwrite at the end of a full text: nothing stored
  EXPECT_EQ(f.position(), 256);
  f.initialText = "21";
  EXPECT_FALSE(DxInfo::formFieldKey(f, keys::Esc));
  EXPECT_TRUE(f.escaped);
  EXPECT_FALSE(DxInfo::formFieldKey(f, keys::Enter));
}

}  // namespace
}  // namespace zum::test
