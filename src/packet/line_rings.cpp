#include "packet/line_rings.h"

namespace zum {

namespace {

// Six characters from the 1-based position `from` (below 1 counts as 1), or what is there.
std::string_view six(std::string_view s, long from) {
  std::size_t start = static_cast<std::size_t>(from < 1 ? 0 : from - 1);
  if (start >= s.size()) return {};
  return s.substr(start, 6);
}

}  // namespace

void LineRings::clear() {
  for (auto& ring : rings_) {
    for (auto& e : ring) e.clear();
  }
  current_ = {1, 1};
}

void LineRings::append(std::uint8_t byte) {
  for (int k = 0; k < 2; ++k) at(static_cast<Kind>(k), current_[k]).push_back(static_cast<char>(byte));
}

bool LineRings::keep(Kind kind) {
  Line& line = at(kind, current_[kind]);
  std::size_t pos = line.view().find(mark(kind));
  if (pos == std::string_view::npos) return false;
  long back = 8;
  if (kind == Announcements) {
    line = line.view().substr(pos);
    back = 6;
  }
  const Line& before = at(kind, previous(current_[kind]));
  auto mine = six(line.view(), static_cast<long>(line.size()) - back);
  auto theirs = six(before.view(), static_cast<long>(before.size()) - back);
  if (mine == theirs) return false;  // a repeat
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
  for (int n = next(current_[kind]); n != current_[kind]; n = next(n)) {
    if (!entry(kind, n).empty()) out.push_back(entry(kind, n).str());
  }
  return out;
}

}  // namespace zum
