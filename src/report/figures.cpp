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

// A record placed in time and band, in 8 bytes: what the checks and the charts need (its
// serial, for the lists, stands beside it).
struct Placed {
  static constexpr std::int64_t kMinuteBias = std::int64_t{1} << 21;  // +-1456 days around the first
  std::uint32_t call;    // in the call book
  std::uint32_t packed;  // minute + bias (22 bits), band (3 bits), CQ flag (1 bit)
  Placed(std::uint32_t c, std::int64_t minute, std::uint8_t band, bool cq)
      : call(c),
        packed(static_cast<std::uint32_t>(std::clamp<std::int64_t>(minute + kMinuteBias, 0, 2 * kMinuteBias - 1)) |
               static_cast<std::uint32_t>(band) << 22 | (cq ? 1u << 25 : 0u)) {}
  // Since 00:00 UTC of the first placed record's day (a year's span, as the QSOs' years allow).
  std::int64_t minute() const { return static_cast<std::int64_t>(packed & ((1u << 22) - 1)) - kMinuteBias; }
  std::uint8_t band() const { return static_cast<std::uint8_t>(packed >> 22 & 7); }
  bool cq() const { return (packed >> 25 & 1) != 0; }
};

// The claimed score, counted record by record in file order as the logger's recalculation
// counts it (ScoreTables): every record, a prefix once, a band code outside 0..5 in no band.
class ClaimedCount {
 public:
  explicit ClaimedCount(const CountryTable& station) : station_(station), rules_(station) {}
  void add(const CallBook::Call& c, std::uint8_t band) {
    const bool valid = band < kBandCount;
    if (c.multiplier) {
      if (seen_.size() <= c.prefix) seen_.resize(c.prefix + 1, 0);
      if (!seen_[c.prefix]) {
        seen_[c.prefix] = 1;
        if (valid) ++prefixes_[band];
      }
    }
    if (!valid) return;
    ++qsos_[band];
    if (c.country != station_.HomeCountry()) points_[band] += rules_.pointsOfCountry(c.country, band);
  }
  Tally tally() const {
    Tally t;
    for (int b = 0; b < kBandCount; ++b) {
      t.qsos += qsos_[static_cast<std::size_t>(b)];
      t.points += points_[static_cast<std::size_t>(b)];
      t.prefixes += prefixes_[static_cast<std::size_t>(b)];
    }
    t.score = static_cast<std::int64_t>(t.points) * t.prefixes;
    return t;
  }

 private:
  const CountryTable& station_;
  const ScoreTables rules_;
  std::vector<std::uint8_t> seen_;
  std::array<std::int32_t, kBandCount> qsos_{}, points_{}, prefixes_{};
};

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

LogFigures logFigures(const std::function<bool(QsoRecord&)>& next, CallBook& calls, const ScoredStation& station,
                      const QsoYears& years, const ReportRules& rules,
                      const std::function<void(const DamagedRecord&, const QsoRecord&)>& onDamaged,
                      std::size_t expectedRecords) {
  LogFigures f;
  const CountryTable& countries = *station.countries;
  const ScoreTables points(countries);  // the QSO points of this station
  f.call = station.call;
  f.homeCountry = countries.HomeCountry();

  // ---- the one pass over the file ----
  ClaimedCount claimed(countries);
  std::vector<Placed> placed;
  std::vector<std::uint16_t> serials;
  placed.reserve(expectedRecords);
  serials.reserve(expectedRecords);
  bool inTimeOrder = true;
  std::int64_t baseDay = 0, earliestDay = 0;
  bool haveBase = false;
  std::map<std::int64_t, std::int32_t> weekendQsos;  // by Saturday
  QsoRecord r;
  while (next(r)) {
    ++f.records;
    const std::uint32_t id = calls.idOf(r.call);
    claimed.add(calls[id], r.band);
    const int year = years.of(r);
    if (std::optional<std::string> damage = recordDamage(r, year)) {
      DamagedRecord d{f.records, static_cast<std::uint16_t>(r.serial), std::move(*damage)};
      if (onDamaged) onDamaged(d, r);
      ++f.damagedCount;
      if (f.damaged.size() < kListedQsos) f.damaged.push_back(std::move(d));
      continue;
    }
    // A damaged record has no say in the contest's mode.
    (isPhoneMode(r.mode) ? f.phoneRecords : f.cwRecords) += 1;
    const std::int64_t day = dayNumber(year, r.month, r.day);
    if (!haveBase) baseDay = earliestDay = day, haveBase = true;
    earliestDay = std::min(earliestDay, day);
    const int wd = weekdayOf(day);
    if (wd == 6) weekendQsos[day] += 1;
    if (wd == 0) weekendQsos[day - 1] += 1;
    const Placed p(id, (day - baseDay) * kMinutesPerDay + r.time / 100 * 60 + r.time % 100, r.band, r.cq != 0);
    if (!placed.empty() && p.minute() < placed.back().minute()) inTimeOrder = false;
    placed.push_back(p);
    serials.push_back(static_cast<std::uint16_t>(r.serial));
  }
  f.claimed = claimed.tally();
  f.placed = static_cast<std::int32_t>(placed.size());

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
  } else if (haveBase) {
    startDay = nearestSaturday(earliestDay);
  } else {
    // No QSO to place: the weekend of the logger's epoch is as good as any.
    startDay = nearestSaturday(0);
  }
  f.periodStart = std::chrono::sys_days(std::chrono::days(startDay));
  const std::int64_t origin = (startDay - baseDay) * kMinutesPerDay;
  auto sincePeriod = [&](const Placed& p) { return p.minute() - origin; };

  // ---- time order: a log in time order as it stands (as the logger writes it), else a
  // counting sort of the period's QSOs by minute, stable ----
  std::vector<std::int32_t> perMinute(kPeriodMinutes, 0);
  std::vector<std::uint32_t> outside;
  for (std::uint32_t i = 0; i < placed.size(); ++i) {
    const std::int64_t m = sincePeriod(placed[i]);
    if (m >= 0 && m < kPeriodMinutes) {
      ++perMinute[static_cast<std::size_t>(m)];
    } else {
      outside.push_back(i);
    }
  }
  std::vector<std::int64_t> before(kPeriodMinutes + 1, 0);  // QSOs before each minute
  for (std::size_t m = 0; m < perMinute.size(); ++m) before[m + 1] = before[m] + perMinute[m];
  f.inPeriod = static_cast<std::int32_t>(before.back());
  std::vector<std::uint32_t> order;
  if (!inTimeOrder) {
    order.resize(static_cast<std::size_t>(f.inPeriod));
    std::vector<std::int64_t> at(before.begin(), before.end() - 1);
    for (std::uint32_t i = 0; i < placed.size(); ++i) {
      const std::int64_t m = sincePeriod(placed[i]);
      if (m >= 0 && m < kPeriodMinutes) order[static_cast<std::size_t>(at[static_cast<std::size_t>(m)]++)] = i;
    }
  }
  std::stable_sort(outside.begin(), outside.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return placed[a].minute() < placed[b].minute(); });
  auto listed = [&](std::uint32_t i) {
    ListedQso q;
    q.minute = sincePeriod(placed[i]);
    q.band = placed[i].band();
    q.serial = serials[i];
    q.call = std::string(CallBook::text(calls[placed[i].call]));
    return q;
  };
  for (std::uint32_t i : outside) f.outOfPeriod.add(listed(i));

  // ---- operating time, off times and the limit, from the minutes with QSOs ----
  f.limited = rules.singleOperator;
  f.limitMinutes = static_cast<std::int64_t>(rules.limitHours) * 60;
  if (f.inPeriod > 0) {
    std::int64_t first = 0;
    while (perMinute[static_cast<std::size_t>(first)] == 0) ++first;
    f.firstMinute = f.lastMinute = first;
    if (f.limited && f.limitMinutes <= 0) f.limitReached = first;
    for (std::int64_t m = first + 1; m < kPeriodMinutes; ++m) {
      if (perMinute[static_cast<std::size_t>(m)] == 0) continue;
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
    f.best10 = bestRate(perMinute, before, kBest10Minutes);
    f.best60 = bestRate(perMinute, before, kBest60Minutes);
  }

  // ---- the checks and the score, in time order ----
  // When each dupe key was first counted on each band (minutes of the period fit 16 bits).
  constexpr std::int16_t kNotWorked = -1;
  std::vector<std::int16_t> firstWorked(calls.size() * kBandCount, kNotWorked);
  std::vector<std::uint8_t> prefixSeen(calls.prefixCount(), 0);
  auto check = [&](std::uint32_t i) {
    const Placed& p = placed[i];
    const std::int64_t m = sincePeriod(p);
    if (m < 0 || m >= kPeriodMinutes) return;
    const std::uint8_t b = p.band();
    HourFigures& hour = f.hours[static_cast<std::size_t>(m / 60)];
    hour.bands[b] += 1;
    (p.cq() ? hour.run : hour.searchAndPounce) += 1;
    (p.cq() ? f.run : f.searchAndPounce) += 1;
    if (f.limitReached && m > *f.limitReached) {
      f.overLimit.add(listed(i));
      return;
    }
    const CallBook::Call& c = calls[p.call];
    BandFigures& band = f.bands[b];
    std::int16_t& first = firstWorked[static_cast<std::size_t>(c.dupeKey) * kBandCount + b];
    if (first != kNotWorked) {
      ListedQso q = listed(i);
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
  };
  if (inTimeOrder) {
    for (std::uint32_t i = 0; i < placed.size(); ++i) check(i);
  } else {
    for (std::uint32_t i : order) check(i);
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
