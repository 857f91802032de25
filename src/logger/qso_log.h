// The whole log in memory, in file order: entry i is record i (0-based) of the log file and
// frequency i of its .frq side file. Beside the entries it keeps the dupe index: how many
// counted entries each dupe key has on each band, in step with every change of the log,
// so that a dupe check costs the same on a log of a million QSOs as on an empty one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

struct LogEntry {
  QsoRecord qso;
  ShortString<10> callText;  // the call up to its first blank
  ShortString<10> dupeKey;   // callText cut before a '/' at position 5 or later
  QsoFrequency frequency = 0;  // kHz x 10 on the QSO's band, 0 = unknown
  // A record the logger cannot have written (zero bytes a power cut left, a month, day,
  // time or band out of range): it stays in the file as it stands and counts nowhere (score,
  // dupe and partial checks, the log window).
  bool damaged = false;
};

// The dupe key of a call text (the call up to its first blank): the call cut before a '/'
// at position 5 or later, a portable suffix (JA1ABC/1 gives JA1ABC, while W1/JA1ABC and K1A/3
// stay whole).
std::string_view dupeKeyOf(std::string_view callText);

// The entry of a record: its call text, its dupe key and its frequency (0 when `f` is not on
// the record's band).
LogEntry makeEntry(const QsoRecord& r, QsoFrequency f = 0);

class QsoLog {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Entry access. The call, band and damaged mark of an entry change only through the
  // operations below, which keep the dupe index in step; the other fields (points, prefix
  // marks, memo) may be changed in place.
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
  void append(const QsoRecord& r, QsoFrequency f = 0, bool damaged = false);
  void insert(std::size_t index, const QsoRecord& r, QsoFrequency f = 0);
  void erase(std::size_t index);
  // A changed record keeps its frequency while it stays on that frequency's band.
  void replace(std::size_t index, const QsoRecord& r) { assign(index, r, entries_[index].frequency); }
  // Entry i becomes the record with the frequency.
  void assign(std::size_t index, const QsoRecord& r, QsoFrequency f);
  // The band of entry i (its frequency forgotten when it lies on another band).
  void setBand(std::size_t index, std::uint8_t band);
  void setDamaged(std::size_t index, bool damaged);
  void clear();
  void reserve(std::size_t n) { entries_.reserve(n); }

  // The counted (not damaged) entries with this dupe key on this band.
  std::size_t dupeCount(std::string_view dupeKey, std::uint8_t band) const;
  // The damaged entries.
  std::size_t damagedCount() const { return damaged_; }

 private:
  // A dupe key with its band: the band byte, the key's length, then its bytes.
  using IndexKey = std::array<char, 12>;
  struct IndexKeyHash {
    std::size_t operator()(const IndexKey& k) const;
  };
  static IndexKey indexKey(std::string_view dupeKey, std::uint8_t band);
  void count(const LogEntry& e, int step);

  std::vector<LogEntry> entries_;
  std::unordered_map<IndexKey, std::uint32_t, IndexKeyHash> index_;
  std::size_t damaged_ = 0;
};

}  // namespace zum
