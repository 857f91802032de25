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
#include "zum_tmux.h"

namespace zum::test {
namespace {

#define START_ZUM(var, cols, rows, startup)                                    \
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux"; \
  ZumInTmux var(cols, rows, {}, {}, {}, startup);                              \
  if (!var.started()) GTEST_SKIP() << "no pseudo-terminal to be had";

TEST(TerminalSmoke, DrawsTheFirstScreenTakesKeysAndEscLeavesACleanTerminal) {
  START_ZUM(zum, 80, 25, Startup::Full);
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
  START_ZUM(zum, 80, 25, Startup::Full);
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
  START_ZUM(zum, 80, 25, Startup::Quick);
  ASSERT_TRUE(zum.waitForPrompt());
  ASSERT_EQ(kill(zum.zumPid(), SIGTERM), 0);
  EXPECT_EQ(zum.exitCode(), 128 + SIGTERM);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, ACrashRestoresTheTerminalAndStillCrashes) {
  START_ZUM(zum, 80, 25, Startup::Quick);
  ASSERT_TRUE(zum.waitForPrompt());
  ASSERT_EQ(kill(zum.zumPid(), SIGSEGV), 0);
  EXPECT_EQ(zum.exitCode(), 128 + SIGSEGV);
  zum.expectTerminalRestored();
}

TEST(TerminalSmoke, ASmallTerminalShowsTheRequestUntilItIsEnlarged) {
  START_ZUM(zum, 60, 20, Startup::Quick);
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
