/*
 * Runs zum in a tmux server of its own and observes it from outside, through tmux commands and
 * files. The constructor fills a temporary folder, writes run.sh and starts a detached session
 * with it; the script records the pid, the exit code and the terminal settings before and after.
 * The screen is captured anew at each look, so waiting means polling with waitUntil. zum is not a
 * child of the test, which is why its end is learned from files and not from waitpid.
 */
#include "zum_tmux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace zum::test {

// Makes one shell word of `s`. Inside single quotes only the quote itself is special, so it is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
std::string shell(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is the wait status and not the plain exit code: a command that exits with 1 gives 256.
  // Callers compare it with 0.
  int st = pclose(p);
  if (status != nullptr) *status = st;
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool waitUntil(const std::function<bool()>& cond, int ms) {
  // Counts the sleeps alone, so a slow condition makes the wait longer than `ms`. With 100 it is
  // checked at 0, 50 and once more after the last sleep; with 0 it is checked once.
  for (int waited = 0; waited < ms; waited += 50) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

ZumInTmux::ZumInTmux(int cols, int rows, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::vector<std::pair<std::string, std::string>>& files, Startup startup) {
  // The files zum ships with, as `make run` has them, then the test's own.
  std::error_code ec;
  // With `ec` a folder that can't be opened gives no files instead of an exception.
  for (const auto& f : std::filesystem::directory_iterator(sourcePath("data"), ec)) {
    if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir_.path() / f.path().filename(), ec);
  }
  for (const auto& [name, bytes] : files) dir_.write(name, bytes);
  std::string exports, argv;
  // ThreadSanitizer's runtime sleeps a second when a process ends with threads still
  // running (as zum's quit deadline ends it): the end's timing stays zum's own.
  if (const char* tsan = std::getenv("TSAN_OPTIONS")) exports.append("export TSAN_OPTIONS=").append(quote(std::string(tsan) + ":atexit_sleep_ms=0")).append("\n");
  // Appended piece by piece: GCC 12's -Wrestrict misreads "text" + string at -O3.
  for (const auto& [name, value] : com_.around(env)) exports.append("export ").append(name).append("=").append(quote(value)).append("\n");
  if (startup == Startup::Quick) argv.append(" /Q");
  for (const std::string& a : args) argv.append(" ").append(quote(a));
  // The inner sh writes its own pid and then becomes zum by exec, so zum.pid names zum itself. rc
  // and after are written under another name and moved, so a reader that sees them finds them
  // complete. The final sleep keeps the pane open, as its screen and flags are still read after
  // zum has ended.
  dir_.write("run.sh",
             "ulimit -c 0\n" + exports +
             "stty -g > before\n"
             "sh -c 'echo $$ > zum.pid; exec \"$0\" \"$@\"' " + quote(binaryPath("zum").string()) + argv + "\n"
             "echo $? > rc.tmp; mv rc.tmp rc\n"
             "stty -g > after.tmp; mv after.tmp after\n"
             "sleep 600\n");
  // A socket in the test's folder gives each instance its own server, apart from other tests and
  // the user's sessions; /dev/null below keeps the user's tmux settings out.
  socket_ = (dir_.path() / "tmux.sock").string();
  int st = 0;
  shell("LC_ALL=C.UTF-8 tmux -S " + quote(socket_) + " -f /dev/null new-session -d -x " + std::to_string(cols) +
            " -y " + std::to_string(rows) + " -s zum -c " + quote(dir_.path().string()) + " 'sh run.sh' 2>&1",
        &st);
  // Tells that the session was created, not that zum came up; waitForTitle() or waitForPrompt()
  // show that.
  started_ = st == 0;
}

// Also ends the script's long sleep. It runs before the members are destroyed, so the socket is
// still in its folder.
ZumInTmux::~ZumInTmux() { shell(tmux("kill-server") + " 2>/dev/null"); }

std::string ZumInTmux::tmux(const std::string& args) const { return "tmux -S " + quote(socket_) + " " + args; }

std::vector<std::string> ZumInTmux::screen() const {
  std::vector<std::string> lines;
  std::istringstream in(shell(tmux("capture-pane -p -t zum")));
  for (std::string l; std::getline(in, l);) lines.push_back(rtrim(l));
  return lines;
}

std::string ZumInTmux::line(std::size_t row) const {
  auto s = screen();
  // Rows count from 1, and 0 must not be passed. A row below the captured ones gives an empty
  // string.
  return row <= s.size() ? s[row - 1] : std::string();
}

std::string ZumInTmux::pane(const std::string& format) const { return rtrim(shell(tmux("display -p -t zum " + quote(format)))); }

// Not quoted on purpose of the call: "Space 001 Enter" has to reach tmux as three arguments.
// Characters special to the shell must be quoted by the caller.
void ZumInTmux::keys(const std::string& keys) const { shell(tmux("send-keys -t zum " + keys)); }

bool ZumInTmux::waitForTitle() const {
  return waitUntil([&] { return line(1).find("ZUM  Release CQWPX '99h/v") != std::string::npos; });
}

bool ZumInTmux::waitForPrompt() const {
  return waitUntil([&] { return line(5).find("File name") != std::string::npos; });
}

bool ZumInTmux::waitForLine(std::size_t row, const std::string& text, int ms) const {
  return waitUntil([&] { return line(row).find(text) != std::string::npos; }, ms);
}

long ZumInTmux::fileSize(const std::string& name) const {
  std::error_code ec;
  auto n = std::filesystem::file_size(dir_.path() / name, ec);
  // -1 keeps a missing file apart from an empty one, which gives 0.
  return ec ? -1 : static_cast<long>(n);
}

// The leading 0 lets empty text parse as 0 instead of throwing; "4711" becomes "04711", still 4711
// in decimal. Check for 0 before signalling, because kill() takes it as the caller's own process
// group.
pid_t ZumInTmux::zumPid() const { return static_cast<pid_t>(std::stol(std::string("0").append(rtrim(dir_.read("zum.pid"))))); }

int ZumInTmux::exitCode() const {
  // after is written later than rc; waiting for both means the terminal settings can be compared
  // once this returns a code.
  if (!waitUntil([&] { return dir_.exists("rc") && dir_.exists("after"); })) return -1;
  return std::stoi(rtrim(dir_.read("rc")));
}

// Call it after exitCode() has returned a code, since the file with the final settings doesn't
// exist earlier.
void ZumInTmux::expectTerminalRestored() const {
  EXPECT_EQ(dir_.read("after"), dir_.read("before")) << "terminal settings put back";
  EXPECT_EQ(pane("#{cursor_flag}"), "1") << "cursor visible";
  EXPECT_EQ(pane("#{alternate_on}"), "0") << "alternate screen left";
  EXPECT_EQ(pane("#{keypad_flag}"), "0") << "keypad in numeric mode again";
}

}  // namespace zum::test
