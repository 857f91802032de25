// The band map's spots: the DX spots of the cluster (this position's link and the station's
// other positions) by band, one per call and band, sorted by frequency. A call spotted again
// moves to its new frequency; each band keeps its last kPerBand spots; a spot older than the
// SPOTAGE setting is left out of what the map gives.
//
// The spots are kept in "<log>.spt" too, one line each as it comes, so that a restart finds
// them again:
//
//   19991127 120405 14025.0 JA1ABC W3LPL
//
// the PC clock's date and time the spot came, its frequency in kHz, the call and the spotter.
// A line that does not read so (a damaged one, or the last one cut short by a crash) is
// skipped when the file is read at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "packet/spot_line.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace zum {

struct MapSpot {
  std::string call;     // upper case, 3 to 10 characters
  std::string spotter;
  QsoFrequency frequency = 0;  // kHz x 10
  std::uint8_t band = 0;
  std::int64_t seenAt = 0;  // when it came: seconds of the PC clock (clockSeconds)
};

class BandMap {
 public:
  static constexpr std::size_t kPerBand = 1000;

  // A cluster line into the map: true when it is a spot the map takes (spotFitsMap), with the
  // spot in `added`.
  bool addLine(std::string_view line, std::int64_t now, MapSpot* added = nullptr);
  // A spot into the map; a spot of the same call on the same band is replaced. A band that
  // holds kPerBand spots gives up its oldest.
  void add(MapSpot spot);

  // The spots of `band` (-1: every band) seen at most `maxAge` seconds before `now`, by
  // frequency (and call).
  std::vector<const MapSpot*> spots(int band, std::int64_t now, std::int64_t maxAge) const;
  // The spot nearest `hz` on the band of `hz`, no further than `toleranceHz` and not older
  // than `maxAge`; null when there is none.
  const MapSpot* nearest(double hz, double toleranceHz, std::int64_t now, std::int64_t maxAge) const;
  // The spots seen more than `maxAge` before `now` are dropped.
  void age(std::int64_t now, std::int64_t maxAge);
  std::size_t count(int band) const;
  // Counts the changes; a display redraws when it moved.
  std::uint64_t version() const { return version_; }

 private:
  std::array<std::vector<MapSpot>, kBandCount> bands_;  // each by frequency, then call
  std::uint64_t version_ = 0;
};

// "<log>.spt": a line of the file for a spot, and a spot from a line (none for a line that
// does not read as one).
std::string spotFileLine(const MapSpot& s);
std::optional<MapSpot> parseSpotFileLine(std::string_view line);

class SpotFile {
 public:
  SpotFile(const FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}

  struct Loaded {
    std::size_t kept = 0;     // spots on the map now
    std::size_t aged = 0;     // lines older than the age
    std::size_t damaged = 0;  // lines that do not read as a spot (a torn last line too)
  };
  // Reads the file into the map: the spots not older than `maxAge` at `now`. When it held
  // anything else (aged or damaged lines, a torn last line) it is written anew with the
  // spots kept, so that it does not grow from run to run and the next spot starts a line of
  // its own.
  Loaded load(BandMap& map, std::int64_t now, std::int64_t maxAge);
  // Appends the spots. A file that cannot be written is given up for the rest of the run
  // (the map goes on in memory); false then.
  bool append(const std::vector<MapSpot>& spots);
  bool failed() const { return failed_; }
  const std::string& name() const { return name_; }

 private:
  void rewrite(const BandMap& map);
  const FileSystem& fs_;
  std::string name_;
  bool failed_ = false;
};

}  // namespace zum
