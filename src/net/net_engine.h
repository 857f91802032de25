// One position's side of the station network: the outbox, the link and the network thread
// that sends the outbox and takes the others' events, and the station view they build.
//
// The main flow queues its events (queue: into the outbox, on the disk, at once; never a
// wait for the network) and takes what arrived into the view with sync. The network thread
// connects (and reconnects) through the link, asks whether the position's name is already
// running, sends the outbox in order and drops what the server acknowledged. The link's
// delivery thread hands arrived events to an inbox that sync empties.
//
// Event numbers never collide: nothing is sent before the stream has been read to its end
// once in the run. Then sync learns the last number the stream holds of this position and
// numbers what the outbox holds to follow it, so a lost outbox (or a log that was there
// before the network) reuses no number and the others' in-order apply never waits on a gap.
//
// Once the stream is read the own log is reconciled with it: QSOs of the log the stream
// does not know are sent; when the stream holds QSOs of this position its log lacks (a
// spare computer under a dead position's name, a lost disk, an old copy), the log is to be
// rebuilt from them (restoreWanted, then restored) and nothing is deleted.
//
// Besides the events the network thread answers the main flow's other questions without
// making it wait: a serial number from the station's counter, the notes (talk, where each
// position is), a ping now and then so that a server that stops answering is seen, and the
// clock: the moment the server stored each of this position's events against this
// position's clock when it sent it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logger/qso_log.h"
#include "net/event.h"
#include "net/outbox.h"
#include "net/station_view.h"
#include "platform/link/net_link.h"

namespace zum {

enum class LinkState : std::uint8_t {
  Down,       // no server reached (yet)
  Up,         // connected, stream and consumer ready
  NameInUse,  // another running position has this name: nothing is sent or taken
  Failed,     // the outbox could not be written: the network part has stopped
  Refused,    // the server refused the credentials (or their absence): the position logs alone
};

// A server that gave no answer (to a ping, a publish) for this long is "no answer"; the
// network thread looks at least once a second, so it shows within 5 s.
constexpr int kNoAnswerMs = 3500;

class NetEngine {
 public:
  NetEngine(const FileSystem& fs, const std::string& outboxName, std::unique_ptr<NetLink> link,
            const NetLinkConfig& config);
  ~NetEngine();
  NetEngine(const NetEngine&) = delete;
  NetEngine& operator=(const NetEngine&) = delete;

  // Opens the outbox (false with a message when it cannot) and starts the link and the
  // network thread. The outbox left by an earlier run is sent first.
  bool start(std::string& error);
  // Ends the network thread and the link. A thread held inside the network library longer
  // than `deadlineMs` is left behind: false, and the engine must then never be destroyed
  // (the thread still uses it; the process is about to end).
  bool stop(int deadlineMs = 200);
  // This position's clock now, in ms since 1970 (main flow, now and then): the network
  // thread reckons on from it for the comparison with the server's clock.
  void setClock(std::int64_t wallMs);

  // Runs on a thread of the network whenever there is news for the main flow (events,
  // spots, a change of the link's state): the keyboard waits are woken with it.
  void setNewsHandler(std::function<void()> fn);

  // ---- the main flow ----
  void queue(EventOp op, std::size_t index, const QsoRecord& qso, std::uint64_t frequencyHz = 0);
  // Takes the arrived events into the view; true when the view changed. `own` is this
  // position's log: once the stream has been read to its end, what the stream does not
  // know of it yet (QSOs logged before the network was set up, or in the moment before a
  // crash) is queued.
  bool sync(const QsoLog& own);
  const StationView& view() const { return view_; }
  // How the view tells a damaged record (set before start).
  void setDamageTest(StationView::DamageTest test) { view_.setDamageTest(std::move(test)); }
  LinkState state() const { return state_.load(); }
  // Connected and up, but the server answered nothing for kNoAnswerMs.
  bool noAnswer() const;
  // The moment (monotonic ms) the link turns "no answer" if nothing answers before.
  std::int64_t noAnswerDueMs() const { return lastAnswerMs_.load() + kNoAnswerMs; }
  std::string refusal() const;
  std::size_t outboxCount() const { return outbox_.pendingCount(); }
  // Events in the stream that did not parse (skipped).
  std::size_t skippedEvents() const { return skipped_; }
  // Whether the stream has been read to its end at least once in this run.
  bool caughtUp() const { return reconciled_ || restoreWanted_; }
  // The stream has been read and holds QSOs of this position its log lacks (more of them, or
  // ones it does not hold): what the station holds of it (with what this run queued since),
  // to rebuild the log from; null otherwise. `restored` tells the engine the log was
  // rebuilt: the reconciliation ends.
  const PositionLog* restoreWanted() const;
  void restored(const QsoLog& own);

  // This position's clock against the server's, in ms (ahead: positive), once measured.
  std::optional<std::int64_t> clockOffsetMs() const;

  // The station's serial counters: the main flow asks for the next number of `key` and
  // looks for the answer later; a question the server cannot answer (no connection, no
  // answer) is failed.
  void requestNumber(const std::string& key, std::uint32_t atLeast);
  enum class NumberAnswer { None, Given, Failed };
  NumberAnswer takeNumber(std::uint32_t& number);

  // Notes (talk, where each position is): one for the others, and the ones they sent.
  void publishNote(NetNote kind, const std::string& data);
  std::vector<std::pair<NetNote, std::string>> takeNotes();

  // Spots: a cluster line for the others, and the lines they sent.
  void publishSpot(const std::string& line);
  std::vector<std::string> takeSpots();

  const std::string& position() const { return config_.position; }

 private:
  void run();
  void onEvent(const StoredEvent& e);
  void onSpot(std::string_view line);
  void onNote(NetNote kind, std::string_view data);
  void answered();
  // The numbers asked for, the notes to send: once per turn of the network thread.
  void serveRequests();
  void news();
  // Once the stream has been read to its end: this position's numbers go on after the
  // last the stream holds of it, and what the outbox holds is numbered to follow.
  void settleNumbers();
  void reconcile(const QsoLog& own);
  void waitFor(int ms);

  NetLinkConfig config_;
  Outbox outbox_;
  std::unique_ptr<NetLink> link_;
  std::thread thread_;
  std::atomic<LinkState> state_{LinkState::Down};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;  // the inbox, the spots, notes, numbers, clock, the wake-up of the network thread
  std::condition_variable cv_;
  bool work_ = false;
  struct Arrived {
    std::string data;
    std::uint64_t sequence = 0;
  };
  std::vector<Arrived> inbox_;
  bool inboxCaughtUp_ = false;
  std::vector<std::string> spotsIn_, spotsOut_;
  std::vector<std::pair<NetNote, std::string>> notesIn_, notesOut_;
  std::function<void()> newsHandler_;
  std::int64_t clockWallMs_ = 0, clockAtMs_ = 0;  // the main flow's last reading, and when (monotonic)
  std::map<std::uint32_t, std::int64_t> sentAtMs_;  // own events of this run: this clock when sent
  std::optional<std::int64_t> clockOffsetMs_;
  struct NumberRequest {
    std::string key;
    std::uint32_t atLeast = 0;
  };
  std::optional<NumberRequest> numberWanted_;
  NumberAnswer numberAnswer_ = NumberAnswer::None;
  std::uint32_t numberGiven_ = 0;
  std::atomic<std::int64_t> lastAnswerMs_{0};  // monotonic ms of the server's last answer
  std::string refusal_;
  std::atomic<bool> threadDone_{false};
  // network thread only: the last note of where this position is, sent again now and then
  static constexpr std::int64_t kWhereRepeatMs = 30000;
  std::string lastWhere_;
  std::int64_t lastWhereAt_ = 0;

  // Set by the main flow once the numbers are settled; the network thread sends after it.
  std::atomic<bool> numbered_{false};

  // main flow only
  StationView view_;
  std::uint32_t next_ = 1;
  std::uint32_t firstPending_ = 1;  // the outbox's first event at the start
  std::map<std::uint32_t, std::string> ownStored_;  // this position's events of the stream from it on
  std::size_t skipped_ = 0;
  bool reconciled_ = false;
  bool restoreWanted_ = false;
  bool started_ = false;
};

// Milliseconds of the monotonic clock (the link's liveness).
std::int64_t monotonicMs();

}  // namespace zum
