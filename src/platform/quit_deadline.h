// The quit deadline: once the program is ending -- a confirmed quit, an exit code, an end
// signal, the terminal gone -- the process is gone within a fixed time, whatever a device
// thread or a library call is doing meanwhile.
//
// The orderly end comes first: exit handlers, terminal restored, threads joined, and the
// deadline is dropped with the machine. When that has not happened by the deadline, the
// watchdog thread releases the keying lines (key up, PTT off), puts the terminal back
// (given a short time of its own: a terminal that takes nothing cannot hold it up) and ends
// the process with the code it was armed with; threads stuck inside a library are left
// behind. A second end signal does the same at once.
//
// The log needs nothing here: every QSO is synced when it is appended and a rewrite is
// renamed into place only once it is on the disk, so the process may end at any moment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace zum {

// Takes `lock` when it can be had within `wait` (true); otherwise goes on without it (false).
// The watchdog takes the program's locks this way: a holder stuck in a device never holds
// up the end.
template <class Lock>
bool tryLockFor(Lock& lock, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class QuitDeadline {
 public:
  // `releaseLines` and `restoreTerminal` run on the watchdog's thread when the deadline
  // passes; `end` ends the process (by default _exit).
  QuitDeadline(std::chrono::milliseconds budget, std::function<void()> releaseLines, std::function<void()> restoreTerminal,
               std::function<void(int)> end = {});
  ~QuitDeadline();  // stops the watchdog: an armed deadline no longer fires
  QuitDeadline(const QuitDeadline&) = delete;
  QuitDeadline& operator=(const QuitDeadline&) = delete;

  // The program is ending with `code`: the deadline runs from now. The first call wins.
  // Any thread.
  void arm(int code);
  bool armed() const { return armed_.load(); }
  // The descriptor a signal handler writes the signal's number to (one byte, which is
  // async-signal-safe): the first end signal arms the deadline with 128 + the number (when
  // nothing armed it before), the next end signal ends the process at once.
  int signalFd() const { return pipe_[1]; }

  // The time the terminal gets to be put back once the deadline passed.
  static constexpr std::chrono::milliseconds kRestoreBudget{100};

 private:
  void run();
  [[noreturn]] void expire();

  const std::chrono::milliseconds budget_;
  std::function<void()> releaseLines_, restoreTerminal_;
  std::function<void(int)> end_;
  int pipe_[2] = {-1, -1};
  // The first arm() claims the deadline, stores its code and moment, and only then sets
  // armed_: the watchdog, which reads armed_ first, never sees a deadline without its code.
  std::atomic<bool> claimed_{false};
  std::atomic<bool> armed_{false};
  std::atomic<int> code_{0};
  std::atomic<std::int64_t> armedAtNanos_{0};
  std::thread thread_;
};

}  // namespace zum
