/*
 * Collects bytes into lines and keeps the announcements and spots among them, each kind in its own
 * ring without repeats. append writes to the current slot of both rings, since a line's kind is
 * judged only at its end, when endOfLine has keep look at each slot.
 */
#include "packet/line_rings.h"

namespace zum {

void LineRings::clear() {
  for (auto& ring : rings_) {
    for (auto& e : ring) e.clear();
  }
  spotKeys_.fill(std::nullopt);
  current_ = {1, 1};
}

void LineRings::append(std::uint8_t byte) {
  if (byte == 0) return;  // a NUL of the line would stand as an empty cell in the lists
  for (int k = 0; k < 2; ++k) at(static_cast<Kind>(k), current_[k]).push_back(static_cast<char>(byte));
}

std::optional<LineRings::SpotKey> LineRings::spotKey(std::string_view line) {
  SpotCall s;
  // A spot without its time cannot be told from a later one of the same call and frequency.
  if (!parseSpotLine(line, s) || s.time.empty()) return std::nullopt;
  return SpotKey{s.call, s.time, s.frequency};
}

// A line that stays makes the next slot current, and that slot holds the ring's oldest line, which
// is overwritten next. A line is turned down if another slot has the same text from the mark on,
// or the same spot key.
bool LineRings::keep(Kind kind) {
  Line& line = at(kind, current_[kind]);
  std::size_t pos = line.view().find(mark(kind));
  if (pos == std::string_view::npos) return false;
  if (kind == Announcements) line = line.view().substr(pos);
  const std::string_view text = line.view().substr(kind == Announcements ? 0 : pos);
  std::optional<SpotKey> key = kind == Spots ? spotKey(text) : std::nullopt;
  for (int n = next(current_[kind]); n != current_[kind]; n = next(n)) {
    std::string_view other = entry(kind, n).view();
    std::size_t at = other.find(mark(kind));
    if (at == std::string_view::npos) continue;
    if (other.substr(at) == text) return false;  // the identical line
    if (key && spotKeys_[static_cast<std::size_t>(n - 1)] == key) return false;  // the same spot
  }
  if (kind == Spots) spotKeys_[static_cast<std::size_t>(current_[kind] - 1)] = std::move(key);
  current_[kind] = next(current_[kind]);
  return true;
}

int LineRings::endOfLine() {
  int kept = 0;
  for (int k = 0; k < 2; ++k) {
    auto kind = static_cast<Kind>(k);
    if (keep(kind)) kept |= 1 << k;
    at(kind, current_[k]).clear();
  }
  return kept;
}

bool LineRings::addLine(Kind kind, std::string_view line) {
  // The line being received is set aside and put back in whichever slot is current afterwards, so
  // a whole line can be added in the middle of it.
  Line partial = at(kind, current_[kind]);
  at(kind, current_[kind]) = line;
  bool kept = keep(kind);
  at(kind, current_[kind]) = partial;
  return kept;
}

void LineRings::cutBeforeMark(Kind kind) {
  for (auto& e : rings_[kind]) {
    std::size_t pos = e.view().find(mark(kind));
    if (pos != std::string_view::npos && pos > 0) e = e.view().substr(pos);
  }
}

std::vector<std::string> LineRings::keptLines(Kind kind) const {
  std::vector<std::string> out;
  // Starts after the current slot, so the lines come oldest first and the unfinished one is left
  // out.
  for (int n = next(current_[kind]); n != current_[kind]; n = next(n)) {
    if (!entry(kind, n).empty()) out.push_back(entry(kind, n).str());
  }
  return out;
}

}  // namespace zum
