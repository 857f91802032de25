// The radio's CAT port: a transceiver reached through hamlib (a model and its serial device,
// or a running rigctld), polled for its frequency by a link that runs on a thread of its
// own, so that nothing else ever waits on the radio. Every hamlib call runs on that thread,
// each with a short timeout of its own; a call that hangs all the same (a radio or a
// rigctld that stopped answering) holds up that thread only: the link shows the radio as
// not answering after kNoAnswerMicros, and quitting leaves the thread behind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// One radio, driven from one thread at a time; each call may block for the radio's timeouts
// (or, where a library or device misbehaves, longer).
class RigDevice {
 public:
  virtual ~RigDevice() = default;
  virtual bool open() = 0;
  virtual void close() = 0;
  // The frequency of the current VFO in Hz, as the radio gives it.
  virtual bool readFrequency(double& hz) = 0;
  virtual bool setFrequency(double hz) = 0;
  // Why the last call failed, in a few words ("not answering", "I/O error").
  virtual std::string lastError() const = 0;
};

// The hamlib backend for `spec` (not opened yet), with hamlib's timeout per command set to
// kRigTimeoutMs and no retries. Null with `error` set when the model is unknown, a device the
// model needs is missing, or the bit rate is not one the model takes.
constexpr int kRigTimeoutMs = 400;
std::unique_ptr<RigDevice> makeHamlibRig(const RigSpec& spec, std::string& error);

// The test backend: a radio whose frequency, and whether it answers, the test sets from any
// thread.
class ScriptedRig : public RigDevice {
 public:
  void setRadioFrequency(double hz);
  // A radio that stops answering fails every open and read with `error` until it answers
  // again.
  void setAnswering(bool on, std::string error = "not answering");
  // A radio whose link hangs: every call blocks until it is let go (before the radio goes).
  void setHanging(bool on);
  int opens() const;
  int reads() const;
  int tunes() const;  // setFrequency calls

  bool open() override;
  void close() override;
  bool readFrequency(double& hz) override;
  bool setFrequency(double hz) override;
  std::string lastError() const override;

 private:
  void waitWhileHanging(std::unique_lock<std::mutex>& lock);
  mutable std::mutex mu_;
  std::condition_variable cv_;
  double hz_ = 14000000.0;
  bool answering_ = true;
  bool hanging_ = false;
  bool open_ = false;
  std::string error_;
  int opens_ = 0, reads_ = 0, tunes_ = 0;
};

// What the link knows of the radio.
struct RigStatus {
  bool up = false;      // the last poll read a frequency
  double hz = 0;        // that frequency, as the radio gave it
  std::string error;    // why the radio is down (empty while it is up or before the first poll)
  std::uint64_t version = 0;  // counts the changes of the fields above
};

// The link to one radio: each poll opens the radio when it is not open, tunes it when a
// frequency was asked for, and reads its frequency; after a failure the radio is closed and
// opened again every kRetryPolls polls. poll() runs on the link's thread (or a test's);
// everything else on any thread.
class RigLink {
 public:
  static constexpr int kPollMs = 200;
  static constexpr int kRetryPolls = 5;  // a radio that is down is tried again every second
  // A poll still under way after this long: the radio is not answering.
  static constexpr std::int64_t kNoAnswerMicros = 1000000;

  explicit RigLink(std::unique_ptr<RigDevice> device);
  ~RigLink();
  RigLink(const RigLink&) = delete;
  RigLink& operator=(const RigLink&) = delete;

  // One turn; true when the status changed.
  bool poll();
  RigStatus status() const;
  // The status's version without copying it.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  // How long the poll under way has been running at `now`, microseconds of the steady clock
  // (the terminal machine's monotonicMicros); 0 when none is.
  std::int64_t pollRunningFor(std::int64_t now) const;
  // The radio is to be tuned to `hz` by the next poll (the mode is left alone). A radio that
  // is down then is not tuned later: the request is dropped.
  void tune(double hz);

 private:
  bool update(bool up, double hz, const std::string& error);

  std::unique_ptr<RigDevice> device_;
  bool open_ = false;  // the poll thread's own
  int wait_ = 0;
  std::atomic<std::int64_t> pollStart_{0};  // when the poll under way began; 0: none
  mutable std::mutex mu_;
  RigStatus status_;
  std::optional<double> tuneTo_;
  std::atomic<std::uint64_t> version_{0};
};

// A thread that runs `poll` every `periodMs` (measured from the start of each run) until it is
// destroyed. The destructor waits at most kStopWaitMs for a run under way; a run that takes
// longer (a call stuck in a library) is left to finish on the thread, which then destroys
// `poll` and ends by itself. `poll` is always destroyed on the thread.
class PollThread {
 public:
  static constexpr int kStopWaitMs = 100;
  PollThread(std::function<void()> poll, int periodMs);
  ~PollThread();
  PollThread(const PollThread&) = delete;
  PollThread& operator=(const PollThread&) = delete;
  // The next run at once (or right after the one under way).
  void wake();

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false, woken = false, done = false;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// The radio's part of the machine, as the radio subsystem sees it: the radio's backend and
// the thread that polls it.
class RigPort {
 public:
  virtual ~RigPort() = default;
  // The backend of the radio `spec` names (hamlib), not opened yet; null with `error` set
  // when the RIG setting is wrong.
  virtual std::unique_ptr<RigDevice> openRig(const RigSpec& spec, std::string& error) = 0;
  // Runs `poll` every `periodMs` until stopPolling, outside the interrupt lock: on a thread
  // of its own (the headless machine runs it as its clock advances). One poller at a time.
  // stopPolling never waits long for a run under way (PollThread::kStopWaitMs): a run stuck
  // in a library is left to end on its thread, and `poll` is destroyed there.
  virtual void startPolling(std::function<void()> poll, int periodMs) = 0;
  virtual void stopPolling() = 0;
  // The poller's next run at once (a radio to tune); the headless machine's stays on its
  // period.
  virtual void wakePolling() = 0;
};

// The radio as the terminal machine fits it: hamlib, polled by a PollThread.
class HamlibRigPort : public RigPort {
 public:
  HamlibRigPort() = default;
  ~HamlibRigPort() override;
  HamlibRigPort(const HamlibRigPort&) = delete;
  HamlibRigPort& operator=(const HamlibRigPort&) = delete;
  std::unique_ptr<RigDevice> openRig(const RigSpec& spec, std::string& error) override { return makeHamlibRig(spec, error); }
  void startPolling(std::function<void()> poll, int periodMs) override;
  void stopPolling() override;
  void wakePolling() override;

 private:
  std::unique_ptr<PollThread> poller_;
};

}  // namespace zum
