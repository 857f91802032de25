#include "net/net_engine.h"

#include <chrono>
#include <iterator>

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

std::int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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
  link_->start([this](const StoredEvent& e) { onEvent(e); }, [this](std::string_view l) { onSpot(l); },
               [this](NetNote k, std::string_view d) { onNote(k, d); });
  started_ = true;
  lastAnswerMs_ = monotonicMs();
  thread_ = std::thread([this] {
    run();
    threadDone_ = true;
    std::lock_guard<std::mutex> g(mutex_);
    cv_.notify_all();
  });
  return true;
}

bool NetEngine::stop(int deadlineMs) {
  if (!started_) return true;
  started_ = false;
  stop_ = true;
  {
    std::unique_lock<std::mutex> g(mutex_);
    work_ = true;
    cv_.notify_all();
    // The thread may be inside the library, waiting on a server that does not answer.
    cv_.wait_for(g, std::chrono::milliseconds(deadlineMs), [this] { return threadDone_.load(); });
  }
  if (!threadDone_) {
    thread_.detach();
    return false;
  }
  thread_.join();
  link_->stop();
  return true;
}

void NetEngine::setClock(std::int64_t wallMs) {
  std::lock_guard<std::mutex> g(mutex_);
  clockWallMs_ = wallMs;
  clockAtMs_ = monotonicMs();
}

void NetEngine::answered() { lastAnswerMs_ = monotonicMs(); }

bool NetEngine::noAnswer() const {
  return state_ == LinkState::Up && monotonicMs() - lastAnswerMs_.load() >= kNoAnswerMs;
}

std::string NetEngine::refusal() const {
  std::lock_guard<std::mutex> g(mutex_);
  return refusal_;
}

std::optional<std::int64_t> NetEngine::clockOffsetMs() const {
  std::lock_guard<std::mutex> g(mutex_);
  return clockOffsetMs_;
}

void NetEngine::news() {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> g(mutex_);
    fn = newsHandler_;
  }
  if (fn) fn();
}

void NetEngine::onEvent(const StoredEvent& e) {
  answered();
  {
    std::lock_guard<std::mutex> g(mutex_);
    inbox_.push_back({std::string(e.data), e.sequence});
    if (e.pending == 0) inboxCaughtUp_ = true;
    // One of this run's own events: the server's clock when it stored it against this
    // position's when it was sent (the round trip between them is a few ms).
    if (e.storedMs > 0 && !sentAtMs_.empty()) {
      std::optional<NetEvent> ev = decodeEvent(e.data);
      if (ev && ev->position == config_.position) {
        auto it = sentAtMs_.find(ev->number);
        if (it != sentAtMs_.end()) {
          clockOffsetMs_ = it->second - e.storedMs;
          sentAtMs_.erase(sentAtMs_.begin(), std::next(it));
        }
      }
    }
  }
  news();
}

void NetEngine::onNote(NetNote kind, std::string_view data) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (notesIn_.size() < 1000) notesIn_.emplace_back(kind, std::string(data.substr(0, 255)));
  }
  news();
}

void NetEngine::publishNote(NetNote kind, const std::string& data) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (notesOut_.size() < 100) notesOut_.emplace_back(kind, data);
    work_ = true;
  }
  cv_.notify_all();
}

std::vector<std::pair<NetNote, std::string>> NetEngine::takeNotes() {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<std::pair<NetNote, std::string>> out;
  out.swap(notesIn_);
  return out;
}

void NetEngine::requestNumber(const std::string& key, std::uint32_t atLeast) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    numberWanted_ = NumberRequest{key, atLeast};
    numberAnswer_ = NumberAnswer::None;
    work_ = true;
  }
  cv_.notify_all();
}

NetEngine::NumberAnswer NetEngine::takeNumber(std::uint32_t& number) {
  std::lock_guard<std::mutex> g(mutex_);
  NumberAnswer a = numberAnswer_;
  if (a == NumberAnswer::Given) number = numberGiven_;
  if (a != NumberAnswer::None) numberAnswer_ = NumberAnswer::None;
  return a;
}

void NetEngine::serveRequests() {
  std::optional<NumberRequest> want;
  std::vector<std::pair<NetNote, std::string>> notes;
  {
    std::lock_guard<std::mutex> g(mutex_);
    want.swap(numberWanted_);
    notes.swap(notesOut_);
  }
  if (want) {
    std::optional<std::uint32_t> n;
    if (state_ == LinkState::Up && link_->connected()) n = link_->takeNumber(want->key, want->atLeast);
    if (n) answered();
    {
      std::lock_guard<std::mutex> g(mutex_);
      // A newer question asked meanwhile is answered on the next turn.
      if (!numberWanted_) {
        numberAnswer_ = n ? NumberAnswer::Given : NumberAnswer::Failed;
        numberGiven_ = n.value_or(0);
      }
    }
    news();
  }
  // Where this position is goes again now and then, for positions that came later.
  const std::int64_t now = monotonicMs();
  for (const auto& [kind, data] : notes)
    if (kind == NetNote::Where) {
      lastWhere_ = data;
      lastWhereAt_ = now;
    }
  if (notes.empty() && !lastWhere_.empty() && now - lastWhereAt_ >= kWhereRepeatMs) {
    notes.emplace_back(NetNote::Where, lastWhere_);
    lastWhereAt_ = now;
  }
  for (const auto& [kind, data] : notes)
    if (state_ == LinkState::Up) link_->publishNote(kind, data);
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
  std::int64_t lastPing = 0;
  bool answering = true;
  // After every call that may have waited on the server: news when it stopped (or began
  // again) answering.
  auto lookAtAnswers = [&] {
    if (answering == !noAnswer()) return;
    answering = !answering;
    news();
  };
  while (!stop_) {
    if (!link_->connected()) {
      prepared = false;
      const std::string refused = link_->refusal();
      if (!refused.empty()) {
        // Credentials the server does not take: no attempt will do better; the position
        // logs alone for the rest of the run.
        {
          std::lock_guard<std::mutex> g(mutex_);
          refusal_ = refused;
        }
        setState(LinkState::Refused);
        link_->stop();
        while (!stop_) waitFor(1000);
        return;
      }
      setState(LinkState::Down);
      serveRequests();  // nothing can be answered now: the questions fail at once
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
      answered();
      if (caughtUp) {
        std::lock_guard<std::mutex> g(mutex_);
        inboxCaughtUp_ = true;
      }
      setState(LinkState::Up);
      if (caughtUp) news();
    }
    serveRequests();
    // A server that takes the connection but answers nothing is seen within kNoAnswerMs:
    // a ping whenever nothing else answered for a while.
    lookAtAnswers();
    if (monotonicMs() - lastAnswerMs_.load() >= 500 && monotonicMs() - lastPing >= 500) {
      lastPing = monotonicMs();
      if (link_->ping(std::min(config_.requestTimeoutMs, 1000))) answered();
      lookAtAnswers();
    }
    // The outbox in order; the first event the server does not take waits for the next turn.
    // Nothing goes before the main flow has settled the numbers with the stream.
    // What the server took is acknowledged in the outbox once for the lot.
    bool failed = false;
    try {
      std::uint32_t stored = 0;
      for (const NetEvent& e : numbered_ ? outbox_.pending() : std::vector<NetEvent>{}) {
        if (stop_) break;
        {
          // Noted before it goes: the stored event may come back before the acknowledgement.
          std::lock_guard<std::mutex> g(mutex_);
          if (clockWallMs_ && sentAtMs_.size() < 1000) sentAtMs_[e.number] = clockWallMs_ + (monotonicMs() - clockAtMs_);
        }
        if (!link_->publishEvent(e.messageId(), eventData(e))) {
          failed = true;
          lookAtAnswers();
          break;
        }
        answered();
        lookAtAnswers();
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
    waitFor(noAnswer() ? 100 : 200);
  }
  // The last notes (this position leaves) go if the server answers.
  if (state_ == LinkState::Up && !noAnswer()) serveRequests();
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
  std::vector<Arrived> arrived;
  bool caughtUp = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    arrived.swap(inbox_);
    caughtUp = inboxCaughtUp_;
  }
  const std::uint64_t before = view_.version();
  for (const Arrived& a : arrived) {
    std::optional<NetEvent> e = decodeEvent(a.data);
    if (!e) {
      ++skipped_;
      continue;
    }
    if (!numbered_ && e->position == config_.position && e->number >= firstPending_) ownStored_[e->number] = a.data;
    view_.apply(*e, a.sequence);
  }
  if (caughtUp && !numbered_) settleNumbers();
  if (numbered_ && !reconciled_ && !restoreWanted_) {
    const PositionLog* mine = view_.position(config_.position);
    // The stream holds QSOs of this position its log lacks: they come back (and nothing of
    // the stream is overwritten by what the log holds at the same place).
    if (mine && (mine->qsos.size() > own.size() || !holdsAll(own, mine->qsos))) restoreWanted_ = true;
    else reconcile(own);
  }
  return view_.version() != before;
}

const PositionLog* NetEngine::restoreWanted() const {
  return restoreWanted_ ? view_.position(config_.position) : nullptr;
}

void NetEngine::restored(const QsoLog& own) {
  if (!restoreWanted_) return;
  restoreWanted_ = false;
  reconcile(own);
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
  // The log holds at least what the stream does (a longer stream was restored first):
  // nothing is ever deleted here, only an operator's delete in edit mode deletes.
  const std::size_t known = mine ? std::min(mine->qsos.size(), own.size()) : 0;
  // Copies: queue changes the view.
  std::vector<LogEntry> theirs;
  for (std::size_t i = 0; i < known; ++i) theirs.push_back(mine->qsos[i]);
  auto hz = [&](std::size_t i) { return std::uint64_t{own.frequency(i)} * 100; };
  const std::size_t common = std::min(known, own.size());
  for (std::size_t i = 0; i < common; ++i)
    if (!sameLoggedFields(theirs[i].qso, own[i].qso) || theirs[i].frequency != own.frequency(i))
      queue(EventOp::Changed, i, own[i].qso, hz(i));
  for (std::size_t i = common; i < own.size(); ++i) queue(EventOp::Logged, i, own[i].qso, hz(i));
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
