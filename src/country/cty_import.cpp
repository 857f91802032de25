#include "country/cty_import.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

#include "country/country.h"

namespace zum {
namespace {

struct Entity {
  std::string name, mainPrefix, continent;
  int zone = 0;
  std::vector<std::pair<std::string, bool>> entries;  // text, whole call
};

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t next = s.find(sep, pos);
    out.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return out;
}

// "=JA1ABC(25)[45]" gives JA1ABC, a whole call.
std::pair<std::string, bool> cleanEntry(std::string e) {
  bool whole = !e.empty() && e[0] == '=';
  if (whole) e.erase(0, 1);
  std::size_t cut = e.find_first_of("([<{~");
  if (cut != std::string::npos) e.erase(cut);
  return {trim(e), whole};
}

constexpr std::size_t kRowWidth = 78;  // prefix lines stay well under the 255 bytes a line holds

}  // namespace

CtyConversion convertCtyDat(const std::vector<std::string>& ctyLines, std::string homePrefix) {
  CtyConversion out;
  homePrefix = upper(homePrefix);
  std::vector<Entity> entities;
  std::string version;
  std::string pending;  // the entries of the entity being read, up to its ";"
  bool inList = false;
  for (std::string line : ctyLines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim(line).empty()) continue;
    if (!inList) {
      // name: CQ zone: ITU zone: continent: latitude: longitude: UTC offset: main prefix:
      std::vector<std::string> f = split(line, ':');
      if (f.size() < 8) {
        out.error = "not an entity line: " + line;
        return out;
      }
      Entity e;
      e.name = trim(f[0]);
      e.zone = std::atoi(trim(f[1]).c_str());
      e.continent = trim(f[3]);
      e.mainPrefix = trim(f[7]);
      if (!e.mainPrefix.empty() && e.mainPrefix[0] == '*') e.mainPrefix.erase(0, 1);  // the WAE-only mark
      entities.push_back(e);
      inList = true;
      pending.clear();
      continue;
    }
    pending += trim(line);
    if (pending.empty() || pending.back() != ';') continue;
    pending.pop_back();
    for (const std::string& raw : split(pending, ',')) {
      auto entry = cleanEntry(trim(raw));
      if (entry.first.empty()) continue;
      if (entry.second && entry.first.rfind("VER", 0) == 0 && entry.first.size() == 11) {
        version = entry.first.substr(3);  // =VERyyyymmdd: the date of the file
        continue;
      }
      entities.back().entries.push_back(entry);
    }
    inList = false;
  }
  if (inList) {
    out.error = "the last entity ends without \";\"";
    return out;
  }
  if (entities.empty()) {
    out.error = "no entity";
    return out;
  }
  if (entities.size() > static_cast<std::size_t>(kMaxCountries)) {
    out.error = "more than " + std::to_string(kMaxCountries) + " entities";
    return out;
  }
  std::size_t home = entities.size();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (upper(entities[i].mainPrefix) == homePrefix) home = i;
  }
  if (home == entities.size()) {
    out.error = "no entity has the main prefix " + homePrefix;
    return out;
  }

  // Who keeps an entry listed twice (a prefix, or a whole call): the entity read later, as
  // the logger's loader decides. A whole call and a prefix of the same text are two
  // entries (EF6 itself and every EF6xxx), so both stay.
  std::map<std::pair<std::string, bool>, std::size_t> owner;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    for (const auto& entry : entities[i].entries) {
      if (entry.first.size() > 10) continue;
      auto [it, fresh] = owner.emplace(entry, i);
      if (fresh) continue;
      ++out.duplicates;
      it->second = i;
    }
  }

  out.lines.push_back("cqww.dat for zum from cty.dat" + (version.empty() ? std::string() : " of " + version) +
                      " (country-files.com, Jim Reisert AD1C), home " + homePrefix);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const Entity& e = entities[i];
    // Columns 1-26 name, 27-28 CQ zone, 32-37 main prefix, 39-40 continent, 42 home mark.
    std::string line = e.name.substr(0, 26);
    line.resize(26, ' ');
    line += e.zone < 10 ? std::to_string(e.zone) + " " : std::to_string(e.zone);
    line += "   ";
    std::string mp = e.mainPrefix.substr(0, 6);
    mp.resize(7, ' ');
    line += mp + e.continent;
    if (i == home) line += " *";
    out.lines.push_back(line);
    std::vector<std::string> mine;
    for (const auto& entry : e.entries) {
      if (entry.first.size() > 10) {
        ++out.tooLong;
        continue;
      }
      auto it = owner.find(entry);
      if (it->second != i) continue;
      it->second = entities.size();  // written once
      mine.push_back(entry.second ? "=" + entry.first : entry.first);
    }
    if (mine.empty()) mine.push_back(e.mainPrefix.substr(0, 10));  // every country has a list
    std::string row = "  ";
    for (std::size_t k = 0; k < mine.size(); ++k) {
      row += mine[k];
      ++out.prefixes;
      bool last = k + 1 == mine.size();
      if (last || row.size() + 1 + mine[k + 1].size() + 1 > kRowWidth) {
        row += last ? ";" : ",";
        out.lines.push_back(row);
        row = "  ";
      } else {
        row += ",";
      }
    }
  }
  out.lines.push_back("end of file cqww.dat");
  out.countries = static_cast<int>(entities.size());
  return out;
}

}  // namespace zum
