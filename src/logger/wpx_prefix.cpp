#include "logger/wpx_prefix.h"

#include <algorithm>
#include <array>

namespace zum {
namespace {

// Suffixes that are no prefix: portable, mobile (MM maritime, AM aeronautical, M), QRP and
// the licence-class and station-kind identifiers (A, AA, AE, AG, AT, E, J, KT).
constexpr std::array<std::string_view, 13> kDroppedSuffixes = {"AT", "AG", "AA", "AE", "MM", "AM", "M",
                                                                "P",  "QRP", "A",  "KT", "E",  "J"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A call without a digit (RAEM) takes its first two characters followed by "0", as the WPX
// rules give such calls a zero after their first two letters.
ShortString<10> noDigitPrefix(std::string_view t) {
  ShortString<10> p(t.substr(0, 2));
  p += '0';
  return p;
}

ShortString<10> plainPrefix(std::string_view t) {
  if (t.empty()) return {};
  std::size_t last = t.find_last_of("0123456789");
  if (last == std::string_view::npos) return noDigitPrefix(t);
  return ShortString<10>(t.substr(0, last + 1));
}

}  // namespace

ShortString<10> wpxPrefix(std::string_view t) {
  t = t.substr(0, std::min<std::size_t>(t.find(' '), 10));
  for (;;) {
    std::size_t slash = t.find('/');
    if (slash == std::string_view::npos) return plainPrefix(t);
    std::size_t p = slash + 1;  // 1-based position of the first "/"
    std::size_t n = t.size();
    char lastChar = t[n - 1];
    if (p >= 5) {
      if (isDigit(lastChar) && n == p + 1) {
        // JA1ABC/3 gives JA3: the call up to its last digit (at or before p - 2) with the
        // digit replaced. Without a digit there (ABCD/3) the first two characters stand for
        // the prefix letters, as for a call without a digit: AB3.
        std::size_t k = 0;  // 1-based position of that digit
        for (std::size_t i = p - 2; i >= 1; --i) {
          if (isDigit(t[i - 1])) {
            k = i;
            break;
          }
        }
        ShortString<10> out(k ? t.substr(0, k - 1) : t.substr(0, 2));
        out += lastChar;
        return out;
      }
      std::string_view s = t.substr(p, 5);
      if (isDigit(lastChar)) return ShortString<10>(s);  // JA1ABC/KH6 gives KH6
      bool dropped = false;
      for (std::string_view d : kDroppedSuffixes) dropped = dropped || s == d;
      if (dropped) {
        t = t.substr(0, p - 1);  // JA1ABC/QRP: the call without its suffix
        continue;
      }
      if (s.size() == 3 && isDigit(s[1])) return ShortString<10>(s.substr(0, 2));
      ShortString<10> out(s);
      out += '0';  // JA1ABC/VE gives VE0
      return out;
    }
    std::string_view before = t.substr(0, p - 1);
    if (p >= 2 && isDigit(t[p - 2])) return ShortString<10>(before);  // W1/JA1ABC gives W1
    if (p == 4 && isDigit(t[1])) return ShortString<10>(t.substr(0, 2));  // K1A/3 gives K1
    ShortString<10> out(before);
    out += '0';  // VE/JA1ABC gives VE0
    return out;
  }
}

ShortString<10> wpxPrefix(const QsoRecord& r) { return wpxPrefix(r.callView()); }

}  // namespace zum
