#include "net/station_score.h"

#include <algorithm>
#include <set>

#include "logger/score.h"

namespace zum {

std::vector<std::pair<std::size_t, const LogEntry*>> inTimeOrder(const std::vector<PositionQsos>& logs) {
  std::vector<std::pair<std::size_t, const LogEntry*>> items;
  for (std::size_t i = 0; i < logs.size(); ++i)
    for (const LogEntry& e : *logs[i].log) items.emplace_back(i, &e);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return qsoTimeKey(a.second->qso) < qsoTimeKey(b.second->qso); });
  return items;
}

StationScore scoreStation(const CountryTable& countries, const std::vector<PositionQsos>& logs) {
  StationScore score;
  for (const PositionQsos& p : logs) score.rows.push_back({p.position, 0, 0, 0});
  ScoreTables tables(countries);
  std::set<std::pair<std::string, int>> worked;
  for (const auto& [index, entry] : inTimeOrder(logs)) {
    if (!worked.insert({std::string(entry->dupeKey.view()), entry->qso.band}).second) continue;
    QsoRecord q = entry->qso;
    const std::int32_t before = tables.totalPoints();
    tables.addPrefix(q);
    tables.scoreQso(q);
    StationScore::Row& row = score.rows[index];
    ++row.qsos;
    row.points += tables.totalPoints() - before;
    row.prefixes += q.isNewPrefix;
  }
  score.qsos = tables.totalQsos();
  score.points = tables.totalPoints();
  score.prefixes = tables.totalPrefixes();
  return score;
}

}  // namespace zum
