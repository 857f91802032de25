#include "country/country.h"

#include <string>

#include "platform/term/codepage.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace zum {
namespace {

constexpr std::string_view kEndLine = "end of file cqww.dat";
constexpr std::string_view kUnknownName = "Unknown                ";  // Unknown and 16 blanks
// Portable suffixes that keep the country of the call before the "/": a suffix whose first
// three characters followed by ";" occur here (so also their tails, and the empty suffix).
// AM (aeronautical mobile) counts like MM.
constexpr std::string_view kKeptSuffixes = "AA;AT;AG;AE;AM;MM;M;P;QRP;A;KT;";
// Detail lines about a faulty file shown at start-up; the rest is summed up in one line.
constexpr std::size_t kProblemsShown = 6;
constexpr std::uint8_t kNoContinent = 0xFF;
// An entry "=CALL" is the whole call CALL, matched only against a call that is CALL itself
// (a call never holds "=", so a reader that knows no such entries never matches one).
constexpr char kWholeCallMark = '=';
// The whole-call table's first size (a power of two); it doubles as the file fills it.
constexpr std::size_t kFirstWholeCallSlots = 1024;
// A whole-call entry takes at least this many bytes of a country file ("=K1A," and more), so
// a file of n bytes holds at most n / kWholeCallBytes of them; the shipped file averages 11.
constexpr std::size_t kWholeCallBytes = 8;
// The most slots made at once from a file's length (14 MB); a larger file grows the table
// by doubling as it fills.
constexpr std::size_t kMostWholeCallSlotsAtOnce = std::size_t{1} << 20;

char column(std::string_view line, std::size_t col) { return col <= line.size() ? line[col - 1] : ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int zoneOf(std::string_view line) {
  char a = column(line, 27), b = column(line, 28);
  if (b == ':' || b == ' ') return isDigit(a) ? a - '0' : 0;
  if (a == ' ') return isDigit(b) ? b - '0' : 0;  // " 5": a number after a blank
  if (!isDigit(a) || !isDigit(b)) return 0;  // not a number
  return (a - '0') * 10 + (b - '0');
}

std::uint8_t continentOfZone(int zone) {
  if (zone >= 1 && zone <= 8) return kNorthAmerica;
  if (zone >= 9 && zone <= 13) return kSouthAmerica;
  if ((zone >= 14 && zone <= 16) || zone == 40) return kEurope;
  if (zone >= 17 && zone <= 26) return kAsia;
  if (zone >= 27 && zone <= 32) return kOceania;
  if (zone >= 33 && zone <= 39) return kAfrica;
  return kNoContinent;
}

std::uint8_t continentOfCode(std::string_view code) {
  if (code == "AS") return kAsia;
  if (code == "AN") return kAntarctica;
  if (code == "AF") return kAfrica;
  if (code == "EU") return kEurope;
  if (code == "OC") return kOceania;
  if (code == "NA") return kNorthAmerica;
  if (code == "SA") return kSouthAmerica;
  return kNoContinent;
}

}  // namespace

CountryTable::CountryTable() { clear(); }

void CountryTable::clear() {
  trie_.assign(1, TrieNode{});
  rootChildren_.fill(0);
  wholeCalls_.assign(kFirstWholeCallSlots, WholeCallSlot{});
  wholeCallCount_ = 0;
  records_.fill(CountryRecord{});
  countryCount_ = 0;
  homeCountry_ = 0;
  homeContinent_ = 0;
  records_[0].mainPrefix = "???";
  records_[0].name = kUnknownName;
  records_[1].mainPrefix = "***";
}

// The slot of `call` in the whole-call table: where it stands, or the free slot it would take.
std::size_t CountryTable::wholeCallSlot(std::string_view call) const {
  std::uint32_t h = 2166136261u;
  for (char c : call) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  const std::size_t mask = wholeCalls_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const WholeCallSlot& slot = wholeCalls_[i];
    if (slot.length == 0 || std::string_view(slot.call.data(), slot.length) == call) return i;
  }
}

void CountryTable::insertWholeCall(std::string_view call, std::uint16_t country) {
  if (call.empty()) return;
  // At most half full, so that every probe ends soon at a free slot.
  if ((wholeCallCount_ + 1) * 2 > wholeCalls_.size()) {
    std::vector<WholeCallSlot> old(wholeCalls_.size() * 2);
    old.swap(wholeCalls_);
    for (const WholeCallSlot& slot : old) {
      if (slot.length != 0) wholeCalls_[wholeCallSlot(std::string_view(slot.call.data(), slot.length))] = slot;
    }
  }
  WholeCallSlot& slot = wholeCalls_[wholeCallSlot(call)];
  if (slot.length == 0) {
    ++wholeCallCount_;
    std::copy(call.begin(), call.end(), slot.call.begin());
    slot.length = static_cast<std::uint8_t>(call.size());
  }
  // The same call read again: the later country wins.
  slot.country = country;
}

void CountryTable::insertPrefix(std::string_view prefix, std::uint16_t country) {
  // A call field holds 10 characters; a whole-call entry has its "=" before them.
  if (prefix[0] == kWholeCallMark) {
    insertWholeCall(prefix.substr(1, 10), country);
    return;
  }
  prefix = prefix.substr(0, 10);
  auto byte = [](char c) { return static_cast<unsigned char>(c); };
  std::uint32_t node = rootChildren_[byte(prefix[0])];
  if (node == 0) {
    node = static_cast<std::uint32_t>(trie_.size());
    trie_.push_back(TrieNode{0, 0, 0, false, prefix[0]});
    rootChildren_[byte(prefix[0])] = node;
  }
  for (std::size_t i = 1; i < prefix.size(); ++i) {
    std::uint32_t child = trie_[node].firstChild;
    while (child != 0 && trie_[child].ch != prefix[i]) child = trie_[child].nextSibling;
    if (child == 0) {
      child = static_cast<std::uint32_t>(trie_.size());
      trie_.push_back(TrieNode{0, trie_[node].firstChild, 0, false, prefix[i]});
      trie_[node].firstChild = child;
    }
    node = child;
  }
  // The same prefix read again: the later country wins.
  trie_[node].terminal = true;
  trie_[node].country = country;
}

// The country of a whole-call entry ("=" and the call) that is s itself; 0 when none.
std::uint16_t CountryTable::wholeCall(std::string_view s) const {
  if (s.empty() || s.size() > 10 || wholeCallCount_ == 0) return 0;
  const WholeCallSlot& slot = wholeCalls_[wholeCallSlot(s)];
  return slot.length != 0 ? slot.country : 0;
}

// The longest prefix of s in the file; among equal prefixes the one read last. This is the
// first match of a walk down lists sorted longest first, later-read first.
CountryTable::Match CountryTable::longestPrefix(std::string_view s) const {
  Match best;
  if (s.empty()) return best;
  std::uint32_t node = rootChildren_[static_cast<unsigned char>(s[0])];
  std::size_t depth = 1;
  while (node != 0) {
    const TrieNode& n = trie_[node];
    if (n.terminal) best = Match{n.country, depth};
    if (depth == s.size()) break;
    std::uint32_t child = n.firstChild;
    while (child != 0 && trie_[child].ch != s[depth]) child = trie_[child].nextSibling;
    node = child;
    ++depth;
  }
  return best;
}

std::uint16_t CountryTable::CountryOfCall(std::string_view call) const {
  std::string_view s = call.substr(0, std::min<std::size_t>(call.find(' '), 10));
  for (;;) {
    if (s.empty()) return 0;
    // A whole-call entry of the call itself comes before any prefix.
    if (std::uint16_t whole = wholeCall(s)) return whole;
    Match m = longestPrefix(s);
    std::size_t slash = s.find('/');
    // No "/", or a designator of at most three characters before it: the match stands.
    if (slash == std::string_view::npos || slash + 1 <= 4) return m.country;
    // A call-area suffix (/3), or a whole-call entry that covers the call.
    if (slash + 1 < s.size() && isDigit(s[slash + 1])) return m.country;
    if (s.size() <= m.length) return m.country;
    std::string_view suffix = s.substr(slash + 1);
    std::string t(suffix.substr(0, 3));
    t += ';';
    if (kKeptSuffixes.find(t) != std::string_view::npos) return m.country;  // /P, /QRP, /MM ...
    s = suffix;  // JA1ABC/KH6 counts for the country of KH6
  }
}

CountryLoadReport CountryTable::load(const std::function<bool(std::string&)>& nextLine, std::size_t bytes) {
  clear();
  // Large enough for every whole call the file can hold at most half full: no table is
  // built twice while the file is read.
  std::size_t slots = kFirstWholeCallSlots;
  while (slots < 2 * (bytes / kWholeCallBytes) + 2 && slots < kMostWholeCallSlotsAtOnce) slots *= 2;
  if (slots > wholeCalls_.size()) wholeCalls_.assign(slots, WholeCallSlot{});
  CountryLoadReport report;
  std::string line;
  int lineNo = 0;
  auto read = [&]() {
    if (!nextLine(line)) return false;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  auto problem = [&](const std::string& text) {
    report.problems.push_back("cqww.dat line " + std::to_string(lineNo) + ": " + text);
  };
  int skippedCountries = 0;
  int i = 1;
  bool homeSeen = false;
  std::vector<int> noContinent;  // countries whose continent follows the home continent
  if (!read()) {                  // line 1, free text
    report.problems.push_back("cqww.dat is empty");
    line.clear();
  }
  bool more = read();
  while (more) {
    if (line == kEndLine) {
      report.endLineFound = true;
      break;
    }
    // A country line.
    bool stored = i <= kMaxCountries;
    if (stored) {
      CountryRecord& c = records_[static_cast<std::size_t>(i)];
      c.name = std::string_view(line).substr(0, 26);
      if (c.name.size() < 26) c.name.resize(26);
      int zone = zoneOf(line);
      c.zone = static_cast<std::uint8_t>(zone);
      std::uint8_t cont = continentOfZone(zone);
      std::uint8_t code = continentOfCode(std::string(1, column(line, 39)) + column(line, 40));
      if (code != kNoContinent) cont = code;
      if (line.size() >= 32) {
        std::size_t end = line.find(' ', 32);
        c.mainPrefix = std::string_view(line).substr(31, end == std::string::npos ? std::string::npos : end - 31);
      }
      if (cont == kNoContinent) {
        // A zone outside 1..40 and no continent code: the country counts like the unknown
        // one, on the operator's own continent.
        problem("zone outside 1-40 and no continent code; the home continent is taken");
        noContinent.push_back(i);
        cont = 0;
      }
      c.continent = cont;
      if (line.find('*') != std::string::npos) {
        homeContinent_ = cont;
        homeCountry_ = static_cast<std::uint16_t>(i);
        homeSeen = true;
      }
    } else {
      ++skippedCountries;
    }
    // Its prefix lines.
    bool listDone = false;
    while (!listDone) {
      if (!read()) {
        more = false;
        break;
      }
      if (line == kEndLine) {
        problem("the prefix list of the country before ends without \";\"");
        report.endLineFound = true;
        more = false;
        break;
      }
      std::size_t pos = 2;  // columns 1 and 2 are skipped
      for (;;) {
        std::size_t sep = pos;
        while (sep < line.size() && line[sep] != ',' && line[sep] != ';') ++sep;
        if (sep >= line.size()) sep = std::string::npos;
        if (sep == std::string::npos) {
          // No separator at the end of the line: what follows the last one is not taken,
          // and the country's list ends here.
          if (pos < line.size()) {
            problem("prefix line without \",\" or \";\" at its end; \"" + line.substr(pos) + "\" skipped");
          } else {
            problem("prefix line without \",\" or \";\" at its end");
          }
          listDone = true;
          break;
        }
        std::string_view prefix = std::string_view(line).substr(pos, sep - pos);
        if (!prefix.empty() && stored) {
          insertPrefix(prefix, static_cast<std::uint16_t>(i));
          ++report.prefixes;
        }
        pos = sep + 1;
        if (pos >= line.size()) {
          listDone = line[sep] == ';';
          break;
        }
      }
    }
    if (stored) ++i;
    if (more) more = read();
  }
  // The faults of the whole file come first, so that they are shown even after many lines.
  std::vector<std::string> summary;
  if (!report.endLineFound) summary.push_back("cqww.dat: the end line \"end of file cqww.dat\" is missing");
  if (skippedCountries > 0) {
    summary.push_back("cqww.dat: " + std::to_string(skippedCountries) + " countries beyond " +
                      std::to_string(kMaxCountries) + " skipped");
  }
  if (!homeSeen) summary.push_back("cqww.dat: no country is marked \"*\" as the home country");
  report.problems.insert(report.problems.begin(), summary.begin(), summary.end());
  countryCount_ = i - 1;
  report.countries = countryCount_;
  records_[static_cast<std::size_t>(i)] = CountryRecord{};
  records_[static_cast<std::size_t>(i)].mainPrefix = "***";
  records_[0].continent = homeContinent_;
  for (int k : noContinent) records_[static_cast<std::size_t>(k)].continent = homeContinent_;
  return report;
}

void CountryTable::setHomeCountry(std::uint16_t country) {
  if (country < 1 || country > countryCount_) return;
  homeCountry_ = country;
  homeContinent_ = records_[country].continent;
  records_[0].continent = homeContinent_;
}

CountryLoadReport CountryTable::loadText(std::string_view text) {
  std::size_t pos = 0;
  return load(
      [&](std::string& line) {
        if (pos >= text.size()) return false;
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        line.assign(text.substr(pos, std::min<std::size_t>(end - pos, 255)));
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        return true;
      },
      text.size());
}

bool CountryTable::loadFile(const FileSystem& fs, std::string_view name, CountryLoadReport& report) {
  LineReader in(fs);
  const std::string file = fs.dataFile(name);
  if (!in.open(file)) return false;
  const std::int64_t bytes = fs.fileSize(file);
  report = load(
      [&](std::string& line) {
        if (in.eof()) return false;
        line = in.readLine();
        return true;
      },
      bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
  in.close();
  return true;
}

void CountryTable::LoadCountryFile(Machine& m, Console& con) {
  CountryLoadReport report;
  if (!loadFile(m.files(), "cqww.dat", report)) {
    con.writeLine(toCp932("CQWW.DAT が読めません"));
    m.exitProgram(0);
  }
  con.writeInt(report.countries, 5);
  con.writeLine(" countries read");
  con.writeInt(report.prefixes, 5);
  con.writeLine(" prefixes read");
  for (std::size_t k = 0; k < report.problems.size() && k < kProblemsShown; ++k) con.writeLine(report.problems[k]);
  if (report.problems.size() > kProblemsShown) {
    con.writeLine("cqww.dat: " + std::to_string(report.problems.size() - kProblemsShown) + " more faults");
  }
  m.readingPause(1000);
}

}  // namespace zum
