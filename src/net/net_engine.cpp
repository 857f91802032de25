#include "net/net_engine.h"

namespace zum {
namespace {

// The fields the operator gave a QSO (what the others must know); the score's own fields
// follow from them.
bool sameLoggedFields(const QsoRecord& a, const QsoRecord& b) {
  return a.call == b.call && a.rcvdNumber == b.rcvdNumber && a.time == b.time && a.rstIndex == b.rstIndex &&
         a.band == b.band && a.mode == b.mode && a.serial == b.serial && a.day == b.day && a.month == b.month &&
         a.cq == b.cq;
}

}  // namespace

NetEngine::NetEngine(const FileSystem& fs, const std::string& outboxName, std::unique_ptr<NetLink> link,
                     const NetLinkConfig& config)
    : config_(config), outbox_(fs, outboxName), link_(std::move(link)), view_(config.position) {}

NetEngine::~NetEngine() { stop(); }

void NetEngine::setNewsHandler(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(mutex_);
  newsHandler_ = std::move(fn);
}

bool NetEngine::start(std::string& error) {
  if (!link_) {
    error = "no network library";
    return false;
  }
  try {
    if (!outbox_.open()) {
      error = "cannot open " + outbox_.name();
      return false;
    }
  } catch (const IoError&) {
    error = "cannot read " + outbox_.name();
    return false;
  }
  next_ = outbox_.nextNumber();
  const std::vector<NetEvent> pending = outbox_.pending();
  firstPending_ = pending.empty() ? next_ : pending.front().number;
  link_->start([this](std::string_view d, std::uint64_t p) { onEvent(d, p); },
               [this](std::string_view l) { onSpot(l); });
  started_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

void NetEngine::stop() {
  if (!started_) return;
  started_ = false;
  stop_ = true;
  {
    std::lock_guard<std::mutex> g(mutex_);
    work_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  link_->stop();
}

void NetEngine::news() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> g(mutex_);
    fn = newsHandler_;
  }
  if (fn) fn();
}

void NetEngine::onEvent(std::string_view data, std::uint64_t pending) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    inbox_.emplace_back(data);
    if (pending == 0) inboxCaughtUp_ = true;
  }
  news();
}

void NetEngine::onSpot(std::string_view line) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (spotsIn_.size() < 1000) spotsIn_.emplace_back(line.substr(0, 255));
  }
  news();
}

void NetEngine::waitFor(int ms) {
  std::unique_lock<std::mutex> g(mutex_);
  cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return work_ || stop_.load(); });
  work_ = false;
}

void NetEngine::run() {
  bool prepared = false;
  auto setState = [this](LinkState s) {
    // A failed outbox (the main flow may see it too) stays failed.
    LinkState was = state_.load();
    while (was != LinkState::Failed && was != s && !state_.compare_exchange_weak(was, s)) {
    }
    if (was != LinkState::Failed && was != s) news();
  };
  while (!stop_) {
    if (!link_->connected()) {
      prepared = false;
      setState(LinkState::Down);
      waitFor(std::min(config_.reconnectWaitMs, 100));
      continue;
    }
    if (!prepared) {
      if (link_->nameInUse()) {
        // Two positions of one name would number their events alike: this one stays off
        // the network for the rest of the run.
        setState(LinkState::NameInUse);
        link_->stop();
        while (!stop_) waitFor(1000);
        return;
      }
      bool caughtUp = false;
      std::string error;
      if (!link_->prepare(caughtUp, error)) {
        waitFor(config_.reconnectWaitMs);
        continue;
      }
      prepared = true;
      if (caughtUp) {
        std::lock_guard<std::mutex> g(mutex_);
        inboxCaughtUp_ = true;
      }
      setState(LinkState::Up);
      if (caughtUp) news();
    }
    // The outbox in order; the first event the server does not take waits for the next turn.
    // Nothing goes before the main flow has settled the numbers with the stream.
    // What the server took is acknowledged in the outbox once for the lot.
    bool failed = false;
    try {
      std::uint32_t stored = 0;
      for (const NetEvent& e : numbered_ ? outbox_.pending() : std::vector<NetEvent>{}) {
        if (stop_) break;
        if (!link_->publishEvent(e.messageId(), eventData(e))) {
          failed = true;
          break;
        }
        stored = e.number;
      }
      if (stored) outbox_.acknowledge(stored);
    } catch (const IoError&) {
      setState(LinkState::Failed);
      return;
    }
    std::vector<std::string> spots;
    {
      std::lock_guard<std::mutex> g(mutex_);
      spots.swap(spotsOut_);
    }
    for (const std::string& s : spots) link_->publishSpot(s);
    if (failed) {
      waitFor(std::min(config_.reconnectWaitMs, 250));
      continue;
    }
    // Until there is more to send; now and then the connection is looked at again.
    waitFor(200);
  }
}

void NetEngine::queue(EventOp op, std::size_t index, const QsoRecord& qso, std::uint64_t frequencyHz) {
  if (!started_ || state_ == LinkState::Failed) return;
  NetEvent e;
  e.op = op;
  e.position = config_.position;
  e.number = next_++;
  e.index = static_cast<std::uint32_t>(index);
  e.qso = qso;
  e.frequencyHz = frequencyHz;
  outbox_.add(e);
  // Until the numbers are settled the view holds what the stream says of this position.
  if (numbered_) view_.apply(e);
  {
    std::lock_guard<std::mutex> g(mutex_);
    work_ = true;
  }
  cv_.notify_all();
}

bool NetEngine::sync(const QsoLog& own) {
  std::vector<std::string> arrived;
  bool caughtUp = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    arrived.swap(inbox_);
    caughtUp = inboxCaughtUp_;
  }
  const std::uint64_t before = view_.version();
  for (const std::string& data : arrived) {
    std::optional<NetEvent> e = decodeEvent(data);
    if (!e) {
      ++skipped_;
      continue;
    }
    if (!numbered_ && e->position == config_.position && e->number >= firstPending_) ownStored_[e->number] = data;
    view_.apply(*e);
  }
  if (caughtUp && !numbered_) settleNumbers();
  if (numbered_ && !reconciled_) reconcile(own);
  return view_.version() != before;
}

void NetEngine::settleNumbers() {
  const PositionLog* mine = view_.position(config_.position);
  std::uint32_t stored = mine ? mine->lastNumber : 0;
  if (mine && !mine->early.empty()) stored = std::max(stored, mine->early.rbegin()->first);
  std::vector<NetEvent> pending = outbox_.pending();
  // Events the stream holds already (sent before their acknowledgement was noted) go.
  auto first = pending.begin();
  for (; first != pending.end() && first->number <= stored; ++first) {
    auto it = ownStored_.find(first->number);
    if (it == ownStored_.end() || it->second != eventData(*first)) break;
  }
  std::vector<NetEvent> rest(first, pending.end());
  // The others apply this position's events in the order of their numbers: what is left
  // follows the stream's last at once, even when the numbers it had were taken (a lost
  // outbox) or lie beyond a gap (a stream made anew).
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i].number = stored + 1 + static_cast<std::uint32_t>(i);
  try {
    outbox_.settle(stored, rest);
  } catch (const IoError&) {
    state_ = LinkState::Failed;  // nothing is sent: the network part has stopped
    return;
  }
  next_ = stored + 1 + static_cast<std::uint32_t>(rest.size());
  for (const NetEvent& e : rest) view_.apply(e);
  ownStored_.clear();
  numbered_ = true;
  {
    std::lock_guard<std::mutex> g(mutex_);
    work_ = true;
  }
  cv_.notify_all();
}

void NetEngine::reconcile(const QsoLog& own) {
  const PositionLog* mine = view_.position(config_.position);
  reconciled_ = true;
  const std::size_t known = mine ? mine->qsos.size() : 0;
  // Copies: queue changes the view.
  std::vector<LogEntry> theirs;
  for (std::size_t i = 0; i < known; ++i) theirs.push_back(mine->qsos[i]);
  auto hz = [&](std::size_t i) { return std::uint64_t{own.frequency(i)} * 100; };
  const std::size_t common = std::min(known, own.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!sameLoggedFields(theirs[i].qso, own[i].qso) || theirs[i].frequency != own.frequency(i))
      queue(EventOp::Changed, i, own[i].qso, hz(i));
  for (std::size_t i = common; i < own.size(); ++i) queue(EventOp::Logged, i, own[i].qso, hz(i));
  for (std::size_t i = known; i > common; --i) queue(EventOp::Deleted, i - 1, theirs[i - 1].qso);
}

void NetEngine::publishSpot(const std::string& line) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (spotsOut_.size() < 1000) spotsOut_.push_back(line);
    work_ = true;
  }
  cv_.notify_all();
}

std::vector<std::string> NetEngine::takeSpots() {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<std::string> out;
  out.swap(spotsIn_);
  return out;
}

}  // namespace zum
