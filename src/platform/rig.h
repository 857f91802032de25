// The radio's CAT port: a transceiver reached through hamlib (a model and its serial device,
// or a running rigctld), polled for its frequency by a link that runs on a thread of its
// own, so that nothing else ever waits on the radio.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zum {

// Which radio: hamlib's model number (1 is its dummy radio, 2 a rigctld), the device (a
// serial device, or host:port of a rigctld; empty for a model without a port) and the bit
// rate (0: the model's own).
struct RigSpec {
  int model = 0;
  std::string device;
  int baud = 0;
};

// One radio, driven from one thread at a time; each call may block for the radio's timeouts.
class RigDevice {
 public:
  virtual ~RigDevice() = default;
  virtual bool open() = 0;
  virtual void close() = 0;
  // The frequency of the current VFO in Hz, as the radio gives it.
  virtual bool readFrequency(double& hz) = 0;
  virtual bool setFrequency(double hz) = 0;
  // Why the last call failed, in a few words ("no answer", "I/O error").
  virtual std::string lastError() const = 0;
};

// The hamlib backend for `spec` (not opened yet). Null with `error` set when the model is
// unknown, a device the model needs is missing, or the bit rate is not one the model takes.
std::unique_ptr<RigDevice> makeHamlibRig(const RigSpec& spec, std::string& error);

// The test backend: a radio whose frequency, and whether it answers, the test sets from any
// thread.
class ScriptedRig : public RigDevice {
 public:
  void setRadioFrequency(double hz);
  // A radio that stops answering fails every open and read with `error` until it answers
  // again.
  void setAnswering(bool on, std::string error = "no answer");
  int opens() const;
  int reads() const;

  bool open() override;
  void close() override;
  bool readFrequency(double& hz) override;
  bool setFrequency(double hz) override;
  std::string lastError() const override;

 private:
  mutable std::mutex mu_;
  double hz_ = 14000000.0;
  bool answering_ = true;
  bool open_ = false;
  std::string error_;
  int opens_ = 0, reads_ = 0;
};

// What the link knows of the radio.
struct RigStatus {
  bool up = false;      // the last poll read a frequency
  double hz = 0;        // that frequency, as the radio gave it
  std::string error;    // why the radio is down (empty while it is up or before the first poll)
  std::uint64_t version = 0;  // counts the changes of the fields above
};

// The link to one radio: each poll opens the radio when it is not open and reads its
// frequency; after a failure the radio is closed and opened again every kRetryPolls polls.
// poll() runs on the link's thread (or a test's); status() and version() on any thread.
class RigLink {
 public:
  static constexpr int kPollMs = 200;
  static constexpr int kRetryPolls = 5;  // a radio that is down is tried again every second

  explicit RigLink(std::unique_ptr<RigDevice> device);
  ~RigLink();
  RigLink(const RigLink&) = delete;
  RigLink& operator=(const RigLink&) = delete;

  // One turn; true when the status changed.
  bool poll();
  RigStatus status() const;
  // The status's version without copying it.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }

 private:
  bool update(bool up, double hz, const std::string& error);

  std::unique_ptr<RigDevice> device_;
  bool open_ = false;  // the poll thread's own
  int wait_ = 0;
  mutable std::mutex mu_;
  RigStatus status_;
  std::atomic<std::uint64_t> version_{0};
};

// A thread that runs `poll` every `periodMs` (measured from the start of each run) until it is
// destroyed; the destructor waits for a run under way.
class PollThread {
 public:
  PollThread(std::function<void()> poll, int periodMs);
  ~PollThread();
  PollThread(const PollThread&) = delete;
  PollThread& operator=(const PollThread&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zum
