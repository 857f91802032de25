// Benchmark support: a contest log of n QSOs as the bytes of its .bin file, with calls of
// twelve countries on all six bands.
#pragma once

#include <string>

#include "logger/qso_record.h"

inline std::string makeLog(int n) {
  static const char* kHeads[] = {"JA1", "K1", "DL2", "OH2", "UA9", "VK2", "PY1", "ZS6", "W6", "G4", "I2", "EA3"};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * zum::kQsoRecordSize);
  for (int i = 1; i <= n; ++i) {
    zum::QsoRecord r;
    r.month = 5;
    r.day = 27;
    r.time = static_cast<std::int16_t>((i / 60 % 24) * 100 + i % 60);
    std::string call = std::string(kHeads[i % 12]) + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26 % 26) +
                       static_cast<char>('A' + i / 676 % 26);
    r.setCall(call);
    r.band = static_cast<std::uint8_t>(i % 6);
    r.mode = zum::kModeCw;
    r.setRcvdNumber(std::to_string(i % 10000));
    r.serial = static_cast<std::uint16_t>(i % 32000);
    zum::QsoBytes b = zum::encodeQso(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}
