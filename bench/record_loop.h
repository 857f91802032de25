// The floor under the converters: a plain C loop that reads a log's 35-byte records in runs
// with fread and formats each as a Cabrillo QSO line with snprintf (what any converter must
// do at least), the record's memo text after it when a memo file is given, into a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zum::bench {

// The lines written. `memoPath` may be empty.
inline long formatRecords(const std::string& logPath, const std::string& memoPath, const std::string& outPath) {
  std::vector<unsigned char> memos;
  if (std::FILE* m = memoPath.empty() ? nullptr : std::fopen(memoPath.c_str(), "rb")) {
    unsigned char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m)) > 0;) memos.insert(memos.end(), buf, buf + n);
    std::fclose(m);
  }
  std::FILE* in = std::fopen(logPath.c_str(), "rb");
  std::FILE* o = std::fopen(outPath.c_str(), "wb");
  if (!in || !o) std::abort();
  static unsigned char buf[35 * 4096];
  char line[400];
  long lines = 0;
  std::size_t got;
  while ((got = std::fread(buf, 35, 4096, in)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* r = buf + i * 35;
      const int time = r[2] | (r[3] << 8), serial = r[28] | (r[29] << 8), memo = r[32] | (r[33] << 8);
      char call[11];
      std::memcpy(call, r + 4, 10);
      call[10] = 0;
      int n = std::snprintf(line, sizeof line, "QSO: %5d %s 2024-%02d-%02d %04d %-13s 599 %-6d %-13s 599 %.4s", r[19] * 7000,
                            r[20] ? "CW" : "PH", r[0], r[1], time, "JR1ZZZ", serial, call, reinterpret_cast<const char*>(r + 15));
      if (memo > 0 && static_cast<std::size_t>(memo) * 256 <= memos.size()) {
        const unsigned char* text = memos.data() + (static_cast<std::size_t>(memo) - 1) * 256;
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %.*s", text[0],
                           reinterpret_cast<const char*>(text + 1));
      }
      line[n++] = '\n';
      std::fwrite(line, 1, static_cast<std::size_t>(n), o);
      ++lines;
    }
  }
  std::fclose(in);
  std::fclose(o);
  return lines;
}

}  // namespace zum::bench
