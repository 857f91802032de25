// The voice keyer in real time: the card's own thread, the keyer on the real timer thread,
// and a stand-in sound device that takes a block when the one before it has been heard (as
// the ALSA backend does) and notes every block's arrival.
//
// - F1 to the first sample: PlayVoiceKey (what F1 runs) until the device has the first block,
//   idle and with every core busy, beside the floor of a bare thread wake-up under the same
//   load.
// - A 400 s FLAC (44100 Hz stereo, made by sox) beside a 0.5 s .RAW file: F1 to PTT (the
//   playback made ready, when the keyer raises PTT) and PTT to the first sample, pressed in
//   turn on both. Both sounds are converted once when the memories are loaded; a key only
//   points the card at one. Target: the FLAC's medians within 1.5 times the RAW file's
//   (and 0.1 ms of them).
// - Gaps between the halves over a voice CQ repeat with every core busy: how late each block
//   came against the device's clock (an underrun when the device had run dry), beside a bare
//   sleep to the same 11.6 ms grid over the same time, on a thread beside it. The repeat runs
//   ZUM_VOICE_SECONDS seconds (default 60).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core_load.h"
#include "harness.h"
#include "keyer/keyer.h"
#include "logger/program.h"
#include "platform/headless.h"
#include "platform/sound/sound_backends.h"
#include "platform/timer.h"
#include "voice/voice_memories.h"

namespace {

using zum::SoundDirection;

std::int64_t nowNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr double kBlockNanos = 256 * 1e9 / 22050;

// A sound device with room for two blocks: play() returns once the block before this one has
// been heard. Each block's arrival is noted, and how far behind the device's clock it came.
class DeviceStandIn : public zum::SoundBackend {
 public:
  bool open(SoundDirection, int) override {
    std::lock_guard lock(mu_);
    heardUntil_ = 0;
    return true;
  }
  bool play(const std::int16_t*, int) override {
    std::int64_t now = nowNanos();
    std::int64_t wait = 0;
    {
      std::lock_guard lock(mu_);
      arrivals_.push_back(now);
      if (heardUntil_ == 0) {
        heardUntil_ = now;  // a transfer's first block starts the device
      } else if (now > heardUntil_) {
        ++underruns_;
        lateNanos_.push_back(static_cast<double>(now - heardUntil_));
        heardUntil_ = now;
      } else {
        lateNanos_.push_back(0);
      }
      heardUntil_ += static_cast<std::int64_t>(kBlockNanos);
      wait = heardUntil_ - static_cast<std::int64_t>(kBlockNanos) - now;
    }
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    cv_.notify_all();
    return true;
  }
  bool record(std::int16_t* s, int n) override {
    std::fill(s, s + n, std::int16_t{0});
    return true;
  }
  void close(bool) override {}
  bool pacesItself() const override { return true; }

  std::size_t blocks() {
    std::lock_guard lock(mu_);
    return arrivals_.size();
  }
  // Waits until more than `n` blocks have come; the moment the next one did.
  std::int64_t waitBeyond(std::size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(2), [&] { return arrivals_.size() > n; });
    return arrivals_.size() > n ? arrivals_[n] : 0;
  }
  std::vector<double> late() {
    std::lock_guard lock(mu_);
    return lateNanos_;
  }
  int underruns() {
    std::lock_guard lock(mu_);
    return underruns_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::int64_t> arrivals_;
  std::vector<double> lateNanos_;
  std::int64_t heardUntil_ = 0;
  int underruns_ = 0;
};

// A voice keyer on a machine whose card runs on its own thread, with voice key 1 of bank 1.
struct VoiceBench {
  zum::test::TempDir dir;
  zum::HeadlessMachine m{{}, dir.path()};
  zum::Settings s;
  zum::ScreenLayer ui{m};
  zum::VoiceMemories v{m, m.bus(), m.soundCard(), s, ui.screen, ui.keyboard, ui.popups};
  DeviceStandIn* device = nullptr;
  explicit VoiceBench(double seconds, const std::string& flacCommand = {}) {
    auto d = std::make_unique<DeviceStandIn>();
    device = d.get();
    m.setSoundBackend(std::move(d), true);
    std::string bytes(static_cast<std::size_t>(seconds * 22050) * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    dir.write("CQ.RAW", bytes);
    s.voiceKeys[0][0].file = "CQ.RAW";
    if (!flacCommand.empty() && std::system(("cd '" + dir.path().string() + "' && " + flacCommand + " >/dev/null 2>&1").c_str()) == 0) {
      s.voiceKeys[0][1].file = "LONG.FLAC";
    }
    s.voiceEnabled = true;
    v.EnableVoiceKeyer();
  }
};

std::vector<double> sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}
double pct(const std::vector<double>& v, double p) { return v.empty() ? 0.0 : v[static_cast<std::size_t>(p * (v.size() - 1))]; }

// The floor: a thread woken through a condition variable, as the card's thread is.
std::vector<double> wakeFloor(int n) {
  std::mutex mu;
  std::condition_variable cv;
  std::int64_t sent = 0, woke = 0;
  bool go = false, quit = false;
  std::vector<double> out;
  std::thread t([&] {
    std::unique_lock lock(mu);
    while (!quit) {
      cv.wait(lock, [&] { return go || quit; });
      if (go) {
        woke = nowNanos();
        go = false;
        cv.notify_all();
      }
    }
  });
  for (int i = 0; i < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::unique_lock lock(mu);
    sent = nowNanos();
    go = true;
    cv.notify_all();
    cv.wait(lock, [&] { return !go; });
    out.push_back(static_cast<double>(woke - sent) / 1000.0);
  }
  {
    std::lock_guard lock(mu);
    quit = true;
  }
  cv.notify_all();
  t.join();
  return sorted(out);
}

void BM_VoiceF1ToFirstSample(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  VoiceBench b(0.5);
  CoreLoad load(busy);
  std::vector<double> micros;
  for (auto _ : state) {
    std::size_t before = b.device->blocks();
    std::int64_t t0 = nowNanos();
    b.v.PlayVoiceKey(1);
    std::int64_t first = b.device->waitBeyond(before);
    micros.push_back(static_cast<double>(first - t0) / 1000.0);
    state.SetIterationTime(static_cast<double>(first - t0) / 1e9);
    b.v.StopVoice();
    // The card's thread finishes the block it was handing over before it sees the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  std::vector<double> floor = wakeFloor(static_cast<int>(micros.size()));
  load.stop();
  micros = sorted(micros);
  state.counters["p50_us"] = pct(micros, 0.5);
  state.counters["max_us"] = micros.empty() ? 0 : micros.back();
  state.counters["wake_p50_us"] = pct(floor, 0.5);
  std::fprintf(stderr, "%s: F1 to the first sample p50 %.0f us, p99 %.0f us, worst %.0f us; a bare thread wake-up p50 %.0f us, worst %.0f us\n",
               busy ? "all cores busy" : "idle", pct(micros, 0.5), pct(micros, 0.99), micros.empty() ? 0 : micros.back(),
               pct(floor, 0.5), floor.empty() ? 0 : floor.back());
}
BENCHMARK(BM_VoiceF1ToFirstSample)->Arg(0)->Arg(1)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_VoiceLongFlacBesideRaw(benchmark::State& state) {
  VoiceBench b(0.5, "sox -n -r 44100 -c 2 -b 16 LONG.FLAC synth 400 sine 600 vol 0.3");
  if (b.s.voiceKeys[0][1].file.empty()) {
    state.SkipWithError("sox could not make the 400 s FLAC");
    return;
  }
  const std::int64_t loadStart = nowNanos();
  b.v.LoadVoiceMemories();
  const double loadSeconds = static_cast<double>(nowNanos() - loadStart) / 1e9;
  std::int64_t readyAt = 0;
  b.v.setPlaybackChanged([&] {
    if (readyAt == 0 && b.v.VoicePlaying()) readyAt = nowNanos();
  });
  std::vector<double> toPtt[2], toSample[2];  // [0] the RAW file, [1] the FLAC
  for (auto _ : state) {
    for (int key : {1, 2}) {
      std::size_t before = b.device->blocks();
      readyAt = 0;
      const std::int64_t t0 = nowNanos();
      b.v.PlayVoiceKey(key);
      const std::int64_t first = b.device->waitBeyond(before);
      toPtt[key - 1].push_back(static_cast<double>(readyAt - t0) / 1000.0);
      toSample[key - 1].push_back(static_cast<double>(first - readyAt) / 1000.0);
      b.v.StopVoice();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  for (auto* v : {&toPtt[0], &toPtt[1], &toSample[0], &toSample[1]}) *v = sorted(*v);
  const double rawPtt = pct(toPtt[0], 0.5), flacPtt = pct(toPtt[1], 0.5);
  const double rawSample = pct(toSample[0], 0.5), flacSample = pct(toSample[1], 0.5);
  state.counters["flac_f1_to_ptt_us"] = flacPtt;
  state.counters["raw_f1_to_ptt_us"] = rawPtt;
  state.counters["flac_ptt_to_sample_us"] = flacSample;
  state.counters["raw_ptt_to_sample_us"] = rawSample;
  std::fprintf(stderr,
               "400 s FLAC beside a 0.5 s RAW file (both converted when loaded, %.1f s): F1 to PTT p50 %.0f us vs %.0f us "
               "(ratio %.2f), PTT to the first sample p50 %.0f us vs %.0f us (ratio %.2f)\n",
               loadSeconds, flacPtt, rawPtt, rawPtt > 0 ? flacPtt / rawPtt : 0.0, flacSample, rawSample,
               rawSample > 0 ? flacSample / rawSample : 0.0);
}
BENCHMARK(BM_VoiceLongFlacBesideRaw)->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor under the gaps: a thread sleeping to the same grid under the same load, as many
// blocks as the repeat lasts, beside it.
std::vector<double> sleepFloor(int n) {
  std::vector<double> late;
  std::int64_t start = nowNanos();
  for (int i = 1; i <= n; ++i) {
    std::int64_t due = start + static_cast<std::int64_t>(i * kBlockNanos);
    timespec ts{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    late.push_back(static_cast<double>(nowNanos() - due) / 1000.0);
  }
  return sorted(late);
}

void BM_VoiceCqRepeatGapsAllCoresBusy(benchmark::State& state) {
  const char* env = std::getenv("ZUM_VOICE_SECONDS");
  const double seconds = env && std::atof(env) > 0 ? std::atof(env) : 60.0;
  for (auto _ : state) {
    VoiceBench b(2.0);
    zum::Keyer k(b.m, b.m.serialPorts(), b.m.speaker(), b.m.console(), b.s);
    k.setKeyingDevice(std::make_unique<zum::PortRecorder>());
    k.startKeyer();
    b.s.cqRepeatMax = 255;
    b.s.cqRepeatSeconds = 0.2;  // after startKeyer, which gives it its default
    b.m.stopTimer();  // the real timer thread below runs the tick
    b.s.keyPortKind = 11;
    b.s.voiceEnabled = true;
    zum::VoiceHooks hooks;
    hooks.voicePlaying = [&] { return b.v.VoicePlaying(); };
    hooks.replayVoice = [&] { b.v.ReplayVoice(); };
    hooks.prepareCqVoice = [&] { b.v.PrepareCqVoice(); };
    k.setVoiceHooks(hooks);
    b.v.setPlaybackChanged([&] { k.followVoice(); });

    CoreLoad load(true);
    zum::KeyerTimer timer(b.m.interruptLock());
    timer.start([&] {
      k.tick();
      return true;  // this bench's own timer thread never parks
    });
    zum::QsoRecord q;
    q.mode = zum::kModePhone;
    std::vector<double> floor;
    std::thread floorThread([&] { floor = sleepFloor(static_cast<int>(seconds * 1e9 / kBlockNanos)); });
    k.startCqRepeat(q);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    b.v.StopVoice();
    timer.stop();
    floorThread.join();
    load.stop();
    k.setVoiceHooks({});

    std::vector<double> late = sorted(b.device->late());
    for (double& x : late) x /= 1000.0;
    state.counters["blocks"] = static_cast<double>(b.device->blocks());
    state.counters["underruns"] = b.device->underruns();
    state.counters["late_max_us"] = late.empty() ? 0 : late.back();
    state.counters["floor_max_us"] = floor.empty() ? 0 : floor.back();
    std::fprintf(stderr,
                 "voice CQ repeat %.0f s, all cores busy: %zu blocks, %d underruns (a block later than the device ran dry), "
                 "p99 %.0f us, worst %.0f us late; a bare sleep to the 11.6 ms grid p99 %.0f us, worst %.0f us late\n",
                 seconds, b.device->blocks(), b.device->underruns(), pct(late, 0.99), late.empty() ? 0 : late.back(),
                 pct(floor, 0.99), floor.empty() ? 0 : floor.back());
  }
}
BENCHMARK(BM_VoiceCqRepeatGapsAllCoresBusy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
