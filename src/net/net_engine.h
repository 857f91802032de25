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
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
};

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
  void stop();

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
  LinkState state() const { return state_.load(); }
  std::size_t outboxCount() const { return outbox_.pendingCount(); }
  // Events in the stream that did not parse (skipped).
  std::size_t skippedEvents() const { return skipped_; }
  // Whether the stream has been read to its end at least once in this run.
  bool caughtUp() const { return reconciled_; }

  // Spots: a cluster line for the others, and the lines they sent.
  void publishSpot(const std::string& line);
  std::vector<std::string> takeSpots();

  const std::string& position() const { return config_.position; }

 private:
  void run();
  void onEvent(std::string_view data, std::uint64_t pending);
  void onSpot(std::string_view line);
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
  std::mutex mutex_;  // the inbox, the spots, the wake-up of the network thread
  std::condition_variable cv_;
  bool work_ = false;
  std::vector<std::string> inbox_;
  bool inboxCaughtUp_ = false;
  std::vector<std::string> spotsIn_, spotsOut_;
  std::function<void()> newsHandler_;

  // Set by the main flow once the numbers are settled; the network thread sends after it.
  std::atomic<bool> numbered_{false};

  // main flow only
  StationView view_;
  std::uint32_t next_ = 1;
  std::uint32_t firstPending_ = 1;  // the outbox's first event at the start
  std::map<std::uint32_t, std::string> ownStored_;  // this position's events of the stream from it on
  std::size_t skipped_ = 0;
  bool reconciled_ = false;
  bool started_ = false;
};

}  // namespace zum
