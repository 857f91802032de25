/*
 * Holds the log's entries in order and counts how many undamaged ones share a dupe key and band.
 * makeEntry derives the call text, key and frequency from a record, and every change passes
 * through count, which takes the old entry out of the tally and puts the new one in. A dupe check
 * is then one hash lookup instead of a walk through the log.
 */
#include "logger/qso_log.h"

#include <algorithm>

namespace zum {

std::string_view dupeKeyOf(std::string_view callText) {
  // A '/' at position 5 or later (1-based) starts a portable suffix.
  const std::size_t slash = callText.find('/');
  return slash != std::string_view::npos && slash >= 4 ? callText.substr(0, slash) : callText;
}

LogEntry makeEntry(const QsoRecord& r, QsoFrequency f) {
  LogEntry e;
  e.qso = r;
  e.frequency = frequencyInBand(f, r.band);
  std::string_view call = r.callView();
  // Without a blank, find gives npos and substr keeps the whole call.
  std::size_t blank = call.find(' ');
  e.callText = call.substr(0, blank);
  e.dupeKey = dupeKeyOf(e.callText.view());
  return e;
}

QsoLog::IndexKey QsoLog::indexKey(std::string_view dupeKey, std::uint8_t band) {
  // The zero fill matters: unused bytes take part in both hash and comparison, so equal keys must
  // have equal tails.
  IndexKey k{};
  const std::size_t n = std::min(dupeKey.size(), k.size() - 2);
  k[0] = static_cast<char>(band);
  k[1] = static_cast<char>(n);
  std::copy_n(dupeKey.data(), n, k.begin() + 2);
  return k;
}

std::size_t QsoLog::IndexKeyHash::operator()(const IndexKey& k) const {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h);
}

void QsoLog::count(const LogEntry& e, int step) {
  if (e.damaged) {
    damaged_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(damaged_) + step);
    return;
  }
  const IndexKey k = indexKey(e.dupeKey.view(), e.qso.band);
  // A count that falls to zero leaves the map; a key not found is ignored.
  if (step > 0) {
    ++index_[k];
  } else if (auto it = index_.find(k); it != index_.end() && --it->second == 0) {
    index_.erase(it);
  }
}

void QsoLog::append(const QsoRecord& r, QsoFrequency f, bool damaged) {
  entries_.push_back(makeEntry(r, f));
  entries_.back().damaged = damaged;
  count(entries_.back(), +1);
}

void QsoLog::insert(std::size_t index, const QsoRecord& r, QsoFrequency f) {
  auto it = entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), makeEntry(r, f));
  count(*it, +1);
}

void QsoLog::erase(std::size_t index) {
  // Must precede the removal, since count reads the entry's key and band.
  count(entries_[index], -1);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void QsoLog::assign(std::size_t index, const QsoRecord& r, QsoFrequency f) {
  LogEntry& e = entries_[index];
  count(e, -1);
  // makeEntry yields an undamaged entry, so the mark is carried over by hand.
  const bool damaged = e.damaged;
  e = makeEntry(r, f);
  e.damaged = damaged;
  count(e, +1);
}

void QsoLog::setBand(std::size_t index, std::uint8_t band) {
  LogEntry& e = entries_[index];
  // Uncounted under the old band first: with two entries on band 1, moving one to band 2 leaves
  // one on each.
  count(e, -1);
  e.qso.band = band;
  e.frequency = frequencyInBand(e.frequency, band);
  count(e, +1);
}

void QsoLog::setDamaged(std::size_t index, bool damaged) {
  LogEntry& e = entries_[index];
  if (e.damaged == damaged) return;
  count(e, -1);
  e.damaged = damaged;
  count(e, +1);
}

void QsoLog::clear() {
  entries_.clear();
  index_.clear();
  damaged_ = 0;
}

std::size_t QsoLog::dupeCount(std::string_view dupeKey, std::uint8_t band) const {
  auto it = index_.find(indexKey(dupeKey, band));
  return it == index_.end() ? 0 : it->second;
}

}  // namespace zum
