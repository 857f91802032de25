// Pop-ups, menus, help pages and the memory box, driven by scripted keys.
#include <gtest/gtest.h>

#include "harness.h"
#include "logger/program.h"

namespace zum::test {
namespace {

struct PopupFixture : ::testing::Test {
  HeadlessMachine m;
  ScreenLayer ui{m};
  void SetUp() override {
    ui.screen.InitVideo();
    // A busy background so that every restored cell is checked.
    for (int r = 1; r <= 25; ++r) {
      std::string line;
      for (int c = 0; c < 80; ++c) line.push_back(static_cast<char>('!' + (r * 7 + c) % 90));
      ui.screen.WriteAt(1, r, static_cast<std::uint8_t>(r % 16), line);
    }
  }
  std::string text(int col, int row, int len) { return m.text(col, row, len); }
};

TEST_F(PopupFixture, NestedPopupsRestoreEveryCellAndTheConsoleState) {
  Console& c = ui.screen.console();
  c.window(3, 4, 70, 20);
  c.gotoXY(5, 6);
  c.setTextAttr(0x2B);
  const auto screen0 = m.video().bytes;
  const WindowState state0 = ui.screen.GetWindowState();

  ui.popups.OpenPopup(10, 5, 40, 12, "Alpha", 14, 4);
  EXPECT_EQ(c.windowLeft(), 10);  // the interior, 0-based
  EXPECT_EQ(c.windowTop(), 5);
  EXPECT_EQ(c.windowRight(), 38);
  EXPECT_EQ(c.windowBottom(), 10);
  EXPECT_EQ(c.whereX(), 1);
  EXPECT_EQ(c.whereY(), 1);
  c.clearWindow();
  c.write("inside A");
  c.setTextAttr(0x4F);
  const int titleA = 10 + (31 - 5) / 2;  // absolute column of A's title
  EXPECT_EQ(text(titleA, 5, 5), "Alpha");
  EXPECT_EQ(m.video().attrAt(titleA, 5), 14);
  const auto screenA = m.video().bytes;
  const WindowState stateA = ui.screen.GetWindowState();

  ui.popups.OpenPopup(20, 8, 60, 16, "Beta", 11, 2);
  EXPECT_EQ(ui.popups.stack().depth(), 2);
  // A is covered: its title in its frame colour.
  EXPECT_EQ(text(titleA, 5, 5), "Alpha");
  EXPECT_EQ(m.video().attrAt(titleA, 5), 4);
  c.clearWindow();
  c.write("inside B");

  ui.popups.ClosePopup();
  EXPECT_EQ(m.video().bytes, screenA);  // B's cells restored, A's title in its title colour again
  EXPECT_EQ(ui.screen.GetWindowState(), stateA);
  ui.popups.ClosePopup();
  EXPECT_EQ(m.video().bytes, screen0);
  EXPECT_EQ(ui.screen.GetWindowState(), state0);
  ui.popups.ClosePopup();  // none open: nothing changes
  EXPECT_EQ(m.video().bytes, screen0);
  EXPECT_EQ(ui.screen.GetWindowState(), state0);
}

TEST_F(PopupFixture, MenuGeometryWrapAndRememberedChoice) {
  const auto& items = ui.popups.mainMenuItems();
  ASSERT_EQ(items.size(), 7u);
  const auto screen0 = m.video().bytes;
  // Up on the first item selects the last; look at the screen while the menu waits.
  m.pushKey(keys::Up);
  EXPECT_THROW(ui.popups.ChooseFromMenu(1, items, 3, 3), KeysExhausted);
  // 7 items of 18 characters at (3, 3): columns 3..23, rows 3..11.
  EXPECT_EQ(m.video().charAt(3, 3), 0x01);
  EXPECT_EQ(m.video().charAt(23, 3), 0x02);
  EXPECT_EQ(m.video().charAt(3, 11), 0x03);
  EXPECT_EQ(m.video().charAt(23, 11), 0x04);
  EXPECT_EQ(text(11, 3, 4), "Menu");
  EXPECT_EQ(text(4, 10, 18), items[6]);
  EXPECT_EQ(m.video().attrAt(4, 10), 240);  // the last item is highlighted
  EXPECT_EQ(m.video().attrAt(4, 4), 15);

  // A fresh layer for the choices: Down past the last wraps to the first, Enter chooses.
  ui.popups.stack().Clear();
  m.video().bytes = screen0;
  ui.screen.console().window(1, 1, 80, 25);
  m.pushKeys({keys::Up, keys::Down, keys::Down, keys::GreyDown, keys::Enter});
  EXPECT_EQ(ui.popups.ChooseFromMenu(1, items, 3, 3), 3);
  EXPECT_EQ(m.video().bytes, screen0);
  // Reopened, it starts on item 3; Esc returns 0 and keeps the remembered choice.
  m.pushKeys({keys::Down, keys::Esc});
  EXPECT_EQ(ui.popups.ChooseFromMenu(1, items, 3, 3), 0);
  EXPECT_EQ(ui.popups.lastChoice(1), 3);
  m.pushKey(keys::Enter);
  EXPECT_EQ(ui.popups.ChooseFromMenu(1, items, 3, 3), 3);
  // Menus keep their choices apart.
  m.pushKey(keys::Enter);
  EXPECT_EQ(ui.popups.ChooseFromMenu(2, ui.popups.bandMenuItems(), 37, 4), 1);
  EXPECT_TRUE(m.cursorVisible());
}

TEST_F(PopupFixture, HelpPagesPageRoundAndRememberThePage) {
  m.pushKeys({keys::PageUp});  // page 1 -> 3
  EXPECT_THROW(ui.popups.ShowHelpPages(false), KeysExhausted);
  EXPECT_EQ(ui.popups.helpPage(), 3);
  EXPECT_EQ(m.video().charAt(77, 2), '3');
  EXPECT_EQ(text(35, 3, static_cast<int>(sj("●その他").size())), sj("●その他"));
  EXPECT_EQ(text(60, 24, 19), "PageUp,PageDown,ESC");
  EXPECT_EQ(m.video().attrAt(60, 24), 14);
  EXPECT_EQ(text(36, 2, 4), "Help");
  EXPECT_EQ(text(72, 2, 4), "Page");
  EXPECT_EQ(m.video().attrAt(72, 2), 11);

  HeadlessMachine m2;
  ScreenLayer ui2{m2};
  ui2.screen.InitVideo();
  const auto screen0 = m2.video().bytes;
  m2.pushKeys({keys::PageDown, keys::PageDown, keys::GreyPageDown, keys::PageDown, keys::Esc});
  ui2.popups.ShowHelpPages(false);  // 1 -> 2 -> 3 -> 1 -> 2
  EXPECT_EQ(ui2.popups.helpPage(), 2);
  EXPECT_EQ(m2.video().bytes, screen0);
  m2.pushKey(keys::Enter);  // other keys do nothing
  EXPECT_THROW(ui2.popups.ShowHelpPages(false), KeysExhausted);
  EXPECT_EQ(m2.video().charAt(77, 2), '2');
  std::string line = sj("    Ctrl F4  : シリアルナンバー増 (WPX)");
  EXPECT_EQ(m2.text(35, 3, static_cast<int>(line.size())), line);
  EXPECT_EQ(m2.video().attrAt(35, 3), 7);
}

TEST_F(PopupFixture, HelpTextLinesFitTheirCells) {
  for (int p = 1; p <= 3; ++p) {
    for (int l = 1; l <= 21; ++l) EXPECT_LE(ui.popups.helpLine(p, l).size(), 45u) << p << ":" << l;
  }
  EXPECT_EQ(ui.popups.helpLine(1, 10), "");
  EXPECT_EQ(ui.popups.helpLine(3, 13), sj("     Alt M   : プリフィックスマップ "));
}

TEST_F(PopupFixture, MemoryBoxDropsTheFraction) {
  const auto screen0 = m.video().bytes;
  m.pushKeys({keys::Enter, keys::Enter});
  ui.popups.ShowMemoryLeft();  // closes after the first key
  EXPECT_EQ(m.keysLeft(), 1u);
  EXPECT_EQ(m.video().bytes, screen0);
  HeadlessMachine m2;
  ScreenLayer ui2{m2};
  ui2.screen.InitVideo();
  m2.setFreeHeap(839);
  EXPECT_THROW(ui2.popups.ShowMemoryLeft(), KeysExhausted);
  EXPECT_EQ(m2.text(22, 7, 36), "839 bytes available for 10 more QSOs");
  EXPECT_EQ(m2.video().attrAt(46, 7), 14);  // the QSO count in yellow
  EXPECT_EQ(m2.video().attrAt(49, 7), 7);
  EXPECT_EQ(m2.text(38, 5, 11), "Memory Left");
  EXPECT_EQ(m2.video().attrAt(38, 5), 10);
  // Gigabytes of a machine of today: capped, so the text stays on its line inside the box.
  HeadlessMachine m3;
  ScreenLayer ui3{m3};
  ui3.screen.InitVideo();
  m3.setFreeHeap(17179869184ull);
  EXPECT_THROW(ui3.popups.ShowMemoryLeft(), KeysExhausted);
  EXPECT_EQ(m3.text(21, 7, 46), " 999999 bytes available for 12499 more QSOs  \x05");
  EXPECT_EQ(m3.text(21, 8, 45), std::string(45, ' '));
}

}  // namespace
}  // namespace zum::test
