// Dupe check (same call on the same band) and the two partial checks of the log, all
// working from the in-memory log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logger/qso_log.h"
#include "logger/qso_record.h"
#include "logger/subsystems.h"
#include "platform/sound/sound.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

// Is the record's call a dupe on the record's band? selfPosition is the 1-based number of
// the log entry that is the record itself and must not count (in edit mode: the log file's
// position in records, which stands just behind the QSO being changed); 0 outside edit mode.
// Asked of the log's dupe index: the same cost on any length of log.
bool isDupe(const QsoLog& log, const QsoRecord& r, std::size_t selfPosition = 0);

// The indexes (0-based, log order) of the entries a partial check lists.
std::vector<std::size_t> partialMatchesBySubstring(const QsoLog& log, const QsoRecord& r, bool allBands);
std::vector<std::size_t> partialMatchesByPosition(const QsoLog& log, const QsoRecord& r, bool allBands);

// The list line of one QSO in a partial check: what it writes, in pieces by colour.
struct PartialListLine {
  std::string head;    // time, blank, call, blank (colour of the console before the line)
  std::string report;  // report as a number; a CW report starts one column to the left
  std::string tail;    // received number, blank, band (colour 7)
  bool cw = false;
};
PartialListLine partialListLine(const QsoRecord& r);

// The checks with their displays.
class DupeCheck {
 public:
  DupeCheck(Screen& screen, Keyboard& keyboard, Popups& popups, Speaker& speaker, const QsoLog& log);

  bool isDupe(const QsoRecord& r, std::size_t selfPosition = 0) const { return zum::isDupe(log_, r, selfPosition); }

  // The DUPE display on the entry line (entryRow of the log window, the console window):
  // "DUPE!!!!  " over the call, a 750 Hz tone of 400 ms (or a silent pause), the call in the
  // dupe colour, then a key. The caller clears the line afterwards. `where`: the other
  // position of the station that logged the call, shown in the columns of the received
  // number and the band while the key is awaited.
  void showDupe(const QsoRecord& r, int entryRow, bool editMode, bool dupeBeep, const std::string& where = {});

  // The partial-check lists in their pop-up, 12 QSOs a page; the station's other positions'
  // matches follow this position's own, each with the position's name after it.
  using StationMatches = std::vector<Subsystems::StationMatch>;
  void partialBySubstring(const QsoRecord& r, bool allBands, std::uint8_t partialTextAttr,
                          const StationMatches& station = {});
  void partialByPosition(const QsoRecord& r, bool allBands, std::uint8_t partialTextAttr,
                         const StationMatches& station = {});

 private:
  void showList(const std::vector<std::size_t>& matches, const StationMatches& station, std::uint8_t partialTextAttr);

  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  Speaker& speaker_;
  const QsoLog& log_;
};

}  // namespace zum
