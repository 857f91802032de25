// The real zum binary in a pseudo-terminal, measured from outside.
//
// Idle cost: zum at its entry line for 10 s, with and without a keying port (a
// pseudo-terminal named by CWPORT), its CPU time and context switches (every sleep and
// wake-up of any of its threads) read from /proc, next to the same figures of a bare
// `sleep` measured over the same 10 s. Targets: under 0.5 % of a core, under 100 wake-ups
// a second more than the sleep. With a paddle on a printer port at rest (PADDLE LPT1, the
// port a line log), whose contacts are polled about once a millisecond: at most 1.2 % of a
// core and 1,100 wake-ups a second, beside the floor of such a poll: a process that does
// nothing but sleep 1 ms at a time, measured over the same 10 s.
//
// Key latency: a letter typed on the call field and its Backspace, 300 times each, timed
// from the write of the key into the terminal to the first byte of the echo read back;
// with an empty log, and with 20,000 QSOs and SuperCheck2 open. The peer is `cat` on the
// same kind of terminal in raw mode: the terminal's own two hops and a process that reads
// and writes, which zum's figures cannot undercut. The targets (targets.h): zum's own part
// of the median (its median less cat's) 0.2 ms; its p99 within 1 ms of cat's.
//
// ZUM_BINARY=path measures another build of zum (the one before a change, say).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "logs.h"
#include "zum_pty.h"

namespace {

using zum::test::TempDir;
using zum::test::ZumInPty;
using Clock = std::chrono::steady_clock;

// CPU time (clock ticks) and context switches of all threads of a process.
struct ProcFigures {
  long ticks = 0, switches = 0;
};

ProcFigures procFigures(pid_t pid) {
  ProcFigures f;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(base, ec)) {
    std::ifstream stat(t.path() / "stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) f.ticks += std::stol(field);  // utime, stime
    }
    std::ifstream status(t.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) f.switches += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return f;
}

// A folder with the files zum ships with (and `extraConfig` appended to its zum.cfg).
void fillFolder(const TempDir& dir, const std::string& extraConfig) {
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(zum::test::sourcePath("data"), ec)) {
    if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir / f.path().filename().string(), ec);
  }
  if (!extraConfig.empty()) dir.write("zum.cfg", dir.read("zum.cfg") + "\n" + extraConfig + "\n");
}

// zum started on log `name`, at its entry line with nothing more to draw.
bool toEntryLine(ZumInPty& z) {
  if (!z.started() || !z.waitForEntryScreen(30)) return false;
  z.settle(500);
  return true;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_IdleCost(benchmark::State& state) {
  const bool port = state.range(0) == 1, paddle = state.range(0) == 2;
  constexpr int kSeconds = 10;
  for (auto _ : state) {
    TempDir dir;
    int master = -1, slave = -1;
    std::string config;
    ZumInPty::Env env{{"TERM", "xterm-256color"}};
    if (paddle) {
      dir.write("parport", "");
      config = "PADDLE LPT1";
      env.push_back({"ZUM_LPT1", (dir / "parport").string()});
      env.push_back({"ZUM_PORT_LOG", (dir / "lines.log").string()});
    } else if (port) {
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal for the keying port");
        return;
      }
      config = std::string("CWPORT ") + ttyname(slave);
    }
    fillFolder(dir, config);
    ZumInPty z(dir.path(), {"IDLE"}, env);
    if (!toEntryLine(z)) {
      state.SkipWithError("zum did not reach its entry line");
      return;
    }
    pid_t sleeper = fork();
    if (sleeper == 0) {
      execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_t ticker = -1;
    if (paddle) {
      ticker = fork();
      if (ticker == 0) {
        for (;;) {
          timespec ms{0, 1000000};
          nanosleep(&ms, nullptr);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ProcFigures z0 = procFigures(z.pid()), s0 = procFigures(sleeper), t0 = paddle ? procFigures(ticker) : ProcFigures{};
    for (int i = 0; i < kSeconds * 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      z.drain();
    }
    ProcFigures z1 = procFigures(z.pid()), s1 = procFigures(sleeper), t1 = paddle ? procFigures(ticker) : ProcFigures{};
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    if (paddle) {
      kill(ticker, SIGKILL);
      waitpid(ticker, nullptr, 0);
    }
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto cpu = [&](const ProcFigures& a, const ProcFigures& b) { return 100.0 * static_cast<double>(b.ticks - a.ticks) / hz / kSeconds; };
    auto wakeups = [&](const ProcFigures& a, const ProcFigures& b) { return static_cast<double>(b.switches - a.switches) / kSeconds; };
    state.counters["zum_cpu_pct"] = cpu(z0, z1);
    state.counters["zum_wakeups_per_s"] = wakeups(z0, z1);
    state.counters["sleep_cpu_pct"] = cpu(s0, s1);
    state.counters["sleep_wakeups_per_s"] = wakeups(s0, s1);
    std::fprintf(stderr,
                 "idle at the entry line %s: zum %.2f %% of a core, %.1f wake-ups/s; sleep %.2f %%, %.1f wake-ups/s\n",
                 paddle ? "with a paddle on a printer port" : port ? "with a keying port" : "without a keying port", cpu(z0, z1),
                 wakeups(z0, z1), cpu(s0, s1), wakeups(s0, s1));
    if (paddle) {
      state.counters["poll_floor_cpu_pct"] = cpu(t0, t1);
      state.counters["poll_floor_wakeups_per_s"] = wakeups(t0, t1);
      std::fprintf(stderr, "  the floor, a bare 1 ms sleep loop: %.2f %% of a core, %.1f wake-ups/s\n", cpu(t0, t1),
                   wakeups(t0, t1));
    }
    z.kill();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
}
BENCHMARK(BM_IdleCost)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Microseconds from the write of each key to the first byte read back, for `keys` typed in
// turn `rounds` times; the program has drawn all it will for a key before the next goes.
std::vector<double> keyTimes(ZumInPty& p, const std::vector<std::string>& keys, int rounds) {
  std::vector<double> us;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& k : keys) {
      p.settle(15);
      std::size_t before = p.drawn();
      Clock::time_point t0 = Clock::now();
      p.send(k);
      Clock::time_point t1 = p.waitForMoreThan(before, 2000);
      if (t1 == Clock::time_point::max()) continue;
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  return us;
}

void BM_KeyLatency(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  constexpr int kRounds = 300;
  const std::vector<std::string> keys = {"A", "\x7f"};
  for (auto _ : state) {
    TempDir dir;
    fillFolder(dir, "");
    if (big) dir.write("LAT.bin", makeLog(20000));
    ZumInPty z(dir.path(), {"LAT"}, {{"TERM", "xterm-256color"}});
    if (!toEntryLine(z)) {
      state.SkipWithError("zum did not reach its entry line");
      return;
    }
    if (big) {
      z.send("\x1b" "e");  // Alt-E: SuperCheck2 opens beside the entry line
      z.settle(500);
    }
    std::vector<double> zum = keyTimes(z, keys, kRounds);
    z.kill();

    ZumInPty cat(dir.path(), {"-c", "stty raw -echo; echo ready; exec cat"}, {}, "/bin/sh", zum::test::Startup::Full);
    cat.waitForText("ready", 10);
    cat.settle(100);
    std::vector<double> floor = keyTimes(cat, keys, kRounds);
    cat.kill();

    const double zp50 = percentile(zum, 0.5), zp99 = percentile(zum, 0.99);
    const double cp50 = percentile(floor, 0.5), cp99 = percentile(floor, 0.99);
    state.counters["zum_p50_us"] = zp50;
    state.counters["zum_p99_us"] = zp99;
    state.counters["cat_p50_us"] = cp50;
    state.counters["cat_p99_us"] = cp99;
    std::fprintf(stderr,
                 "key to echo, %s: zum p50 %.0f us, p99 %.0f us; cat p50 %.0f us, p99 %.0f us; zum's own part of the "
                 "median %.0f us\n",
                 big ? "20,000 QSOs and SuperCheck2 open" : "empty log", zp50, zp99, cp50, cp99, zp50 - cp50);
  }
}
BENCHMARK(BM_KeyLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
