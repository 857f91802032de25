// The real zum binary in a tmux pane of a private tmux server, started (quick, /Q, unless
// told otherwise) in a fresh folder that holds the files zum ships with, by a script that
// notes the terminal settings before and after, zum's process id and its exit code. The
// pane's screen is read back as text.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace zum::test {

// A shell command's standard output, and its exit status in `status`.
std::string shell(const std::string& cmd, int* status = nullptr);
// Single-quoted for the shell.
std::string quote(const std::string& s);
std::string rtrim(std::string s);
// Polls `cond` every 50 ms until it holds or `ms` passed.
bool waitUntil(const std::function<bool()>& cond, int ms = 15000);

class ZumInTmux {
 public:
  // `files` (name, bytes) are written into the folder after the shipped ones, before zum
  // starts (a zum.cfg of the test's own, say). `startup`: see Startup (harness.h).
  ZumInTmux(int cols, int rows, const std::vector<std::string>& args = {},
            const std::vector<std::pair<std::string, std::string>>& env = {},
            const std::vector<std::pair<std::string, std::string>>& files = {}, Startup startup = Startup::Quick);
  ~ZumInTmux();
  ZumInTmux(const ZumInTmux&) = delete;
  ZumInTmux& operator=(const ZumInTmux&) = delete;

  bool started() const { return started_; }
  const TempDir& dir() const { return dir_; }
  std::string tmux(const std::string& args) const;
  std::vector<std::string> screen() const;
  std::string line(std::size_t row) const;  // 1-based
  std::string pane(const std::string& format) const;
  void keys(const std::string& keys) const;  // tmux send-keys words
  bool waitForTitle() const;
  bool waitForPrompt() const;
  // Until row `row` holds `text`.
  bool waitForLine(std::size_t row, const std::string& text, int ms = 15000) const;
  long fileSize(const std::string& name) const;
  pid_t zumPid() const;
  // zum's exit code, once the script noted it; -1 if it did not end.
  int exitCode() const;
  void expectTerminalRestored() const;

 private:
  QuietSerialPorts com_;
  TempDir dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace zum::test
