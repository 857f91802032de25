// The line editors and the key waits.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "harness.h"
#include "logger/program.h"
#include "platform/term/key_decoder.h"

namespace zum::test {
namespace {

struct EditorFixture : ::testing::Test {
  HeadlessMachine m;
  ScreenLayer ui{m};
  void SetUp() override {
    ui.screen.InitVideo();
    ui.screen.console().window(11, 6, 70, 8);
  }
  EditResult field(int maxLength, bool letters, bool digits, bool symbols, const std::string& initial,
                   std::vector<std::uint16_t> keys) {
    keys.push_back(zum::keys::Enter);
    m.pushKeys(keys);
    return ui.editors.EditField(1, 1, maxLength, letters, digits, symbols, initial);
  }
};

std::uint16_t k(char c) { return keyCodeForChar(static_cast<std::uint8_t>(c)); }

TEST_F(EditorFixture, EditFieldCases) {
  struct Case {
    const char* name;
    int maxLength;
    bool letters, digits, symbols;
    std::string initial;
    std::vector<std::uint16_t> keys;
    std::string result;
  } cases[] = {
      {"typing into a full field pushes the last character out", 3, false, true, false, "123", {k('9')}, "912"},
      {"digits only", 8, false, true, false, "", {k('a'), k('1'), k('/'), k('2'), k(' ')}, "12"},
      {"letters class", 8, true, false, false, "", {k('a'), k('Z'), k(':'), k('_'), k('-'), k(' '), k('1'), k('.')}, "aZ:_- "},
      {"symbols class", 8, false, false, true, "", {k('/'), k('.'), k('$'), k('?'), k('~'), k('>'), k('@'), k('+')}, "/.$?~>@"},
      {"right stops on the last character", 8, true, true, false, "AB", {keys::Right, keys::Right, keys::Right, k('X')}, "AXB"},
      {"backspace at the first position does nothing", 8, true, true, false, "AB", {keys::Backspace}, "AB"},
      {"backspace deletes before the cursor", 8, true, true, false, "", {k('A'), k('B'), k('C'), keys::Backspace, k('D')}, "ABD"},
      {"delete on the last character leaves a blank", 8, true, true, false, "ABC", {keys::Right, keys::Right, keys::Delete}, "AB "},
      {"delete inside the text", 8, true, true, false, "ABC", {keys::GreyDelete}, "BC"},
      {"keypad enter does not end the field", 8, true, true, false, "", {k('A'), keys::KeypadEnter, k('B')}, "AB"},
      {"left then insert", 8, true, true, false, "", {k('A'), k('C'), keys::GreyLeft, k('B')}, "ABC"},
  };
  for (const auto& c : cases) {
    EditResult r = field(c.maxLength, c.letters, c.digits, c.symbols, c.initial, c.keys);
    EXPECT_FALSE(r.escaped) << c.name;
    EXPECT_EQ(r.text, c.result) << c.name;
    EXPECT_EQ(m.keysLeft(), 0u) << c.name;
  }
}

TEST_F(EditorFixture, EditFieldDrawsPaddedInWhiteAndMovesTheCursor) {
  m.pushKeys({k('9')});
  EXPECT_THROW(ui.editors.EditField(1, 1, 3, false, true, false, "123"), KeysExhausted);
  EXPECT_EQ(m.text(11, 6, 3), "912");
  EXPECT_EQ(m.video().attrAt(11, 6), 15);
  EXPECT_EQ(ui.screen.console().whereX(), 2);  // the cursor moved to 2
  m.pushKeys({keys::Esc});
  EditResult r = ui.editors.EditField(1, 1, 8, true, true, false, "LOG");
  EXPECT_TRUE(r.escaped);
}

TEST_F(EditorFixture, ScrollingLineEscGivesTheInitialTextEnterTheEdited) {
  std::string result;
  m.pushKeys({k('X'), k('Y'), keys::Esc});
  EXPECT_TRUE(ui.editors.EditScrollingLine(result, 1, 1, 73, 255, "CQ TEST"));
  EXPECT_EQ(result, "CQ TEST");
  m.pushKeys({k('X'), keys::CtrlE, k('!'), keys::CtrlA, keys::CtrlD, keys::CtrlF, keys::CtrlB, keys::Backspace,
              k('+'), k(','), k(';'), k('|'), keys::Enter});
  EXPECT_FALSE(ui.editors.EditScrollingLine(result, 1, 1, 73, 255, "CQ TEST"));
  EXPECT_EQ(result, "CQ TEST!");
  m.pushKeys({keys::KeypadEnter});  // either Enter ends the line
  EXPECT_FALSE(ui.editors.EditScrollingLine(result, 1, 1, 73, 255, "AB"));
  EXPECT_EQ(result, "AB");
}

TEST_F(EditorFixture, ScrollingLineShowsTheEndOfALongLine) {
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('A' + i % 26));
  std::string result;
  ui.screen.console().window(1, 6, 80, 8);
  m.pushKeys({keys::CtrlE});
  EXPECT_THROW(ui.editors.EditScrollingLine(result, 1, 1, 73, 255, text), KeysExhausted);
  EXPECT_EQ(m.text(1, 6, 72), text.substr(28));
  EXPECT_EQ(m.video().charAt(73, 6), ' ');
  EXPECT_EQ(ui.screen.console().whereX(), 73);
}

TEST_F(EditorFixture, ScrollingLineRespectsTheMaximumLength) {
  std::string result;
  // At the end of a full line the cursor stays on the last character, and what is typed
  // there takes its place.
  m.pushKeys({keys::CtrlE, k('D'), k('E'), keys::Enter});
  EXPECT_FALSE(ui.editors.EditScrollingLine(result, 1, 1, 10, 4, "ABC"));
  EXPECT_EQ(result, "ABCE");
}

TEST(KeyWaits, WaitKeyRunsTheIdleHooksUntilAKeyArrivesAndWaitKeyEscJudgesTheCharacter) {
  HeadlessMachine m;
  Keyboard kb(m, m.terminal());
  int idles = 0;
  m.addIdleHook([&] { ++idles; });
  m.pushPause(50);
  m.pushKey(keys::Enter);
  EXPECT_EQ(kb.WaitKey(), keys::Enter);
  EXPECT_GE(idles, 40);  // about one idle call a millisecond
  m.pushKeys({keys::Esc, 0x1A1B, keys::Enter, 0x1B00});
  EXPECT_TRUE(kb.WaitKeyEsc());
  EXPECT_TRUE(kb.WaitKeyEsc());  // Ctrl-[ carries 1Bh too
  EXPECT_FALSE(kb.WaitKeyEsc());
  EXPECT_FALSE(kb.WaitKeyEsc());
  EXPECT_THROW(kb.WaitKey(), KeysExhausted);
  m.pushKey(keys::Enter, true);
  EXPECT_EQ(kb.WaitKey(), keys::Enter);
  EXPECT_TRUE(kb.ShiftPressed());
}

TEST(KeyWaits, HooksSayWhenTheyRunNextAndTheWaitsSleepUntilThen) {
  // Runs one WaitKey over a pause of 100 ms with one hook and notes when the hook ran.
  using Next = Machine::IdleNext;
  struct Case {
    const char* name;
    std::function<Next(HeadlessMachine&, int)> hook;  // its answer on its n-th run
    std::vector<std::int64_t> runs;                   // the moments it ran (ms into the pause)
  };
  const std::vector<Case> cases = {
      {"nothing due: once at the start, then the key", [](HeadlessMachine&, int) { return Next::whenWoken(); }, {0, 100}},
      {"a deadline", [](HeadlessMachine& m, int n) { return n == 0 ? Next::at(m.monotonicMicros() + 30000) : Next::whenWoken(); }, {0, 30, 100}},
      {"work at once: no time passes", [](HeadlessMachine&, int n) { return n < 3 ? Next::now() : Next::whenWoken(); }, {0, 0, 0, 0, 100}},
      {"a past deadline counts as at once", [](HeadlessMachine&, int n) { return n == 0 ? Next::at(0) : Next::whenWoken(); }, {0, 0, 100}},
  };
  for (const auto& c : cases) {
    HeadlessMachine m;
    Keyboard kb(m, m.terminal());
    std::vector<std::int64_t> runs;
    const std::int64_t t0 = m.monotonicMicros();
    m.addIdleHook([&] {
      runs.push_back((m.monotonicMicros() - t0) / 1000);
      return c.hook(m, static_cast<int>(runs.size()) - 1);
    });
    m.pushPause(100);
    m.pushKey(keys::Enter);
    m.pushPause(0);  // what runs before the key is read
    EXPECT_EQ(kb.WaitKey(), keys::Enter) << c.name;
    EXPECT_EQ(kb.KeyAvailableIdle(), false);
    EXPECT_EQ(runs, c.runs) << c.name;
  }
}

TEST(KeyWaits, AWakeFromAnotherThreadEndsTheWaitWithoutTimePassing) {
  HeadlessMachine m;
  Keyboard kb(m, m.terminal());
  std::vector<std::int64_t> runs;
  m.addIdleHook([&] {
    runs.push_back(m.monotonicMicros());
    return Machine::IdleNext::whenWoken();
  });
  m.pushPause(100);
  m.pushKey(keys::Enter);
  std::thread device([&] { m.wakeWaits(); });
  device.join();
  EXPECT_EQ(kb.WaitKey(), keys::Enter);
  // The hooks ran at the start and again at once for the wake; then the pause passed whole.
  EXPECT_EQ(runs, (std::vector<std::int64_t>{runs[0], runs[0]}));
  EXPECT_EQ(m.monotonicMicros() - runs[0], 100000);
  // Wakes coalesce: two wakes before a wait end one wait.
  m.wakeWaits();
  m.wakeWaits();
  m.pushPause(10);
  m.pushKey(keys::Enter);
  runs.clear();
  EXPECT_EQ(kb.WaitKey(), keys::Enter);
  EXPECT_EQ(runs.size(), 2u);
}

TEST(KeyWaits, HooksWithWorkWithoutEndAreReportedNotSpunForEver) {
  HeadlessMachine m;
  Keyboard kb(m, m.terminal());
  m.addIdleHook([] { return Machine::IdleNext::now(); });
  m.pushPause(10);
  EXPECT_THROW(kb.WaitKey(), std::logic_error);
}

TEST(KeyWaits, GreyAndKeypadFormsStayDistinct) {
  HeadlessMachine m;
  Keyboard kb(m, m.terminal());
  m.pushKeys({keys::Up, keys::GreyUp});
  EXPECT_EQ(kb.WaitKey(), 0x4800);
  EXPECT_EQ(kb.WaitKey(), 0x48E0);
}

}  // namespace
}  // namespace zum::test
