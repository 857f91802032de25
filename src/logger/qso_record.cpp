#include "logger/qso_record.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zum {

namespace {

template <std::size_t N>
void padInto(std::array<char, N>& dst, std::string_view s) {
  dst.fill(' ');
  std::copy_n(s.data(), std::min(s.size(), N), dst.data());
}

void put16(std::uint8_t* p, std::uint16_t u) {
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

std::uint16_t get16u(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int16_t get16(const std::uint8_t* p) { return static_cast<std::int16_t>(get16u(p)); }

}  // namespace

void QsoRecord::setCall(std::string_view s) { padInto(call, s); }
void QsoRecord::setRcvdNumber(std::string_view s) { padInto(rcvdNumber, s); }
void QsoRecord::setNewPrefix(std::string_view s) {
  padInto(newPrefix, s);
  newPrefixLen = static_cast<std::uint8_t>(std::min<std::size_t>(s.size(), 6));
}
void QsoRecord::clearNewPrefix() {
  newPrefix.fill(' ');
  newPrefixLen = 6;
}

QsoBytes encodeQso(const QsoRecord& r) {
  QsoBytes b{};
  b[0] = r.month;
  b[1] = r.day;
  put16(&b[2], static_cast<std::uint16_t>(r.time));
  std::copy(r.call.begin(), r.call.end(), &b[4]);
  b[14] = r.rstIndex;
  std::copy(r.rcvdNumber.begin(), r.rcvdNumber.end(), &b[15]);
  b[19] = r.band;
  b[20] = r.mode;
  b[21] = r.newPrefixLen;
  std::copy(r.newPrefix.begin(), r.newPrefix.end(), &b[22]);
  put16(&b[28], r.serial);
  b[30] = r.points;
  b[31] = r.isNewPrefix;
  put16(&b[32], static_cast<std::uint16_t>(r.memo));
  b[34] = r.cq;
  return b;
}

QsoRecord decodeQso(const std::uint8_t* b) {
  QsoRecord r;
  r.month = b[0];
  r.day = b[1];
  r.time = get16(&b[2]);
  std::copy_n(&b[4], 10, r.call.begin());
  r.rstIndex = b[14];
  std::copy_n(&b[15], 4, r.rcvdNumber.begin());
  r.band = b[19];
  r.mode = b[20];
  r.newPrefixLen = b[21];
  std::copy_n(&b[22], 6, r.newPrefix.begin());
  r.serial = get16u(&b[28]);
  r.points = b[30];
  r.isNewPrefix = b[31];
  r.memo = get16(&b[32]);
  r.cq = b[34];
  return r;
}

MemoBytes encodeMemo(std::string_view text) {
  MemoBytes b{};
  std::size_t n = std::min<std::size_t>(text.size(), 255);
  b[0] = static_cast<std::uint8_t>(n);
  std::copy_n(text.data(), n, &b[1]);
  return b;
}

std::string_view decodeMemo(const MemoBytes& b) {
  return std::string_view(reinterpret_cast<const char*>(&b[1]), b[0]);
}

int daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  using namespace std::chrono;
  const year_month_day_last last(std::chrono::year(year), month_day_last(std::chrono::month(static_cast<unsigned>(month))));
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::optional<std::uint8_t> bandOfFrequency(QsoFrequency f) {
  for (std::size_t b = 0; b < kBandRanges.size(); ++b) {
    const auto low = static_cast<QsoFrequency>(kBandRanges[b].lowKhz) * 10;
    const auto high = static_cast<QsoFrequency>(kBandRanges[b].highKhz) * 10;
    if (f >= low && f <= high) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

QsoFrequency frequencyInBand(QsoFrequency f, std::uint8_t band) {
  auto b = bandOfFrequency(f);
  return b && *b == band ? f : 0;
}

QsoFrequency qsoFrequencyFromHz(double hz) {
  // The band is judged on the exact frequency, so that rounding never moves one onto a
  // band; NaN fails every comparison.
  for (const BandRange& b : kBandRanges) {
    if (hz >= b.lowKhz * 1000.0 && hz <= b.highKhz * 1000.0) {
      auto f = static_cast<QsoFrequency>(std::lround(hz / 100.0));
      return std::clamp(f, static_cast<QsoFrequency>(b.lowKhz * 10), static_cast<QsoFrequency>(b.highKhz * 10));
    }
  }
  return 0;
}

std::array<std::uint8_t, kFrequencyRecordSize> encodeFrequency(QsoFrequency f) {
  return {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(f >> 8), static_cast<std::uint8_t>(f >> 16),
          static_cast<std::uint8_t>(f >> 24)};
}

QsoFrequency decodeFrequency(const std::uint8_t* b) {
  return static_cast<QsoFrequency>(b[0]) | static_cast<QsoFrequency>(b[1]) << 8 |
         static_cast<QsoFrequency>(b[2]) << 16 | static_cast<QsoFrequency>(b[3]) << 24;
}

}  // namespace zum
