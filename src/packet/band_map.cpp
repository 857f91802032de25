/*
 * Keeps recent spots in memory, per band and in frequency order, and saves them as text lines so
 * that they survive a restart. addLine and the file's load both end in add, which keeps one spot
 * per call and band and the list sorted; spots and nearest rely on that sorting. load passes on
 * the lines that are still fresh and rewrites the file when others were in it, and append adds new
 * lines at the end. After a failure append writes nothing more, while the map goes on working.
 */
#include "packet/band_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zum {

namespace {

bool before(const MapSpot& a, const MapSpot& b) {
  return a.frequency != b.frequency ? a.frequency < b.frequency : a.call < b.call;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// The spot file is read from its last 16 MB at most (a run's spots take far less).
constexpr std::int64_t kMaxRead = 16 << 20;

}  // namespace

bool BandMap::addLine(std::string_view line, std::int64_t now, MapSpot* added) {
  SpotCall s;
  if (!parseSpotLine(line, s) || !spotFitsMap(s)) return false;
  MapSpot spot{s.call, s.spotter, s.frequency, static_cast<std::uint8_t>(s.band), now};
  if (added) *added = spot;
  add(std::move(spot));
  return true;
}

void BandMap::add(MapSpot spot) {
  if (spot.band >= kBandCount) return;
  std::vector<MapSpot>& b = bands_[spot.band];
  // The older spot of this call goes before the limit is looked at, so a repeat in a full band
  // does not push out another call's spot.
  std::erase_if(b, [&](const MapSpot& s) { return s.call == spot.call; });
  if (b.size() >= kPerBand) {
    auto oldest = std::min_element(b.begin(), b.end(), [](const MapSpot& x, const MapSpot& y) { return x.seenAt < y.seenAt; });
    b.erase(oldest);
  }
  b.insert(std::upper_bound(b.begin(), b.end(), spot, before), std::move(spot));
  ++version_;
}

// A negative band means all bands. The pointers lead into the band lists, so they do not outlast
// the next add or age.
std::vector<const MapSpot*> BandMap::spots(int band, std::int64_t now, std::int64_t maxAge) const {
  std::vector<const MapSpot*> out;
  for (int b = 0; b < kBandCount; ++b) {
    if (band >= 0 && b != band) continue;
    for (const MapSpot& s : bands_[static_cast<std::size_t>(b)])
      if (now - s.seenAt <= maxAge) out.push_back(&s);
  }
  // The bands lie apart, so band after band is already the order of the frequencies.
  return out;
}

const MapSpot* BandMap::nearest(double hz, double toleranceHz, std::int64_t now, std::int64_t maxAge) const {
  const QsoFrequency f = qsoFrequencyFromHz(hz);
  auto band = bandOfFrequency(f);
  if (!band) return nullptr;
  const std::vector<MapSpot>& b = bands_[*band];
  MapSpot probe;
  probe.frequency = f;
  // The probe's empty call sorts before any other, so this lands on the first spot at that
  // frequency or above. The walks below go up from here and down from the one before it.
  const auto at = std::lower_bound(b.begin(), b.end(), probe, before);
  const MapSpot* best = nullptr;
  double bestOff = toleranceHz;
  auto consider = [&](const MapSpot& s) {
    // The list holds units of 100 Hz. With 14025000 Hz asked and a tolerance of 300, 140252 lies
    // 200 off and 140249 lies 100 off, so the second wins; at equal distance the one found going
    // up stays.
    const double off = std::fabs(static_cast<double>(s.frequency) * 100.0 - hz);
    if (off > toleranceHz) return false;  // and every spot further out on this side
    // An aged spot is passed over without ending the walk, since a fresh one may lie behind it.
    if (now - s.seenAt <= maxAge && (best == nullptr || off < bestOff)) {
      best = &s;
      bestOff = off;
    }
    return true;
  };
  for (auto it = at; it != b.end() && consider(*it); ++it) {
  }
  for (auto it = at; it != b.begin() && consider(*(it - 1)); --it) {
  }
  return best;
}

void BandMap::age(std::int64_t now, std::int64_t maxAge) {
  for (auto& b : bands_) {
    // The same limit as in spots: with maxAge 600 a spot 600 s old stays and one 601 s old goes.
    // The version rises only when a band lost something.
    if (std::erase_if(b, [&](const MapSpot& s) { return now - s.seenAt > maxAge; }) > 0) ++version_;
  }
}

std::size_t BandMap::count(int band) const {
  if (band >= 0) return band < kBandCount ? bands_[static_cast<std::size_t>(band)].size() : 0;
  std::size_t n = 0;
  for (const auto& b : bands_) n += b.size();
  return n;
}

// ---------------------------------------------------------------- the spot file

std::string spotFileLine(const MapSpot& s) {
  const DateTime t = clockDateTime(s.seenAt);
  char head[48];
  std::snprintf(head, sizeof head, "%04d%02d%02d %02d%02d%02d ", t.year % 10000, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string line = head;
  line.append(frequencyText(s.frequency)).append(" ").append(s.call).append(" ").append(s.spotter);
  return line;
}

std::optional<MapSpot> parseSpotFileLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> w;
  // The end itself is included, so that a double or trailing space gives an empty word and the
  // count of five below fails.
  for (std::size_t i = 0; i <= line.size();) {
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    w.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  if (w.size() != 5 || w[0].size() != 8 || w[1].size() != 6 || !allDigits(w[0]) || !allDigits(w[1])) return std::nullopt;
  const int year = number(w[0].substr(0, 4)), month = number(w[0].substr(4, 2)), day = number(w[0].substr(6, 2));
  const int hour = number(w[1].substr(0, 2)), minute = number(w[1].substr(2, 2)), second = number(w[1].substr(4, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // The frequency, call and spotter are checked as a cluster line's are.
  SpotCall s;
  std::string asLine = "DX de ";
  asLine.append(w[4]).append(": ").append(w[2]).append(" ").append(w[3]);
  const std::size_t dot = w[2].find('.');
  // Exactly one digit must follow the point: in 14025.0 the point is at 5 and the length is 7.
  // Call and spotter must come back from the parser unchanged.
  if (dot == std::string_view::npos || dot + 2 != w[2].size() || !allDigits(w[2].substr(0, dot)) ||
      !allDigits(w[2].substr(dot + 1)) || !parseSpotLine(asLine, s) || !spotFitsMap(s) || s.call != w[3] ||
      s.spotter != w[4]) {
    return std::nullopt;
  }
  const std::int64_t seenAt = clockSeconds(DateTime{year, month, day, hour, minute, second, 0, 0});
  return MapSpot{s.call, s.spotter, s.frequency, static_cast<std::uint8_t>(s.band), seenAt};
}

SpotFile::Loaded SpotFile::load(BandMap& map, std::int64_t now, std::int64_t maxAge) {
  Loaded loaded;
  std::string text;
  bool torn = false;
  try {
    finishInterruptedRewrite(fs_, name_);
    RecordFile f(fs_, 1);
    if (!f.openReadOnly(name_)) return loaded;  // none yet
    const std::int64_t size = f.sizeInBytes();
    const std::int64_t from = std::max<std::int64_t>(0, size - kMaxRead);
    f.seekByte(from);
    text.resize(static_cast<std::size_t>(size - from));
    text.resize(f.readBytes(text.data(), text.size()));
    f.close();
    if (from > 0) {  // the first line read is a part of one
      const std::size_t lf = text.find('\n');
      text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
      // Counting the cut line makes the rewrite below run, which also brings the long file down to
      // what the map holds.
      ++loaded.damaged;
    }
  } catch (const IoError&) {
    failed_ = true;  // a file that cannot be read is not written either
    return loaded;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {  // the last line, cut short by a crash
      torn = true;
      ++loaded.damaged;
      break;
    }
    std::optional<MapSpot> spot = parseSpotFileLine(std::string_view(text).substr(start, lf - start));
    start = lf + 1;
    if (!spot) {
      ++loaded.damaged;
    } else if (now - spot->seenAt > maxAge) {
      ++loaded.aged;
    } else {
      map.add(std::move(*spot));
      ++loaded.kept;
    }
  }
  // Lines of a call spotted again, or pushed out by a band's limit, are not needed either.
  const std::size_t lines = loaded.kept;
  loaded.kept = map.count(-1);
  // A torn end must go before the next append, whose first line would otherwise be joined to it.
  // Two lines of one call on one band leave `lines` at 2 and the count at 1, which brings a
  // rewrite too.
  if (torn || loaded.aged > 0 || loaded.damaged > 0 || lines != loaded.kept) rewrite(map);
  return loaded;
}

void SpotFile::rewrite(const BandMap& map) {
  // With now at 0 and so wide a limit no spot is left out for its age. The sort by time then lets
  // a reload add the oldest first, so the newest are the last to be pushed out.
  std::vector<const MapSpot*> all = map.spots(-1, 0, INT64_MAX / 2);
  std::stable_sort(all.begin(), all.end(), [](const MapSpot* a, const MapSpot* b) { return a->seenAt < b->seenAt; });
  std::string text;
  for (const MapSpot* s : all) text.append(spotFileLine(*s)).append("\r\n");
  const std::string tmp = rewriteTempName(name_);
  try {
    RecordFile f(fs_, 1);
    if (!f.create(tmp)) {
      failed_ = true;
      return;
    }
    f.writeBytes(text.data(), text.size());
    // Synced before the old file is replaced, so that a crash does not leave half-written content
    // under the real name.
    f.sync();
    f.close();
    // The old file goes, then the new one takes its name; a crash in between leaves the
    // complete new one, which the next start renames.
    if (replaceWithRewrite(fs_, name_, "") != 0) failed_ = true;
  } catch (const IoError&) {
    failed_ = true;
  }
  if (failed_) fs_.remove(tmp);
}

bool SpotFile::append(const std::vector<MapSpot>& spots) {
  // After a failure nothing more is written. An empty list touches no file and reports the state
  // so far.
  if (failed_ || spots.empty()) return !failed_;
  std::string text;
  for (const MapSpot& s : spots) text.append(spotFileLine(s)).append("\r\n");
  try {
    RecordFile f(fs_, 1);
    if (!f.open(name_) && !f.create(name_)) {
      failed_ = true;
      return false;
    }
    f.seekByte(f.sizeInBytes());
    f.writeBytes(text.data(), text.size());
    f.close();
  } catch (const IoError&) {
    // The map goes on in memory; a spot file that cannot be written costs no QSO.
    failed_ = true;
  }
  return !failed_;
}

}  // namespace zum
