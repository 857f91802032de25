// Start-up as the operator waits for it: the real zum started in a pseudo-terminal on the
// files zum ships with, from the fork until it echoes the first key typed on its entry
// line, with /Q (the quick restart) and without, on an empty log and on 20,000 QSOs. The key
// ("?", a call character) goes as soon as the entry screen shows "WPM"; zum takes it once
// its entry line is ready. The floor is floor_ncurses_start, a bare ncurses program started
// and timed the same way (with the start-up's pauses slept where zum makes them), run in
// turn with zum so that both see the same machine. Each figure is the median of the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "logs.h"
#include "targets.h"
#include "zum_pty.h"

namespace {

using zum::test::TempDir;
using zum::test::ZumInPty;
using Clock = std::chrono::steady_clock;

// The shipped files; zum.cfg without its lines that hold "?" (message labels), so that the
// only "?" on the screen is the echo.
void fillFolder(const TempDir& dir) {
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(zum::test::sourcePath("data"), ec)) {
    if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir / f.path().filename().string(), ec);
  }
  std::string cfg, line;
  std::istringstream in(dir.read("zum.cfg"));
  while (std::getline(in, line)) {
    if (line.find('?') == std::string::npos) cfg += line + "\n";
  }
  dir.write("zum.cfg", cfg);
}

// The text a terminal shows of `bytes`: escape sequences (CSI, OSC, character set choices)
// left out.
std::string shownText(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out += bytes[i];
      continue;
    }
    if (++i >= bytes.size()) break;
    if (bytes[i] == '[') {
      while (++i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) {
      }
    } else if (bytes[i] == ']') {
      while (++i < bytes.size() && bytes[i] != '\x07' && !(bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[++i] == '\\')) {
      }
    } else if (bytes[i] == '(' || bytes[i] == ')') {
      ++i;
    }
  }
  return out;
}

// Waits until the screen drawn after `mark` shows `text`: the moment the bytes that showed it
// were read, or nothing when the program ended or `deadline` passed first.
std::optional<Clock::time_point> waitForShown(ZumInPty& p, std::size_t mark, const std::string& text,
                                              Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !p.alive()) return std::nullopt;
    const Clock::time_point t = p.waitForMoreThan(p.drawn(), static_cast<int>(std::min<long long>(left, 200)));
    if (t == Clock::time_point::max()) continue;
    if (shownText(std::string_view(p.all()).substr(mark)).find(text) != std::string::npos) return t;
  }
}

// Milliseconds from the start of the program until it echoes the first key typed on its
// ready screen; nothing when it never did.
std::optional<double> toFirstKey(const TempDir& dir, const std::vector<std::string>& args, const std::string& program) {
  const Clock::time_point t0 = Clock::now();
  const Clock::time_point deadline = t0 + std::chrono::seconds(30);
  ZumInPty p(dir.path(), args, {{"TERM", "xterm-256color"}}, program, zum::test::Startup::Full);
  if (!p.started() || !waitForShown(p, 0, "WPM", deadline)) return std::nullopt;
  const std::size_t mark = p.drawn();
  p.send("?");
  const std::optional<Clock::time_point> echo = waitForShown(p, mark, "?", deadline);
  p.kill();
  if (!echo) return std::nullopt;
  return std::chrono::duration<double, std::milli>(*echo - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Arguments: 1 with /Q, 0 without; the QSOs in the log.
void BM_StartUp(benchmark::State& state) {
  const bool quick = state.range(0) != 0;
  const int qsos = static_cast<int>(state.range(1));
  TempDir dir;
  fillFolder(dir);
  if (qsos > 0) dir.write("LOG.bin", makeLog(qsos));
  const std::vector<std::string> zumArgs = quick ? std::vector<std::string>{"/Q", "LOG"} : std::vector<std::string>{"LOG"};
  const std::vector<std::string> floorArgs =
      quick ? std::vector<std::string>{} : std::vector<std::string>{std::to_string(zum::bench::kStartUpPausesMs)};
  const std::string floorProgram = zum::test::binaryPath("floor_ncurses_start").string();
  for (auto _ : state) {
    std::vector<double> zum, floor;
    // One run of each that is not counted, so that both start from files in the page cache.
    toFirstKey(dir, floorArgs, floorProgram);
    toFirstKey(dir, zumArgs, {});
    // In turn, until 15 runs of each or 20 s (at least 3 runs).
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    while (zum.size() < 15 && (zum.size() < 3 || Clock::now() < until)) {
      const std::optional<double> f = toFirstKey(dir, floorArgs, floorProgram);
      const std::optional<double> z = toFirstKey(dir, zumArgs, {});
      if (!f || !z) {
        state.SkipWithError(!f ? "the floor program did not echo its first key" : "zum did not echo its first key");
        return;
      }
      floor.push_back(*f);
      zum.push_back(*z);
    }
    state.SetIterationTime(median(zum) / 1000);
    state.counters["zum_ms"] = median(zum);
    state.counters["floor_ms"] = median(floor);
    state.counters["runs"] = static_cast<double>(zum.size());
  }
  state.SetLabel(std::string(quick ? "/Q, " : "") + std::to_string(qsos) + " QSOs");
}
BENCHMARK(BM_StartUp)
    ->Args({1, 0})
    ->Args({1, 20000})
    ->Args({0, 0})
    ->Args({0, 20000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
