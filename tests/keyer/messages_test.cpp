// Macro expansion, cut numbers and the call formats.
#include <gtest/gtest.h>

#include "keyer/messages.h"

namespace zum::test {
namespace {

QsoRecord qso(const char* call, int serial) {
  QsoRecord q;
  q.setCall(call);
  q.serial = static_cast<std::uint16_t>(serial);
  return q;
}

TEST(Messages, Expansion) {
  Settings s;
  s.myCall = "JA1ZZZ";
  struct {
    const char* text;
    bool ptt;
    const char* expect;
    int callSlot;
  } cases[] = {
      {"$M $S", false, "JA1ZZZ OO7", 0},
      {"$M $S", true, "(JA1ZZZ OO7)", 0},
      {">28$C", true, ">28(K1AB%%%%%%)", 5},
      {"$C $R $C", false, "K1AB%%%%%% 5NN K1AB%%%%%%", 16},
      {"$$M", false, "$JA1ZZZ", 0},
      {"TU $P$M", false, "TU JA1ZZZ", 0},
      {"$Q", false, "AO", 0},
      {"$X$", false, "$X$", 0},
  };
  s.myExchange = "10";
  for (const auto& c : cases) {
    s.pttControl = c.ptt;
    auto e = expandMacros(c.text, qso("K1AB", 7), s);
    EXPECT_EQ(e.text, c.expect) << c.text;
    EXPECT_EQ(e.callSlot, c.callSlot) << c.text;
  }
}

TEST(Messages, CutLettersAndExchange) {
  Settings s;
  s.myExchange = "09";
  EXPECT_EQ(expandMacros("$Q", qso("", 1), s).text, "ON");
  s.cutNine = '9';
  EXPECT_EQ(expandMacros("$R", qso("", 1), s).text, "599");
}

TEST(Messages, SelfContainingSettingsExpandOnce) {
  Settings s;
  s.myCall = "$M$M";
  s.myExchange = "$Q";
  EXPECT_EQ(expandMacros("$M/$Q", qso("", 1), s).text, "$M$M/$Q");
  s.myCall = std::string(32, 'W');
  std::string many;
  for (int i = 0; i < 20; ++i) many += "$M";
  EXPECT_EQ(expandMacros(many, qso("", 1), s).text.size(), 255u);
}

TEST(Messages, CutSerial) {
  Settings s;
  struct {
    int n;
    const char* text;
  } cases[] = {{5, "OO5"}, {1, "OOA"}, {19, "OAN"}, {100, "AOO"}, {1234, "A234"}, {0, "O"}, {-3, "-3"}, {999, "NNN"}};
  for (const auto& c : cases) EXPECT_EQ(cutSerial(c.n, s), c.text) << c.n;
}

TEST(Messages, CallFormats) {
  auto q = qso("JA1A", 1);
  EXPECT_EQ(paddedCall(q).view(), "JA1A%%%%%%");
  EXPECT_EQ(trimmedCall(q).view(), "JA1A");
  auto full = qso("JA1ABCDEFG", 1);
  EXPECT_EQ(paddedCall(full).view(), "JA1ABCDEFG");
  EXPECT_EQ(trimmedCall(full).view(), "JA1ABCDEFG");
  std::string t = "a1b1";
  replaceChar('1', "1", t);
  EXPECT_EQ(t, "a1b1");
  replaceChar('1', "xy", t);
  EXPECT_EQ(t, "axybxy");
}

}  // namespace
}  // namespace zum::test
