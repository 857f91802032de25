/*
 * Turns numbered events into one log per position and answers dupe, partial and ordering questions
 * across them. apply sorts out repeats and gaps and hands the events in number order to applyNow,
 * which changes the log, the origin list parallel to it and the version. orderOf joins origin and
 * stored to place a QSO, and dupeAt and inStationOrder build on that. Entry pointers handed out
 * lead into the held logs, so they are for use before the next apply.
 */
#include "net/station_view.h"

#include "logger/dupe_check.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace zum {
namespace {
constexpr std::size_t kMaxEarly = 100000;
// Where a QSO whose event is not stored yet stands: after every stored one.
constexpr std::uint64_t kNotStored = std::uint64_t{1} << 62;
}  // namespace

bool holdsAll(const QsoLog& log, const QsoLog& of) {
  // Call and band are not compared, so a QSO whose call was corrected later still counts as held.
  // An empty `of` gives true.
  std::set<std::tuple<int, int, int, int>> held;
  for (const LogEntry& e : log) held.emplace(e.qso.serial, e.qso.month, e.qso.day, e.qso.time);
  for (const LogEntry& e : of)
    if (!held.count({e.qso.serial, e.qso.month, e.qso.day, e.qso.time})) return false;
  return true;
}

std::uint64_t PositionLog::orderOf(std::size_t i) const {
  const std::uint32_t n = i < origin.size() ? origin[i] : 0;
  auto it = stored.find(n);
  // With event 7 stored at sequence 120 its QSO stands at 120; an event 8 not yet stored stands at
  // 2^62 + 8, so the unstored ones of a position keep their number order.
  return it != stored.end() ? it->second : kNotStored + n;
}

bool StationView::apply(const NetEvent& e, std::uint64_t sequence) {
  PositionLog& p = positions_[e.position];
  if (p.name.empty()) p.name = e.position;
  // The place is noted before the repeat test below, since an own event may be applied without a
  // sequence and come back later with one. emplace keeps the first sequence seen.
  if (sequence && (e.op == EventOp::Logged || e.op == EventOp::Inserted)) {
    auto [it, added] = p.stored.emplace(e.number, sequence);
    // An event that is already applied (this position's own) takes its place now.
    if (added && e.number <= p.lastNumber) ++version_;
  }
  if (e.number <= p.lastNumber || p.early.count(e.number)) return false;
  // With 5 applied, 7 is put aside; when 6 arrives it is applied and the loop below takes 7 right
  // after it.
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
  // The number moves on even when the index does not fit, otherwise that event would hold up those
  // after it for good.
  p.lastNumber = e.number;
  const std::size_t n = p.qsos.size();
  const std::size_t i = e.index;
  // The event's frequency is in Hz; one off the QSO's band is kept as unknown.
  const QsoFrequency f = qsoFrequencyFromHz(static_cast<double>(e.frequencyHz));
  const bool damaged = damaged_ && damaged_(e.qso);
  bool ok = true;
  switch (e.op) {
    case EventOp::Logged:
      p.qsos.append(e.qso, f, damaged);
      p.origin.push_back(e.number);
      if (e.position != self_ && !damaged) {
        recent_.push_back({e.position, e.qso});
        if (recent_.size() > 15) recent_.pop_front();
      }
      break;
    case EventOp::Changed:
      if ((ok = i < n)) {
        // origin is left as it is, so a changed QSO keeps its place in the station's order.
        p.qsos.assign(i, e.qso, f);
        p.qsos.setDamaged(i, damaged);
      }
      break;
    case EventOp::Inserted:
      if ((ok = i <= n)) {
        p.qsos.insert(i, e.qso, f);
        p.qsos.setDamaged(i, damaged);
        p.origin.insert(p.origin.begin() + static_cast<std::ptrdiff_t>(i), e.number);
      }
      break;
    case EventOp::Deleted:
      if ((ok = i < n)) {
        p.qsos.erase(i);
        p.origin.erase(p.origin.begin() + static_cast<std::ptrdiff_t>(i));
      }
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
  const LogEntry mine = makeEntry(r);
  std::string first;
  std::uint64_t firstOrder = ~std::uint64_t{0};
  for (const auto& [name, p] : positions_) {
    if (name == self_ || !isDupe(p.qsos, r)) continue;
    for (std::size_t i = 0; i < p.qsos.size(); ++i) {
      const LogEntry& e = p.qsos[i];
      if (e.damaged || e.qso.band != r.band || e.dupeKey.view() != mine.dupeKey.view()) continue;
      // A QSO at 340 in one position beats one at 500 in another, whatever the order of the names;
      // at a tie the name that sorts first stays.
      if (p.orderOf(i) < firstOrder) {
        firstOrder = p.orderOf(i);
        first = name;
      }
      break;  // a position's own log is in its own order
    }
  }
  return first;
}

std::vector<std::pair<std::size_t, const LogEntry*>> StationView::inStationOrder() const {
  struct Item {
    std::uint64_t order;
    std::size_t position, index;
  };
  std::vector<Item> items;
  std::size_t at = 0;
  for (const auto& [name, p] : positions_) {
    for (std::size_t i = 0; i < p.qsos.size(); ++i) items.push_back({p.orderOf(i), at, i});
    ++at;
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Unstored events of two positions can share a value such as 2^62 + 3, and std::sort does not
    // keep equal items in their order, so position and index settle it.
    return std::tie(a.order, a.position, a.index) < std::tie(b.order, b.position, b.index);
  });
  std::vector<const PositionLog*> byPlace;
  for (const auto& [name, p] : positions_) byPlace.push_back(&p);
  std::vector<std::pair<std::size_t, const LogEntry*>> out;
  out.reserve(items.size());
  for (const Item& it : items) out.emplace_back(it.position, &byPlace[it.position]->qsos[it.index]);
  return out;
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
