// The band map under load.
//
// Redraw and hint: 5,000 spots fed onto 14 MHz (the map keeps the band's last 1,000) beside a
// log of 5,000 QSOs; each step the radio moves 100 Hz, the highlight follows it, the whole
// window is drawn with every row's marks (dupe, other position, new prefix) and the status
// line's spot hint is looked up. The floor is the same 18 rows of 78 cells written into video
// memory with nothing worked out. Target: under 1 ms a step.
//
// Key echo during a spot burst: the real zum in a pseudo-terminal, its telnet cluster a
// stand-in on 127.0.0.1 that sends 400 different spots a second (each goes into the lists,
// the band map and the spot file) while a key and its Backspace are typed on the call field;
// the peer is the same run with the link quiet. Target: the burst's p90 within 1 ms of the
// quiet run's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cluster_node.h"
#include "harness.h"
#include "logger/program.h"
#include "packet/packet_subsystems.h"
#include "rules_calls.h"
#include "zum_pty.h"

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, double figure, const char* floorName, double floor, double target, const char* unit) {
  const double ratio = floor > 0 ? figure / floor : 0;
  std::fprintf(stderr, "%s: %.1f %s; %s %.1f %s; ratio %.2f; target %.0f %s%s\n", what, figure, unit, floorName, floor,
               unit, ratio, target, unit, figure > target ? "  ABOVE TARGET" : "");
}

std::string spotOf(int i) {
  char line[128];
  std::snprintf(line, sizeof line, "DX de %-10s%8.1f  %-13s%-30s %02d%02dZ", "W3LPL:", 14000.0 + (i * 7 % 3500) / 10.0,
                zum::bench::benchCalls(1, static_cast<unsigned>(i + 1))[0].c_str(), "cq", i / 60 % 24, i % 60);
  return line;
}

void BM_BandMapRedrawAndHintPerRadioStep(benchmark::State& state) {
  zum::HeadlessMachine m;
  zum::ZumProgram program(m);
  program.log() = zum::bench::benchLog(5000);
  zum::PacketParts parts(program);
  const std::int64_t now = zum::clockSeconds(m.now());
  for (int i = 0; i < 5000; ++i) parts.bandMap().addLine(spotOf(i), now);
  double hz = 14000000;
  zum::BandMapWindow::Marks marks = [&](const zum::MapSpot& s) { return parts.markOf(s); };
  zum::BandMapWindow& window = parts.bandMapWindow();
  window.open(3, 1800, marks, [&] { return std::optional<double>(hz); });
  std::size_t hints = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    hz = hz >= 14349000 ? 14000000 : hz + 100;
    window.followRadio(hz);
    window.draw(now);
    hints += !parts.spotNear(hz).empty();
  }
  const double stepUs =
      std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  window.close();

  // The floor, in the same run: the same cells written with nothing worked out.
  zum::Screen& screen = program.ui().screen;
  constexpr int kFloorRounds = 2000;
  const auto t0 = Clock::now();
  for (int r = 0; r < kFloorRounds; ++r) {
    for (int row = 5; row < 23; ++row) {
      for (int col = 2; col < 80; ++col)
        screen.PutCharAtNoRefresh(col, row, 0x07, static_cast<std::uint8_t>('A' + (r + col) % 26));
      screen.RefreshCells(zum::Screen::CellOffset(2, row), 78);
    }
  }
  const double floorUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kFloorRounds;
  state.counters["step_us"] = stepUs;
  state.counters["floor_us"] = floorUs;
  state.counters["spots_on_map"] = static_cast<double>(parts.bandMap().count(3));
  state.counters["steps_with_hint"] = static_cast<double>(hints);
  report("band map redraw and hint per radio step (1,000 spots on 14 MHz of 5,000 fed)", stepUs,
         "18 rows of cells written", floorUs, 1000, "us");
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Key-to-echo times (µs) while the node sends: a letter, then Backspace, over and over.
std::vector<double> echoDuring(int perSecond, int& spotsSent, int& spotsFiled, bool& ok) {
  zum::test::TempDir dir;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(zum::test::sourcePath("data"), ec))
    if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir / f.path().filename().string(), ec);
  // After the login: perSecond spots a second for 3 s (none: a quiet link for as long).
  std::atomic<bool> go{false}, done{false};
  std::atomic<int> sent{0};
  zum::test::ClusterNode node([&](const zum::test::ClusterNode::Send& send, const std::atomic<bool>& stopping) {
    while (!stopping && !go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(3);
    for (int i = 0; perSecond > 0 && !stopping && Clock::now() < end; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / perSecond));
      send(spotOf(i) + "\r\n");
      sent = i + 1;
    }
    if (perSecond == 0) std::this_thread::sleep_until(end);
    done = true;
  });
  zum::test::ZumInPty zum(dir.path(), {"BURST"},
                          {{"TERM", "xterm-256color"}, {"ZUM_CLUSTER", "127.0.0.1:" + std::to_string(node.port())}});
  std::vector<double> us;
  ok = zum.started() && zum.waitForEntryScreen(30);
  if (!ok) return us;
  zum.settle(300);
  go = true;
  bool letter = true;
  while (!done) {
    zum.settle(2);
    const std::size_t before = zum.drawn();
    const auto t0 = Clock::now();
    zum.send(letter ? "A" : "\x7f");
    letter = !letter;
    const auto t1 = zum.waitForMoreThan(before, 2000);
    if (t1 != Clock::time_point::max()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  spotsSent = sent;
  // Every spot went through the lists into the band map and its file.
  zum.settle(300);
  zum.kill();
  const std::string spt = dir.exists("BURST.spt") ? dir.read("BURST.spt") : std::string();
  spotsFiled = static_cast<int>(std::count(spt.begin(), spt.end(), '\n'));
  return us;
}

void BM_KeyEchoDuringA400SpotsASecondBurst(benchmark::State& state) {
  for (auto _ : state) {
    int sent = 0, filed = 0, none = 0, noneFiled = 0;
    bool ok1 = false, ok2 = false;
    std::vector<double> burst = echoDuring(400, sent, filed, ok1);
    std::vector<double> quiet = echoDuring(0, none, noneFiled, ok2);
    if (!ok1 || !ok2) {
      state.SkipWithError("zum did not reach its entry line");
      return;
    }
    const double b50 = percentile(burst, 0.5), b90 = percentile(burst, 0.9), q50 = percentile(quiet, 0.5),
                 q90 = percentile(quiet, 0.9);
    state.counters["spots_sent"] = sent;
    state.counters["spots_filed"] = filed;
    state.counters["burst_p50_us"] = b50;
    state.counters["burst_p90_us"] = b90;
    state.counters["burst_max_us"] = burst.empty() ? 0 : *std::max_element(burst.begin(), burst.end());
    state.counters["quiet_p50_us"] = q50;
    state.counters["quiet_p90_us"] = q90;
    std::fprintf(stderr, "key echo during %d spots in 3 s (%d of them in the spot file): p50 %.0f us, p90 %.0f us (%zu keys)\n",
                 sent, filed, b50, b90, burst.size());
    report("key echo p90, spots coming", b90, "quiet link", q90, q90 + 1000, "us");
  }
}

}  // namespace

BENCHMARK(BM_BandMapRedrawAndHintPerRadioStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyEchoDuringA400SpotsASecondBurst)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
