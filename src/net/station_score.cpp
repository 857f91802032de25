/*
 * Merges several positions' logs into one sequence and scores it as a single station; separately
 * it finds serial numbers given out more than once. scoreStation makes one row per log and sorts
 * the entries by time, then scoreInOrder walks them once, so the order it is handed decides who
 * gets the credit. The entry pointers lead into the caller's logs, which must stay unchanged
 * meanwhile.
 */
#include "net/station_score.h"

#include <algorithm>
#include <map>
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

std::vector<SerialDouble> serialDoubles(const std::vector<PositionQsos>& logs, bool perBand) {
  std::map<std::pair<int, int>, SerialDouble> seen;
  for (const PositionQsos& p : logs)
    for (const LogEntry& e : *p.log) {
      if (e.damaged) continue;
      // Without perBand the band in the key is -1 throughout, so serial 5 on two bands is a
      // double; with it those belong to two sequences.
      const int band = perBand ? e.qso.band : -1;
      SerialDouble& d = seen[{band, e.qso.serial}];
      d.band = band;
      d.serial = e.qso.serial;
      d.qsos.emplace_back(p.position, e.callText.str());
    }
  std::vector<SerialDouble> out;
  for (auto& [key, d] : seen)
    if (d.qsos.size() > 1) out.push_back(std::move(d));
  return out;
}

std::string serialDoubleText(const SerialDouble& d) {
  static const char* const kTimes[] = {"", "once", "twice", "three times"};
  std::string s = "serial " + std::to_string(d.serial);
  if (d.band >= 0 && d.band < kBandCount) s += " on " + std::string(kBandTexts[static_cast<std::size_t>(d.band)]) + " MHz";
  s += " given ";
  s += d.qsos.size() < 4 ? std::string(kTimes[d.qsos.size()]) : std::to_string(d.qsos.size()) + " times";
  s += ":";
  for (std::size_t i = 0; i < d.qsos.size(); ++i) s += (i ? ", " : " ") + d.qsos[i].first + " " + d.qsos[i].second;
  return s;
}

StationScore scoreStation(const CountryTable& countries, const std::vector<PositionQsos>& logs) {
  std::vector<std::string> rows;
  for (const PositionQsos& p : logs) rows.push_back(p.position);
  return scoreInOrder(countries, rows, inTimeOrder(logs));
}

StationScore scoreInOrder(const CountryTable& countries, const std::vector<std::string>& rows,
                          const std::vector<std::pair<std::size_t, const LogEntry*>>& ordered) {
  StationScore score;
  for (const std::string& name : rows) score.rows.push_back({name, 0, 0, 0});
  ScoreTables tables(countries);
  std::set<std::pair<std::string, int>> worked;
  for (const auto& [index, entry] : ordered) {
    if (entry->damaged) continue;
    // The first entry of a call on a band goes on to the tables, later ones are passed over. The
    // damaged test comes before this so that such an entry cannot take the place of a good one.
    if (!worked.insert({std::string(entry->dupeKey.view()), entry->qso.band}).second) continue;
    QsoRecord q = entry->qso;
    const std::int32_t before = tables.totalPoints();
    tables.addPrefix(q);
    tables.scoreQso(q);
    StationScore::Row& row = score.rows[index];
    ++row.qsos;
    // The row gets what this QSO added to the station's total: 10 before and 13 after is 3 points.
    row.points += tables.totalPoints() - before;
    row.prefixes += q.isNewPrefix;
  }
  score.qsos = tables.totalQsos();
  score.points = tables.totalPoints();
  score.prefixes = tables.totalPrefixes();
  return score;
}

}  // namespace zum
