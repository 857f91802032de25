// Super check partial: the file, the search, the pop-up's pages and the SuperCheck2 window.
#include "tools/super_check.h"

#include <gtest/gtest.h>

#include <random>

#include "harness.h"
#include "logger/program.h"

namespace zum::test {
namespace {

struct SuperCheckFixture : ::testing::Test {
  TempDir dir;
  HeadlessMachine m{{}, dir.path()};
  ScreenLayer ui{m};
  SuperCheck spc{ui.screen, ui.keyboard, ui.popups, m.files()};
  void SetUp() override { ui.screen.InitVideo(); }

  void load(const std::string& bytes) {
    dir.write("ZUM.SPC", bytes);
    spc.LoadSuperCheckFile("ZUM.SPC");
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < spc.list().size(); ++i) out.push_back(spc.list()[i].str());
    return out;
  }
  std::vector<std::string> matches(std::string_view pattern) const {
    std::vector<std::string> out;
    spc.list().forEachMatch(pattern, [&](const SuperCheckList::Entry& e) {
      out.push_back(e.str());
      return true;
    });
    return out;
  }
  static QsoRecord qso(std::string_view call) {
    QsoRecord r;
    r.setCall(call);
    return r;
  }
  // Runs `body` until it waits for a key that is not there.
  template <typename F>
  void untilKeyWait(F body) {
    EXPECT_THROW(body(), KeysExhausted);
  }
  std::string text(int col, int row, int len) const { return m.text(col, row, len); }
};

TEST_F(SuperCheckFixture, FileLinesBecomeEntries) {
  const std::string longLine(1000, 'Q');
  std::string binary = std::string("AB\0CD", 5) + "\xff\x01\x1b";
  load(";comment JA1ABC\r\n"
       "JA1ABC\r\n"
       "\r\n"
       "ABCDEFGHIJKLMNOPQRST\r\n"  // 20 characters: the first 15 are kept
       " ;not a comment\n" +       // only a ";" in the first column makes a comment
       longLine + "\r\n" + binary + "\r\n" +
       "W1AW");  // no final line end
  EXPECT_EQ(entries(), (std::vector<std::string>{"JA1ABC", "", "ABCDEFGHIJKLMNO", " ;not a comment",
                                                 std::string(15, 'Q'), binary, "W1AW"}));
  EXPECT_EQ(matches("comment"), std::vector<std::string>{" ;not a comment"});
  EXPECT_EQ(matches("JA1"), std::vector<std::string>{"JA1ABC"});
  EXPECT_EQ(matches(std::string("\0C", 2)), std::vector<std::string>{binary});
  EXPECT_EQ(matches("PQR"), std::vector<std::string>{});  // cut off with the rest of the line
}

TEST_F(SuperCheckFixture, MissingFileGivesAnEmptyList) {
  spc.LoadSuperCheckFile("NOFILE.SPC");
  EXPECT_EQ(spc.list().size(), 0u);
  EXPECT_TRUE(matches("A").empty());
}

TEST_F(SuperCheckFixture, PatternMatchesAnywhereAndNeverInAShorterEntry) {
  load("JA1ABC\r\nK1ABC\r\nABC\r\nAB\r\nXABCX\r\nW1AW\r\n");
  EXPECT_EQ(matches("ABC"), (std::vector<std::string>{"JA1ABC", "K1ABC", "ABC", "XABCX"}));
  EXPECT_EQ(matches("JA1"), std::vector<std::string>{"JA1ABC"});
  EXPECT_EQ(matches("ABCX"), std::vector<std::string>{"XABCX"});
  EXPECT_EQ(matches("A"), (std::vector<std::string>{"JA1ABC", "K1ABC", "ABC", "AB", "XABCX", "W1AW"}));
  EXPECT_TRUE(matches("XABCXY").empty());
}

TEST_F(SuperCheckFixture, SearchPatternOfTheCallField) {
  EXPECT_EQ(SuperCheck::searchPattern(qso("JA1ABC")), "JA1ABC");
  EXPECT_EQ(SuperCheck::searchPattern(qso("JA1 BC")), "JA1");
  EXPECT_EQ(SuperCheck::searchPattern(qso("")), " ");            // the first character always
  EXPECT_EQ(SuperCheck::searchPattern(qso(" A1ABC")), " A1ABC");  // even a blank
  EXPECT_EQ(SuperCheck::searchPattern(qso("JA1ABC/QRP")), "JA1ABC/QRP");
}

// The index finds exactly what a plain scan of the shipped file finds, in the same order.
TEST_F(SuperCheckFixture, IndexedSearchEqualsAPlainScanOnTheShippedFile) {
  spc.LoadSuperCheckFile(sourcePath("data/ZUM.SPC").string());
  ASSERT_GT(spc.list().size(), 80000u);
  std::vector<std::string> all = entries();
  std::mt19937 rng(7);
  std::vector<std::string> patterns = {"A", "JA1", "K1", "/P", "/", "ZZ", "QQQ", "9", "W1AW", "DL1ABCDEFG"};
  for (int i = 0; i < 200; ++i) {
    const std::string& e = all[rng() % all.size()];
    if (e.empty()) continue;
    std::size_t from = rng() % e.size();
    patterns.push_back(e.substr(from, 1 + rng() % (e.size() - from)));
  }
  for (const auto& p : patterns) {
    std::vector<std::string> plain;
    for (const auto& e : all) {
      if (e.find(p) != std::string::npos) plain.push_back(e);
    }
    EXPECT_EQ(matches(p), plain) << p;
  }
}

std::string numberedCalls(int n, const std::string& stem) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += stem + std::to_string(100 + i) + "\r\n";
  return s;
}

// Interior of the pop-up: columns 32-77, rows 12-24; its columns 2, 17, 32 are screen 33, 48, 63.
TEST_F(SuperCheckFixture, PopupPages37MatchesAs36ThenOne) {
  load(numberedCalls(20, "JA") + "W1AW\r\n;JA0COMMENT\r\n" + numberedCalls(17, "XJA"));
  untilKeyWait([&] { spc.ShowSuperCheckPartial(qso("JA")); });
  EXPECT_EQ(text(30 + (48 - 19) / 2 + 1, 11, 19), "Super Check Partial");
  EXPECT_EQ(text(33, 12, 5), "JA101");
  EXPECT_EQ(text(33, 23, 5), "JA112");
  EXPECT_EQ(text(48, 12, 5), "JA113");
  EXPECT_EQ(text(48, 19, 5), "JA120");
  EXPECT_EQ(text(48, 20, 6), "XJA101");  // W1AW and the comment are skipped
  EXPECT_EQ(text(63, 12, 6), "XJA105");
  EXPECT_EQ(text(63, 23, 6), "XJA116");
  EXPECT_EQ(text(33, 24, 24), "Hit any key, ESC to quit");
  EXPECT_EQ(m.video().attrAt(33, 24), 2);

  // A key: page 2 holds the 37th match alone, then the end.
  ui.screen.InitVideo();
  ui.popups.stack().Clear();
  m.pushKey(keys::Enter);
  untilKeyWait([&] { spc.ShowSuperCheckPartial(qso("JA")); });
  EXPECT_EQ(text(33, 12, 6), "XJA117");
  EXPECT_EQ(text(33, 13, 6), "      ");
  EXPECT_EQ(text(48, 12, 6), "      ");
  EXPECT_EQ(text(33, 24, 24), "Hit any key             ");
}

TEST_F(SuperCheckFixture, PopupClosesWithoutTraceAfterEscOrTheLastPage) {
  load(numberedCalls(40, "JA"));
  ui.screen.WriteAt(1, 15, 0x1E, std::string(80, '#'));
  const auto before = m.video().bytes;
  m.pushKey(keys::Esc);  // on the full first page: the search ends
  spc.ShowSuperCheckPartial(qso("JA"));
  EXPECT_EQ(m.video().bytes, before);
  EXPECT_TRUE(ui.popups.stack().empty());
  EXPECT_TRUE(m.cursorVisible());

  m.pushKeys({keys::Enter, keys::Enter});  // page 1, then the end of page 2
  spc.ShowSuperCheckPartial(qso("JA"));
  EXPECT_EQ(m.video().bytes, before);
  EXPECT_EQ(m.keysLeft(), 0u);
}

TEST_F(SuperCheckFixture, PopupWithoutFileSaysHitAnyKeyAtOnce) {
  spc.LoadSuperCheckFile("NOFILE.SPC");
  untilKeyWait([&] { spc.ShowSuperCheckPartial(qso("JA1ABC")); });
  EXPECT_EQ(text(33, 12, 20), std::string(20, ' '));
  EXPECT_EQ(text(33, 24, 11), "Hit any key");
}

TEST_F(SuperCheckFixture, SuperCheck2ShowsTheFirst16MatchesInFileOrder) {
  load(numberedCalls(20, "DL"));
  ui.screen.WriteAt(1, 10, 0x1E, std::string(80, '#'));
  const WindowState state = ui.screen.GetWindowState();
  spc.ToggleSuperCheck2();
  EXPECT_TRUE(spc.superCheck2Open());
  EXPECT_EQ(ui.screen.GetWindowState(), state);
  EXPECT_FALSE(m.cursorVisible());
  EXPECT_EQ(text(2 + (24 - 11) / 2 + 1, 3, 11), "SuperCheck2");
  EXPECT_EQ(m.video().charAt(3, 3), 0x01);
  EXPECT_EQ(m.video().charAt(26, 20), 0x04);
  EXPECT_EQ(text(12, 20, 14), std::string("Alt-E\x06" "to\x06" "close"));
  EXPECT_EQ(m.video().attrAt(12, 20), 14);
  EXPECT_EQ(m.video().attrAt(21, 20), 14);
  EXPECT_EQ(text(4, 10, 22), std::string(22, ' '));  // cleared over the background

  spc.RefreshSuperCheck2(qso("DL1"));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(text(4, 4 + i, 22), " DL" + std::to_string(101 + i) + std::string(16, ' ')) << i;
    EXPECT_EQ(m.video().attrAt(5, 4 + i), 15);
  }
  spc.RefreshSuperCheck2(qso("DL120"));
  EXPECT_EQ(text(5, 4, 5), "DL120");
  EXPECT_EQ(text(5, 5, 5), "     ");
  spc.RefreshSuperCheck2(qso(""));  // an empty call blanks the window
  for (int r = 4; r <= 19; ++r) EXPECT_EQ(text(4, r, 22), std::string(22, ' ')) << r;

  spc.ToggleSuperCheck2();  // closing blanks the whole rectangle
  EXPECT_FALSE(spc.superCheck2Open());
  for (int r = 3; r <= 20; ++r) EXPECT_EQ(text(3, r, 24), std::string(24, ' ')) << r;
  EXPECT_EQ(text(1, 10, 2), "##");
  EXPECT_EQ(text(27, 10, 2), "##");
}

}  // namespace
}  // namespace zum::test
