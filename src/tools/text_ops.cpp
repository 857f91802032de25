#include "tools/text_ops.h"

#include <cstdlib>
#include <string>

namespace zum {

namespace {
ShortString<> ss(const std::string& s) { return ShortString<>(std::string_view(s)); }
}  // namespace

ShortString<> ByteToText(std::uint8_t n) { return ss(std::to_string(n)); }

ShortString<> IntToText(long n) { return ss(std::to_string(n)); }

ShortString<> RealToText(double x) {
  long whole = static_cast<long>(x);
  std::string w = std::to_string(whole).substr(0, 3);
  double frac = x - static_cast<double>(whole);
  if (frac < 0) frac = -frac;
  // A tenth such as 2.3 is stored a hair below itself; the nudge keeps its digit.
  int digit = static_cast<int>(frac * 10.0 + 1e-9) % 10;
  return ss(w + "." + std::to_string(digit));
}

ShortString<> OnOffText(bool flag) { return flag ? "On" : "Off"; }

long TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view t = text.substr(i);
  if (t.empty()) return 0;
  std::size_t j = 0;
  if (t[0] == '-' || t[0] == '+') j = 1;
  if (j >= t.size()) return 0;
  long v = 0;
  for (std::size_t k = j; k < t.size(); ++k) {
    if (!IsDigit(t[k])) return 0;
    v = v * 10 + (t[k] - '0');
    if (v > 2147483647L) return 0;
  }
  return t[0] == '-' ? -v : v;
}

ShortString<> ReplaceChar(char ch, std::string_view replacement, std::string_view text) {
  if (replacement.size() == 1 && replacement[0] == ch) return text;
  std::string out;
  for (char c : text) {
    if (c == ch) out += replacement;
    else out += c;
  }
  return ss(out);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

ShortString<10> CallOfQso(const QsoRecord& q) {
  std::string_view call = q.callView();
  return call.substr(0, call.find(' '));
}

ShortString<> UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return ss(out);
}

bool SortsBefore(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() <= b.size();
}

ShortString<> RepeatChar(char ch, int count) { return ss(std::string(static_cast<std::size_t>(count > 0 ? count : 0), ch)); }

KeyValue SplitKeyValue(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  while (i < line.size() && !blank(line[i])) ++i;
  KeyValue kv;
  kv.key = line.substr(0, i);
  while (i < line.size() && blank(line[i])) ++i;
  kv.value = line.substr(i);
  return kv;
}

bool FileExists(const FileSystem& fs, std::string_view name) {
  LineReader r(fs);
  if (!r.open(name)) return false;
  r.close();
  return true;
}

}  // namespace zum
