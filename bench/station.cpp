// The station network on a real nats-server (JetStream, a store of its own, started once for
// the run), each position an engine of its own (outbox, link, network thread) driven by a
// thread that plays its main flow.
//
// Sharing: ten positions log 50,000 QSOs in all, each at ZUM_STATION_RATE QSOs a second
// (default 500: ten times any contest's peak, so the run takes ten seconds); the time from
// the moment a position queues a QSO to the moment each of the nine others has it in its
// view, median and p99 over all 450,000. The peer is a bare NATS publish to a subscriber
// on another connection of the same server (the spot subject, no JetStream), one-way, at
// the same total rate, measured just before: the floor the station's figures stand on.
//
// Start-up: a new position on the stream that now holds the 50,000 events, from the
// engine's start until it has read the stream to its end and built its view, beside the
// bare read of the same stream by an ordered consumer (what zumcbr --net does) and the view
// built from those bytes alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "nats_server.h"
#include "net/net_engine.h"

namespace {

using namespace zum;
using Clock = std::chrono::steady_clock;

constexpr int kPositions = 10;
constexpr int kQsosInAll = 50000;
constexpr int kPerPosition = kQsosInAll / kPositions;
constexpr const char* kStream = "STATION";

int ratePerPosition() {
  const char* env = std::getenv("ZUM_STATION_RATE");
  const int r = env ? std::atoi(env) : 0;
  return r > 0 ? r : 500;
}

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The server, started once for the run.
struct Server {
  test::TempDir store;
  std::unique_ptr<test::NatsServer> nats;
  Server() {
    if (!test::NatsServer::available()) return;
    nats = std::make_unique<test::NatsServer>(store.path());
    if (!nats->start()) nats.reset();
  }
};
Server& server() {
  static Server s;
  return s;
}

NetLinkConfig linkConfig(const std::string& stream, const std::string& position) {
  NetLinkConfig c;
  c.servers = {server().nats->url()};
  c.stream = stream;
  c.position = position;
  c.instance = std::random_device{}() | (static_cast<std::uint64_t>(std::random_device{}()) << 32);
  c.reconnectWaitMs = 100;
  c.connectTimeoutMs = 1000;
  c.requestTimeoutMs = 2000;
  return c;
}

// A position: its engine and log, and the news of its network thread.
struct Position {
  explicit Position(std::string n) : name(std::move(n)), fs(dir.path()) {
    NetLinkConfig c = linkConfig(kStream, name);
    engine = std::make_unique<NetEngine>(fs, name + ".out", makeNatsLink(c), c);
    engine->setNewsHandler([this] {
      std::lock_guard g(mutex);
      news = true;
      cv.notify_all();
    });
  }
  // Waits for news, at most until `untilMicros`.
  void waitNews(std::int64_t untilMicros) {
    std::unique_lock g(mutex);
    const auto wait = std::chrono::microseconds(std::max<std::int64_t>(0, untilMicros - nowMicros()));
    cv.wait_for(g, wait, [this] { return news; });
    news = false;
  }
  bool start() {
    std::string error;
    return engine->start(error);
  }
  // Until the stream has been read to its end.
  bool catchUp(int ms) {
    const std::int64_t end = nowMicros() + std::int64_t{ms} * 1000;
    while (!engine->caughtUp()) {
      if (nowMicros() > end) return false;
      engine->sync(own);
      waitNews(std::min(end, nowMicros() + 10000));
    }
    return true;
  }

  std::string name;
  test::TempDir dir;
  FileSystem fs;
  std::mutex mutex;
  std::condition_variable cv;
  bool news = false;
  QsoLog own;
  std::unique_ptr<NetEngine> engine;  // last: its threads stop before the rest goes
};

std::string positionName(int p) { return std::string("P").append(std::to_string(p)); }

QsoRecord qsoOf(int p, int i) {
  QsoRecord r;
  r.setCall(std::string(1, static_cast<char>('A' + p)).append(std::to_string(i)));
  r.setRcvdNumber(std::to_string(i % 1000));
  r.band = static_cast<std::uint8_t>(i % kBandCount);
  r.mode = kModeCw;
  r.serial = static_cast<std::uint16_t>(i % 10000);
  r.time = static_cast<std::int16_t>(1200 + i % 60);
  r.month = 5;
  r.day = 25;
  return r;
}

struct Figures {
  bool ran = false;
  std::string error;
  std::vector<double> sharedMicros, peerMicros;
  std::size_t missing = 0;
  double seconds = 0;
};

// The peer: a bare NATS publish and its delivery to a subscriber on another connection.
void measurePeer(Figures& f, int totalRate) {
  constexpr int kMessages = 10000;
  std::vector<std::atomic<std::int64_t>> sentAt(kMessages);
  std::vector<double> micros;
  std::mutex m;
  std::atomic<int> received{0};
  std::atomic<bool> warm{false};
  auto receiver = makeNatsLink(linkConfig("PEER", "RX"));
  auto sender = makeNatsLink(linkConfig("PEER", "TX"));
  receiver->start([](const StoredEvent&) {}, [&](std::string_view line) {
    const std::int64_t now = nowMicros();
    if (line == "warm") {
      warm = true;
      return;
    }
    const int n = std::atoi(std::string(line).c_str());
    if (n < 0 || n >= kMessages) return;
    std::lock_guard g(m);
    micros.push_back(static_cast<double>(now - sentAt[static_cast<std::size_t>(n)].load()));
    ++received;
  });
  sender->start([](const StoredEvent&) {}, [](std::string_view) {});
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!warm && Clock::now() < end) {  // until the subscription stands at the server
    if (sender->connected()) sender->publishSpot("warm");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::int64_t t0 = nowMicros();
  for (int i = 0; i < kMessages; ++i) {
    const std::int64_t due = t0 + std::int64_t{i} * 1000000 / totalRate;
    while (nowMicros() < due) std::this_thread::sleep_for(std::chrono::microseconds(due - nowMicros()));
    sentAt[static_cast<std::size_t>(i)] = nowMicros();
    sender->publishSpot(std::to_string(i));
  }
  while (received < kMessages && Clock::now() < end + std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sender->stop();
  receiver->stop();
  std::lock_guard g(m);
  f.peerMicros = micros;
}

// The ten positions' run, once; the start-up benchmark reads the stream it leaves.
Figures& sharing() {
  static Figures f;
  if (f.ran) return f;
  f.ran = true;
  if (!server().nats) {
    f.error = "no nats-server";
    return f;
  }
  const int rate = ratePerPosition();
  measurePeer(f, rate * kPositions);

  std::vector<std::unique_ptr<Position>> positions;
  for (int p = 0; p < kPositions; ++p) positions.push_back(std::make_unique<Position>(positionName(p)));
  std::vector<std::atomic<std::int64_t>> queuedAt(static_cast<std::size_t>(kQsosInAll));
  std::vector<std::vector<double>> seen(kPositions);
  std::vector<std::size_t> missing(kPositions, 0);
  std::barrier ready(kPositions);
  const std::int64_t deadline = nowMicros() + std::int64_t{kPerPosition} * 1000000 / rate + 60000000;
  auto run = [&](int p) {
    Position& me = *positions[static_cast<std::size_t>(p)];
    if (!me.start() || !me.catchUp(20000)) {
      missing[static_cast<std::size_t>(p)] = static_cast<std::size_t>((kPositions - 1) * kPerPosition);
      ready.arrive_and_drop();
      return;
    }
    ready.arrive_and_wait();
    std::vector<std::size_t> counted(kPositions, 0);
    std::size_t total = 0;
    const std::size_t expected = static_cast<std::size_t>((kPositions - 1) * kPerPosition);
    const std::int64_t t0 = nowMicros();
    int next = 0;
    while (nowMicros() < deadline) {
      const std::int64_t now = nowMicros();
      std::int64_t due = t0 + std::int64_t{next} * 1000000 / rate;
      for (; next < kPerPosition && due <= now; due = t0 + std::int64_t{++next} * 1000000 / rate) {
        const QsoRecord r = qsoOf(p, next);
        me.own.append(r);
        queuedAt[static_cast<std::size_t>(p * kPerPosition + next)] = nowMicros();
        me.engine->queue(EventOp::Logged, me.own.size() - 1, r);
      }
      if (me.engine->sync(me.own)) {
        const std::int64_t at = nowMicros();
        for (int q = 0; q < kPositions; ++q) {
          if (q == p) continue;
          const PositionLog* other = me.engine->view().position(positionName(q));
          const std::size_t n = other ? other->qsos.size() : 0;
          for (std::size_t& k = counted[static_cast<std::size_t>(q)]; k < n; ++k, ++total)
            seen[static_cast<std::size_t>(p)].push_back(
                static_cast<double>(at - queuedAt[static_cast<std::size_t>(q * kPerPosition) + k].load()));
        }
      }
      if (next == kPerPosition && total >= expected) break;
      me.waitNews(next < kPerPosition ? due : nowMicros() + 50000);
    }
    missing[static_cast<std::size_t>(p)] = expected - std::min(expected, total);
  };
  const std::int64_t start = nowMicros();
  std::vector<std::thread> threads;
  for (int p = 0; p < kPositions; ++p) threads.emplace_back(run, p);
  for (std::thread& t : threads) t.join();
  f.seconds = static_cast<double>(nowMicros() - start) / 1e6;
  for (int p = 0; p < kPositions; ++p) {
    f.sharedMicros.insert(f.sharedMicros.end(), seen[static_cast<std::size_t>(p)].begin(),
                          seen[static_cast<std::size_t>(p)].end());
    f.missing += missing[static_cast<std::size_t>(p)];
  }
  for (auto& p : positions) p->engine->stop();
  return f;
}

void BM_StationSharing(benchmark::State& state) {
  for (auto _ : state) {
    Figures& f = sharing();
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    state.counters["qsos"] = kQsosInAll;
    state.counters["rate_per_position"] = ratePerPosition();
    state.counters["seen_p50_us"] = percentile(f.sharedMicros, 0.5);
    state.counters["seen_p99_us"] = percentile(f.sharedMicros, 0.99);
    state.counters["missing"] = static_cast<double>(f.missing);
    state.counters["peer_p50_us"] = percentile(f.peerMicros, 0.5);
    state.counters["peer_p99_us"] = percentile(f.peerMicros, 0.99);
    state.counters["peer_messages"] = static_cast<double>(f.peerMicros.size());
    state.SetIterationTime(f.seconds);
  }
}
BENCHMARK(BM_StationSharing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_StationStartUp(benchmark::State& state) {
  for (auto _ : state) {
    Figures& f = sharing();
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    // The bare read of the stream and the view built from its bytes.
    std::vector<std::string> events;
    std::string error;
    std::int64_t t0 = nowMicros();
    if (!readNatsStream({server().nats->url()}, kStream, events, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double readMs = static_cast<double>(nowMicros() - t0) / 1000;
    t0 = nowMicros();
    StationView view("NEW");
    for (const std::string& d : events)
      if (std::optional<NetEvent> e = decodeEvent(d)) view.apply(*e);
    const double viewMs = static_cast<double>(nowMicros() - t0) / 1000;
    // A new position.
    Position fresh("NEW");
    t0 = nowMicros();
    const bool ok = fresh.start() && fresh.catchUp(60000);
    const double startMs = static_cast<double>(nowMicros() - t0) / 1000;
    if (!ok) {
      state.SkipWithError("the new position did not catch up");
      return;
    }
    state.counters["events"] = static_cast<double>(events.size());
    state.counters["seen_qsos"] = static_cast<double>(fresh.engine->view().otherQsoCount());
    state.counters["startup_ms"] = startMs;
    state.counters["read_stream_ms"] = readMs;
    state.counters["view_only_ms"] = viewMs;
    state.SetIterationTime(startMs / 1000);
    fresh.engine->stop();
  }
}
BENCHMARK(BM_StationStartUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
