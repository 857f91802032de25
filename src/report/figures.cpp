#include "report/figures.h"

#include <algorithm>

#include "logger/score.h"

namespace zum {

namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;

std::int64_t dayNumber(const std::chrono::year_month_day& d) {
  return std::chrono::sys_days(d).time_since_epoch().count();
}

// The most QSOs within `window` consecutive minutes: each window starts at a QSO's minute.
BestRate bestRate(const std::vector<std::int64_t>& sorted, std::int64_t window) {
  BestRate best;
  std::size_t end = 0;
  for (std::size_t start = 0; start < sorted.size(); ++start) {
    if (start > 0 && sorted[start] == sorted[start - 1]) continue;
    while (end < sorted.size() && sorted[end] < sorted[start] + window) ++end;
    int n = static_cast<int>(end - start);
    if (n > best.qsos) best = {n, sorted[start]};
  }
  return best;
}

std::int64_t operatingTime(const std::vector<std::int64_t>& sorted) {
  std::int64_t sum = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    std::int64_t gap = sorted[i] - sorted[i - 1];
    if (gap < kOperatingGapMinutes) sum += gap;
  }
  return sum;
}

}  // namespace

LogFigures logFigures(QsoLog& log, const CountryTable& countries, const QsoYears& years) {
  LogFigures f;
  f.records = log.size();
  std::vector<std::int64_t> running(log.size());
  ScoreTables tables(countries);
  tables.recalculate(log, [&](std::size_t i) { running[i] = tables.score(); });
  f.qsos = tables.totalQsos();
  f.points = tables.totalPoints();
  f.prefixes = tables.totalPrefixes();
  f.score = tables.score();
  for (int b = 0; b < kBandCount; ++b) {
    auto i = static_cast<std::size_t>(b);
    f.bands[i].qsos = tables.bandQsos()[i];
    f.bands[i].points = tables.bandPoints()[i];
    f.bands[i].prefixes = tables.bandPrefixes()[i];
  }

  // Absolute minutes (since 1970) of the records that can be placed; -1 for a damaged one.
  std::vector<std::int64_t> minuteOf(log.size(), -1);
  std::int64_t firstDay = 0;
  bool any = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const QsoRecord& r = log[i].qso;
    if (r.band < kBandCount) {
      f.bands[r.band].continentQsos[countries[countries.CountryOfCall(r)].continent] += 1;  // 0..6
    }
    const int year = years.of(r);
    if (auto damage = recordDamage(r, year)) {
      f.skipped.push_back({i + 1, r.serial, *damage});
      continue;
    }
    std::int64_t day = dayNumber(std::chrono::year(year) / std::chrono::month(r.month) / std::chrono::day(r.day));
    minuteOf[i] = day * kMinutesPerDay + (r.time / 100) * 60 + r.time % 100;
    if (!any || day < firstDay) firstDay = day;
    any = true;
  }
  if (!any) return f;

  f.chartStart = std::chrono::sys_days(std::chrono::days(firstDay));
  const std::int64_t origin = firstDay * kMinutesPerDay;
  std::vector<std::int64_t> sorted;
  sorted.reserve(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (minuteOf[i] < 0) continue;
    const QsoRecord& r = log[i].qso;
    const std::int64_t m = minuteOf[i] - origin;
    sorted.push_back(m);
    f.scoreLine.push_back({m, running[i]});
    if (m >= kChartMinutes) {
      ++f.beyondChart;
      continue;
    }
    auto hour = static_cast<std::size_t>(m / 60);
    f.hourQsos[hour][r.band] += 1;
    if (r.isNewPrefix) f.hourPrefixes[hour] += 1;
  }
  f.drawn = sorted.size();
  std::sort(sorted.begin(), sorted.end());
  f.firstMinute = sorted.front();
  f.lastMinute = sorted.back();
  f.best10 = bestRate(sorted, kBest10Minutes);
  f.best60 = bestRate(sorted, kBest60Minutes);
  f.operatingMinutes = operatingTime(sorted);
  return f;
}

}  // namespace zum
