// The real zum binary under a pseudo-terminal of its own (80x25): keys written to it, what it
// drew read back, and the process killed or waited for. Used by the tests that crash zum or
// run it against real devices.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zum::test {

class ZumInPty {
 public:
  // zum started in `dir` with the arguments and extra environment variables.
  ZumInPty(const std::filesystem::path& dir, const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env = {});
  ~ZumInPty();
  ZumInPty(const ZumInPty&) = delete;
  ZumInPty& operator=(const ZumInPty&) = delete;

  bool started() const { return pid_ > 0 && fd_ >= 0; }
  // Reads what the program drew, so that it never blocks on a full terminal.
  void drain();
  // Waits until the program has drawn `text` since the last clearSeen (the terminal's
  // bytes as they came, so a text drawn in one piece); false after `ms` or when it ended.
  bool waitForText(const std::string& text, int ms = 20000);
  // Waits until the entry screen is drawn (its title window ends in "WPM"): keys typed
  // before the terminal is in raw mode would be dropped by the switch.
  bool waitForEntryScreen() { return waitForText("WPM"); }
  void clearSeen() { seen_.clear(); }
  void send(const std::string& bytes);
  // True while the program runs; false once it ended by itself.
  bool alive();
  void kill();
  // The exit code once the program ended by itself within `ms`; -1 otherwise.
  int waitForExit(int ms = 20000);

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -1;
  std::string seen_;
};

}  // namespace zum::test
