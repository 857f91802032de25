// make_cqww: writes zum's country file "cqww.dat" from the public country file cty.dat
// (country-files.com, Jim Reisert AD1C; Debian package hamradio-files).
//
//   make_cqww [--home PREFIX] [CTY.DAT [CQWW.DAT]]
//
// Defaults: /usr/share/hamradio-files/cty.dat, data/cqww.dat, home JA (Japan). PREFIX is the
// main prefix of the operator's own country as cty.dat writes it (JA, K, DL, ...); that
// country's line gets the "*" home mark.
//
// Every entity of cty.dat becomes a country, in cty.dat's order: name (26 columns), CQ zone,
// main prefix and continent from cty.dat's columns. Its prefixes and whole-call entries
// ("=" dropped) become its prefix list; per-prefix overrides ((zone), [ITU zone], <lat/lon>,
// {continent}, ~time~) are dropped, since cqww.dat has no room for them. Entries longer than
// the 10 characters of the call field could never match and are left out. When the same text
// is listed for two entities, a whole-call entry beats a prefix; otherwise the later entity
// keeps it, as the logger's loader would decide.
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace {

struct Entity {
  std::string name, mainPrefix, continent;
  int zone = 0;
  std::vector<std::pair<std::string, bool>> entries;  // text, whole call
};

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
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

// An entry without its overrides: "=JA1ABC(25)[45]" gives JA1ABC, whole call.
std::pair<std::string, bool> cleanEntry(std::string e) {
  bool whole = !e.empty() && e[0] == '=';
  if (whole) e.erase(0, 1);
  std::size_t cut = e.find_first_of("([<{~");
  if (cut != std::string::npos) e.erase(cut);
  return {trim(e), whole};
}

int fail(const std::string& text) {
  std::fprintf(stderr, "make_cqww: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string home = "JA";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: make_cqww [--home PREFIX] [CTY.DAT [CQWW.DAT]]\n");
      return 0;
    } else {
      files.push_back(a);
    }
  }
  std::string in = files.size() > 0 ? files[0] : "/usr/share/hamradio-files/cty.dat";
  std::string out = files.size() > 1 ? files[1] : "data/cqww.dat";
  for (char& c : home) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  zum::FileSystem fs(".");
  zum::LineReader reader(fs);
  if (!reader.open(in)) return fail("cannot read " + in);
  std::vector<Entity> entities;
  std::string version;
  std::string pending;  // the prefix text of the entity being read, up to its ";"
  bool inList = false;
  while (!reader.eof()) {
    std::string line = reader.readLine();
    if (trim(line).empty()) continue;
    if (!inList) {
      // name: CQ zone: ITU zone: continent: latitude: longitude: UTC offset: main prefix:
      std::vector<std::string> f = split(line, ':');
      if (f.size() < 8) return fail("not an entity line: " + line);
      Entity e;
      e.name = trim(f[0]);
      e.zone = std::atoi(trim(f[1]).c_str());
      e.continent = trim(f[3]);
      e.mainPrefix = trim(f[7]);
      if (!e.mainPrefix.empty() && e.mainPrefix[0] == '*') e.mainPrefix.erase(0, 1);  // WAE-only mark
      entities.push_back(e);
      inList = true;
      pending.clear();
      continue;
    }
    pending += trim(line);
    if (!pending.empty() && pending.back() == ';') {
      pending.pop_back();
      for (const std::string& raw : split(pending, ',')) {
        auto entry = cleanEntry(trim(raw));
        if (entry.first.empty()) continue;
        if (entry.second && entry.first.rfind("VER", 0) == 0 && entry.first.size() == 11) {
          version = entry.first.substr(3);  // =VERyyyymmdd: the file's date
          continue;
        }
        entities.back().entries.push_back(entry);
      }
      inList = false;
    }
  }
  reader.close();
  if (inList) return fail("the last entity of " + in + " ends without \";\"");
  if (entities.empty()) return fail("no entity in " + in);
  if (entities.size() > 349) return fail("more than 349 entities: cqww.dat has no room for them");

  // Who keeps a text listed twice.
  std::map<std::string, std::pair<std::size_t, bool>> owner;
  int tooLong = 0, duplicates = 0;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    for (const auto& [text, whole] : entities[i].entries) {
      if (text.size() > 10) continue;
      auto it = owner.find(text);
      if (it == owner.end()) {
        owner.emplace(text, std::make_pair(i, whole));
        continue;
      }
      ++duplicates;
      if (it->second.second && !whole) continue;  // a whole call stays
      it->second = {i, whole};
    }
  }

  std::size_t homeIndex = entities.size();
  for (std::size_t i = 0; i < entities.size(); ++i) {
    std::string mp = entities[i].mainPrefix;
    for (char& c : mp) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (mp == home) homeIndex = i;
  }
  if (homeIndex == entities.size()) return fail("no entity has the main prefix " + home);

  zum::LineWriter writer(fs);
  if (!writer.create(out)) return fail("cannot write " + out);
  writer.writeLine("cqww.dat for zum from cty.dat" + (version.empty() ? std::string() : " of " + version) +
                   " (country-files.com, Jim Reisert AD1C), home " + home);
  int prefixes = 0;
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
    if (i == homeIndex) line += " *";
    writer.writeLine(line);
    std::vector<std::string> mine;
    for (const auto& [text, whole] : e.entries) {
      if (text.size() > 10) {
        ++tooLong;
        continue;
      }
      auto it = owner.find(text);
      if (it->second.first != i || it->second.second != whole) continue;
      it->second.first = entities.size();  // written once
      mine.push_back(text);
    }
    if (mine.empty()) mine.push_back(e.mainPrefix);  // every country has a list
    std::string row = "  ";
    for (std::size_t k = 0; k < mine.size(); ++k) {
      row += mine[k];
      ++prefixes;
      bool last = k + 1 == mine.size();
      if (last || row.size() + 1 + mine[k + 1].size() + 1 > 78) {
        row += last ? ";" : ",";
        writer.writeLine(row);
        row = "  ";
      } else {
        row += ",";
      }
    }
  }
  writer.writeLine("end of file cqww.dat");
  writer.close();
  std::fprintf(stderr, "make_cqww: %zu countries, %d prefixes written to %s (%d entries over 10 characters left out, %d listed twice)\n",
               entities.size(), prefixes, out.c_str(), tooLong, duplicates);
  return 0;
}
