// The station's score over several positions' logs: a call worked on a band counts once for
// the station, a prefix once, credited to the position that worked it first: in the
// stream's order when the logs come from the station's stream (the station window, zumcbr
// --net), in time order for log files. An entry marked damaged counts nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "country/country.h"
#include "logger/qso_log.h"

namespace zum {

struct StationScore {
  struct Row {
    std::string position;
    std::int32_t qsos = 0, points = 0, prefixes = 0;
  };
  std::vector<Row> rows;  // one per log, in the order given
  std::int32_t qsos = 0, points = 0, prefixes = 0;
  std::int64_t score() const { return static_cast<std::int64_t>(points) * prefixes; }
};

struct PositionQsos {
  std::string position;
  const QsoLog* log;
};

// The QSOs of all logs in time order (month, day, time; the order given where equal), as
// (log index, entry).
std::vector<std::pair<std::size_t, const LogEntry*>> inTimeOrder(const std::vector<PositionQsos>& logs);

StationScore scoreStation(const CountryTable& countries, const std::vector<PositionQsos>& logs);
// A serial number the station gave to more than one QSO of one sequence (its counter was
// out of reach and positions numbered on alone).
struct SerialDouble {
  int band = -1;  // the band's sequence; -1: the station's one
  int serial = 0;
  std::vector<std::pair<std::string, std::string>> qsos;  // (position, call)
};
std::vector<SerialDouble> serialDoubles(const std::vector<PositionQsos>& logs, bool perBand);
// One line of it: "serial 101 given twice: RUN1 K1AR, MULT W1AW" (with " on 14 MHz").
std::string serialDoubleText(const SerialDouble& d);

// The same over QSOs in a given order, as (row, entry); one row per name.
StationScore scoreInOrder(const CountryTable& countries, const std::vector<std::string>& rows,
                          const std::vector<std::pair<std::size_t, const LogEntry*>>& ordered);

}  // namespace zum
