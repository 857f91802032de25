#include "converter/call_book.h"

#include <algorithm>
#include <cstring>

#include "logger/qso_log.h"
#include "logger/wpx_prefix.h"
#include "platform/short_string.h"

namespace zum {

namespace {

constexpr std::size_t kFirstSlots = 1024;

// The ten bytes of a call field as two numbers, compared and hashed without a loop.
struct CallBytes {
  std::uint64_t a = 0;
  std::uint16_t b = 0;
  explicit CallBytes(const std::array<char, 10>& raw) {
    std::memcpy(&a, raw.data(), 8);
    std::memcpy(&b, raw.data() + 8, 2);
  }
  bool operator==(const CallBytes&) const = default;
  std::uint64_t hash() const { return mix(a ^ (static_cast<std::uint64_t>(b) * 0x9E3779B97F4A7C15ull)); }
  // Every bit of h reaches every bit (the finaliser of splitmix64).
  static std::uint64_t mix(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
  }
};

// A slot: the call's number + 1 (0: free) and, above it, the high half of its hash, so that
// a probe past another call seldom reads that call.
constexpr std::uint64_t slotOf(std::uint32_t id, std::uint64_t hash) { return (hash & ~0xFFFFFFFFull) | (id + 1u); }

}  // namespace

CallBook::CallBook(const CountryTable& countries, std::size_t remembered)
    : countries_(countries), remembered_(remembered), slots_(kFirstSlots, 0) {}

std::string_view CallBook::text(const Call& c) {
  std::string_view v(c.raw.data(), c.raw.size());
  return v.substr(0, v.find(' '));
}

std::uint32_t CallBook::idOf(const std::array<char, 10>& raw) {
  // A full book forgets before it looks (a new call may bring its dupe key with it).
  if (remembered_ != 0 && calls_.size() + 2 > remembered_) {
    calls_.clear();
    std::fill(slots_.begin(), slots_.end(), 0u);
  }
  return find(raw);
}

std::uint32_t CallBook::find(const std::array<char, 10>& raw) {
  const CallBytes bytes(raw);
  const std::uint64_t hash = bytes.hash();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint64_t s = slots_[i];
    if (s == 0) break;
    const auto id = static_cast<std::uint32_t>(s) - 1;
    if ((s ^ hash) >> 32 == 0 && CallBytes(calls_[id].raw) == bytes) return id;
  }
  const std::uint32_t id = add(raw);
  slots_[i] = slotOf(id, hash);
  if (calls_.size() * 2 > slots_.size()) grow();
  // The dupe key is the call up to a portable suffix: the number of that call, padded as a
  // record stores it (a call without such a suffix is its own key). A book that forgets has
  // no use for it.
  if (remembered_ != 0) {
    calls_[id].dupeKey = id;
    return id;
  }
  std::array<char, 10> key;
  key.fill(' ');
  const std::string_view k = dupeKeyOf(text(calls_[id]));
  std::copy(k.begin(), k.end(), key.begin());
  const std::uint32_t dupeKey = key == raw ? id : find(key);
  calls_[id].dupeKey = dupeKey;
  return id;
}

std::uint32_t CallBook::add(const std::array<char, 10>& raw) {
  Call c;
  c.raw = raw;
  QsoRecord r;
  r.call = raw;
  // As the score takes it: the first six characters of the WPX prefix.
  const ShortString<6> prefix(wpxPrefix(r).view());
  c.multiplier = !prefix.view().empty() && prefix.view()[0] != ' ';
  c.prefix = prefixNumber(prefix.view());
  c.country = countries_.CountryOfCall(r);
  calls_.push_back(c);
  return static_cast<std::uint32_t>(calls_.size() - 1);
}

std::uint32_t CallBook::prefixNumber(std::string_view prefix) {
  // Its length and bytes as one number, never 0 (a free slot).
  std::uint64_t key = prefix.size();
  for (char ch : prefix) key = (key << 8) | static_cast<unsigned char>(ch);
  key |= std::uint64_t{1} << 63;
  if (prefixTexts_.size() * 2 >= prefixSlots_.size()) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> slots(std::max<std::size_t>(256, prefixSlots_.size() * 2));
    for (const auto& e : prefixSlots_) {
      if (e.first == 0) continue;
      std::size_t i = CallBytes::mix(e.first) & (slots.size() - 1);
      while (slots[i].first != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = e;
    }
    prefixSlots_.swap(slots);
  }
  const std::size_t mask = prefixSlots_.size() - 1;
  std::size_t i = CallBytes::mix(key) & mask;
  for (; prefixSlots_[i].first != 0; i = (i + 1) & mask) {
    if (prefixSlots_[i].first == key) return prefixSlots_[i].second;
  }
  const auto number = static_cast<std::uint32_t>(prefixTexts_.size());
  prefixSlots_[i] = {key, number};
  prefixTexts_.emplace_back(prefix);
  return number;
}

void CallBook::grow() {
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t id = 0; id < calls_.size(); ++id) {
    const std::uint64_t hash = CallBytes(calls_[id].raw).hash();
    std::size_t i = hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slotOf(id, hash);
  }
  slots_.swap(slots);
}

}  // namespace zum
