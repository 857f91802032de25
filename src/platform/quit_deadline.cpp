#include "platform/quit_deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zum {

namespace {

using Clock = std::chrono::steady_clock;

// What the watchdog's pipe carries besides signal numbers (1..64).
constexpr unsigned char kArmed = 0, kStop = 0xFF;

std::int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void writeByte(int fd, unsigned char b) {
  while (fd >= 0 && ::write(fd, &b, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

QuitDeadline::QuitDeadline(std::chrono::milliseconds budget, std::function<void()> releaseLines,
                           std::function<void()> restoreTerminal, std::function<void(int)> end)
    : budget_(budget), releaseLines_(std::move(releaseLines)), restoreTerminal_(std::move(restoreTerminal)),
      end_(std::move(end)) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  // The watchdog sleeps in poll() until it is armed: nothing wakes it while zum runs.
  thread_ = std::thread([this] { run(); });
}

QuitDeadline::~QuitDeadline() {
  if (thread_.joinable()) {
    writeByte(pipe_[1], kStop);
    thread_.join();
  }
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void QuitDeadline::arm(int code) {
  bool expected = false;
  if (!claimed_.compare_exchange_strong(expected, true)) return;
  code_.store(code);
  armedAtNanos_.store(nowNanos());
  armed_.store(true);
  writeByte(pipe_[1], kArmed);
}

void QuitDeadline::run() {
  bool signalled = false;
  for (;;) {
    int timeout = -1;
    if (armed_.load()) {
      const std::int64_t due = armedAtNanos_.load() + std::chrono::nanoseconds(budget_).count();
      const std::int64_t left = due - nowNanos();
      if (left <= 0) expire();
      timeout = static_cast<int>((left + 999999) / 1000000);
    }
    pollfd p{pipe_[0], POLLIN, 0};
    int n = ::poll(&p, 1, timeout);
    if (n < 0 && errno != EINTR) return;
    if (n <= 0) continue;
    unsigned char buf[64];
    ssize_t got = ::read(pipe_[0], buf, sizeof buf);
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char b = buf[i];
      if (b == kStop) return;
      if (b == kArmed) continue;
      // An end signal: the first arms (unless the end began already: a quit, the terminal
      // gone, whose hang-up signal follows), another one ends now.
      if (signalled) expire();
      signalled = true;
      arm(128 + b);
    }
  }
}

void QuitDeadline::expire() {
  const int code = code_.load();
  try {
    if (releaseLines_) releaseLines_();
  } catch (...) {
  }
  // The terminal is put back on a thread of its own: a terminal that takes no output (a
  // stalled connection) would otherwise hold up the end.
  if (restoreTerminal_) {
    struct Done {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
    };
    auto done = std::make_shared<Done>();
    try {
      std::thread([done, restore = restoreTerminal_] {
        try {
          restore();
        } catch (...) {
        }
        std::lock_guard<std::mutex> g(done->m);
        done->done = true;
        done->cv.notify_all();
      }).detach();
      std::unique_lock<std::mutex> lock(done->m);
      done->cv.wait_for(lock, kRestoreBudget, [&] { return done->done; });
    } catch (...) {
    }
  }
  if (end_) end_(code);
  ::_exit(code);
}

}  // namespace zum
