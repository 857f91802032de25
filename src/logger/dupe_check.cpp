#include "logger/dupe_check.h"

#include <cstdio>

namespace zum {
namespace {

constexpr std::array<std::string_view, kBandCount> kPartialBandTexts = {"1.9  ", "3.5  ", "7    ",
                                                                        "14   ", "21   ", "28   "};

// The pattern of the substring check: the call up to its first blank, but always its first
// character, so that an empty call gives a single blank that matches nothing.
std::string_view substringPattern(const QsoRecord& r) {
  std::string_view call = r.callView();
  std::size_t blank = call.find(' ');
  if (blank == 0) blank = 1;
  return call.substr(0, blank);
}

// A counted entry of the scope: this band, or all bands; damaged records are in no list.
bool inScope(const LogEntry& e, const QsoRecord& r, bool allBands) {
  return !e.damaged && (allBands || e.qso.band == r.band);
}

// The colour of another position's name in the partial lists.
constexpr std::uint8_t kStationMarkAttr = 0x0E;

}  // namespace

bool isDupe(const QsoLog& log, const QsoRecord& r, std::size_t selfPosition) {
  const LogEntry mine = makeEntry(r);
  const std::string_view key = mine.dupeKey.view();
  std::size_t n = log.dupeCount(key, r.band);
  // The QSO being changed does not clash with itself.
  if (n > 0 && selfPosition >= 1 && selfPosition <= log.size()) {
    const LogEntry& self = log[selfPosition - 1];
    if (!self.damaged && self.qso.band == r.band && self.dupeKey.view() == key) --n;
  }
  return n > 0;
}

std::vector<std::size_t> partialMatchesBySubstring(const QsoLog& log, const QsoRecord& r, bool allBands) {
  std::string_view pattern = substringPattern(r);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const LogEntry& e = log[i];
    if (inScope(e, r, allBands) && e.callText.view().find(pattern) != std::string_view::npos) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> partialMatchesByPosition(const QsoLog& log, const QsoRecord& r, bool allBands) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const LogEntry& e = log[i];
    if (!inScope(e, r, allBands)) continue;
    bool match = true;
    for (std::size_t k = 0; k < r.call.size() && match; ++k) match = r.call[k] == ' ' || r.call[k] == e.qso.call[k];
    if (match) out.push_back(i);
  }
  return out;
}

PartialListLine partialListLine(const QsoRecord& r) {
  PartialListLine line;
  char time[8];
  std::snprintf(time, sizeof time, "%04d", static_cast<int>(r.time) % 10000);
  line.head = std::string(time) + " " + std::string(r.callView()) + " ";
  line.cw = r.mode == kModeCw;
  int idx = r.rstIndex <= 8 ? r.rstIndex : 8;
  // CW 519..599 as a number, one column to the left over the blank after the call; phone 51..59.
  line.report = std::string(line.cw ? kCwReports[static_cast<std::size_t>(idx)]
                                    : kPhoneReports[static_cast<std::size_t>(idx)].substr(1));
  line.tail = std::string(r.rcvdView()) + " " +
              std::string(kPartialBandTexts[r.band < kBandCount ? r.band : 0]);
  return line;
}

DupeCheck::DupeCheck(Screen& screen, Keyboard& keyboard, Popups& popups, Speaker& speaker, const QsoLog& log)
    : screen_(screen), keyboard_(keyboard), popups_(popups), speaker_(speaker), log_(log) {}

void DupeCheck::showDupe(const QsoRecord& r, int entryRow, bool editMode, bool dupeBeep, const std::string& where) {
  Console& con = screen_.console();
  con.gotoXY(11, entryRow);
  con.write("DUPE!!!!  ");
  Machine& m = screen_.machine();
  if (dupeBeep) {
    speaker_.sound(750);
    m.delay(400);
    speaker_.noSound();
  } else {
    m.delay(400);
  }
  screen_.HideCursor();
  // The call in the dupe colour, at its columns of the entry line.
  int row = con.windowTop() + entryRow;
  screen_.WriteAt(12, row, editMode ? 0x4D : 0x0D, r.callView());
  // The other position's name over the number and band columns, which come back after the key.
  constexpr int kWhereCol = 26, kWhereLen = 9;
  std::array<std::pair<std::uint8_t, std::uint8_t>, kWhereLen> saved{};
  if (!where.empty()) {
    const VideoMemory& v = screen_.video();
    for (int i = 0; i < kWhereLen; ++i) saved[static_cast<std::size_t>(i)] = {v.charAt(kWhereCol + i, row), v.attrAt(kWhereCol + i, row)};
    std::string text = "@";
    text += where.substr(0, kWhereLen - 1);
    text.resize(kWhereLen, ' ');
    screen_.WriteAt(kWhereCol, row, editMode ? 0x4D : 0x0D, text);
  }
  // The dismissing key is one pressed on seeing DUPE: what was typed ahead (the rest of the
  // exchange, say) would otherwise dismiss it and start the next call.
  keyboard_.DiscardTypedAhead();
  keyboard_.WaitKeyEsc();
  if (!where.empty())
    for (int i = 0; i < kWhereLen; ++i)
      screen_.PutCharAt(kWhereCol + i, row, saved[static_cast<std::size_t>(i)].second, saved[static_cast<std::size_t>(i)].first);
  screen_.ShowCursor();
}

void DupeCheck::partialBySubstring(const QsoRecord& r, bool allBands, std::uint8_t partialTextAttr,
                                   const StationMatches& station) {
  showList(partialMatchesBySubstring(log_, r, allBands), station, partialTextAttr);
}

void DupeCheck::partialByPosition(const QsoRecord& r, bool allBands, std::uint8_t partialTextAttr,
                                  const StationMatches& station) {
  showList(partialMatchesByPosition(log_, r, allBands), station, partialTextAttr);
}

void DupeCheck::showList(const std::vector<std::size_t>& matches, const StationMatches& station,
                         std::uint8_t partialTextAttr) {
  Console& con = screen_.console();
  popups_.OpenPopup(42, 10, 80, 24, "Partial Check", 4, 4);
  con.clearWindow();
  int row = 0;
  bool quit = false;
  const std::size_t total = matches.size() + station.size();
  for (std::size_t k = 0; k < total; ++k) {
    ++row;
    if (row > 12) {
      con.gotoXY(1, 13);
      con.write("Hit any key, ESC to quit");
      if (keyboard_.WaitKeyEsc()) {
        quit = true;
        break;
      }
      con.clearWindow();
      row = 1;
    }
    const bool own = k < matches.size();
    const QsoRecord& qso = own ? log_[matches[k]].qso : station[k - matches.size()].qso;
    PartialListLine line = partialListLine(qso);
    con.gotoXY(1, row);
    con.write(line.head);
    con.textColor(partialTextAttr);
    if (line.cw) con.gotoXY(con.whereX() - 1, row);
    con.write(line.report);
    con.textColor(7);
    con.write(line.tail);
    if (!own) {
      // Another position's QSO: its name after the band.
      con.textColor(kStationMarkAttr);
      con.write(station[k - matches.size()].position.substr(0, 8));
      con.textColor(7);
    }
  }
  if (!quit) {
    con.gotoXY(1, 13);
    con.write("Hit any key");
    keyboard_.WaitKey();
  }
  con.clearWindow();
  popups_.ClosePopup();
  screen_.ShowCursor();
}

}  // namespace zum
