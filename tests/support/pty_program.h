// A program run in a pseudo-terminal of the test's own: the test types bytes into it and
// reads, raw, everything it writes to its terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zum::test {

class PtyProgram {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Starts argv[0] (a path) in `dir` with the environment changed by `env` (TERM is
  // "xterm-256color" unless given; TMUX is removed).
  PtyProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir, const Env& env = {},
             unsigned short rows = 25, unsigned short cols = 80);
  ~PtyProgram();  // a program still running is killed
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void type(const std::string& bytes);
  std::string output() const;
  std::size_t outputSize() const;
  // Waits until `text` shows in the output from byte `from` on; false after `ms`.
  bool waitFor(const std::string& text, std::size_t from = 0, int ms = 15000) const;
  // Waits until the output grows beyond `size`; returns when it did (steady clock), or the
  // time point's maximum after `ms`.
  std::chrono::steady_clock::time_point waitForMoreThan(std::size_t size, int ms = 5000) const;
  // Waits until nothing more comes for `quietMs`.
  void settle(int quietMs = 300) const;
  // The exit code (128 + the signal for a program a signal ended); -1 when it still runs
  // after `ms`.
  int wait(int ms = 15000);

 private:
  void drain();
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  bool stop_ = false;  // under mutex_
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable grew_;
  std::string out_;
};

}  // namespace zum::test
