// The keyer on the real timer thread: the key-line edges of "PARIS " x 20 at 30 wpm, each
// stamped when the tick wrote it, against the ideal grid of 1193180/1024 Hz ticks; once
// with the machine idle and once with every core busy. Targets: p99 edge error within
// 100 µs of the bare timer thread's (below), worst within 1 ms of its worst. Each run lasts the 40 s the text takes to send. The text goes
// out as four messages; between them the keyer is quiescent and its timer parks, so the
// grid is also checked across every park and resume.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "core_load.h"
#include "keyer/keyer.h"
#include "platform/headless.h"
#include "platform/timer.h"

namespace {

std::int64_t nowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The test machine with the real timer thread in place of its simulated clock's ticks, so
// the keyer parks and resumes that thread.
class ThreadTimerMachine : public zum::HeadlessMachine {
 public:
  ~ThreadTimerMachine() override { timer.stop(); }
  void startTimer(std::function<bool()> tick) override { timer.start(std::move(tick)); }
  void resumeTimer() override { timer.resume(); }
  void stopTimer() override { timer.stop(); }
  zum::KeyerTimer timer{interruptLock()};
};

// The keying register: the grid number of the tick and the moment of every change of the
// key line.
class EdgeStamps : public zum::PortDevice {
 public:
  explicit EdgeStamps(const zum::KeyerTimer& timer) : timer_(timer) { stamps_.reserve(4096); }
  void writeControl(std::uint8_t v) override {
    if ((v & 1) != (control_ & 1)) stamps_.push_back({timer_.gridTick(), nowNanos()});
    control_ = v;
  }
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override { data_ = v; }
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override { return 0xFF; }
  struct Stamp {
    std::uint64_t tick;
    std::int64_t nanos;
  };
  std::vector<Stamp> stamps_;

 private:
  const zum::KeyerTimer& timer_;
  std::uint8_t control_ = 0, data_ = 0;
};

void BM_KeyerTimerEdges(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  std::vector<double> errors;
  std::uint64_t parks = 0;
  for (auto _ : state) {
    ThreadTimerMachine m;
    zum::Settings s;
    s.keyPortKind = 1;
    zum::Keyer k(m, m.serialPorts(), m.speaker(), m.console(), s);
    auto dev = std::make_unique<EdgeStamps>(m.timer);
    EdgeStamps* stamps = dev.get();
    k.setKeyingDevice(std::move(dev));
    // A send buffer holds 99 characters: the 20 words go out as four messages of five.
    std::string text;
    for (int i = 0; i < 5; ++i) text += "PARIS ";

    CoreLoad load(busy);
    k.startKeyer();
    k.setSidetone(false);  // the test machine records tones in memory; the edges are the point
    for (int part = 0; part < 4; ++part) {
      // Each message starts from a parked timer.
      while (!m.timer.parked()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(37));
      k.sendText(text);
      while (k.sending()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    k.stopKeyer();
    parks += m.timer.parks();
    load.stop();

    // Ticks are due on a fixed grid from the start; none can come early, so the earliest
    // edge against its grid point places the grid.
    const double period = 1e9 / zum::kTimerTickHz;
    double offset = 1e300;
    for (const auto& st : stamps->stamps_) offset = std::min(offset, static_cast<double>(st.nanos) - st.tick * period);
    for (const auto& st : stamps->stamps_) errors.push_back((static_cast<double>(st.nanos) - st.tick * period - offset) / 1000.0);
  }
  std::sort(errors.begin(), errors.end());
  auto pct = [&](double p) { return errors.empty() ? 0.0 : errors[static_cast<std::size_t>(p * (errors.size() - 1))]; };
  state.counters["edges"] = static_cast<double>(errors.size());
  state.counters["parks"] = static_cast<double>(parks);
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["max_us"] = errors.empty() ? 0.0 : errors.back();
  std::fprintf(stderr, "%s: %zu edges across %llu parks of the timer, p50 %.1f us, p99 %.1f us, worst %.1f us\n",
               busy ? "all cores busy" : "idle", errors.size(), static_cast<unsigned long long>(parks), pct(0.5), pct(0.99),
               errors.empty() ? 0.0 : errors.back());
}
// The floor under those figures: the same timer thread with a tick that only notes when it
// ran, for 5000 ticks. What the machine does to a sleeping real-time thread shows here; the
// keyer's edges cannot be better than this.
void BM_TimerWakeBaseline(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  std::vector<double> late;
  for (auto _ : state) {
    zum::InterruptLock lock;
    std::vector<std::int64_t> stamps;
    stamps.reserve(6000);
    CoreLoad load(busy);
    zum::KeyerTimer timer(lock);
    std::atomic<int> count{0};
    timer.start([&] {
      if (stamps.size() < 5000) stamps.push_back(nowNanos());
      count.fetch_add(1, std::memory_order_relaxed);
      return true;
    });
    while (count.load() < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.stop();
    load.stop();
    const double period = 1e9 / zum::kTimerTickHz;
    double offset = 1e300;
    for (std::size_t i = 0; i < stamps.size(); ++i) offset = std::min(offset, stamps[i] - (i + 1) * period);
    for (std::size_t i = 0; i < stamps.size(); ++i) late.push_back((stamps[i] - (i + 1) * period - offset) / 1000.0);
  }
  std::sort(late.begin(), late.end());
  auto pct = [&](double p) { return late.empty() ? 0.0 : late[static_cast<std::size_t>(p * (late.size() - 1))]; };
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["max_us"] = late.empty() ? 0.0 : late.back();
  std::fprintf(stderr, "baseline, %s: ticks p50 %.1f us, p99 %.1f us, worst %.1f us late\n", busy ? "all cores busy" : "idle",
               pct(0.5), pct(0.99), late.empty() ? 0.0 : late.back());
}
BENCHMARK(BM_TimerWakeBaseline)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_KeyerTimerEdges)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
