// The figures of a contest log's report page: the totals of the logger's recalculation for
// the whole log, and, from the records that can be placed in time and band, the QSOs and new
// prefixes per clock hour, the best rates, the operating time and the score over time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/contest_log.h"
#include "country/country.h"
#include "logger/qso_log.h"

namespace zum {

// The hour charts cover the 48 clock hours from 00:00 UTC of the first QSO's day.
constexpr int kChartHours = 48;
constexpr int kChartMinutes = kChartHours * 60;
constexpr std::size_t kContinentCount = kContinentNames.size();

// Two QSOs less than this many minutes apart count as operating time between them.
constexpr std::int64_t kOperatingGapMinutes = 30;

struct BandFigures {
  std::int32_t qsos = 0, points = 0, prefixes = 0;
  std::array<std::int32_t, kContinentCount> continentQsos{};
};

// The most QSOs within a window of consecutive clock minutes, and the window's first minute
// (the earliest such window).
struct BestRate {
  int qsos = 0;
  std::int64_t startMinute = 0;  // since the chart's start
};

struct SkippedRecord {
  std::size_t record = 0;  // 1-based, in file order
  int serial = 0;
  std::string damage;      // what is wrong with it
};

struct ScorePoint {
  std::int64_t minute = 0;  // of the QSO, since the chart's start
  std::int64_t score = 0;   // of the log up to and including this QSO
};

struct LogFigures {
  // The recalculation over every record, as zumcbr claims the score.
  std::size_t records = 0;
  std::int32_t qsos = 0, points = 0, prefixes = 0;
  std::int64_t score = 0;
  std::array<BandFigures, kBandCount> bands{};

  // The records placed in time and band, the only ones drawn.
  std::size_t drawn = 0;
  std::chrono::sys_days chartStart{};  // 00:00 UTC of the first drawn QSO's day
  std::int64_t firstMinute = 0, lastMinute = 0;
  std::array<std::array<std::int32_t, kBandCount>, kChartHours> hourQsos{};
  std::array<std::int32_t, kChartHours> hourPrefixes{};
  std::size_t beyondChart = 0;  // drawn QSOs after the chart's 48 hours
  BestRate best10, best60;
  std::int64_t operatingMinutes = 0;
  std::vector<ScorePoint> scoreLine;  // one point per drawn QSO, in log order
  std::vector<SkippedRecord> skipped;
};

constexpr int kBest10Minutes = 10, kBest60Minutes = 60;

// Scores `log` with the logger's recalculation (its computed fields are rewritten) against
// `countries`, and works out its figures; `years` gives each QSO's year.
LogFigures logFigures(QsoLog& log, const CountryTable& countries, const QsoYears& years);

}  // namespace zum
