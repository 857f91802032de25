// Score, multipliers and rates: the set of WPX prefixes worked, QSOs, points and prefixes
// per band, the points of each QSO, the rates over the last 10 and 100 QSOs, the data window.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "country/country.h"
#include "logger/qso_log.h"
#include "logger/qso_record.h"
#include "platform/machine.h"
#include "platform/short_string.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

// The worked prefixes: one bucket per first byte (1..255), each sorted in ascending byte
// order. A prefix is in the set once.
class PrefixSet {
 public:
  using Bucket = std::forward_list<ShortString<6>>;
  bool contains(std::string_view p) const;
  // Inserts p in order; false when it was already there (or is empty).
  bool insert(std::string_view p);
  void clear();
  const Bucket& bucket(std::uint8_t firstByte) const { return buckets_[firstByte]; }
  std::size_t size() const { return keys_.size(); }

 private:
  // A prefix of at most 6 bytes as one number (its bytes and its length): the set's members
  // are also kept by that number, so a check costs one hash, not a walk down a bucket.
  static std::uint64_t keyOf(std::string_view p);
  std::array<Bucket, 256> buckets_{};
  std::unordered_set<std::uint64_t> keys_;
};

// The score without a screen: prefix set, per-band tables, QSO points.
class ScoreTables {
 public:
  explicit ScoreTables(const CountryTable& countries) : countries_(countries) {}

  // False when p starts with a blank (or is empty) or is in the set.
  bool prefixIsNew(std::string_view p) const;
  // Multiplier step: the record's newPrefix / isNewPrefix, and the set and band tables.
  void addPrefix(QsoRecord& r);
  // Points step: the record's points and the band's QSOs and points.
  void scoreQso(QsoRecord& r);
  // Empties the prefix set and the band tables.
  void reset();
  // Rebuilds everything from the log, in log order, rewriting each entry's computed fields;
  // damaged entries are left as they are and count nowhere.
  void recalculate(QsoLog& log);
  // The same, calling afterEach(i) once entry i is counted: the tables then hold the score
  // of the log up to entry i.
  void recalculate(QsoLog& log, const std::function<void(std::size_t)>& afterEach);

  // The QSO points of a call on a band, from the continents (no table changes).
  int pointsFor(std::string_view call, int band) const;
  // The same for a country index.
  int pointsOfCountry(std::uint16_t ci, int band) const;

  const PrefixSet& prefixes() const { return prefixes_; }
  const std::array<std::int32_t, kBandCount>& bandQsos() const { return bandQsos_; }
  const std::array<std::int32_t, kBandCount>& bandPrefixes() const { return bandPrefixes_; }
  const std::array<std::int32_t, kBandCount>& bandPoints() const { return bandPoints_; }
  std::int32_t totalQsos() const;
  std::int32_t totalPoints() const;
  std::int32_t totalPrefixes() const;
  std::int64_t score() const { return static_cast<std::int64_t>(totalPoints()) * totalPrefixes(); }
  double qsosPerMultiplier() const;  // 0 when no prefix

  const CountryTable& countries() const { return countries_; }

 private:
  const CountryTable& countries_;
  PrefixSet prefixes_;
  std::array<std::int32_t, kBandCount> bandQsos_{};
  std::array<std::int32_t, kBandCount> bandPrefixes_{};
  std::array<std::int32_t, kBandCount> bandPoints_{};
};

// The rate ring: the clock times of the last 100 QSOs logged since start-up.
class RateRing {
 public:
  struct Time {
    std::int16_t hour = 99, minute = 99, second = 99;
    bool empty() const { return hour == 99 && minute == 99 && second == 99; }
  };
  struct Rates {
    bool have10 = false, have100 = false;  // false: fewer QSOs than that since start-up
    double rate10 = 0, rate100 = 0;        // QSOs per hour
  };
  RateRing() { reset(); }
  void reset();  // every entry empty; the index stays
  void restart() { reset(); index_ = 1; }
  // Stores t for the QSO just logged, returns the rates, moves to the next entry.
  Rates record(const DateTime& t);
  int index() const { return index_; }
  const Time& entry(int i) const { return times_[static_cast<std::size_t>(i - 1)]; }

  // The rate for n QSOs over a span of minutes, as shown: 0 for a span that is not
  // positive (the clock went back), at most 999.9 so that it fits its field.
  static double rateFor(int n, double minutes);

 private:
  std::array<Time, 100> times_{};
  int index_ = 1;
};

// The score with its data window (column 39, row 5 to column 80, row 15).
class Score {
 public:
  Score(Screen& screen, Popups& popups, const CountryTable& countries);

  ScoreTables& tables() { return tables_; }
  const ScoreTables& tables() const { return tables_; }
  const PrefixSet& prefixes() const { return tables_.prefixes(); }
  RateRing& rates() { return rates_; }

  bool prefixIsNew(std::string_view p) const { return tables_.prefixIsNew(p); }
  void addPrefix(QsoRecord& r) { tables_.addPrefix(r); }
  void scoreQso(QsoRecord& r) { tables_.scoreQso(r); }

  // The frame and the fixed texts of the data window.
  void drawScoreHeadings(std::uint8_t frameAttr, std::uint8_t scoreLabelAttr);
  // The numbers of the data window. The console window is left as the caller had it.
  void showScore();
  // Rate step for the QSO just logged (the clock now), with the two rates on screen.
  void updateRates();
  void resetRates() { rates_.reset(); }
  // Rebuilds the score from the log under a "Re-calculating..." box, then showScore.
  void recalculate(QsoLog& log);

 private:
  void writeRate(int row, bool have, double rate);

  Screen& screen_;
  Popups& popups_;
  ScoreTables tables_;
  RateRing rates_;
};

}  // namespace zum
