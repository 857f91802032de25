#include "country/displays.h"

#include <string>

#include "logger/wpx_prefix.h"

namespace zum {
namespace {

constexpr int kGroups = 36;           // "A".."Z", then "0".."9"
constexpr int kBrowserRows = 19;      // interior rows 2..20
constexpr int kBrowserColumns = 10;   // at interior columns 2, 8, ..., 56

char groupChar(int group) { return group <= 26 ? static_cast<char>('A' + group - 1) : static_cast<char>('0' + group - 27); }

}  // namespace

CountryDisplays::CountryDisplays(Screen& screen, Keyboard& keyboard, Popups& popups)
    : screen_(screen), keyboard_(keyboard), popups_(popups) {}

void CountryDisplays::ShowTitleWindow(bool cwMode, int cwSpeed) {
  Console& con = screen_.console();
  WindowState saved = screen_.GetWindowState();
  std::string title = std::to_string(screen_.machine().now().year) + " CQ World Prefix Contest " + (cwMode ? "CW" : "PH");
  con.window(39, 2, 80, 4);
  screen_.DrawFrame(title, screen_.ActiveFrameSet(), 11, 11);
  con.highVideo();
  con.clearWindow();
  con.gotoXY(1, 1);
  con.write(" INS ST  ");
  con.writeInt(cwSpeed, 2);
  con.write(" WPM");
  screen_.SetWindowState(saved);
}

void CountryDisplays::ShowCountryWindow(std::uint8_t attr) {
  Console& con = screen_.console();
  WindowState saved = screen_.GetWindowState();
  con.window(39, 16, 80, 24);
  screen_.DrawFrame("Country/Prefix", screen_.ActiveFrameSet(), attr, attr);
  con.clearWindow();
  con.textColor(3);
  con.gotoXY(2, 2);
  con.writeLine("Country:");
  con.gotoXY(1, 6);
  con.write(" Prefix :");
  screen_.SetWindowState(saved);
}

void CountryDisplays::ShowCallCountry(const CountryTable& countries, const ScoreTables& score, const QsoRecord& r) {
  const CountryRecord& c = countries[countries.CountryOfCall(r)];
  ShortString<10> prefix = wpxPrefix(r);
  // Screen coordinates, whatever the console window is.
  screen_.WriteAt(50, 18, kAttrBrightWhite, std::string(30, ' '));
  screen_.WriteAt(50, 18, kAttrBrightWhite, c.mainPrefix.view());
  screen_.WriteAt(41, 20, kAttrBrightWhite, std::string(39, ' '));
  screen_.WriteAt(41, 20, kAttrBrightWhite, c.name.view());
  screen_.WriteAt(66, 20, 0x0A, kContinentNames[c.continent < kContinentNames.size() ? c.continent : 0]);
  screen_.WriteAt(50, 22, kAttrBrightWhite, std::string(30, ' '));
  screen_.WriteAt(50, 22, kAttrBrightWhite, prefix.view());
  if (score.prefixIsNew(prefix.view().substr(0, 6))) screen_.WriteAt(66, 22, kAttrYellow, "New prefix!");
}

void CountryDisplays::showGroup(const PrefixSet& prefixes) {
  Console& con = screen_.console();
  con.clearWindow();
  con.textColor(3);
  con.gotoXY(2, 1);
  con.write(groupChar(browserLetter_));
  con.gotoXY(47, 1);
  con.write("ROLLUP, ROLLDOWN, ESC");
  con.textColor(7);
  int n = 0;
  for (const auto& p : prefixes.bucket(static_cast<std::uint8_t>(groupChar(browserLetter_)))) {
    if (n >= kBrowserRows * kBrowserColumns) break;
    con.gotoXY(2 + 6 * (n / kBrowserRows), 2 + n % kBrowserRows);
    con.write(p.view());
    ++n;
  }
}

void CountryDisplays::ShowWorkedPrefixes(const PrefixSet& prefixes, bool editMode) {
  if (editMode) screen_.SetHighlightMode(false);
  screen_.HideCursor();
  popups_.OpenPopup(10, 3, 80, 24, "Prefixes worked", 4, 4);
  showGroup(prefixes);
  std::uint16_t key = keyboard_.WaitKey();
  while (key != keys::Esc) {
    std::uint8_t ch = keyChar(key);
    int group = 0;
    if (ch >= '0' && ch <= '9') group = 27 + (ch - '0');
    if (ch >= 'A' && ch <= 'Z') group = 1 + (ch - 'A');
    if (key == keys::PageDown || key == keys::GreyPageDown) group = browserLetter_ == kGroups ? 1 : browserLetter_ + 1;
    if (key == keys::PageUp || key == keys::GreyPageUp) group = browserLetter_ == 1 ? kGroups : browserLetter_ - 1;
    if (group != 0) {
      browserLetter_ = group;
      showGroup(prefixes);
    }
    key = keyboard_.ReadKeyCode();
  }
  popups_.ClosePopup();
  if (editMode) screen_.SetHighlightMode(true);
  screen_.ShowCursor();
}

}  // namespace zum
