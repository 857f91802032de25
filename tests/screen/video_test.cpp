// Direct video, frames, rectangles and the console on the headless machine.
#include <gtest/gtest.h>

#include "harness.h"
#include "screen/screen.h"

namespace zum::test {
namespace {

struct VideoFixture : ::testing::Test {
  HeadlessMachine m;
  Screen s{m, m.terminal()};
  void SetUp() override { s.InitVideo(); }
  std::string text(int col, int row, int len) { return m.text(col, row, len); }
};

TEST_F(VideoFixture, WriteAtStoresCellsAndRefreshesOnlyWhenThereIsText) {
  auto before = m.refreshCount();
  s.WriteAt(5, 3, 14, "");
  EXPECT_EQ(m.refreshCount(), before);
  EXPECT_EQ(m.video().charAt(5, 3), 0);
  s.WriteAt(78, 3, 14, "ABCDE");  // runs on into the next row, no clipping
  EXPECT_EQ(m.refreshCount(), before + 1);
  EXPECT_EQ(text(78, 3, 3), "ABC");
  EXPECT_EQ(text(1, 4, 2), "DE");
  EXPECT_EQ(m.video().attrAt(2, 4), 14);
}

TEST_F(VideoFixture, DrawFrameCutsAndCentresTheTitle) {
  struct Case {
    int width;
    std::string title;
    int titleCol;  // absolute column where the title starts
    std::string shown;
  } cases[] = {
      {20, std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"), 2, "ABCDEFGHIJKLMNOPQR"},  // 30 chars in 20 columns
      {15, "Title", 6, "Title"},                                                  // window column 6
      {80, std::string(70, 'x'), 9, std::string(63, 'x')},                       // cut to 63 first
  };
  for (const auto& c : cases) {
    s.InitVideo();
    s.console().window(1, 2, c.width, 6);
    s.DrawFrame(c.title, kFrameSetDosV, 14, 4);
    EXPECT_EQ(text(c.titleCol, 2, static_cast<int>(c.shown.size())), c.shown) << c.width;
    EXPECT_EQ(m.video().attrAt(c.titleCol, 2), 14);
    EXPECT_EQ(m.video().charAt(c.titleCol + static_cast<int>(c.shown.size()), 2), c.width == 20 ? 0x02 : 0x06);
  }
}

TEST_F(VideoFixture, DrawFrameThenUnframeGivesTheWindowBackWithCursorHome) {
  s.console().window(10, 5, 30, 12);
  s.console().gotoXY(4, 3);
  s.DrawFrame("", kFrameSetDosV, 14, 4);
  EXPECT_EQ(s.console().windowLeft(), 10);
  EXPECT_EQ(s.console().windowTop(), 5);
  EXPECT_EQ(s.console().windowRight(), 28);
  EXPECT_EQ(s.console().windowBottom(), 10);
  // Empty title: the top edge stays whole.
  EXPECT_EQ(text(11, 5, 19), std::string(19, '\x06'));
  EXPECT_EQ(m.video().charAt(10, 5), 0x01);
  EXPECT_EQ(m.video().charAt(30, 5), 0x02);
  EXPECT_EQ(m.video().charAt(10, 8), 0x05);
  EXPECT_EQ(m.video().charAt(30, 12), 0x04);
  EXPECT_EQ(m.video().attrAt(30, 12), 4);
  s.UnframeWindow();
  EXPECT_EQ(s.console().windowLeft(), 9);
  EXPECT_EQ(s.console().windowTop(), 4);
  EXPECT_EQ(s.console().windowRight(), 29);
  EXPECT_EQ(s.console().windowBottom(), 11);
  EXPECT_EQ(s.console().whereX(), 1);
  EXPECT_EQ(s.console().whereY(), 1);
}

TEST_F(VideoFixture, WindowRectSaveAndRestoreGiveBackEveryCell) {
  for (int r = 1; r <= 25; ++r) s.WriteAt(1, r, static_cast<std::uint8_t>(r), std::string(80, static_cast<char>('A' + r)));
  auto before = m.video().bytes;
  s.console().window(5, 5, 40, 15);
  std::vector<std::uint8_t> saved;
  s.SaveWindowRect(saved);
  EXPECT_EQ(saved.size(), s.WindowRectSize());
  EXPECT_EQ(saved.size(), 36u * 11u * 2u);
  s.console().setTextAttr(0x1F);
  s.console().clearWindow();
  s.console().write("scribble\r\nmore");
  s.RestoreWindowRect(saved);
  EXPECT_EQ(m.video().bytes, before);
}

TEST_F(VideoFixture, FullScreenSaveAndRestore) {
  s.WriteAt(1, 1, 7, "saved");
  s.SaveScreen();
  s.ClearScreenDirect();
  EXPECT_EQ(m.video().charAt(1, 1), ' ');
  EXPECT_EQ(m.video().attrAt(1, 1), 15);  // the fill attribute
  s.RestoreScreen();
  EXPECT_EQ(text(1, 1, 5), "saved");
}

TEST_F(VideoFixture, ConsoleWritesWrapScrollAndEditLinesInsideItsWindow) {
  Console& c = s.console();
  c.window(11, 3, 20, 5);  // 10 x 3
  c.setTextAttr(0x1E);
  c.clearWindow();
  c.write("0123456789AB");  // wraps at the window's right edge
  EXPECT_EQ(text(11, 3, 10), "0123456789");
  EXPECT_EQ(text(11, 4, 2), "AB");
  c.write("\r\nline3\r\nline4");  // scrolls at the bottom
  EXPECT_EQ(text(11, 3, 10), "AB        ");
  EXPECT_EQ(text(11, 4, 5), "line3");
  EXPECT_EQ(text(11, 5, 5), "line4");
  EXPECT_EQ(m.video().charAt(10, 5), 0);  // nothing outside the window
  c.write("\b\bXY");
  EXPECT_EQ(text(11, 5, 5), "linXY");
  c.gotoXY(1, 1);
  c.insertLine();
  EXPECT_EQ(text(11, 3, 10), std::string(10, ' '));
  EXPECT_EQ(text(11, 4, 2), "AB");
  EXPECT_EQ(text(11, 5, 5), "line3");
  c.deleteLine();
  EXPECT_EQ(text(11, 3, 2), "AB");
  EXPECT_EQ(text(11, 5, 10), std::string(10, ' '));
  c.gotoXY(3, 1);
  c.clearToEndOfLine();
  EXPECT_EQ(text(11, 3, 10), "AB        ");
  EXPECT_EQ(m.video().attrAt(20, 3), 0x1E);
  c.write("\a");
  EXPECT_EQ(m.bells(), 1);
  c.gotoXY(1, 2);
  c.writeInt(42, 5);
  c.writeReal(2.5, 5, 1);
  EXPECT_EQ(text(11, 4, 10), "   42  2.5");
  c.textColor(12);
  EXPECT_EQ(c.textAttr(), 0x1C);  // foreground only
}

TEST_F(VideoFixture, FrameSetsFollowTheCodePage) {
  EXPECT_EQ(s.ActiveFrameSet(), kFrameSetDosV);
  HeadlessMachine english;
  english.setEnv("ZUM_CODEPAGE", "437");
  Screen es(english, english.terminal());
  es.InitVideo();
  EXPECT_TRUE(es.IsEnglishCodePage());
  EXPECT_EQ(es.ActiveFrameSet(), kFrameSet437);
  EXPECT_EQ(es.InactiveFrameSet(), kFrameSet437);
}

TEST_F(VideoFixture, HighlightModeActsOnTheConsoleAttributeOnly) {
  s.console().setTextAttr(0x1E);
  s.SetHighlightMode(true);
  EXPECT_EQ(s.console().textAttr(), 0x69);  // yellow on blue shown as blue on brown, bright
  s.WriteAt(1, 1, 7, "x");
  EXPECT_EQ(m.video().attrAt(1, 1), 7);
  s.SetHighlightMode(false);
  EXPECT_EQ(s.console().textAttr(), 0x1E);
  s.SetHighlightMode(false);  // off twice changes nothing
  EXPECT_EQ(s.console().textAttr(), 0x1E);
}

TEST_F(VideoFixture, CursorShape) {
  s.HideCursor();
  EXPECT_FALSE(m.cursorVisible());
  s.ShowCursor();
  EXPECT_TRUE(m.cursorVisible());
}

}  // namespace
}  // namespace zum::test
