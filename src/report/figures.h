// The figures of a contest log's report page. The log is read twice: front to back for the
// claimed score (as the logger counts it, zumcbr's CLAIMED-SCORE), the damaged records and
// the contest's weekend; then in time order (a stable sort by date and time), checked as a
// log checker checks it: the contest period's 48 hours, the operating-time limit of a
// single operator, dupes at 0 points. Memory grows with the calls worked, not the QSOs.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "converter/call_book.h"
#include "converter/contest_log.h"
#include "converter/log_files.h"
#include "country/country.h"

namespace zum {

constexpr int kPeriodHours = 48;
constexpr std::int64_t kPeriodMinutes = kPeriodHours * 60;
constexpr std::size_t kContinentCount = kContinentNames.size();
// A gap of this many minutes or more between two logged QSOs is off time; a shorter one is
// operating time.
constexpr std::int64_t kOffTimeMinutes = 60;
constexpr int kDefaultOperatingHours = 36;
constexpr int kBest10Minutes = 10, kBest60Minutes = 60;
// Of each list (out of period, over the limit, dupes, damaged records) the page shows this
// many; the count names all.
constexpr std::size_t kListedQsos = 200;

struct ReportRules {
  // The period's first day; none: the Saturday of the weekend that holds most QSOs.
  std::optional<std::chrono::sys_days> start;
  // A single operator may operate `limitHours` of the 48; QSOs after that are not counted.
  bool singleOperator = true;
  int limitHours = kDefaultOperatingHours;
};

struct ListedQso {
  std::int64_t minute = 0;       // since the period's start; outside 0..2879 for one out of it
  std::uint8_t band = 0;
  std::uint16_t serial = 0;
  std::string call;
  std::int64_t firstMinute = 0;  // a dupe: when its call was first counted on the band
};

struct QsoList {
  std::int32_t count = 0;
  std::vector<ListedQso> listed;  // the first kListedQsos, in time order
  void add(ListedQso q) {
    ++count;
    if (listed.size() < kListedQsos) listed.push_back(std::move(q));
  }
};

struct DamagedRecord {
  std::size_t record = 0;  // 1-based, in file order
  std::uint16_t serial = 0;
  std::string damage;      // what is wrong with it
};

// From the QSO before the gap to the QSO after it, in minutes since the period's start.
struct OffTime {
  std::int64_t start = 0, end = 0;
};

struct HourFigures {
  std::array<std::int32_t, kBandCount> bands{};  // QSOs made in the hour, by band
  std::int32_t run = 0, searchAndPounce = 0;     // the same QSOs by their CQ flag
  std::int32_t counted = 0;                      // of them counted for the score
  std::int32_t newPrefixes = 0;
  std::int32_t qsos() const { return run + searchAndPounce; }
};

struct BandFigures {
  std::int32_t qsos = 0, dupes = 0, points = 0, prefixes = 0;  // counted QSOs, and the dupes
  std::array<std::int32_t, kContinentCount> continentQsos{};   // counted QSOs
};

// The most QSOs within a window of consecutive minutes that starts at a QSO, and the
// window's first minute (the earliest such window).
struct BestRate {
  std::int32_t qsos = 0;
  std::int64_t startMinute = 0;
};

// The counted score and prefixes at the end of a minute with a counted QSO.
struct ScorePoint {
  std::int64_t minute = 0;
  std::int64_t score = 0;
  std::int32_t prefixes = 0;
};

struct FirstPrefix {
  std::string prefix;
  std::int64_t minute = 0;
  std::uint8_t band = 0;
};

struct LogFigures {
  std::string call;              // the station scored
  std::uint16_t homeCountry = 0;

  // The whole file, in file order.
  std::size_t records = 0;       // whole records
  std::size_t tornBytes = 0;     // of a torn last record, left out
  std::int32_t damagedCount = 0;
  std::vector<DamagedRecord> damaged;  // the first kListedQsos
  Tally claimed;                 // as zumcbr claims it

  // The QSOs that can be placed, in time order.
  std::int32_t placed = 0;
  std::size_t cwRecords = 0, phoneRecords = 0;  // of them by mode
  std::chrono::sys_days periodStart{};
  std::int32_t inPeriod = 0;     // of them within the 48 hours: drawn
  QsoList outOfPeriod, overLimit, dupes;
  std::array<HourFigures, kPeriodHours> hours{};
  std::int64_t firstMinute = 0, lastMinute = 0;  // of the QSOs in the period
  std::vector<OffTime> offTimes;
  std::int64_t operatingMinutes = 0;
  bool limited = false;                       // a single operator's limit applies
  std::int64_t limitMinutes = 0;
  std::optional<std::int64_t> limitReached;   // the moment, minutes since the period's start
  BestRate best10, best60;
  std::int32_t run = 0, searchAndPounce = 0;  // QSOs in the period by their CQ flag
  std::array<BandFigures, kBandCount> bands{};
  Tally counted;                              // the score the log checker counts
  std::vector<ScorePoint> scoreLine;
  std::vector<FirstPrefix> prefixes;          // in the order first worked
};

// The station a log is scored for: its call, and the country file with its country as home.
struct ScoredStation {
  std::string call;
  const CountryTable* countries = nullptr;
};

// The figures of an opened log, whose QSOs are of the years `years` gives (the log's own).
// `calls` looks the calls up in the same country file as `station`; `onDamaged` hears of
// every damaged record as it is read, in file order.
LogFigures logFigures(TimeOrderedLog& log, CallBook& calls, const ScoredStation& station, const QsoYears& years,
                      const ReportRules& rules, const std::function<void(const DamagedRecord&)>& onDamaged = {});

// Minutes since the period's start as a clock: "Sat 25 May 2024 00:00 UTC" and its parts.
struct PeriodClock {
  std::chrono::sys_days start;
  std::chrono::sys_days dayOf(std::int64_t minute) const;
  std::string day(std::int64_t minute) const;   // "Sat 25 May"
  std::string year(std::int64_t minute) const;  // "2024"
  static std::string time(std::int64_t minute);  // "14:10"
  std::string when(std::int64_t minute) const;  // "Sat 25 May 2024 14:10 UTC"
};

// "47 h 58 min"
std::string durationText(std::int64_t minutes);

}  // namespace zum
