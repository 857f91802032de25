// The scratch sheet (Alt-S): up to ten noted stations (frequency, call, exchange) kept for
// the run; picking one copies its call and exchange into the QSO in hand.
#pragma once

#include <array>
#include <string_view>

#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

struct ScreenLayer;

// A typed note as a sheet line: a blank, then frequency, call and exchange padded to 7, 12
// and 9 characters. Blanks and commas separate the fields; a run of them counts once.
ShortString<29> FormatScratchLine(std::string_view typed);

class ScratchSheet {
 public:
  static constexpr int kLines = 11;
  explicit ScratchSheet(ScreenLayer& ui);

  void ShowScratchSheet(QsoRecord& q, bool editMode);
  // Adds a formatted line; with all ten places in use the oldest one goes.
  void addLine(const ShortString<29>& line);
  int count() const;  // lines up to the first empty one, the new-data line included
  const ShortString<29>& line(int i) const { return lines_[static_cast<std::size_t>(i - 1)]; }

 private:
  void drawLine(int i, bool highlighted);
  ScreenLayer& ui_;
  std::array<ShortString<29>, kLines> lines_;
};

}  // namespace zum
