/*
 * A thread polls the terminal, the signal pipe and a stop pipe together, feeds terminal bytes to
 * the decoder, and publishes keys and flags under one mutex before notifying the waits. The main
 * flow sleeps in wait() and then collects what came; each take call clears what it hands over, so
 * news is reported once. The button state bypasses the mutex in an atomic. start() and stop() may
 * alternate, and keys not yet taken survive a stop.
 */
#include "platform/term/term_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zum {

namespace {

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(TerminalInput::Clock::now().time_since_epoch()).count();
}

}  // namespace

TerminalInput::TerminalInput(int inFd, int signalFd, TermFlavor flavor, std::function<void()> onEnd)
    : inFd_(inFd), signalFd_(signalFd), onEnd_(std::move(onEnd)), decoder_(flavor) {
  if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

TerminalInput::~TerminalInput() {
  stop();
  for (int fd : stopPipe_) {
    if (fd >= 0) close(fd);
  }
}

void TerminalInput::start() {
  if (thread_.joinable()) return;
  char b[16];
  // A byte left from an earlier stop() would end the new thread at its first poll. The pipe is
  // non-blocking, so the loop finishes once it is empty.
  while (stopPipe_[0] >= 0 && ::read(stopPipe_[0], b, sizeof b) > 0) {
  }
  thread_ = std::thread([this] { run(); });
}

void TerminalInput::stop() {
  if (!thread_.joinable()) return;
  char b = 1;
  while (::write(stopPipe_[1], &b, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

bool TerminalInput::keyWaiting() const {
  std::lock_guard lock(mutex_);
  return !keys_.empty();
}

std::optional<InputEvent> TerminalInput::takeKey() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  InputEvent e = keys_.front();
  keys_.pop_front();
  return e;
}

void TerminalInput::dropKeys() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

void TerminalInput::wait(Clock::time_point deadline, bool wantKeys, bool wantWakes) {
  std::unique_lock lock(mutex_);
  // A resize or an end condition ends the wait whatever the caller wants, and stays set until
  // taken; waiting again without taking it returns at once.
  auto ready = [&] { return (wantKeys && !keys_.empty()) || (wantWakes && woken_) || resize_ || endSignal_ != 0 || endOfInput_; };
  if (deadline == Clock::time_point::max()) cv_.wait(lock, ready);
  else cv_.wait_until(lock, deadline, ready);
  if (wantWakes) woken_ = false;
}

void TerminalInput::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

bool TerminalInput::takeResize() {
  std::lock_guard lock(mutex_);
  bool r = resize_;
  resize_ = false;
  return r;
}

int TerminalInput::takeEndSignal() {
  std::lock_guard lock(mutex_);
  int s = endSignal_;
  endSignal_ = 0;
  return s;
}

bool TerminalInput::endPending() const {
  std::lock_guard lock(mutex_);
  return endSignal_ != 0 || endOfInput_;
}

bool TerminalInput::takeEndOfInput() {
  std::lock_guard lock(mutex_);
  bool e = endOfInput_;
  endOfInput_ = false;
  return e;
}

void TerminalInput::run() {
  bool inputOpen = inFd_ >= 0;
  unsigned char buf[512];
  for (;;) {
    int timeout = -1;
    std::int64_t until = decoder_.microsUntilDecided(nowMicros());
    // Rounded up to whole milliseconds: 1500 microseconds left gives 2. Rounding down would turn
    // the last fraction into 0 and make poll spin until the decoder can decide.
    if (until >= 0) timeout = static_cast<int>((until + 999) / 1000);
    // poll skips a negative descriptor, so closed input drops out while signals and the stop byte
    // still get through.
    pollfd fds[3] = {{inputOpen ? inFd_ : -1, POLLIN, 0}, {signalFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int n = poll(fds, 3, timeout);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[2].revents != 0) break;

    bool resize = false, ended = false;
    int endSignal = 0;
    if (n > 0 && (fds[1].revents & POLLIN) != 0) {
      ssize_t got = ::read(signalFd_, buf, sizeof buf);
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] == SIGWINCH) resize = true;
        else endSignal = buf[i];
      }
    }
    if (n > 0 && inputOpen && fds[0].revents != 0) {
      ssize_t got = ::read(inFd_, buf, sizeof buf);
      if (got > 0) {
        std::int64_t stamp = nowMicros();
        for (ssize_t i = 0; i < got; ++i) decoder_.push(buf[i], stamp);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputOpen = false;
        ended = true;
        if (onEnd_) onEnd_();
      }
    }
    // Runs after a timeout too, since a pending sequence may be decided by time alone, with no new
    // byte.
    std::vector<InputEvent> events = decoder_.take(nowMicros());
    // A change of the mouse buttons is news for the waits (the mouse may be the paddle).
    bool buttons = buttons_.exchange(decoder_.mouseButtons(), std::memory_order_relaxed) != decoder_.mouseButtons();
    if (events.empty() && !resize && !ended && endSignal == 0 && !buttons) continue;
    {
      std::lock_guard lock(mutex_);
      for (const auto& e : events) {
        if (e.kind == InputEvent::Kind::Key) keys_.push_back(e);
      }
      resize_ = resize_ || resize;
      woken_ = woken_ || buttons;
      endOfInput_ = endOfInput_ || ended;
      // Zero must not overwrite an end signal still waiting to be taken; a newer signal replaces
      // it.
      if (endSignal != 0) endSignal_ = endSignal;
    }
    cv_.notify_all();
  }
}

}  // namespace zum
