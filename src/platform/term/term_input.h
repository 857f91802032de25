// The terminal's input thread: it reads the terminal the moment bytes arrive, stamps each
// with its arrival time, decodes them into key codes and mouse reports, and passes on the
// signals the signal pipe reports. The main flow takes keys and waits here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/term/key_decoder.h"

namespace zum {

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads `inFd`; `signalFd` (or -1) delivers signal numbers, one byte each. `onEnd` runs
  // on the input thread when the terminal goes away (end of file or error).
  TerminalInput(int inFd, int signalFd, TermFlavor flavor, std::function<void()> onEnd = {});
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  void start();
  void stop();  // the thread has ended when this returns

  bool keyWaiting() const;
  std::optional<InputEvent> takeKey();
  void dropKeys();
  // Blocks until a key is there (only when `wantKeys`), a wake is pending (only when
  // `wantWakes`; the wait takes it), a signal or the end of input is to be reported, or the
  // deadline passed (none: Clock::time_point::max()).
  void wait(Clock::time_point deadline, bool wantKeys, bool wantWakes);
  // Ends the current or next wait that wants wakes; any thread, never blocks for long. The
  // input thread wakes the waits itself when the mouse buttons change.
  void wake();
  bool takeResize();
  int takeEndSignal();  // SIGTERM, SIGHUP or SIGINT, once; 0 when none came
  bool takeEndOfInput();  // the terminal is gone (end of file or error), reported once
  // An end signal or the end of input waits to be taken.
  bool endPending() const;
  std::uint8_t mouseButtons() const { return buttons_.load(std::memory_order_relaxed); }

 private:
  void run();

  int inFd_, signalFd_;
  std::function<void()> onEnd_;
  int stopPipe_[2] = {-1, -1};
  KeyDecoder decoder_;  // the input thread's only
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<InputEvent> keys_;
  bool resize_ = false;
  int endSignal_ = 0;
  bool woken_ = false;
  bool endOfInput_ = false;
  std::atomic<std::uint8_t> buttons_{0};
};

}  // namespace zum
