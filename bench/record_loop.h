// The floor under the converters: a plain loop, as a C program would write it with fread,
// snprintf and fwrite, that reads a log's 35-byte records and writes one text line per
// record (serial, date, time, call, report, number, band, points, and the memo text when
// the record has one).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zum::bench {

// The lines written; -1 when a file could not be opened. `memoPath` may be empty.
inline long formatRecords(const std::string& logPath, const std::string& memoPath, const std::string& outPath) {
  auto readAll = [](const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return true;
  };
  std::vector<unsigned char> memos;
  if (!memoPath.empty()) readAll(memoPath, memos);
  FILE* in = std::fopen(logPath.c_str(), "rb");
  FILE* out = std::fopen(outPath.c_str(), "wb");
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    return -1;
  }
  static const char* const kBands[] = {"1.9", "3.5", "7", "14", "21", "28", "?", "?"};
  auto i16 = [](const unsigned char* p) { return static_cast<int>(static_cast<std::int16_t>(p[0] | p[1] << 8)); };
  long lines = 0;
  unsigned char r[35 * 1024];
  for (std::size_t n; (n = std::fread(r, 35, 1024, in)) > 0;) {
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned char* q = r + 35 * k;
      char line[400];
      int len = std::snprintf(line, sizeof line, "%5d %02d/%02d %04d %.10s %d %.4s %4s %d", i16(q + 28), q[0], q[1], i16(q + 2),
                              reinterpret_cast<const char*>(q + 4), q[14], reinterpret_cast<const char*>(q + 15),
                              kBands[q[19] & 7], q[30]);
      const int memo = i16(q + 32);
      if (memo > 0 && static_cast<std::size_t>(memo) * 256 <= memos.size()) {
        const unsigned char* m = memos.data() + (static_cast<std::size_t>(memo) - 1) * 256;
        len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), " %.*s", m[0],
                             reinterpret_cast<const char*>(m + 1));
      }
      line[len++] = '\n';
      std::fwrite(line, 1, static_cast<std::size_t>(len), out);
      ++lines;
    }
  }
  std::fclose(in);
  std::fclose(out);
  return lines;
}

}  // namespace zum::bench
