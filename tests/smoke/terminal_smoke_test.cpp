// The real zum binary in a pseudo-terminal (a tmux pane of its own server): what it draws,
// keys through the terminal, and the terminal put back on every way out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace zum::test {
namespace {

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
std::string shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status != nullptr) *status = st;
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool waitUntil(const std::function<bool()>& cond, int ms = 15000) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

// zum in a tmux pane of a private tmux server, started in a fresh folder by a script that
// notes the terminal settings before and after, zum's process id and its exit code.
class ZumInTmux {
 public:
  ZumInTmux(int cols, int rows) {
    // The files zum ships with, as `make run` has them.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(sourcePath("data"), ec)) {
      if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir_.path() / f.path().filename(), ec);
    }
    dir_.write("run.sh",
               "ulimit -c 0\n"
               "stty -g > before\n"
               "sh -c 'echo $$ > zum.pid; exec \"$0\"' " + quote(binaryPath("zum").string()) + "\n"
               "echo $? > rc.tmp; mv rc.tmp rc\n"
               "stty -g > after.tmp; mv after.tmp after\n"
               "sleep 600\n");
    socket_ = (dir_.path() / "tmux.sock").string();
    int st = 0;
    shell("LC_ALL=C.UTF-8 tmux -S " + quote(socket_) + " -f /dev/null new-session -d -x " + std::to_string(cols) +
              " -y " + std::to_string(rows) + " -s zum -c " + quote(dir_.path().string()) + " 'sh run.sh' 2>&1",
          &st);
    started_ = st == 0;
  }
  ~ZumInTmux() { shell(tmux("kill-server") + " 2>/dev/null"); }

  bool started() const { return started_; }
  std::string tmux(const std::string& args) const { return "tmux -S " + quote(socket_) + " " + args; }
  std::vector<std::string> screen() const {
    std::vector<std::string> lines;
    std::istringstream in(shell(tmux("capture-pane -p -t zum")));
    for (std::string l; std::getline(in, l);) lines.push_back(rtrim(l));
    return lines;
  }
  std::string line(std::size_t row) const {  // 1-based
    auto s = screen();
    return row <= s.size() ? s[row - 1] : std::string();
  }
  std::string pane(const std::string& format) const { return rtrim(shell(tmux("display -p -t zum " + quote(format)))); }
  void keys(const std::string& keys) const { shell(tmux("send-keys -t zum " + keys)); }
  bool waitForTitle() const {
    return waitUntil([&] { return line(1).find("ZUM  Release CQWPX '99h/v") != std::string::npos; });
  }
  bool waitForPrompt() const {
    return waitUntil([&] { return line(5).find("File name") != std::string::npos; });
  }
  long fileSize(const std::string& name) const {
    std::error_code ec;
    auto n = std::filesystem::file_size(dir_.path() / name, ec);
    return ec ? -1 : static_cast<long>(n);
  }
  pid_t zumPid() const { return static_cast<pid_t>(std::stol(std::string("0").append(rtrim(dir_.read("zum.pid"))))); }
  // zum's exit code, once the script noted it; -1 if it did not end.
  int exitCode() const {
    if (!waitUntil([&] { return dir_.exists("rc") && dir_.exists("after"); })) return -1;
    return std::stoi(rtrim(dir_.read("rc")));
  }
  void expectTerminalRestored() const {
    EXPECT_EQ(dir_.read("after"), dir_.read("before")) << "terminal settings put back";
    EXPECT_EQ(pane("#{cursor_flag}"), "1") << "cursor visible";
    EXPECT_EQ(pane("#{alternate_on}"), "0") << "alternate screen left";
    EXPECT_EQ(pane("#{keypad_flag}"), "0") << "keypad in numeric mode again";
  }

 private:
  TempDir dir_;
  std::string socket_;
  bool started_ = false;
};

#define START_ZUM(var, cols, rows)                                             \
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux"; \
  ZumInTmux var(cols, rows);                                                   \
  if (!var.started()) GTEST_SKIP() << "no pseudo-terminal to be had";

TEST(TerminalSmoke, DrawsTheFirstScreenTakesKeysAndEscLeavesACleanTerminal) {
  START_ZUM(zum, 80, 25);
  ASSERT_TRUE(zum.waitForPrompt()) << zum.line(1);
  EXPECT_EQ(zum.line(1).substr(22), "ZUM  Release CQWPX '99h/v");
  EXPECT_EQ(zum.line(3), "ログファイルの名前を入力して下さい。拡張子は必要ありません。");
  EXPECT_EQ(zum.line(4), "（ディフォルト log）");
  EXPECT_EQ(zum.line(5), " ┌─File name──┐");
  EXPECT_EQ(zum.line(6), " │            │");
  EXPECT_EQ(zum.line(7), " └────────────┘");
  EXPECT_EQ(zum.pane("#{cursor_x},#{cursor_y}"), "2,5");  // in the field
  // Keys through the terminal: typed text, Backspace.
  zum.keys("t e s t BSpace");
  EXPECT_TRUE(waitUntil([&] { return zum.line(6).find("tes ") != std::string::npos; })) << zum.line(6);
  // Ctrl-C, Ctrl-Z and Ctrl-S are keys, not signals or flow control: Esc still ends zum.
  zum.keys("C-c C-z C-s");
  zum.keys("Escape");
  EXPECT_EQ(zum.exitCode(), 0);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, KeypadEnterInTmuxLogsAQsoButDoesNotEndTheNamePrompt) {
  START_ZUM(zum, 80, 25);
  ASSERT_TRUE(zum.waitForPrompt());
  zum.keys("KPEnter");  // the keypad Enter key does not end the field
  zum.keys("Enter");    // the main one does: the log is "log"
  ASSERT_TRUE(waitUntil([&] { return zum.line(2).find("ser") != std::string::npos; })) << zum.line(2);
  zum.keys("-l JA1ABC");
  zum.keys("Space");
  zum.keys("-l 123");
  zum.keys("KPEnter");  // ends the QSO as Enter does
  EXPECT_TRUE(waitUntil([&] { return zum.fileSize("log.bin") == 35; })) << zum.fileSize("log.bin");
  // Logged: the QSO moves up a line, a fresh entry line below it.
  EXPECT_TRUE(waitUntil([&] { return zum.line(22).find("JA1ABC") != std::string::npos; })) << zum.line(22);
  zum.keys("M-x");
  zum.keys("y");
  EXPECT_EQ(zum.exitCode(), 1);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, SigtermEndsInOrderAndRestoresTheTerminal) {
  START_ZUM(zum, 80, 25);
  ASSERT_TRUE(zum.waitForPrompt());
  ASSERT_EQ(kill(zum.zumPid(), SIGTERM), 0);
  EXPECT_EQ(zum.exitCode(), 128 + SIGTERM);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, ACrashRestoresTheTerminalAndStillCrashes) {
  START_ZUM(zum, 80, 25);
  ASSERT_TRUE(zum.waitForPrompt());
  ASSERT_EQ(kill(zum.zumPid(), SIGSEGV), 0);
  EXPECT_EQ(zum.exitCode(), 128 + SIGSEGV);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, ASmallTerminalShowsTheRequestUntilItIsEnlarged) {
  START_ZUM(zum, 60, 20);
  EXPECT_TRUE(waitUntil([&] { return zum.line(1).find("please enlarge the terminal to 80x25") != std::string::npos; }))
      << zum.line(1);
  shell(zum.tmux("resize-window -t zum -x 80 -y 25"));
  ASSERT_TRUE(zum.waitForPrompt()) << zum.line(1);
  EXPECT_EQ(zum.line(1).substr(22), "ZUM  Release CQWPX '99h/v");
  zum.keys("Escape");
  EXPECT_EQ(zum.exitCode(), 0);
  zum.expectTerminalRestored();
}

}  // namespace
}  // namespace zum::test
