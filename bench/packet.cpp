// A telnet cluster's backlog: 64 KB of spot lines arriving at once while zum waits at its
// entry line. The real binary runs in a pseudo-terminal with ZUM_CLUSTER on a server of the
// bench's own on 127.0.0.1, which sends the burst ending in a login prompt; zum's link answers
// the prompt when it reads it, by which time at most about 800 bytes still wait to be parsed
// (its read buffer, the UART's receive ring, the capture ring).
//
// Figures, in the same run:
// - burst_ms: from the first byte sent until the login answer came back (all bytes taken);
// - floor_ms: the same bytes read by a plain reader over a loopback connection;
// - key_p50_us, key_max_us: a key typed into the call field until its echo is drawn, while
//   the burst is parsed; idle_key_p50_us, idle_key_max_us: the same with the link quiet;
// - last_spot_listed: 1 when the DX spots list then shows the burst's last spot (nothing
//   stalled, the end of the stream parsed).
// It prints the burst beside the floor with their ratio, and ABOVE TARGET on a line of its
// own when the burst takes longer than the 50 ms README gives it.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "zum_pty.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetMs = 50;  // README: a 64 KB backlog is listed in 50 ms at most

// Spot lines up to 64 KB, the last one with a call of its own, and the login prompt.
std::string burstOf64Kb() {
  std::string burst;
  for (int n = 0; burst.size() < 64 * 1024 - 100; ++n) {
    char line[128];
    std::snprintf(line, sizeof line, "DX de W3LPL:     14025.0  JA%dAB%c       cq up 5                 %02d%02dZ FM%02d\r\n",
                  n % 10, 'A' + n % 26, n / 60 % 24, n % 60, n % 100);
    burst += line;
  }
  return burst + "DX de W3LPL:     14025.0  ZZ9LAST      end of the burst        2359Z FM99\r\nlogin: ";
}

void sendAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads until `text` came or `ms` passed.
bool readUntil(int fd, const std::string& text, int ms) {
  std::string got;
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (got.find(text) == std::string::npos && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got.find(text) != std::string::npos;
}

double floorMs(const std::string& burst) {
  int port = 0;
  int l = zum::test::loopbackSocket(port);
  std::thread reader([&] {
    int c = ::accept(l, nullptr, nullptr);
    readUntil(c, "login: ", 5000);
    ::close(c);
  });
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  auto t0 = Clock::now();
  sendAll(s, burst);
  reader.join();
  auto t1 = Clock::now();
  ::close(s);
  ::close(l);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// One key (typed alternately: a letter, then Backspace) until its echo is drawn, in µs.
double keyLatency(zum::test::ZumInPty& zum, bool letter) {
  std::size_t before = zum.drawn();
  auto t0 = Clock::now();
  zum.send(letter ? "A" : "\x7f");
  auto t1 = zum.waitForMoreThan(before, 2000);
  if (t1 == Clock::time_point::max()) return 2e6;
  zum.settle(2);
  return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

void BM_ClusterBacklog64Kb(benchmark::State& state) {
  const std::string burst = burstOf64Kb();
  for (auto _ : state) {
    zum::test::TempDir dir;
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("zum.cfg", "MYCALL JA1ZZZ\n");
    int port = 0;
    int l = zum::test::loopbackSocket(port);
    std::atomic<bool> go{false}, answered{false};
    std::atomic<std::int64_t> sentAt{0}, answeredAt{0};
    std::thread server([&] {
      pollfd p{l, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return;
      int c = ::accept(l, nullptr, nullptr);
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sentAt = Clock::now().time_since_epoch().count();
      sendAll(c, burst);
      if (readUntil(c, "JA1ZZZ\r\n", 30000)) {
        answeredAt = Clock::now().time_since_epoch().count();
        answered = true;
      }
      readUntil(c, "never", 1000);
      ::close(c);
    });
    zum::test::ZumInPty zum(dir.path(), {"TEST"},
                            {{"TERM", "xterm-256color"}, {"ZUM_CLUSTER", "127.0.0.1:" + std::to_string(port)}});
    if (!zum.waitForEntryScreen()) {
      state.SkipWithError("zum did not reach its entry line");
      go = true;
      server.join();
      ::close(l);
      break;
    }
    zum.settle(200);
    go = true;
    std::vector<double> during, idle;
    bool letter = true;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!answered && Clock::now() < deadline) {
      during.push_back(keyLatency(zum, letter));
      letter = !letter;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zum.settle(100);
    for (int i = 0; i < 100; ++i) {
      idle.push_back(keyLatency(zum, letter));
      letter = !letter;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The DX spots list: Alt-P, Down, Enter.
    std::size_t mark = zum.drawn();
    zum.send("\x1bp");
    zum.settle(100);
    zum.send("\x1b[B\r");
    bool listed = zum.waitForText("ZZ9LAST", 5, mark);
    server.join();
    ::close(l);
    zum.kill();
    state.SetIterationTime(answered ? static_cast<double>(answeredAt - sentAt) * 1e-9 : 30.0);
    const double burstMs = answered ? static_cast<double>(answeredAt - sentAt) * 1e-6 : -1;
    const double floor = floorMs(burst);
    state.counters["burst_ms"] = burstMs;
    state.counters["floor_ms"] = floor;
    // The figure beside its floor, and the target README gives it.
    std::printf("cluster backlog of 64 KB listed in %.1f ms; a plain read of it %.2f ms (%.0fx); target <= %.0f ms\n",
                burstMs, floor, floor > 0 ? burstMs / floor : 0.0, kTargetMs);
    if (burstMs < 0 || burstMs > kTargetMs) std::printf("ABOVE TARGET\n");
    state.counters["keys_during"] = static_cast<double>(during.size());
    state.counters["key_p50_us"] = pct(during, 0.5);
    state.counters["key_p90_us"] = pct(during, 0.9);
    state.counters["key_max_us"] = during.empty() ? 0 : *std::max_element(during.begin(), during.end());
    state.counters["idle_key_p50_us"] = pct(idle, 0.5);
    state.counters["idle_key_max_us"] = *std::max_element(idle.begin(), idle.end());
    state.counters["last_spot_listed"] = listed ? 1 : 0;
  }
}
BENCHMARK(BM_ClusterBacklog64Kb)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
