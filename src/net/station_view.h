// The station view: every position's log as its events tell it, rebuilt from the stream at
// start-up and kept up to date as events arrive. The position's own log is held too (as
// the stream knows it, with what this position queued since), but the checks and displays
// look at the others only: this position's own QSOs are its QsoLog.
//
// Each position's events are applied in the order of their numbers, exactly once: an
// event seen again is dropped, one that comes early waits for those before it.
//
// The station's order is the stream's: a QSO stands where the server stored the event that
// logged (or inserted) it, the same at every position; a QSO whose event is not stored yet
// (this position's, still in its outbox) follows all stored ones.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logger/qso_log.h"
#include "net/event.h"

namespace zum {

// Two records are the same QSO (as logged, perhaps changed since) when their serial, date and
// time agree.
inline bool sameQso(const QsoRecord& a, const QsoRecord& b) {
  return a.serial == b.serial && a.month == b.month && a.day == b.day && a.time == b.time;
}
// Whether `log` holds every QSO of `of` (by sameQso).
bool holdsAll(const QsoLog& log, const QsoLog& of);

struct PositionLog {
  std::string name;
  QsoLog qsos;  // with the frequencies the events carried
  std::vector<std::uint32_t> origin;        // per QSO: the number of the event that logged it
  std::map<std::uint32_t, std::uint64_t> stored;  // event number -> stream sequence (logged, inserted)
  std::uint32_t lastNumber = 0;            // the last event applied
  std::map<std::uint32_t, NetEvent> early;  // events waiting for those before them

  // The place of QSO i in the station's order.
  std::uint64_t orderOf(std::size_t i) const;
};

// One QSO of another position, for the station window's list of the latest.
struct StationQso {
  std::string position;
  QsoRecord qso;
};

class StationView {
 public:
  explicit StationView(std::string self) : self_(std::move(self)) {}

  // Whether a record is damaged (one the logger cannot have written). A damaged record stays
  // in its position's log as the events carried it, byte for byte, marked so that it counts
  // nowhere: no dupe, no partial match, no score, not among the latest QSOs. Without a test
  // no record is marked.
  using DamageTest = std::function<bool(const QsoRecord&)>;
  void setDamageTest(DamageTest test) { damaged_ = std::move(test); }

  // Applies the event (or keeps it for later); false when it was dropped as seen before or
  // did not fit the position's log (an index beyond its end). `sequence`: where the stream
  // stored it (0: not stored yet); an event seen before still gets its place.
  bool apply(const NetEvent& e, std::uint64_t sequence = 0);

  const std::string& self() const { return self_; }
  // Every position known, by name; the own one among them.
  const std::map<std::string, PositionLog>& positions() const { return positions_; }
  const PositionLog* position(const std::string& name) const;

  // The other position that logged the record's call on its band first in the station's
  // order (empty: none).
  std::string dupeAt(const QsoRecord& r) const;
  // Every QSO of every position (the own one too) in the station's order, as (the
  // position's place in positions(), entry).
  std::vector<std::pair<std::size_t, const LogEntry*>> inStationOrder() const;
  // The other positions' QSOs a partial check lists (their matches, in position order).
  struct Match {
    const std::string* position;
    const LogEntry* entry;
  };
  std::vector<Match> partialMatches(const QsoRecord& r, bool allBands, bool byPosition) const;

  // The latest QSOs logged by the others, newest last (at most 15); damaged ones are left out.
  const std::deque<StationQso>& recent() const { return recent_; }
  std::size_t otherQsoCount() const;
  // Changes since the counter was last read (the displays redraw on it).
  std::uint64_t version() const { return version_; }

 private:
  bool applyNow(PositionLog& p, const NetEvent& e);

  std::string self_;
  DamageTest damaged_;
  std::map<std::string, PositionLog> positions_;
  std::deque<StationQso> recent_;
  std::uint64_t version_ = 0;
};

}  // namespace zum
