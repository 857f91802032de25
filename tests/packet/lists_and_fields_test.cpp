// The spot and announcement rings with their repeat rules, spot lines' calls and bands, and
// the DX info form's field editing.
#include <gtest/gtest.h>

#include "packet/dx_info.h"
#include "packet/packet_terminal.h"
#include "platform/term/key_decoder.h"
#include "screen/keyboard.h"
#include "tools/text_ops.h"

namespace zum::test {
namespace {

// Sends the text byte by byte, as a receiver would, and then closes the line. The cast keeps bytes
// above 0x7F from turning negative where char is signed, and the string_view lets a NUL inside the
// line through to append.
void feed(LineRings& r, std::string_view line) {
  for (char c : line) r.append(static_cast<std::uint8_t>(c));
  r.endOfLine();
}

// Lines as a cluster node sends them (the 75-character layout of DXSpider and AR-Cluster).
const std::string kW3lpl = "DX de W3LPL:     14025.0  JA1ABC       cq                             1204Z";
// Shares call, frequency and minute with kW3lpl, but differs in spotter and comment. A test that
// sees this line dropped after kW3lpl therefore proves the comparison of those three values, not
// of the whole text.
const std::string kK1ttt = "DX de K1TTT:     14025.0  JA1ABC       599 tnx                        1204Z";

// Two rules are at work. Spots with a readable call, frequency and time are repeats when all three
// agree; other lines must be identical. The line that came first stays, with its own spotter and
// comment: after kW3lpl, the kK1ttt line for JA1ABC, 14025.0 and 1204 is dropped, while the same
// spot at 1205 is kept.
TEST(LineRings, ARepeatIsTheSameSpotOrTheIdenticalLine) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Expected contents of the two rings, oldest line first.
    std::vector<std::string> spots, announcements;
  } cases[] = {
      {"short comments in the same hour are different spots",
       {kW3lpl, "DX de W3LPL:     14030.0  JA2XYZ       cq                             1204Z",
        "DX de W3LPL:     21025.0  JA1ABC       cq                             1205Z"},
       {kW3lpl, "DX de W3LPL:     14030.0  JA2XYZ       cq                             1204Z",
        "DX de W3LPL:     21025.0  JA1ABC       cq                             1205Z"},
       {}},
      {"the same call, frequency and minute from another spotter is a repeat", {kW3lpl, kK1ttt}, {kW3lpl}, {}},
      {"a repeat is found among all the kept lines, not only the last",
       {kW3lpl, "DX de N1MM:      7012.5  VK2ZZ        cq                             1204Z", kK1ttt},
       {kW3lpl, "DX de N1MM:      7012.5  VK2ZZ        cq                             1204Z"},
       {}},
      {"another minute, another frequency (0.1 kHz) or another call is another spot",
       {kW3lpl, "DX de K1TTT:     14025.0  JA1ABC       cq                             1205Z",
        "DX de K1TTT:     14025.1  JA1ABC       cq                             1204Z",
        "DX de K1TTT:     14025.0  JA1ABD       cq                             1204Z"},
       {kW3lpl, "DX de K1TTT:     14025.0  JA1ABC       cq                             1205Z",
        "DX de K1TTT:     14025.1  JA1ABC       cq                             1204Z",
        "DX de K1TTT:     14025.0  JA1ABD       cq                             1204Z"},
       {}},
      {"14025.04 and 14025.0 are the same frequency to 0.1 kHz",
       {kW3lpl, "DX de K1TTT:     14025.04 JA1ABC       cq                             1204Z"}, {kW3lpl}, {}},
      {"bells after the time: the time is still found",
       {kW3lpl + "\a\a", kK1ttt + "\a", "DX de K1TTT:     14025.0  JA1ABC       cq                             1206Z\a\a"},
       {kW3lpl + "\a\a", "DX de K1TTT:     14025.0  JA1ABC       cq                             1206Z\a\a"},
       {}},
      {"a locator after the time", {kW3lpl + " FN20", kK1ttt + " FN42"}, {kW3lpl + " FN20"}, {}},
      {"the identical line after a TNC header is a repeat", {kW3lpl, "JA1XYZ>ID: " + kW3lpl}, {kW3lpl}, {}},
      {"without a time only the identical line is a repeat",
       {"DX de A: 14000.0 K1AA hello", "DX de B: 14000.0 K1AA hello", "DX de B: 14000.0 K1AA hello"},
       {"DX de A: 14000.0 K1AA hello", "DX de B: 14000.0 K1AA hello"},
       {}},
      {"lines that are no spot of the usual form: only the identical line", {"DX de", "DX de", "DX deX"},
       {"DX de", "DX deX"}, {}},
      {"announcements are cut to To ALL; two that end alike are both kept",
       {"xx To ALL de JA1A: QRV 21", "yy To ALL de JA2B: QRV 21", "To ALL de JA2B: QRV 21"},
       {},
       {"To ALL de JA1A: QRV 21", "To ALL de JA2B: QRV 21"}},
      {"lines without a mark are not kept", {"hello", "", "dx de lowercase"}, {}, {}},
  };
  // Each case gets empty rings, so a line kept in one case can't make a repeat in the next. Both
  // rings are compared every time, which also catches a spot that lands among the announcements.
  for (const auto& c : cases) {
    LineRings r;
    for (const auto& l : c.lines) feed(r, l);
    EXPECT_EQ(r.keptLines(LineRings::Spots), c.spots) << c.what;
    EXPECT_EQ(r.keptLines(LineRings::Announcements), c.announcements) << c.what;
  }
}

TEST(LineRings, ANulByteInsideALineIsDropped) {
  LineRings r;
  // The explicit length 42 is needed because a string built from the bare literal would end at the
  // NUL. With the NUL dropped, 41 characters, 29 spaces and the 5 of "1204Z" make the 75 of
  // kW3lpl.
  feed(r, std::string("DX de W3LPL:     14025.0  JA1\0ABC       cq", 42) + std::string(29, ' ') + "1204Z");
  EXPECT_EQ(r.keptLines(LineRings::Spots), std::vector<std::string>{kW3lpl});
}

TEST(LineRings, SeventeenLinesAreKeptAndLongLinesCutAt128) {
  // Each line has 137 characters: 6 + 110 + 4 digits + "Z" + 16 letters. The cut at 128 takes the
  // last nine, so the number at positions 117 to 120 survives and keeps the 30 lines different;
  // otherwise they would count as repeats.
  LineRings r;
  // The part past 128 characters is cut away.
  for (int i = 0; i < 30; ++i) feed(r, "DX de " + std::string(110, 'x') + std::to_string(1000 + i) + "Zabcdefghijklmnop");
  auto kept = r.keptLines(LineRings::Spots);
  ASSERT_EQ(kept.size(), 17u);
  for (const auto& k : kept) EXPECT_EQ(k.size(), 128u);
  // The position counts from 1 and goes round 18 places, one more than the lines kept. Thirty
  // lines are one full round and 12 steps, which gives 13.
  EXPECT_EQ(r.current(LineRings::Spots), 30 % 18 + 1);
}

// A line added whole must not disturb the bytes already gathered by append. The result of addLine
// tells whether the line was kept: false stands for a repeat as well as for a line without a mark.
TEST(LineRings, ALineFromElsewhereTakesTheSameRuleAndLeavesTheLineBeingReceived) {
  LineRings r;
  for (char c : std::string_view("DX de partial")) r.append(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(r.addLine(LineRings::Spots, "DX de X: 14000.0 K1AA 1200Z"));
  EXPECT_FALSE(r.addLine(LineRings::Spots, "DX de Y: 14000.0 K1AA 1200Z"));  // a repeat
  EXPECT_FALSE(r.addLine(LineRings::Spots, "no mark"));
  for (char c : std::string_view(" 1300Z")) r.append(static_cast<std::uint8_t>(c));
  r.endOfLine();
  // The order is that of completion: the partial line began first but ended last, and its two
  // halves are joined with nothing between them.
  EXPECT_EQ(r.keptLines(LineRings::Spots),
            (std::vector<std::string>{"DX de X: 14000.0 K1AA 1200Z", "DX de partial 1300Z"}));
}

TEST(SpotLine, TheFieldsOfASpot) {
  struct Case {
    std::string line;
    // Whether the line parses at all. That is a weaker demand than onMap: a spot on 10105.0 or one
    // without a spotter parses, yet stays off the map.
    bool ok;
    const char* call;
    // -1 when the frequency lies in none of the bands, as for 10105.0.
    int band;
    // In units of 0.1 kHz: 1830.5 gives 18305, and 28500 without a decimal gives 285000.
    QsoFrequency frequency;
    const char* spotter;
    // The four digits without the Z, or empty when no time is found; "1234Zx" is not taken as a
    // time because a letter follows the Z.
    const char* time;
    bool onMap;
  } cases[] = {
      {kW3lpl, true, "JA1ABC", 3, 140250, "W3LPL", "1204", true},
      {kW3lpl + "\a\a FN20", true, "JA1ABC", 3, 140250, "W3LPL", "1204", true},
      {"DX de OH6BG-#:   14025.0  JA1ABC       CW 24 dB 28 WPM CQ             1204Z", true, "JA1ABC", 3, 140250,
       "OH6BG-#", "1204", true},
      {"JA1XYZ>ID: DX de JA1XYZ:  1830.5  ve3ej/p  599", true, "VE3EJ/P", 0, 18305, "JA1XYZ", "", true},
      {"DX de JA1XYZ:  28500  K1AA  cq 1234Zx", true, "K1AA", 5, 285000, "JA1XYZ", "", true},
      {"DX de JA1XYZ:  10105.0  K1AA  1234Z", true, "K1AA", -1, 101050, "JA1XYZ", "1234", false},
      {"DX de JA1XYZ:  14025.0  ABCDEFGHIJ1LMNOPQRST  1234Z", true, "ABCDEFGHIJ1LMNOPQRST", 3, 140250, "JA1XYZ",
       "1234", false},
      {"DX de JA1XYZ:  14025.0  QRT  1234Z", true, "QRT", 3, 140250, "JA1XYZ", "1234", false},
      {"DX de :  14025.0  K1AA  1234Z", true, "K1AA", 3, 140250, "", "1234", false},
      {"DX de JA1XYZ:  14025.0", false, "", 0, 0, "", "", false},
      {"DX de JA1XYZ:  cq  K1AA", false, "", 0, 0, "", "", false},
      {"DX de JA1XYZ  14025.0  K1AA", false, "", 0, 0, "", "", false},
      {"DX de JA1XYZ:  14.025.0  K1AA", false, "", 0, 0, "", "", false},
      {"DX de JA1XYZ:  14025.0  K1@A", false, "", 0, 0, "", "", false},
      {"DX de JA1XYZ:  14025.0  K1\x01A", false, "", 0, 0, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SpotCall s;
    ASSERT_EQ(parseSpotLine(c.line, s), c.ok);
    // The fields of a line that did not parse are not compared; the zeros and empty texts in those
    // rows are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(s.call, c.call);
    EXPECT_EQ(s.band, c.band);
    EXPECT_EQ(s.frequency, c.frequency);
    EXPECT_EQ(s.spotter, c.spotter);
    EXPECT_EQ(s.time, c.time);
    EXPECT_EQ(spotFitsMap(s), c.onMap);
    // callAt counts from the start of the whole line, any TNC header included. The line keeps its
    // own case while call is in capitals, so the piece cut out is raised first: "ve3ej/p" against
    // "VE3EJ/P".
    EXPECT_EQ(UpperText(c.line.substr(s.callAt, s.call.size())).str(), s.call);
  }
}

// ---- the form field ----

std::uint16_t k(char c) { return keyCodeForChar(static_cast<std::uint8_t>(c)); }

struct FieldCase {
  const char* what;
  const char* initial;
  std::vector<std::uint16_t> keys;
  const char* text;
  // Both count from 1: the column inside the window and the first character shown. The place in
  // the text is scroll + cursorColumn - 1, so 11 characters in a width of 10 end with column 10
  // and scroll 3, which is place 12, just after the last one.
  int cursorColumn, scroll;
  // No row changes this; the overwrite rows switch by a key of their own, so the switch is tested
  // too.
  bool insert = true;
};

std::vector<std::uint16_t> typed(std::string_view s) {
  std::vector<std::uint16_t> out;
  for (char c : s) out.push_back(k(c));
  return out;
}

// Lets a row of the table put editing keys after typed text. The first vector is taken by value,
// so it can be extended and returned without touching the caller's.
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In the last row, 12 letters leave the cursor at column 10 with scroll 4. Nine steps left reach
// column 1, and the tenth can only move the window, to scroll 3.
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
    // True means that editing goes on, also for a key that is ignored or has nothing to delete.
    for (auto key : c.keys) EXPECT_TRUE(DxInfo::formFieldKey(f, key)) << c.what;
    EXPECT_EQ(f.text.view(), std::string_view(c.text)) << c.what;
    EXPECT_EQ(f.cursorColumn, c.cursorColumn) << c.what;
    EXPECT_EQ(f.scroll, c.scroll) << c.what;
  }
}

TEST(FormField, TheTextStopsAt255AndEscGivesTheInitialText) {
  FormField f;
  f.width = 10;
  // The last 45 of the 300 keys find the text full and must change nothing; the cursor rests at
  // 256, one past the end.
  for (int i = 0; i < 300; ++i) DxInfo::formFieldKey(f, k('7'));
  EXPECT_EQ(f.text.size(), 255u);
  EXPECT_EQ(f.position(), 256);
  f.insertMode = false;
  DxInfo::formFieldKey(f, k('8'));  // overwrite at the end of a full text: nothing stored
  EXPECT_EQ(f.position(), 256);
  f.initialText = "21";
  // False ends the editing. Enter returns it as well, so escaped is what tells a caller that Esc
  // was the key.
  EXPECT_FALSE(DxInfo::formFieldKey(f, keys::Esc));
  EXPECT_TRUE(f.escaped);
  EXPECT_FALSE(DxInfo::formFieldKey(f, keys::Enter));
}

}  // namespace
}  // namespace zum::test
