// The calls of finished logs, each worked out once: its WPX prefix (as the score counts it,
// at most six characters), its dupe key and its country. A log of a million QSOs holds a
// few thousand calls, so the country lookup and the prefix rules run once a call, not once
// a QSO; calls and prefixes are numbered so that the score's sets are flag tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "country/country.h"
#include "logger/qso_record.h"

namespace zum {

class CallBook {
 public:
  struct Call {
    std::array<char, 10> raw{};  // the record's call field as stored
    std::uint32_t prefix = 0;    // number of its prefix text
    std::uint32_t dupeKey = 0;   // number of the call that is its dupe key (often itself)
    std::uint16_t country = 0;   // index in the country table, 0 unknown
    bool multiplier = false;     // the prefix can count: not empty, no leading blank
  };

  explicit CallBook(const CountryTable& countries);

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
  std::uint32_t add(const std::array<char, 10>& raw);
  void grow();

  const CountryTable& countries_;
  std::vector<Call> calls_;
  // Open addressing over the raw call: id + 1, 0 for a free slot.
  std::vector<std::uint32_t> slots_;
  std::vector<std::string> prefixTexts_;
  std::unordered_map<std::string, std::uint32_t> prefixes_;
};

}  // namespace zum
