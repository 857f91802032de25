// The keyer's timer on Linux: a thread that runs the tick kTimerTickHz times a second to
// absolute deadlines, each run under the interrupt lock, as the PC timer interrupt did.
// While the tick has nothing to time the thread is parked: it sleeps on a condition until
// resume(), and goes on at the next deadline of the same grid.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/machine.h"

namespace zum {

// The schedule of the ticks: when each is due, counted from the start, and how many to run
// when the thread wakes.
struct TickSchedule {
  // Nanoseconds from the start to the deadline of tick n (1-based: one period for the first).
  static std::int64_t dueNanos(std::uint64_t n);
  // How many ticks are due after that many nanoseconds.
  static std::uint64_t dueCount(std::int64_t elapsedNanos);
  // A thread that wakes late runs the ticks it missed, back to back, up to this many; when
  // it is further behind (the machine was suspended, say) it skips the rest and keeps time
  // from then on.
  static constexpr std::uint64_t kMaxCatchUp = 64;
  // Given the ticks run so far and the nanoseconds since the start: how many ticks to run
  // now, and how many to count as skipped first.
  struct Plan {
    std::uint64_t skip = 0, run = 0;
  };
  static Plan plan(std::uint64_t ticksDone, std::int64_t elapsedNanos);
};

class KeyerTimer {
 public:
  explicit KeyerTimer(InterruptLock& lock) : lock_(lock) {}
  ~KeyerTimer() { stop(); }
  KeyerTimer(const KeyerTimer&) = delete;
  KeyerTimer& operator=(const KeyerTimer&) = delete;

  // Starts the thread (a running one is stopped first). The tick returns false when it
  // needs no further tick: the thread parks until resume().
  void start(std::function<bool()> tick);
  // Wakes a parked thread; cheap otherwise. Any thread, with or without the interrupt lock.
  void resume();
  // Stops the thread and waits for it; the tick has run for the last time when this returns.
  void stop();
  bool running() const { return thread_.joinable(); }
  bool parked() const { return parked_.load(); }
  std::uint64_t ticksRun() const { return ticks_.load(std::memory_order_relaxed); }
  // Times the thread parked so far.
  std::uint64_t parks() const { return parks_.load(std::memory_order_relaxed); }
  // The number on the grid (1 = one period after start) of the tick running or run last.
  std::uint64_t gridTick() const { return grid_.load(std::memory_order_relaxed); }

 private:
  void run(std::function<bool()> tick);

  InterruptLock& lock_;
  std::thread thread_;
  std::mutex mutex_;  // with cv_: the parked thread's sleep
  std::condition_variable cv_;
  // Set by the thread under the interrupt lock, right after the tick said it needs no more;
  // so a change made under that lock after the tick, followed by resume(), sees it set.
  std::atomic<bool> parked_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> ticks_{0};
  std::atomic<std::uint64_t> parks_{0};
  std::atomic<std::uint64_t> grid_{0};
};

}  // namespace zum
