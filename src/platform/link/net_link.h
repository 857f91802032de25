// The station network: the link of one position of a multi-operator station to the others.
// Behind one small interface there are two backends: NATS with JetStream (a stream of the
// log's events, stored and replayed by the server or a cluster of servers) and an in-memory
// hub for the tests (several links in one process, a server that can be "down").
//
// Names: the stream is the log name; the subjects are zum.<log>.qso (events), zum.<log>.spot
// (cluster lines), zum.<log>.talk (the operators' messages), zum.<log>.where (where each
// position is) and zum.<log>.pos.<position> (who is running); the key-value bucket
// ZUM_<log> holds the station's serial-number counters. Both names must be valid
// (validNetName) before a link is made.
//
// Threads: the link's handlers run on threads of the link (the NATS library's delivery
// thread, or the publisher's thread in memory); everything else is called from the one
// network thread of the position.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zum {

// A log or position name on the network: 1 to 8 capital letters and digits.
bool validNetName(std::string_view name);

struct NetLinkConfig {
  std::vector<std::string> servers;  // nats://host:port or tls://host:port each (user:password@ in a URL is passed on, never shown)
  std::string stream;                // the log name
  std::string position;              // this position's name
  std::uint64_t instance = 0;        // tells this run from another run of the same name
  int reconnectWaitMs = 1000;        // between attempts while the server is away
  int connectTimeoutMs = 1000;       // one connection attempt
  int requestTimeoutMs = 1000;       // a publish's acknowledgement, the name question
  // A locked server: a NATS credentials file, a token, the CA that signed a tls:// server's
  // certificate (empty: none; the system's CAs).
  std::string credsFile, token, caFile;
  bool counters = false;  // the station's serial counters are used: their bucket is made ready with the stream
};

// The plain subjects besides the spots: not stored, a position that is away misses them.
enum class NetNote : std::uint8_t { Talk, Where };

// One event as the stream delivers it.
struct StoredEvent {
  std::string_view data;
  std::uint64_t pending = 0;   // how many the stream still holds for this position after it
  std::uint64_t sequence = 0;  // the stream's sequence number (the station's order), from 1
  std::int64_t storedMs = 0;   // when the server stored it (ms since 1970; 0: not known)
};

class NetLink {
 public:
  // One event as published, with its place in the stream (pending 0: the position has seen
  // everything stored so far).
  using EventHandler = std::function<void(const StoredEvent& e)>;
  using SpotHandler = std::function<void(std::string_view line)>;
  using NoteHandler = std::function<void(NetNote kind, std::string_view data)>;

  virtual ~NetLink() = default;

  // Handlers before start; start never waits for a server (attempts go on in the background).
  virtual void start(EventHandler onEvent, SpotHandler onSpot, NoteHandler onNote = {}) = 0;
  virtual void stop() = 0;

  virtual bool connected() = 0;
  // Why the server refused this position (an authorisation failure, a certificate it did
  // not take), in a few words; empty while nothing was refused.
  virtual std::string refusal() = 0;
  // A round trip to the server: true when it answered within `timeoutMs`.
  virtual bool ping(int timeoutMs) = 0;
  // Once per connection: the stream is there (created when missing) and this position's
  // durable consumer delivers from the stream's start (the first time in a run) or from
  // where it stood. `caughtUp` is true when the stream holds nothing for it yet.
  virtual bool prepare(bool& caughtUp, std::string& error) = 0;
  // Another running position answers to this position's name.
  virtual bool nameInUse() = 0;
  // One event with its message id; true when the stream acknowledged it (a message id it
  // already holds counts as stored).
  virtual bool publishEvent(std::string_view msgId, std::string_view data) = 0;
  // A cluster line for the others (not stored; a position that is away misses it).
  virtual bool publishSpot(std::string_view line) = 0;
  virtual bool publishNote(NetNote kind, std::string_view data) = 0;
  // The next number of the station's counter `key` (compare-and-set, so no two positions
  // get the same): one more than the larger of the counter and `atLeast`; none when the
  // server did not give one.
  virtual std::optional<std::uint32_t> takeNumber(const std::string& key, std::uint32_t atLeast) = 0;
};

std::unique_ptr<NetLink> makeNatsLink(const NetLinkConfig& config);

// The station network's part of the machine, as the station subsystem sees it: the link of
// a position.
class StationLinks {
 public:
  virtual ~StationLinks() = default;
  // The link for `config` (not started).
  virtual std::unique_ptr<NetLink> openLink(const NetLinkConfig& config) = 0;
};

// The station network on NATS servers, as both machines fit it.
class NatsStationLinks : public StationLinks {
 public:
  std::unique_ptr<NetLink> openLink(const NetLinkConfig& config) override { return makeNatsLink(config); }
};

// Every event the stream of `stream` holds at the servers, in stream order (the station's
// Cabrillo); false with `error` when they cannot be read. `firstStored`, when given, is set
// to the moment the first of them was stored (seconds since 1970; 0: no event).
// `config` gives the servers, the stream and the credentials.
bool readNatsStream(const NetLinkConfig& config, std::vector<std::string>& events, std::string& error,
                    std::int64_t* firstStored = nullptr);
inline bool readNatsStream(const std::vector<std::string>& servers, const std::string& stream,
                           std::vector<std::string>& events, std::string& error, std::int64_t* firstStored = nullptr) {
  NetLinkConfig c;
  c.servers = servers;
  c.stream = stream;
  return readNatsStream(c, events, error, firstStored);
}

// ---- the in-memory backend ----

// Streams and subjects of one process, like one server. While it is down nothing is
// published or delivered; the links see no connection.
class MemoryNetHub {
 public:
  MemoryNetHub();
  ~MemoryNetHub();
  MemoryNetHub(const MemoryNetHub&) = delete;
  MemoryNetHub& operator=(const MemoryNetHub&) = delete;

  void setUp(bool up);
  bool up() const;
  // While frozen the hub is connected but answers nothing: pings, publishes and numbers fail.
  void setFrozen(bool frozen);
  // The clock the hub stamps stored events with (ms since 1970); none: not stamped.
  void setClock(std::function<std::int64_t()> clock);
  // The serial counters (key, last number given).
  std::optional<std::uint32_t> counter(const std::string& stream, const std::string& key) const;
  // Every note published so far (kind, data), in order.
  std::vector<std::pair<NetNote, std::string>> notes() const;
  // The events stored in a stream (a test publishes foreign bytes with append).
  std::vector<std::string> stream(const std::string& name) const;
  void append(const std::string& stream, const std::string& msgId, const std::string& data);
  // Every spot message published so far, in order.
  std::vector<std::string> spots() const;

  struct State;
  std::shared_ptr<State> state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

std::unique_ptr<NetLink> makeMemoryLink(MemoryNetHub& hub, const NetLinkConfig& config);

}  // namespace zum
