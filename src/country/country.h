// The country file "cqww.dat" and the country of a call: a table of countries (name, CQ
// zone, continent, main prefix) and the call-sign prefixes that belong to each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "platform/files.h"
#include "platform/short_string.h"

namespace zum {

class Console;
class Machine;

// Continent codes.
constexpr std::uint8_t kAsia = 0, kNorthAmerica = 1, kSouthAmerica = 2, kEurope = 3, kAfrica = 4, kOceania = 5,
                       kAntarctica = 6;
constexpr std::array<std::string_view, 7> kContinentNames = {"Asia",   "North America", "South America", "Europe",
                                                             "Africa", "Oceania",       "Antarctica"};

struct CountryRecord {
  ShortString<6> mainPrefix;
  std::uint8_t zone = 0;
  ShortString<26> name;
  std::uint8_t continent = 0;
};

// 351 records: 0 is the unknown country, the file's countries take 1..349, and the slot
// after the last country holds "***".
constexpr int kCountrySlots = 351;
constexpr int kMaxCountries = kCountrySlots - 2;

// What a load read, and what it had to leave out.
struct CountryLoadReport {
  int countries = 0;
  int prefixes = 0;
  bool endLineFound = false;
  std::vector<std::string> problems;  // one text per fault, for the start-up screen
};

class CountryTable {
 public:
  CountryTable();  // no country but the unknown one

  static constexpr const std::array<std::string_view, 7>& ContinentNames() { return kContinentNames; }

  // Builds the table from the lines of a country file; nextLine gives the next line and
  // returns false at the end of the file. Replaces what was loaded before. `bytes`, when
  // known, is the file's length: the whole-call table is made large enough at once.
  CountryLoadReport load(const std::function<bool(std::string&)>& nextLine, std::size_t bytes = 0);
  CountryLoadReport loadText(std::string_view text);  // lines ended by CR LF or LF
  // Loads the named file; false (and nothing loaded) when it cannot be opened.
  bool loadFile(const FileSystem& fs, std::string_view name, CountryLoadReport& report);

  // Start-up: reads "cqww.dat" from the current folder, writes the counts (and what was
  // skipped) through `console`, pauses one second. A missing file shows its message and
  // ends the program with exit code 0.
  void LoadCountryFile(Machine& m, Console& console);

  // The country index of a call (its characters up to the first blank); 0 when unknown. A
  // whole-call entry ("=CALL") of the call itself wins, then the longest prefix; a portable
  // suffix (K1ABC/KH6) counts for its own country unless it is one of the kept ones (/P,
  // /MM, /AM, /QRP, ...) or a call area.
  std::uint16_t CountryOfCall(std::string_view call) const;
  std::uint16_t CountryOfCall(const QsoRecord& r) const { return CountryOfCall(r.callView()); }

  const CountryRecord& record(std::size_t index) const { return records_[index]; }
  const CountryRecord& operator[](std::size_t index) const { return records_[index]; }
  int countryCount() const { return countryCount_; }
  std::uint16_t HomeCountry() const { return homeCountry_; }
  std::uint8_t HomeContinent() const { return homeContinent_; }
  // Another station's view of the same file: `country` (1..countryCount()) becomes the home
  // country, its continent the home continent (that of calls of no known country too).
  void setHomeCountry(std::uint16_t country);

 private:
  struct Match {
    std::uint16_t country = 0;
    std::size_t length = 0;  // of the matched prefix; 0: none
  };
  Match longestPrefix(std::string_view s) const;
  std::uint16_t wholeCall(std::string_view s) const;
  void insertPrefix(std::string_view prefix, std::uint16_t country);
  void clear();

  // The prefixes as a trie over their bytes: the longest prefix of a call is one walk down.
  struct TrieNode {
    std::uint32_t firstChild = 0;   // 0: none (node 0 is the root)
    std::uint32_t nextSibling = 0;  // 0: none
    std::uint16_t country = 0;
    bool terminal = false;
    char ch = 0;
  };
  std::vector<TrieNode> trie_;
  std::array<std::uint32_t, 256> rootChildren_{};  // first level, by byte

  // The whole-call entries ("=" and a call of at most 10 characters) by their call, in a
  // table of open addressing: most entries of a country file are whole calls, and each is
  // found with one hash, not a walk down a trie.
  struct WholeCallSlot {
    std::array<char, 10> call{};
    std::uint8_t length = 0;  // 0: a free slot
    std::uint16_t country = 0;
  };
  std::vector<WholeCallSlot> wholeCalls_;
  std::size_t wholeCallCount_ = 0;
  std::size_t wholeCallSlot(std::string_view call) const;
  void insertWholeCall(std::string_view call, std::uint16_t country);

  std::array<CountryRecord, kCountrySlots> records_{};
  int countryCount_ = 0;
  std::uint16_t homeCountry_ = 0;
  std::uint8_t homeContinent_ = 0;
};

}  // namespace zum
