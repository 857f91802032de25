// The whole log in memory, in file order: entry i is record i (0-based) of the log file and
// frequency i of its .frq side file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

struct LogEntry {
  QsoRecord qso;
  ShortString<10> callText;  // the call up to its first blank
  ShortString<10> dupeKey;   // callText cut before a '/' at position 5 or later
  QsoFrequency frequency = 0;  // kHz x 10 on the QSO's band, 0 = unknown
};

// The entry of a record: its call text, its dupe key and its frequency (0 when `f` is not on
// the record's band).
LogEntry makeEntry(const QsoRecord& r, QsoFrequency f = 0);

class QsoLog {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  LogEntry& operator[](std::size_t i) { return entries_[i]; }
  const LogEntry& operator[](std::size_t i) const { return entries_[i]; }
  LogEntry& back() { return entries_.back(); }
  const LogEntry& back() const { return entries_.back(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // The frequency of entry i (kHz x 10, 0 = unknown).
  QsoFrequency frequency(std::size_t i) const { return entries_[i].frequency; }

  // A frequency off the record's band is kept as unknown.
  void append(const QsoRecord& r, QsoFrequency f = 0) { entries_.push_back(makeEntry(r, f)); }
  void insert(std::size_t index, const QsoRecord& r, QsoFrequency f = 0) {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), makeEntry(r, f));
  }
  void erase(std::size_t index) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index)); }
  // A changed record keeps its frequency while it stays on that frequency's band.
  void replace(std::size_t index, const QsoRecord& r) { entries_[index] = makeEntry(r, entries_[index].frequency); }
  // The band of entry i (its frequency forgotten when it lies on another band).
  void setBand(std::size_t index, std::uint8_t band) {
    LogEntry& e = entries_[index];
    e.qso.band = band;
    e.frequency = frequencyInBand(e.frequency, band);
  }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

 private:
  std::vector<LogEntry> entries_;
};

}  // namespace zum
