/*
 * Plays a sine tone from a thread of its own, with its level ramped at both ends. start and stop
 * only change the frequency in hz_; the thread picks it up once per 2 ms block, has ToneGenerator
 * fill the block and writes it to ALSA. In longer silence the stream is stopped and the thread
 * sleeps. open starts the thread and close ends it. Without ALSA the device methods are stubs.
 */
#include "platform/sound/tone.h"

#include "platform/sound/sound_backends.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#ifdef ZUM_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace zum {

namespace {
constexpr int kRate = 48000;
constexpr int kPeriod = 96;  // 2 ms
constexpr double kAmplitude = 0.3 * 32767.0;
}  // namespace

void ToneGenerator::fill(std::int16_t* out, int n, int hz) {
  const double step = 1.0 / (0.001 * rate_);  // about a millisecond from 0 to full level
  // The last pitch is kept because the fade-out still needs one after hz has gone to 0.
  if (hz > 0) lastHz_ = hz;
  for (int i = 0; i < n; ++i) {
    double target = hz > 0 ? 1.0 : 0.0;
    // The level moves by 1/48 a sample at 48000 Hz, which avoids a click. min and max land it
    // exactly on the target, so the test for 0.0 below holds.
    if (level_ < target) level_ = std::min(target, level_ + step);
    if (level_ > target) level_ = std::max(target, level_ - step);
    if (level_ == 0.0) {
      phase_ = 0.0;
      out[i] = 0;
      continue;
    }
    out[i] = static_cast<std::int16_t>(std::lround(kAmplitude * level_ * std::sin(phase_)));
    phase_ += 2.0 * std::numbers::pi * lastHz_ / rate_;
    // The phase carries over from block to block, so they join without a jump; one subtraction is
    // enough while the tone lies below the sample rate.
    if (phase_ > 2.0 * std::numbers::pi) phase_ -= 2.0 * std::numbers::pi;
  }
}

ToneOutput::~ToneOutput() { close(); }

void ToneOutput::start(int hz) {
  hz_.store(hz > 0 ? hz : 0);
  wake_.notify_one();
}

void ToneOutput::stop() { hz_.store(0); }

#ifdef ZUM_HAVE_ALSA

std::string ToneOutput::lastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

// Runs on the tone's thread, so open returns before the outcome is known; a failure is left in
// error_, under mu_.
bool ToneOutput::openDevice(const std::string& device) {
  quietAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  auto fail = [&](int err) {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = snd_strerror(err);
    return false;
  };
  // Opened without waiting (a device another program holds is refused at once: zum goes on
  // without the tone), then switched to blocking writes for the tone's thread.
  int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) return fail(err);
  err = snd_pcm_nonblock(pcm, 0);
  // A short buffer keeps the tone within a few milliseconds of the key line.
  if (err >= 0) err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 8000);
  if (err < 0) {
    // pcm_ is not set yet, so close() would never release this handle.
    snd_pcm_close(pcm);
    return fail(err);
  }
  pcm_ = pcm;
  return true;
}

void ToneOutput::open(const std::string& device) {
  // A thread that ended because its device failed is still joinable, so close() must come before
  // another try.
  if (thread_.joinable()) return;
  quit_ = false;
  thread_ = std::thread([this, device] {
    if (!openDevice(device)) return;
    running_ = true;
    run();
  });
}

void ToneOutput::run() {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  ToneGenerator gen(kRate);
  std::vector<std::int16_t> buf(kPeriod);
  bool streaming = false;
  auto idleSince = std::chrono::steady_clock::now();
  while (!quit_) {
    int hz = hz_.load();
    // A frequency of 0 is not enough: the fade-out has to be played first.
    if (hz == 0 && gen.silent()) {
      // Silent for a while: the stream stops and the thread sleeps until the next tone.
      if (streaming && std::chrono::steady_clock::now() - idleSince > std::chrono::milliseconds(500)) {
        snd_pcm_drop(pcm);
        streaming = false;
      }
      if (!streaming) {
        std::unique_lock<std::mutex> lock(mu_);
        // start and close notify without holding mu_, so a wake-up can fall just before the wait;
        // the 50 ms limit bounds that delay.
        wake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return hz_.load() != 0 || quit_.load(); });
        continue;
      }
    } else {
      idleSince = std::chrono::steady_clock::now();
    }
    if (!streaming) {
      snd_pcm_prepare(pcm);
      streaming = true;
    }
    gen.fill(buf.data(), kPeriod, hz);
    // Blocks while the buffer is full, which paces the loop.
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, buf.data(), kPeriod);
    if (n < 0) snd_pcm_recover(pcm, static_cast<int>(n), 1);
  }
  snd_pcm_drop(pcm);
}

void ToneOutput::close() {
  if (!thread_.joinable()) return;
  quit_ = true;
  wake_.notify_one();
  // The thread uses the device until it returns, so the join comes before snd_pcm_close.
  thread_.join();
  if (pcm_ != nullptr) snd_pcm_close(static_cast<snd_pcm_t*>(pcm_));
  pcm_ = nullptr;
  running_ = false;
}

#else

std::string ToneOutput::lastError() const { return "built without ALSA"; }
void ToneOutput::open(const std::string&) {}
bool ToneOutput::openDevice(const std::string&) { return false; }
void ToneOutput::run() {}
void ToneOutput::close() {}

#endif

}  // namespace zum
