// The station's score over several positions' logs: a call worked on a band counts once for
// the station, a prefix once, credited to the position that worked it first in time order.
// The station window and the station's Cabrillo both count this way.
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

}  // namespace zum
