// Signals of the terminal machine. SIGWINCH, SIGTERM, SIGHUP and SIGINT are passed through a
// pipe to the input thread, so the program ends in order (exit handlers, terminal restored);
// an end signal also goes to the quit deadline's watchdog (setDeadlineFd), which ends the
// process within the deadline when the orderly end does not come, and at once on a second
// end signal. Without a watchdog a second SIGTERM/SIGHUP/SIGINT restores the terminal and
// ends the process at once. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restores the terminal with
// async-signal-safe calls only and is then raised again.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>
#include <vector>

namespace zum {

class TerminalSignals {
 public:
  TerminalSignals();   // installs the handlers
  ~TerminalSignals();  // puts back the handlers found, closes the pipe
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The pipe's read end: one byte per signal, the signal number.
  int readFd() const { return pipe_[0]; }
  // What a crash writes to the terminal `fd` and the settings it puts back (`saved` may be null).
  void arm(int fd, const termios* saved, const std::string& resetBytes);
  // The terminal is restored: a crash from now on leaves it alone.
  void disarm();
  // Where end signals are written for the quit deadline (-1: nowhere).
  void setDeadlineFd(int fd);
  // Puts the terminal back as arm() described it, once, with async-signal-safe calls only
  // (the quit deadline's watchdog uses it); nothing when it was restored already.
  static void restoreNow();

 private:
  static constexpr std::array<int, 4> kNotified = {SIGWINCH, SIGTERM, SIGHUP, SIGINT};
  static constexpr std::array<int, 5> kCrash = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  int pipe_[2] = {-1, -1};
  std::array<struct sigaction, kNotified.size()> oldNotified_{};
  std::array<struct sigaction, kCrash.size()> oldCrash_{};
  std::vector<char> altStack_;
  stack_t oldAltStack_{};
  bool haveAltStack_ = false;
};

}  // namespace zum
