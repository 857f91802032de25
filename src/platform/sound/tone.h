// The PC speaker's tone on the sound device: a sine at the asked frequency, started and
// stopped within a few milliseconds, from any thread (the keyer's tick included) without
// blocking. Without a sound device it stays silent and says so (available()).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zum {

// The samples of the tone: a phase-continuous sine whose level ramps up and down over about
// a millisecond, so that keying makes no clicks.
class ToneGenerator {
 public:
  explicit ToneGenerator(int sampleRate) : rate_(sampleRate) {}
  // Fills n mono samples for the frequency (0: silence, reached through the ramp).
  void fill(std::int16_t* out, int n, int hz);
  bool silent() const { return level_ == 0.0; }

 private:
  int rate_;
  double phase_ = 0.0;
  double level_ = 0.0;
  int lastHz_ = 0;
};

class ToneOutput {
 public:
  ToneOutput() = default;
  ~ToneOutput();
  ToneOutput(const ToneOutput&) = delete;
  ToneOutput& operator=(const ToneOutput&) = delete;

  // Opens the sound device ("default" unless ZUM_SOUND_DEVICE names another) on the tone's
  // own thread: the caller goes on at once, and the tone is available() once the device is
  // open (a sound server that is slow to answer holds up nothing but the tone). Without a
  // device it stays silent, with the reason in lastError().
  void open(const std::string& device = "default");
  bool available() const { return running_.load(); }
  std::string lastError() const;
  void start(int hz);
  void stop();
  void close();

 private:
  bool openDevice(const std::string& device);
  void run();
  std::atomic<int> hz_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::thread thread_;
  void* pcm_ = nullptr;
  std::string error_;  // under mu_
};

}  // namespace zum
