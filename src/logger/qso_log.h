// The whole log in memory, in file order: entry i is record i (0-based) of the log file.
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
};

// The entry of a record: its call text and its dupe key.
LogEntry makeEntry(const QsoRecord& r);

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

  void append(const QsoRecord& r) { entries_.push_back(makeEntry(r)); }
  void insert(std::size_t index, const QsoRecord& r) {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), makeEntry(r));
  }
  void erase(std::size_t index) { entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void replace(std::size_t index, const QsoRecord& r) { entries_[index] = makeEntry(r); }
  void clear() { entries_.clear(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

 private:
  std::vector<LogEntry> entries_;
};

}  // namespace zum
