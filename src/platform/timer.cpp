#include "platform/timer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace zum {

namespace {

constexpr std::int64_t kNanos = 1000000000;
constexpr std::int64_t kHzNumerator = 1193180;  // ticks per 1024 seconds
constexpr std::int64_t kDivisor = 1024;

std::int64_t monotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanos + ts.tv_nsec;
}

}  // namespace

std::int64_t TickSchedule::dueNanos(std::uint64_t n) {
  // ceil(n * 1024e9 / 1193180) without overflow: every 1193180 ticks take 1024 s exactly.
  constexpr std::int64_t kBlock = kDivisor * kNanos;
  auto whole = static_cast<std::int64_t>(n / kHzNumerator);
  auto rest = static_cast<std::int64_t>(n % kHzNumerator);
  return whole * kBlock + (rest * kBlock + kHzNumerator - 1) / kHzNumerator;
}

std::uint64_t TickSchedule::dueCount(std::int64_t elapsedNanos) {
  if (elapsedNanos <= 0) return 0;
  constexpr std::int64_t kBlock = kDivisor * kNanos;
  auto whole = static_cast<std::uint64_t>(elapsedNanos / kBlock);
  auto rest = elapsedNanos % kBlock;
  return whole * kHzNumerator + static_cast<std::uint64_t>(rest * kHzNumerator / kBlock);
}

TickSchedule::Plan TickSchedule::plan(std::uint64_t ticksDone, std::int64_t elapsedNanos) {
  Plan p;
  std::uint64_t due = dueCount(elapsedNanos);
  if (due <= ticksDone) return p;
  std::uint64_t behind = due - ticksDone;
  if (behind > kMaxCatchUp) {
    p.skip = behind - 1;
    p.run = 1;
  } else {
    p.run = behind;
  }
  return p;
}

void KeyerTimer::start(std::function<bool()> tick) {
  stop();
  stop_.store(false);
  parked_.store(false);
  ticks_.store(0);
  grid_.store(0);
  thread_ = std::thread([this, t = std::move(tick)]() mutable { run(std::move(t)); });
}

void KeyerTimer::resume() {
  if (!parked_.load()) return;
  std::lock_guard l(mutex_);
  parked_.store(false);
  cv_.notify_one();
}

void KeyerTimer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard l(mutex_);
    stop_.store(true);
    cv_.notify_one();
  }
  thread_.join();
}

void KeyerTimer::run(std::function<bool()> tick) {
  // Real-time priority where the system allows it; without, the thread runs as it is.
  sched_param sp{};
  sp.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);

  const std::int64_t start = monotonicNanos();
  std::uint64_t done = 0;  // ticks run or skipped
  while (!stop_.load()) {
    if (parked_.load()) {
      std::unique_lock l(mutex_);
      cv_.wait(l, [&] { return !parked_.load() || stop_.load(); });
      if (stop_.load()) break;
      // The ticks of the grid that passed while parked are skipped: the next one due runs.
      done = std::max(done, TickSchedule::dueCount(monotonicNanos() - start));
    }
    std::int64_t deadline = start + TickSchedule::dueNanos(done + 1);
    timespec ts{static_cast<time_t>(deadline / kNanos), static_cast<long>(deadline % kNanos)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    TickSchedule::Plan p = TickSchedule::plan(done, monotonicNanos() - start);
    done += p.skip;
    for (std::uint64_t i = 0; i < p.run && !stop_.load(); ++i) {
      bool more;
      {
        InterruptGuard guard(lock_);
        grid_.store(done + 1, std::memory_order_relaxed);
        more = tick();
        if (!more) {
          parked_.store(true);
          parks_.fetch_add(1, std::memory_order_relaxed);
        }
      }
      ++done;
      ticks_.fetch_add(1, std::memory_order_relaxed);
      if (!more) break;
    }
  }
}

}  // namespace zum
