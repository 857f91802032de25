#include "tools/scratch_sheet.h"

#include <string>

#include "logger/program.h"

namespace zum {

ShortString<29> FormatScratchLine(std::string_view typed) {
  std::array<std::string, 3> fields;
  static constexpr std::array<std::size_t, 3> kWidths = {7, 12, 9};
  std::size_t field = 0;
  bool prevSeparator = false;
  for (std::size_t i = 0; i < typed.size() && field < 3; ++i) {
    char c = typed[i];
    bool sep = (c == ' ' || c == ',');
    if (sep) {
      if (!prevSeparator) ++field;
    } else if (fields[field].size() < kWidths[field]) {
      fields[field] += c;
    }
    prevSeparator = sep;
  }
  std::string out = " ";
  for (std::size_t f = 0; f < 3; ++f) {
    std::string v = fields[f];
    v.resize(kWidths[f], ' ');
    out += v;
  }
  return ShortString<29>(std::string_view(out));
}

ScratchSheet::ScratchSheet(ScreenLayer& ui) : ui_(ui) { lines_[0] = "          New  data          "; }

int ScratchSheet::count() const {
  int n = 0;
  while (n < kLines && !lines_[static_cast<std::size_t>(n)].empty()) ++n;
  return n;
}

void ScratchSheet::addLine(const ShortString<29>& line) {
  int n = count();
  if (n >= kLines) {
    for (int i = 2; i < kLines; ++i) lines_[static_cast<std::size_t>(i - 1)] = lines_[static_cast<std::size_t>(i)];
    lines_[kLines - 1] = line;
  } else {
    lines_[static_cast<std::size_t>(n)] = line;
  }
}

void ScratchSheet::drawLine(int i, bool highlighted) {
  Screen& s = ui_.screen;
  if (highlighted) {
    s.SetHighlightMode(true);
    s.WriteAt(43, i + 3, kAttrMenuHighlight, line(i));
    s.SetHighlightMode(false);
  } else {
    s.WriteAt(43, i + 3, kAttrBrightWhite, line(i));
  }
}

void ScratchSheet::ShowScratchSheet(QsoRecord& q, bool editMode) {
  Screen& s = ui_.screen;
  s.SetHighlightMode(false);
  int n = count();
  int longest = 0;
  for (int i = 1; i <= n; ++i) longest = std::max(longest, static_cast<int>(line(i).size()));
  // Line i stands at row i + 3, so the bottom frame goes one row below the last line.
  ui_.popups.OpenPopup(42, 3, longest + 44, n + 4, "Scratch Sheet", 4, 4);
  s.console().clearWindow();
  for (int i = 1; i <= n; ++i) s.WriteAt(43, i + 3, kAttrBrightWhite, line(i));
  int sel = 1;
  drawLine(sel, true);
  for (;;) {
    std::uint16_t key = ui_.keyboard.WaitKey();
    if (key == keys::Esc) {
      sel = 0;
      break;
    }
    if (key == keys::Enter) break;
    if (key == keys::GreyUp || key == keys::GreyDown) {
      drawLine(sel, false);
      if (key == keys::GreyUp) sel = sel > 1 ? sel - 1 : n;
      else sel = sel < n ? sel + 1 : 1;
      drawLine(sel, true);
    }
  }
  if (sel == 1) {
    ui_.popups.OpenPopup(47, 18, 78, 20, "", 4, 4);
    s.WriteAt(48, 18, kAttrYellow, "freq");
    s.WriteAt(56, 18, kAttrYellow, "call");
    s.WriteAt(66, 18, kAttrYellow, "exchange");
    s.console().clearWindow();
    EditResult r = ui_.editors.EditField(1, 1, 28, true, true, true, "");
    if (!r.escaped) addLine(FormatScratchLine(r.text));
    ui_.popups.ClosePopup();
  } else if (sel >= 2) {
    std::string l = line(sel).str();
    l.resize(29, ' ');
    q.setCall(l.substr(8, 10));
    q.setRcvdNumber(l.substr(20, 4));
  }
  ui_.popups.ClosePopup();
  if (editMode) s.SetHighlightMode(true);
}

}  // namespace zum
