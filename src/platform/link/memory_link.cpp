// The in-memory station network of the tests: one hub like one server, with its streams,
// message-id dedupe, a durable cursor per position, spots and notes, serial counters and the
// running positions' names. A frozen hub keeps its connections but answers nothing.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/link/net_link.h"

namespace zum {

struct MemoryNetHub::State {
  struct Stream {
    std::vector<std::string> data;
    std::vector<std::int64_t> storedMs;
    std::set<std::string> ids;
    std::map<std::string, std::size_t> cursors;  // durable consumers by position
    std::map<std::string, std::uint32_t> counters;
  };
  struct Member {
    std::string stream, position;
    std::uint64_t instance = 0;
    NetLink::EventHandler onEvent;
    NetLink::SpotHandler onSpot;
    NetLink::NoteHandler onNote;
    bool prepared = false;
  };
  mutable std::recursive_mutex mutex;
  bool up = true;
  bool frozen = false;
  std::function<std::int64_t()> clock;
  std::map<std::string, Stream> streams;
  std::set<Member*> members;
  std::vector<std::string> spots;
  std::vector<std::pair<NetNote, std::string>> notes;

  bool answers() const { return up && !frozen; }
  // Hands every member of the stream what its cursor has not reached (the hub's lock held).
  void deliver(const std::string& name) {
    if (!answers()) return;
    Stream& s = streams[name];
    for (Member* m : members) {
      if (m->stream != name || !m->prepared || !m->onEvent) continue;
      std::size_t& c = s.cursors[m->position];
      while (c < s.data.size()) {
        const std::size_t at = c++;
        StoredEvent e;
        e.data = s.data[at];
        e.pending = s.data.size() - c;
        e.sequence = at + 1;
        e.storedMs = s.storedMs[at];
        m->onEvent(e);
      }
    }
  }
  void store(const std::string& name, const std::string& id, std::string_view data) {
    Stream& s = streams[name];
    if (s.ids.insert(id).second) {
      s.data.emplace_back(data);
      s.storedMs.push_back(clock ? clock() : 0);
    }
    deliver(name);
  }
};

MemoryNetHub::MemoryNetHub() : state_(std::make_shared<State>()) {}
MemoryNetHub::~MemoryNetHub() = default;

void MemoryNetHub::setUp(bool up) {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  state_->up = up;
  if (up)
    for (auto& [name, s] : state_->streams) state_->deliver(name);
}

bool MemoryNetHub::up() const {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  return state_->up;
}

void MemoryNetHub::setFrozen(bool frozen) {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  state_->frozen = frozen;
  if (!frozen)
    for (auto& [name, s] : state_->streams) state_->deliver(name);
}

void MemoryNetHub::setClock(std::function<std::int64_t()> clock) {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  state_->clock = std::move(clock);
}

std::optional<std::uint32_t> MemoryNetHub::counter(const std::string& stream, const std::string& key) const {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  auto it = state_->streams.find(stream);
  if (it == state_->streams.end()) return std::nullopt;
  auto c = it->second.counters.find(key);
  if (c == it->second.counters.end()) return std::nullopt;
  return c->second;
}

std::vector<std::pair<NetNote, std::string>> MemoryNetHub::notes() const {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  return state_->notes;
}

std::vector<std::string> MemoryNetHub::stream(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  auto it = state_->streams.find(name);
  return it == state_->streams.end() ? std::vector<std::string>{} : it->second.data;
}

std::vector<std::string> MemoryNetHub::spots() const {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  return state_->spots;
}

void MemoryNetHub::append(const std::string& stream, const std::string& msgId, const std::string& data) {
  std::lock_guard<std::recursive_mutex> g(state_->mutex);
  state_->store(stream, msgId, data);
}

namespace {

class MemoryLink : public NetLink {
 public:
  MemoryLink(std::shared_ptr<MemoryNetHub::State> hub, const NetLinkConfig& c) : hub_(std::move(hub)) {
    me_.stream = c.stream;
    me_.position = c.position;
    me_.instance = c.instance;
  }
  ~MemoryLink() override { stop(); }

  void start(EventHandler onEvent, SpotHandler onSpot, NoteHandler onNote) override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    me_.onEvent = std::move(onEvent);
    me_.onSpot = std::move(onSpot);
    me_.onNote = std::move(onNote);
    hub_->members.insert(&me_);
  }
  void stop() override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    hub_->members.erase(&me_);
  }
  bool connected() override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    return hub_->up;
  }
  std::string refusal() override { return {}; }
  bool ping(int timeoutMs) override {
    if (answers()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 50)));
    return false;
  }
  bool prepare(bool& caughtUp, std::string& error) override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (!hub_->answers()) {
      error = "no connection";
      return false;
    }
    auto& s = hub_->streams[me_.stream];
    if (!me_.prepared) s.cursors[me_.position] = 0;  // the first time in a run: from the start
    caughtUp = s.cursors[me_.position] >= s.data.size();
    me_.prepared = true;
    hub_->deliver(me_.stream);
    return true;
  }
  bool nameInUse() override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (hub_->frozen) return false;
    for (const auto* m : hub_->members)
      if (m != &me_ && m->prepared && m->stream == me_.stream && m->position == me_.position &&
          m->instance != me_.instance)
        return true;
    return false;
  }
  bool publishEvent(std::string_view msgId, std::string_view data) override {
    if (!answers()) return false;
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (!hub_->answers()) return false;
    hub_->store(me_.stream, std::string(msgId), data);
    return true;
  }
  bool publishSpot(std::string_view line) override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (!hub_->answers()) return false;
    hub_->spots.emplace_back(line);
    for (const auto* m : hub_->members)
      if (m != &me_ && m->stream == me_.stream && m->onSpot) m->onSpot(line);
    return true;
  }
  bool publishNote(NetNote kind, std::string_view data) override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (!hub_->answers()) return false;
    hub_->notes.emplace_back(kind, std::string(data));
    for (const auto* m : hub_->members)
      if (m != &me_ && m->stream == me_.stream && m->onNote) m->onNote(kind, data);
    return true;
  }
  std::optional<std::uint32_t> takeNumber(const std::string& key, std::uint32_t atLeast) override {
    std::lock_guard<std::recursive_mutex> g(hub_->mutex);
    if (!hub_->answers()) return std::nullopt;
    std::uint32_t& c = hub_->streams[me_.stream].counters[key];
    c = std::max(c, atLeast) + 1;
    return c;
  }

 private:
  // A frozen hub keeps a caller waiting a little, as a server that does not answer does.
  bool answers() {
    {
      std::lock_guard<std::recursive_mutex> g(hub_->mutex);
      if (!hub_->frozen) return hub_->up;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return false;
  }
  std::shared_ptr<MemoryNetHub::State> hub_;
  MemoryNetHub::State::Member me_;
};

}  // namespace

std::unique_ptr<NetLink> makeMemoryLink(MemoryNetHub& hub, const NetLinkConfig& config) {
  return std::make_unique<MemoryLink>(hub.state(), config);
}

}  // namespace zum
