// The real zum in a pseudo-terminal of 80x25 (TERM=xterm): keys in as the terminal's bytes,
// what it drew read back, its exit code.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zum::test {

class ZumInPty {
 public:
  // Starts build/zum in `dir` with the arguments.
  ZumInPty(const std::filesystem::path& dir, const std::vector<std::string>& args);
  ~ZumInPty();
  ZumInPty(const ZumInPty&) = delete;
  ZumInPty& operator=(const ZumInPty&) = delete;

  bool started() const { return pid_ > 0 && fd_ >= 0; }
  pid_t pid() const { return pid_; }
  // Reads what the program drew, so that it never blocks on a full terminal.
  void drain();
  // The bytes drawn lately (the last few kilobytes).
  const std::string& seen() const { return seen_; }
  // Waits until `text` was drawn; false when the program ended or the time ran out first.
  bool waitForText(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20));
  // Waits until the entry screen is drawn (its title window ends in "WPM"): keys typed
  // before the terminal is in raw mode would be dropped by the switch.
  bool waitForEntryScreen() { return waitForText("WPM"); }
  void send(const std::string& bytes);
  // True while the program runs; false once it ended by itself.
  bool alive();
  // The exit code once the program ended by itself (128 + n for signal n); -1 when it still
  // runs after `limit`.
  int waitForExit(std::chrono::seconds limit = std::chrono::seconds(20));
  void kill();  // SIGKILL

 private:
  void reaped(int status);
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -1;
  std::string seen_;
};

}  // namespace zum::test
