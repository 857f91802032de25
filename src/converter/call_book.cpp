#include "converter/call_book.h"

#include <cstring>

#include "logger/qso_log.h"
#include "logger/wpx_prefix.h"
#include "platform/short_string.h"

namespace zum {

namespace {

std::uint64_t hashOf(const std::array<char, 10>& raw) {
  std::uint64_t a = 0;
  std::uint16_t b = 0;
  std::memcpy(&a, raw.data(), 8);
  std::memcpy(&b, raw.data() + 8, 2);
  std::uint64_t h = (a ^ (static_cast<std::uint64_t>(b) << 48) ^ b) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 31);
}


}  // namespace

CallBook::CallBook(const CountryTable& countries) : countries_(countries), slots_(1024, 0) {}

std::string_view CallBook::text(const Call& c) {
  std::string_view v(c.raw.data(), c.raw.size());
  return v.substr(0, v.find(' '));
}

std::uint32_t CallBook::idOf(const std::array<char, 10>& raw) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hashOf(raw) & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) break;
    if (calls_[s - 1].raw == raw) return s - 1;
  }
  const std::uint32_t id = add(raw);
  slots_[i] = id + 1;
  if (calls_.size() * 2 > slots_.size()) grow();
  // The dupe key is the call up to a portable suffix: the number of that call, padded as a
  // record stores it (a call without such a suffix is its own key).
  std::array<char, 10> key;
  key.fill(' ');
  QsoRecord r;
  r.call = raw;
  const LogEntry entry = makeEntry(r);
  const std::string_view k = entry.dupeKey.view();
  std::copy(k.begin(), k.end(), key.begin());
  const std::uint32_t dupeKey = key == raw ? id : idOf(key);
  calls_[id].dupeKey = dupeKey;
  return id;
}

std::uint32_t CallBook::add(const std::array<char, 10>& raw) {
  Call c;
  c.raw = raw;
  QsoRecord r;
  r.call = raw;
  // As the score takes it: the first six characters of the WPX prefix.
  ShortString<6> prefix(wpxPrefix(r).view());
  c.multiplier = !prefix.view().empty() && prefix.view()[0] != ' ';
  const std::size_t before = prefixes_.size();
  c.prefix = prefixes_.try_emplace(std::string(prefix.view()), static_cast<std::uint32_t>(before)).first->second;
  if (prefixes_.size() > before) prefixTexts_.emplace_back(prefix.view());
  c.country = countries_.CountryOfCall(r);
  calls_.push_back(c);
  return static_cast<std::uint32_t>(calls_.size() - 1);
}

void CallBook::grow() {
  std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t id = 0; id < calls_.size(); ++id) {
    std::size_t i = hashOf(calls_[id].raw) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = id + 1;
  }
  slots_.swap(slots);
}

}  // namespace zum
