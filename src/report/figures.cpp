#include "report/figures.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "logger/score.h"

namespace zum {

namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

std::int64_t dayNumber(int year, int month, int day) {
  using namespace std::chrono;
  return sys_days(std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                  std::chrono::day(static_cast<unsigned>(day)))
      .time_since_epoch()
      .count();
}

// 0 Sunday ... 6 Saturday.
int weekdayOf(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 4) % 7); }

// The Saturday of the weekend nearest to `day`: its own for a Saturday or Sunday, the one
// before for Monday to Wednesday, the one after for Thursday and Friday.
std::int64_t nearestSaturday(std::int64_t day) {
  const int back = (weekdayOf(day) + 1) % 7;  // days since the Saturday before (or of) it
  return back >= 5 ? day + (7 - back) : day - back;
}

BestRate bestRate(const std::vector<std::int32_t>& perMinute, const std::vector<std::int64_t>& before, std::int64_t window) {
  BestRate best;
  const auto n = static_cast<std::int64_t>(perMinute.size());
  for (std::int64_t m = 0; m < n; ++m) {
    if (perMinute[static_cast<std::size_t>(m)] == 0) continue;
    const std::int64_t end = std::min(n, m + window);
    const auto q = static_cast<std::int32_t>(before[static_cast<std::size_t>(end)] - before[static_cast<std::size_t>(m)]);
    if (q > best.qsos) best = {q, m};
  }
  return best;
}

}  // namespace

LogFigures logFigures(TimeOrderedLog& log, CallBook& calls, const ScoredStation& station, const QsoYears& years,
                      const ReportRules& rules, const std::function<void(const DamagedRecord&)>& onDamaged) {
  LogFigures f;
  const CountryTable& countries = *station.countries;
  const ScoreTables points(countries);  // the QSO points of this station
  f.call = station.call;
  f.homeCountry = countries.HomeCountry();
  auto dayOf = [&](const QsoRecord& r) { return dayNumber(years.of(r), r.month, r.day); };

  // ---- the file front to back: the claimed score, the damaged records, the weekend ----
  ClaimedScore claimed(calls, countries);
  std::int64_t earliestDay = 0;
  std::map<std::int64_t, std::int32_t> weekendQsos;  // by Saturday
  log.scan([&](const QsoRecord& r, std::size_t index) {
    if (std::optional<std::string> damage = claimed.add(r, years.of(r))) {
      DamagedRecord d{index + 1, r.serial, std::move(*damage)};
      if (onDamaged) onDamaged(d);
      ++f.damagedCount;
      if (f.damaged.size() < kListedQsos) f.damaged.push_back(std::move(d));
      return;
    }
    // A damaged record has no say in the contest's mode.
    (isPhoneMode(r.mode) ? f.phoneRecords : f.cwRecords) += 1;
    const std::int64_t day = dayOf(r);
    earliestDay = f.placed == 0 ? day : std::min(earliestDay, day);
    f.placed += 1;
    const int wd = weekdayOf(day);
    if (wd == 6) weekendQsos[day] += 1;
    if (wd == 0) weekendQsos[day - 1] += 1;
  });
  f.records = log.size();
  f.tornBytes = log.tornBytes();
  f.claimed = claimed.tally();

  // ---- the contest period ----
  std::int64_t startDay = 0;
  if (rules.start) {
    startDay = rules.start->time_since_epoch().count();
  } else if (!weekendQsos.empty()) {
    auto best = weekendQsos.begin();
    for (auto it = weekendQsos.begin(); it != weekendQsos.end(); ++it) {
      if (it->second > best->second) best = it;
    }
    startDay = best->first;
  } else if (f.placed > 0) {
    startDay = nearestSaturday(earliestDay);
  } else {
    // No QSO to place: the weekend of the logger's epoch is as good as any.
    startDay = nearestSaturday(0);
  }
  f.periodStart = std::chrono::sys_days(std::chrono::days(startDay));
  f.limited = rules.singleOperator;
  f.limitMinutes = static_cast<std::int64_t>(rules.limitHours) * 60;

  // ---- the QSOs in time order: the period, operating time and the limit, the checks and
  // the score ----
  std::vector<std::int32_t> perMinute(kPeriodMinutes, 0);
  // When each dupe key was first counted on each band (minutes of the period fit 16 bits).
  constexpr std::int16_t kNotWorked = -1;
  std::vector<std::int16_t> firstWorked(calls.size() * kBandCount, kNotWorked);
  std::vector<std::uint8_t> prefixSeen(calls.prefixCount(), 0);
  auto listed = [&](const QsoRecord& r, const CallBook::Call& c, std::int64_t m) {
    ListedQso q;
    q.minute = m;
    q.band = r.band;
    q.serial = r.serial;
    q.call = std::string(CallBook::text(c));
    return q;
  };
  log.inTimeOrder([&](const QsoRecord& r, QsoFrequency) {
    const int year = years.of(r);
    if (recordDamage(r, year)) return;
    const std::int64_t m = (dayNumber(year, r.month, r.day) - startDay) * kMinutesPerDay + r.time / 100 * 60 + r.time % 100;
    const CallBook::Call& c = calls[calls.idOf(r.call)];
    if (m < 0 || m >= kPeriodMinutes) {
      f.outOfPeriod.add(listed(r, c, m));
      return;
    }
    // Operating time: from the first QSO on, every gap between two minutes with QSOs is
    // off time when it is an hour or more, else operating time; the limit is reached within
    // operating time, so a QSO after that moment is over it.
    if (f.inPeriod == 0) {
      f.firstMinute = f.lastMinute = m;
      if (f.limited && f.limitMinutes <= 0) f.limitReached = m;
    } else if (m != f.lastMinute) {
      const std::int64_t gap = m - f.lastMinute;
      if (gap >= kOffTimeMinutes) {
        f.offTimes.push_back({f.lastMinute, m});
      } else {
        if (f.limited && !f.limitReached && f.operatingMinutes + gap >= f.limitMinutes) {
          f.limitReached = f.lastMinute + (f.limitMinutes - f.operatingMinutes);
        }
        f.operatingMinutes += gap;
      }
      f.lastMinute = m;
    }
    f.inPeriod += 1;
    perMinute[static_cast<std::size_t>(m)] += 1;

    const std::uint8_t b = r.band;
    const bool cq = r.cq != 0;
    HourFigures& hour = f.hours[static_cast<std::size_t>(m / 60)];
    hour.bands[b] += 1;
    (cq ? hour.run : hour.searchAndPounce) += 1;
    (cq ? f.run : f.searchAndPounce) += 1;
    if (f.limitReached && m > *f.limitReached) {
      f.overLimit.add(listed(r, c, m));
      return;
    }
    BandFigures& band = f.bands[b];
    // (A file that grew since it was read first may bring calls of its own.)
    if (firstWorked.size() < calls.size() * kBandCount) firstWorked.resize(calls.size() * kBandCount, kNotWorked);
    if (prefixSeen.size() < calls.prefixCount()) prefixSeen.resize(calls.prefixCount(), 0);
    std::int16_t& first = firstWorked[static_cast<std::size_t>(c.dupeKey) * kBandCount + b];
    if (first != kNotWorked) {
      ListedQso q = listed(r, c, m);
      q.firstMinute = first;
      f.dupes.add(std::move(q));
      band.dupes += 1;
      return;
    }
    first = static_cast<std::int16_t>(m);
    hour.counted += 1;
    band.qsos += 1;
    band.continentQsos[countries[c.country].continent] += 1;
    f.counted.qsos += 1;
    if (c.country != countries.HomeCountry()) {
      const int qsoPoints = points.pointsOfCountry(c.country, b);
      band.points += qsoPoints;
      f.counted.points += qsoPoints;
    }
    if (c.multiplier && !prefixSeen[c.prefix]) {
      prefixSeen[c.prefix] = 1;
      hour.newPrefixes += 1;
      band.prefixes += 1;
      f.counted.prefixes += 1;
      f.prefixes.push_back({calls.prefixText(c.prefix), m, b});
    }
    f.counted.score = static_cast<std::int64_t>(f.counted.points) * f.counted.prefixes;
    if (f.scoreLine.empty() || f.scoreLine.back().minute != m) f.scoreLine.push_back({m, 0, 0});
    f.scoreLine.back().score = f.counted.score;
    f.scoreLine.back().prefixes = f.counted.prefixes;
  });
  if (f.inPeriod > 0) {
    std::vector<std::int64_t> before(kPeriodMinutes + 1, 0);  // QSOs before each minute
    for (std::size_t m = 0; m < perMinute.size(); ++m) before[m + 1] = before[m] + perMinute[m];
    f.best10 = bestRate(perMinute, before, kBest10Minutes);
    f.best60 = bestRate(perMinute, before, kBest60Minutes);
  }
  return f;
}

std::chrono::sys_days PeriodClock::dayOf(std::int64_t minute) const {
  return start + std::chrono::days(floorDiv(minute, kMinutesPerDay));
}

std::string PeriodClock::day(std::int64_t minute) const {
  const std::chrono::sys_days d = dayOf(minute);
  const std::chrono::year_month_day ymd(d);
  const std::chrono::weekday wd(d);
  return std::string(kWeekdays[wd.c_encoding()]) + " " + std::to_string(static_cast<unsigned>(ymd.day())) + " " +
         std::string(kMonths[static_cast<unsigned>(ymd.month()) - 1]);
}

std::string PeriodClock::year(std::int64_t minute) const {
  return std::to_string(static_cast<int>(std::chrono::year_month_day(dayOf(minute)).year()));
}

std::string PeriodClock::time(std::int64_t minute) {
  const std::int64_t m = minute - floorDiv(minute, kMinutesPerDay) * kMinutesPerDay;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(m / 60), static_cast<int>(m % 60));
  return buf;
}

std::string PeriodClock::when(std::int64_t minute) const {
  return day(minute) + " " + year(minute) + " " + time(minute) + " UTC";
}

std::string durationText(std::int64_t minutes) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld h %02lld min", static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
  return buf;
}

}  // namespace zum
