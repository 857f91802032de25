#include "net/station_view.h"

#include "logger/dupe_check.h"

namespace zum {
namespace {
constexpr std::size_t kMaxEarly = 100000;
}  // namespace

bool StationView::apply(const NetEvent& e) {
  PositionLog& p = positions_[e.position];
  if (p.name.empty()) p.name = e.position;
  if (e.number <= p.lastNumber || p.early.count(e.number)) return false;
  if (e.number != p.lastNumber + 1) {
    if (p.early.size() >= kMaxEarly) return false;  // a stream that never fills its gap
    p.early.emplace(e.number, e);
    return true;
  }
  bool ok = applyNow(p, e);
  // Events that came early follow as soon as the one before them is there.
  for (auto it = p.early.begin(); it != p.early.end() && it->first == p.lastNumber + 1; it = p.early.erase(it))
    applyNow(p, it->second);
  return ok;
}

bool StationView::applyNow(PositionLog& p, const NetEvent& e) {
  p.lastNumber = e.number;
  const std::size_t n = p.qsos.size();
  const std::size_t i = e.index;
  // The event's frequency is in Hz; one off the QSO's band is kept as unknown.
  const QsoFrequency f = qsoFrequencyFromHz(static_cast<double>(e.frequencyHz));
  bool ok = true;
  switch (e.op) {
    case EventOp::Logged:
      p.qsos.append(e.qso, f);
      if (e.position != self_) {
        recent_.push_back({e.position, e.qso});
        if (recent_.size() > 15) recent_.pop_front();
      }
      break;
    case EventOp::Changed:
      if ((ok = i < n)) p.qsos.assign(i, e.qso, f);
      break;
    case EventOp::Inserted:
      if ((ok = i <= n)) p.qsos.insert(i, e.qso, f);
      break;
    case EventOp::Deleted:
      if ((ok = i < n)) p.qsos.erase(i);
      break;
  }
  if (ok) ++version_;
  return ok;
}

const PositionLog* StationView::position(const std::string& name) const {
  auto it = positions_.find(name);
  return it == positions_.end() ? nullptr : &it->second;
}

std::string StationView::dupeAt(const QsoRecord& r) const {
  for (const auto& [name, p] : positions_)
    if (name != self_ && isDupe(p.qsos, r)) return name;
  return {};
}

std::vector<StationView::Match> StationView::partialMatches(const QsoRecord& r, bool allBands, bool byPosition) const {
  std::vector<Match> out;
  for (const auto& [name, p] : positions_) {
    if (name == self_) continue;
    for (std::size_t i : byPosition ? partialMatchesByPosition(p.qsos, r, allBands)
                                    : partialMatchesBySubstring(p.qsos, r, allBands))
      out.push_back({&name, &p.qsos[i]});
  }
  return out;
}

std::size_t StationView::otherQsoCount() const {
  std::size_t n = 0;
  for (const auto& [name, p] : positions_)
    if (name != self_) n += p.qsos.size();
  return n;
}

}  // namespace zum
