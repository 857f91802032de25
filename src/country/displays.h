// The title window, the "Country/Prefix" window and the "Prefixes worked" browser.
#pragma once

#include <cstdint>
#include <string_view>

#include "country/country.h"
#include "logger/score.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

class CountryDisplays {
 public:
  CountryDisplays(Screen& screen, Keyboard& keyboard, Popups& popups);

  // Title window (39, 2)-(80, 4): year, contest name, mode, CW speed.
  void ShowTitleWindow(bool cwMode, int cwSpeed);
  // The empty country window (39, 16)-(80, 24) with its labels.
  void ShowCountryWindow(std::uint8_t attr);
  // The country window filled for a call: main prefix, name, continent, WPX prefix and
  // "New prefix!" when the prefix is not yet worked.
  void ShowCallCountry(const CountryTable& countries, const ScoreTables& score, const QsoRecord& r);
  // The browser of worked prefixes (Alt-M), one group per first character.
  void ShowWorkedPrefixes(const PrefixSet& prefixes, bool editMode);

  int browserLetter() const { return browserLetter_; }

 private:
  void showGroup(const PrefixSet& prefixes);

  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  int browserLetter_ = 1;  // 1..26 "A".."Z", 27..36 "0".."9"
};

}  // namespace zum
