// Small fixtures for the rules tests: a country file and QSO records.
#pragma once

#include <string>
#include <string_view>

#include "country/country.h"
#include "logger/qso_record.h"

namespace zum::test {

// A country file with Japan, Korea, the United States, Canada, Germany and France; the
// home mark goes to the country whose main prefix is `home`.
inline std::string rulesCountryFile(std::string_view home) {
  struct Row {
    const char* name;
    const char* zone;
    const char* main;
    const char* cont;
    const char* prefixes;
  };
  const Row rows[] = {
      {"Japan", "25", "JA", "AS", "JA,JE,7J;"},  {"Republic of Korea", "25", "HL", "AS", "HL,DS;"},
      {"United States", "5 ", "K", "NA", "K,W,N,AA;"}, {"Canada", "5 ", "VE", "NA", "VE,VA;"},
      {"Fed. Rep. of Germany", "14", "DL", "EU", "DL,DJ;"}, {"France", "14", "F", "EU", "F;"},
  };
  std::string text = "test country file\r\n";
  for (const Row& r : rows) {
    std::string line = r.name;
    line.resize(26, ' ');
    line += std::string(r.zone) + "   ";
    std::string mp = r.main;
    mp.resize(7, ' ');
    line += mp + r.cont;
    if (home == r.main) line += " *";
    text += line + "\r\n  " + r.prefixes + "\r\n";
  }
  return text + "end of file cqww.dat\r\n";
}

inline QsoRecord qso(std::string_view call, int band, int time = 1200, std::uint8_t mode = kModeCw) {
  QsoRecord r;
  r.setCall(call);
  r.band = static_cast<std::uint8_t>(band);
  r.time = static_cast<std::int16_t>(time);
  r.mode = mode;
  return r;
}

}  // namespace zum::test
