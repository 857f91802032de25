// The calls of finished logs, each worked out once: its WPX prefix (as the score counts it,
// at most six characters), its dupe key and its country. A log of a million QSOs holds a
// few thousand calls, so the country lookup and the prefix rules run once a call, not once
// a QSO; calls and prefixes are numbered so that the score's sets are flag tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "country/country.h"
#include "logger/qso_record.h"

namespace zum {

class CallBook {
 public:
  struct Call {
    std::array<char, 10> raw{};  // the record's call field as stored
    std::uint32_t prefix = 0;    // number of its prefix text
    std::uint32_t dupeKey = 0;   // number of the call that is its dupe key (often itself; always in a book that forgets)
    std::uint16_t country = 0;   // index in the country table, 0 unknown
    bool multiplier = false;     // the prefix can count: not empty, no leading blank
  };

  // A book that keeps every call (its numbers stay valid for the whole run), or, with
  // `remembered` > 0, one that keeps at most that many: when it is full it forgets its calls
  // and starts again, so its memory stays the same however many calls a log holds. A call's
  // number is then valid only until the next idOf, and no call has another as its dupe key;
  // the prefix numbers always stay.
  explicit CallBook(const CountryTable& countries, std::size_t remembered = 0);

  // The number of the record's call, worked out the first time it is seen.
  std::uint32_t idOf(const std::array<char, 10>& raw);
  const Call& operator[](std::uint32_t id) const { return calls_[id]; }
  std::size_t size() const { return calls_.size(); }
  std::size_t prefixCount() const { return prefixTexts_.size(); }
  const std::string& prefixText(std::uint32_t prefix) const { return prefixTexts_[prefix]; }
  // The call up to its first blank, as the logger shows it.
  static std::string_view text(const Call& c);
  const CountryTable& countries() const { return countries_; }

 private:
  std::uint32_t find(const std::array<char, 10>& raw);
  std::uint32_t add(const std::array<char, 10>& raw);
  void grow();

  const CountryTable& countries_;
  std::size_t remembered_;
  std::vector<Call> calls_;
  // Open addressing over the raw call: id + 1 (0 for a free slot) with the hash's high half.
  std::vector<std::uint64_t> slots_;
  std::vector<std::string> prefixTexts_;
  // Open addressing over the prefix's length and bytes (0: free), with its number.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> prefixSlots_;
  std::uint32_t prefixNumber(std::string_view prefix);
};

}  // namespace zum
