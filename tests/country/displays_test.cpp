// The title window, the country window and the worked-prefix browser on a headless machine.
#include <gtest/gtest.h>

#include "country/displays.h"
#include "harness.h"
#include "logger/program.h"

namespace zum::test {
namespace {

const std::string kCountries =
    "test\r\n"
    "Japan                     25   JA     AS *\r\n  JA;\r\n"
    "United States             5    K      NA\r\n  K,W;\r\n"
    "end of file cqww.dat\r\n";

class Displays : public ::testing::Test {
 protected:
  Displays() {
    ui.screen.ClearScreenDirect();
    countries.loadText(kCountries);
  }
  HeadlessMachine m;
  ScreenLayer ui{m};
  CountryTable countries;
  ScoreTables score{countries};
  CountryDisplays displays{ui.screen, ui.keyboard, ui.popups};

  bool runsOutOfKeys(bool editMode = false) {
    try {
      displays.ShowWorkedPrefixes(score.prefixes(), editMode);
    } catch (const KeysExhausted&) {
      return true;
    }
    return false;
  }
  // The browser's interior starts at column 11, row 4.
  std::string cell(int col, int row, int len) const { return m.text(10 + col, 3 + row, len); }
};

TEST_F(Displays, TitleWindow) {
  DateTime d;
  d.year = 1999;
  m.setNow(d);
  displays.ShowTitleWindow(true, 32);
  std::string title = "1999 CQ World Prefix Contest CW";
  EXPECT_EQ(m.text(39 + (42 - 31) / 2, 2, 31), title);  // centred on the top line
  EXPECT_EQ(m.video().attrAt(44, 2), 11);
  EXPECT_EQ(m.video().attrAt(39, 3), 11);
  EXPECT_EQ(m.text(40, 3, 16), " INS ST  32 WPM ");
  EXPECT_EQ(m.video().attrAt(40, 3) & 0x08, 0x08);  // high intensity
  displays.ShowTitleWindow(false, 5);
  EXPECT_EQ(m.text(44, 2, 31), "1999 CQ World Prefix Contest PH");
  EXPECT_EQ(m.text(40, 3, 15), " INS ST   5 WPM");
}

TEST_F(Displays, CountryWindowAndTheCallInIt) {
  displays.ShowCountryWindow(4);
  EXPECT_EQ(m.text(53, 16, 14), "Country/Prefix");
  EXPECT_EQ(m.video().attrAt(39, 24), 4);
  EXPECT_EQ(m.text(41, 18, 8), "Country:");
  EXPECT_EQ(m.video().attrAt(41, 18) & 0x0F, 3);
  EXPECT_EQ(m.text(40, 22, 9), " Prefix :");

  QsoRecord r;
  r.setCall("JA1ABC");
  displays.ShowCallCountry(countries, score, r);
  EXPECT_EQ(m.text(50, 18, 4), "JA  ");
  EXPECT_EQ(m.text(41, 20, 25), "Japan                    ");
  EXPECT_EQ(m.text(66, 20, 5), "Asia ");
  EXPECT_EQ(m.video().attrAt(66, 20), 0x0A);
  EXPECT_EQ(m.text(50, 22, 4), "JA1 ");
  EXPECT_EQ(m.text(66, 22, 11), "New prefix!");
  EXPECT_EQ(m.video().attrAt(66, 22), 0x0E);
  EXPECT_EQ(m.video().attrAt(50, 18), 0x0F);

  r.setCall("QQ1ABC");
  displays.ShowCallCountry(countries, score, r);
  EXPECT_EQ(m.text(50, 18, 4), "??? ");
  EXPECT_EQ(m.text(41, 20, 25), "Unknown                  ");
  EXPECT_EQ(m.text(66, 20, 5), "Asia ");  // the home continent
  EXPECT_EQ(m.text(50, 22, 4), "QQ1 ");

  score.addPrefix(r);
  r.setCall("QQ1XYZ/P");
  displays.ShowCallCountry(countries, score, r);
  EXPECT_EQ(m.text(50, 22, 4), "QQ1 ");
  EXPECT_EQ(m.text(66, 22, 11), std::string(11, ' '));  // QQ1 is worked now
}

// The entry line calls it with the console window on the log window: the country area is
// still blanked where it is, and nothing lands in the log window.
TEST_F(Displays, CallCountryInScreenCoordinatesFromTheLogWindow) {
  displays.ShowCountryWindow(4);
  ui.screen.WriteAt(50, 18, 0x0F, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  ui.screen.WriteAt(41, 20, 0x0F, "United States of America North America");
  ui.screen.WriteAt(50, 22, 0x0F, "W1AW/4    New prefix!");
  const std::string logBefore = m.text(2, 19, 36) + m.text(2, 21, 36);
  ui.screen.console().window(2, 3, 37, 23);
  QsoRecord r;
  r.setCall("JA1ABC");
  score.addPrefix(r);
  displays.ShowCallCountry(countries, score, r);
  EXPECT_EQ(m.text(50, 18, 30), "JA" + std::string(28, ' '));
  EXPECT_EQ(m.text(41, 20, 39), "Japan                    Asia          ");
  EXPECT_EQ(m.text(50, 22, 30), "JA1" + std::string(27, ' '));
  EXPECT_EQ(m.text(2, 19, 36) + m.text(2, 21, 36), logBefore);
}

TEST_F(Displays, BrowserGroupsKeysAndMemory) {
  PrefixSet& set = const_cast<PrefixSet&>(score.prefixes());
  for (int i = 1; i <= 200; ++i) set.insert(std::string("K").append(std::to_string(i)));
  set.insert("JA1");
  m.typeText("K");
  EXPECT_TRUE(runsOutOfKeys());
  EXPECT_EQ(m.text(38, 3, 15), "Prefixes worked");
  EXPECT_EQ(cell(2, 1, 1), "K");
  EXPECT_EQ(cell(47, 1, 21), "ROLLUP, ROLLDOWN, ESC");
  std::vector<std::string> inOrder;
  for (const auto& p : set.bucket('K')) inOrder.push_back(p.str());
  EXPECT_EQ(cell(2, 2, 4), inOrder[0] + std::string(4 - inOrder[0].size(), ' '));
  EXPECT_EQ(cell(2, 20, static_cast<int>(inOrder[18].size())), inOrder[18]);
  EXPECT_EQ(cell(8, 2, static_cast<int>(inOrder[19].size())), inOrder[19]);
  EXPECT_EQ(cell(56, 20, static_cast<int>(inOrder[189].size())), inOrder[189]);
  std::string all;
  for (int row = 2; row <= 20; ++row) all += cell(1, row, 69) + "|";
  EXPECT_EQ(all.find(" " + inOrder[190] + " "), std::string::npos);  // the first 190 only
  EXPECT_EQ(m.video().attrAt(12, 5) & 0x0F, 7);
  EXPECT_FALSE(m.cursorVisible());

  // Reopened after leaving it on "K": "K" again. Esc closes.
  ui.screen.FillRun(12, 4, 1, ' ', 7);
  EXPECT_TRUE(runsOutOfKeys());
  EXPECT_EQ(cell(2, 1, 1), "K");
  m.typeText("j");  // lower case does nothing
  m.pushKey(keys::Esc);
  EXPECT_FALSE(runsOutOfKeys());
  EXPECT_EQ(displays.browserLetter(), 11);
  EXPECT_TRUE(m.cursorVisible());
  EXPECT_EQ(ui.popups.stack().depth(), 2);  // the unfinished runs left their pop-ups open
}

TEST_F(Displays, PageKeysWrapAround) {
  struct Case {
    std::vector<std::uint16_t> keys;
    int group;
    const char* shown;
  };
  const Case cases[] = {
      {{keys::PageUp}, 36, "9"},
      {{keys::GreyPageUp, keys::PageDown}, 1, "A"},
      {{'9', keys::GreyPageDown}, 1, "A"},
      {{'0'}, 27, "0"},
      {{'Z', keys::PageDown}, 27, "0"},
  };
  for (const Case& c : cases) {
    HeadlessMachine hm;
    ScreenLayer hui{hm};
    CountryDisplays d{hui.screen, hui.keyboard, hui.popups};
    for (auto k : c.keys) {
      if (k < 0x100) {
        hm.typeText(std::string(1, static_cast<char>(k)));
      } else {
        hm.pushKey(k);
      }
    }
    try {
      d.ShowWorkedPrefixes(score.prefixes(), false);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(d.browserLetter(), c.group) << c.shown;
    EXPECT_EQ(hm.text(12, 4, 1), c.shown);
    EXPECT_EQ(hm.text(12, 5, 5), "     ");  // no prefix in these groups
  }
}

}  // namespace
}  // namespace zum::test
