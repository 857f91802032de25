// Calls for the benchmarks: a fixed mix of prefixes, digits, suffixes and portable forms.
#pragma once

#include <array>
#include <random>
#include <string>
#include <vector>

#include "logger/qso_log.h"

namespace zum::bench {

inline std::vector<std::string> benchCalls(std::size_t n, unsigned seed = 1) {
  static constexpr std::array<const char*, 24> kPrefixes = {"JA", "JH", "7K", "K",  "W",  "N",  "AA", "VE",
                                                            "DL", "F",  "G",  "I",  "EA", "UA", "OH", "SM",
                                                            "VK", "ZL", "PY", "LU", "KH6", "9A", "4X", "HL"};
  static constexpr std::array<const char*, 6> kPortable = {"/P", "/QRP", "/MM", "/3", "/KH6", "/VE"};
  std::mt19937 rng(seed);
  std::vector<std::string> calls;
  calls.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string c = kPrefixes[rng() % kPrefixes.size()];
    c += static_cast<char>('0' + rng() % 10);
    int letters = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < letters; ++k) c += static_cast<char>('A' + rng() % 26);
    if (rng() % 10 == 0) c += kPortable[rng() % kPortable.size()];
    calls.push_back(c.substr(0, 10));
  }
  return calls;
}

inline QsoLog benchLog(std::size_t n, unsigned seed = 1) {
  QsoLog log;
  log.reserve(n);
  std::vector<std::string> calls = benchCalls(n, seed);
  for (std::size_t i = 0; i < n; ++i) {
    QsoRecord r;
    r.setCall(calls[i]);
    r.band = static_cast<std::uint8_t>(i % kBandCount);
    r.serial = static_cast<std::uint16_t>(i % 30000 + 1);
    log.append(r);
  }
  return log;
}

}  // namespace zum::bench
