// The country file "cqww.dat" made from cty.dat, the public country file of
// country-files.com (used by scripts/make_cqww.cpp).
#pragma once

#include <string>
#include <vector>

namespace zum {

struct CtyConversion {
  std::vector<std::string> lines;  // of cqww.dat, without line ends
  int countries = 0;
  int prefixes = 0;
  int tooLong = 0;     // entries longer than the call field, left out
  int duplicates = 0;  // texts listed for two entities
  std::string error;   // empty on success
};

// Every entity of cty.dat becomes a country, in cty.dat's order: name, CQ zone, main prefix
// and continent from its columns; the entity whose main prefix is `homePrefix` (any case) is
// marked "*". Prefixes and whole-call entries (kept as "=CALL", which match only that call)
// become its prefix list; the per-prefix overrides ((zone), [ITU zone], <lat/lon>,
// {continent}, ~time~) are dropped, as cqww.dat has no room for them. Entries longer than
// the 10 characters of the call field could never match and are left out. An entry listed
// for two entities stays with the later one, as the logger's loader decides; a whole call
// and a prefix of the same text are two entries, and both stay.
CtyConversion convertCtyDat(const std::vector<std::string>& ctyLines, std::string homePrefix);

}  // namespace zum
