// The Morse table's defaults and the code file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "keyer/morse.h"

namespace zum::test {
namespace {

using namespace std::string_literals;

// The elements of an entry up to and including its NextSlot (or its first End).
std::vector<int> elements(const MorseSlot& s) {
  std::vector<int> v;
  for (auto e : s) {
    v.push_back(e);
    if (e == element::NextSlot || e == element::End) break;
  }
  return v;
}

TEST(MorseTable, Defaults) {
  MorseTable t;
  struct {
    char ch;
    std::vector<int> codes;
  } cases[] = {
      {'A', {1, 0, 3, 2, 9}},
      {'E', {1, 2, 9}},
      {'0', {3, 0, 3, 0, 3, 0, 3, 0, 3, 2, 9}},
      {'I', {1, 0, 1, 0, 2, 9}},
      {'M', {3, 0, 3, 0, 2, 9}},
      {'N', {3, 0, 1, 0, 2, 9}},
      {'.', {1, 0, 3, 0, 1, 0, 3, 0, 1, 0, 3, 2, 9}},
      {'/', {3, 0, 1, 0, 1, 0, 3, 0, 1, 2, 9}},
      {'?', {1, 0, 1, 0, 3, 0, 3, 0, 1, 0, 1, 2, 9}},
      {'~', {3, 0, 1, 0, 1, 0, 1, 0, 3, 0, 1, 0, 3, 2, 9}},
      {'k', {3, 0, 1, 0, 3, 0, 3, 0, 1, 2, 9}},
      {'p', {1, 0, 9}},
      {' ', {0, 2, 9}},
      {'(', {0x10, 0x55, 9}},
      {']', {4, 5, 9}},
      {'b', {0xFF}},
      {'\xA5', {0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(elements(t[static_cast<std::uint8_t>(c.ch)]), c.codes) << c.ch;
  EXPECT_EQ(t['@'][0], 0xDD);
  EXPECT_EQ(t['@'][1], 0xCC);
  EXPECT_EQ(t['<'][4], 0xC1);
  for (auto e : t['%']) EXPECT_EQ(e, 0xEE);
  for (auto e : t['{']) EXPECT_EQ(e, 0x14);
  // Every letter but I, M and N leaves exactly one CharSpace and no extra Space before it.
  for (char ch = 'A'; ch <= 'Z'; ++ch) {
    auto v = elements(t[static_cast<std::uint8_t>(ch)]);
    bool extra = v.size() >= 3 && v[v.size() - 3] == 0;
    EXPECT_EQ(extra, ch == 'I' || ch == 'M' || ch == 'N') << ch;
  }
}

struct CodeCase {
  const char* name;
  std::string line;
  char ch;
  std::vector<int> codes;
};

class CodeLines : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeLines, Apply) {
  MorseTable t;
  MorseTable before;
  t.applyCodeLine(GetParam().line);
  EXPECT_EQ(elements(t[static_cast<std::uint8_t>(GetParam().ch)]), GetParam().codes);
  // No other entry changes.
  for (int c = 0; c < 256; ++c) {
    if (c != static_cast<std::uint8_t>(GetParam().ch)) {
      EXPECT_EQ(t[static_cast<std::uint8_t>(c)], before[static_cast<std::uint8_t>(c)]) << c;
    }
  }
}

const CodeCase kCodeCases[] = {
    {"EAsTwoDots", "E\t\xA5\xA5", 'E', {1, 0, 1, 2, 9}},
    {"BlankInPatternKeepsOldElements", "b\t\xA5 -", 'b', {1, 0, 0xFF}},
    {"BlankOverDefinedLetter", "A\t\xA5 -", 'A', {1, 0, 3, 2, 3, 2, 9}},
    {"CommentedTabIgnored", ";\tX", ';', {0xFF}},
    {"NothingAfterTab", "X\t", 'X', {9}},
    {"TextBetweenCharAndTab", "Zjunk\t--", 'Z', {3, 0, 3, 2, 9}},
    {"CommentCutsPattern", "T\t-;-", 'T', {3, 2, 9}},
    {"KatakanaCharacter", "\xB1\t--\xA5--", '\xB1', {3, 0, 3, 0, 1, 0, 3, 0, 3, 2, 9}},
    {"SevenFit", "x\t-------", 'x', {3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 2, 9}},
    {"EightIgnored", "E\t--------", 'E', {1, 2, 9}},
    {"NoTabSkipped", "E --", 'E', {1, 2, 9}},
};

INSTANTIATE_TEST_SUITE_P(Lines, CodeLines, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MorseTable, CodeFileLinesApplyInOrder) {
  TempDir d;
  FileSystem fs(d.path());
  MorseTable t;
  t.readCodeFile(fs);  // missing: defaults stand
  EXPECT_EQ(elements(t['E']), (std::vector<int>{1, 2, 9}));
  d.write("ZUM.COD", "E\t----\r\nE\t\xA5\n" + std::string(300, 'Q') + "\n\x00\t-\n"s);
  t.readCodeFile(fs);
  // The shorter redefinition ends correctly; the old elements behind it stay unreachable.
  EXPECT_EQ(elements(t['E']), (std::vector<int>{1, 2, 9}));
  EXPECT_EQ(t['E'][3], 0);
  EXPECT_EQ(elements(t[0]), (std::vector<int>{3, 2, 9}));
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(MorseTable, GarbageCodeFileStaysInsideEachEntry) {
  std::mt19937 rng(11);
  std::string file;
  for (int i = 0; i < 2000; ++i) {
    int n = static_cast<int>(rng() % 40);
    for (int j = 0; j < n; ++j) {
      static const char pick[] = {'\t', '-', '\xA5', ';', ' ', 'A', '\0', '\xFF'};
      char c = rng() % 3 ? pick[rng() % sizeof pick] : static_cast<char>(rng() % 256);
      if (c != '\n' && c != '\r') file += c;
    }
    file += "\n";
  }
  TempDir d;
  d.write("zum.cod", file);
  FileSystem fs(d.path());
  MorseTable t;
  t.readCodeFile(fs);
  // Whatever the lines, a defined character still ends in NextSlot within its slot.
  for (int c = 0; c < 256; ++c) {
    const MorseSlot& s = t[static_cast<std::uint8_t>(c)];
    bool ends = false;
    for (auto e : s) ends = ends || e == element::NextSlot || e == element::End || e == element::SkipCall ||
                            e == element::NoOp || e == element::RepeatRandom || e == element::Repeat || e == element::Hold;
    EXPECT_TRUE(ends) << c;
  }
}

}  // namespace
}  // namespace zum::test
