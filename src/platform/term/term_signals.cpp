#include "platform/term/term_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zum {

namespace {

// What the handlers need. A signal handler can reach nothing but process-wide state, so this
// is the one such object of the program; one terminal machine at a time installs it.
struct SignalState {
  std::atomic<int> pipeWrite{-1};
  std::atomic<int> deadlineWrite{-1};
  std::atomic<bool> armed{false};
  std::atomic<int> endRequests{0};
  int fd = -1;
  bool haveTermios = false;
  termios saved{};
  char reset[512] = {};
  std::size_t resetLen = 0;
};

SignalState& state() {
  static SignalState s;
  return s;
}

// Async-signal-safe: write() and tcsetattr() only.
void restoreFromHandler() {
  SignalState& s = state();
  if (!s.armed.exchange(false)) return;
  std::size_t done = 0;
  while (done < s.resetLen) {
    ssize_t n = ::write(s.fd, s.reset + done, s.resetLen - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (s.haveTermios) tcsetattr(s.fd, TCSANOW, &s.saved);
}

void writeSignal(int fd, int sig) {
  if (fd < 0) return;
  auto b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
}

void onNotified(int sig) {
  int savedErrno = errno;
  SignalState& s = state();
  if (sig != SIGWINCH) {
    const int deadline = s.deadlineWrite.load();
    if (deadline >= 0) {
      // The watchdog ends the process within the deadline (at once on a second signal),
      // with the keying lines released first.
      writeSignal(deadline, sig);
    } else if (s.endRequests.fetch_add(1) >= 1) {
      // Asked again while the orderly end has not happened: end now.
      restoreFromHandler();
      _exit(128 + sig);
    }
  }
  writeSignal(s.pipeWrite.load(), sig);
  errno = savedErrno;
}

void onCrash(int sig) {
  restoreFromHandler();
  // The handler was reset to the default on entry (SA_RESETHAND): the signal raised again
  // ends the process as it would have without us, once this handler returns.
  raise(sig);
}

}  // namespace

TerminalSignals::TerminalSignals() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  SignalState& s = state();
  s.endRequests.store(0);
  s.pipeWrite.store(pipe_[1]);

  // A stack of its own for the crash handler, so a stack overflow is caught too.
  altStack_.resize(static_cast<std::size_t>(std::max<long>(SIGSTKSZ, 65536)));
  stack_t ss{};
  ss.ss_sp = altStack_.data();
  ss.ss_size = altStack_.size();
  haveAltStack_ = sigaltstack(&ss, &oldAltStack_) == 0;

  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onNotified;
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kNotified.size(); ++i) sigaction(kNotified[i], &sa, &oldNotified_[i]);
  struct sigaction crash{};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = onCrash;
  crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (std::size_t i = 0; i < kCrash.size(); ++i) sigaction(kCrash[i], &crash, &oldCrash_[i]);
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t i = 0; i < kNotified.size(); ++i) sigaction(kNotified[i], &oldNotified_[i], nullptr);
  for (std::size_t i = 0; i < kCrash.size(); ++i) sigaction(kCrash[i], &oldCrash_[i], nullptr);
  if (haveAltStack_) sigaltstack(&oldAltStack_, nullptr);
  disarm();
  state().pipeWrite.store(-1);
  state().deadlineWrite.store(-1);
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void TerminalSignals::arm(int fd, const termios* saved, const std::string& resetBytes) {
  SignalState& s = state();
  s.armed.store(false);
  s.fd = fd;
  s.haveTermios = saved != nullptr;
  if (saved != nullptr) s.saved = *saved;
  s.resetLen = std::min(resetBytes.size(), sizeof(s.reset));
  std::memcpy(s.reset, resetBytes.data(), s.resetLen);
  s.armed.store(true);
}

void TerminalSignals::disarm() { state().armed.store(false); }

void TerminalSignals::setDeadlineFd(int fd) { state().deadlineWrite.store(fd); }

void TerminalSignals::restoreNow() { restoreFromHandler(); }

}  // namespace zum
