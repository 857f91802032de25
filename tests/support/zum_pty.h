// The real zum binary under a pseudo-terminal of the test's own: started in a folder with
// arguments and environment (TERM xterm unless given, no TMUX), quick (/Q) unless told
// otherwise, fed terminal bytes, drained so it never blocks on output, killed or waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace zum::test {

class ZumInPty {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // `program`: another program in zum's place (empty: zum; ZUM_BINARY names another build
  // of it, for a benchmark of two builds). `startup`: see Startup (harness.h).
  ZumInPty(const std::filesystem::path& dir, const std::vector<std::string>& args, const Env& env = {},
           const std::string& program = {}, Startup startup = Startup::Quick);
  ~ZumInPty();
  ZumInPty(const ZumInPty&) = delete;
  ZumInPty& operator=(const ZumInPty&) = delete;

  bool started() const { return pid_ > 0 && fd_ >= 0; }
  pid_t pid() const { return pid_; }  // while it runs
  // The bytes drawn lately (the last few kilobytes).
  const std::string& seen() const { return seen_; }
  // Everything drawn so far, and its length (a mark for waitForText).
  const std::string& all() const { return all_; }
  std::size_t drawn() const { return all_.size(); }
  // Waits until `text` was drawn (after the first `from` bytes); false when the program
  // ended or the time ran out first.
  bool waitForText(const std::string& text, int seconds = 20, std::size_t from = 0);
  // Waits until more than `size` bytes were drawn; the moment the first of them was read,
  // or the time point's maximum after `ms`.
  std::chrono::steady_clock::time_point waitForMoreThan(std::size_t size, int ms = 5000);
  // Drains until nothing more comes for `quietMs`.
  void settle(int quietMs = 300);
  // Reads what the program drew, so that it never blocks on a full terminal.
  void drain();
  // Waits until the entry screen is drawn (its title window ends in "WPM"): keys typed
  // before the terminal is in raw mode would be dropped by the switch.
  bool waitForEntryScreen(int seconds = 20);
  void send(const std::string& bytes);
  // The terminal goes away: the test's side of the pseudo-terminal is closed (the program
  // gets a hang-up, then the end of its input).
  void hangUp();
  // True while the program runs; false once it ended by itself.
  bool alive();
  void kill();
  // Waits up to `ms` for the end; the exit code, or -1 while it still runs.
  int waitForExit(int ms);

 private:
  QuietSerialPorts com_;
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -1;
  std::string seen_, all_;
};

}  // namespace zum::test
