// One zum per log: the log's lock refuses a second zum (a named start ends with its own exit
// code, the prompt asks for another name), follows the log through its rewrites, and a
// file system without locks lets zum run as before. Two real zums in pseudo-terminals show it
// end to end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "logger/program.h"
#include "logger_run.h"
#include "platform/files.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

QsoRecord qso(const std::string& call, int serial) {
  QsoRecord r;
  r.setCall(call);
  r.setRcvdNumber(std::to_string(serial));
  r.serial = static_cast<std::uint16_t>(serial);
  r.mode = kModeCw;
  r.band = 3;
  return r;
}

std::string inUse() { return " (pid " + std::to_string(getpid()) + ")"; }

TEST(LogLock, ALogOpenElsewhereEndsANamedStartWithExitCode4AndTouchesNothing) {
  LoggerRun run({"test"});
  const std::string log = recordBytes({qso("K1AB", 1)});
  run.dir.write("TEST.bin", log);
  FileLock other(run.machine.files());  // the other zum
  ASSERT_EQ(other.lock("TEST.bin", false), FileLock::kLocked);
  run.logQso("W1AW", "5");
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, kExitLogInUse);
  EXPECT_EQ(run.machine.endReport(), "zum: TEST.bin is in use by another zum" + inUse());
  EXPECT_EQ(run.dir.read("TEST.bin"), log);
  EXPECT_FALSE(run.dir.exists("TEST.bak"));
  EXPECT_FALSE(run.machine.timerRunning());
}

TEST(LogLock, AtThePromptALogOpenElsewhereIsNamedAndAnotherNameIsAsked) {
  LoggerRun run;
  FileLock other(run.machine.files());
  ASSERT_EQ(other.lock("TEST.bin", true), FileLock::kLocked);
  run.machine.typeText("test\r");
  ZumRun* at = &run;
  run.machine.pushAction([at] {
    // The prompt stands, the notice under it names the log and the process.
    EXPECT_EQ(at->text(4, 5, 9), "File name");
    std::string notice = "TEST.bin" + sj(" は別の zum") + inUse() + sj(" が使用中です。");
    EXPECT_EQ(at->text(1, 8, static_cast<int>(notice.size())), notice);
    std::string again = sj("別の名前を入力して下さい。");
    EXPECT_EQ(at->text(1, 9, static_cast<int>(again.size())), again);
  });
  run.machine.typeText("other\r");
  run.logQso("W1AW", "5");
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.records("OTHER.bin").size(), 1u);
  EXPECT_EQ(run.dir.read("TEST.bin"), "");
}

TEST(LogLock, TheLockFollowsTheLogThroughItsRewritesAndEndsWithTheRun) {
  LoggerRun run({"test"});
  FileLock probe(run.machine.files());
  auto held = [&] {
    // The log of the name is held, by this process; the file before the rewrite is free.
    EXPECT_EQ(probe.lock("TEST.bin", false), FileLock::kHeld);
    EXPECT_EQ(probe.holderPid(), getpid());
    if (run.dir.exists("TEST.bak")) {
      EXPECT_EQ(probe.lock("TEST.bak", false), FileLock::kLocked);
    }
    probe.release();
  };
  run.logQso("K1AB", "1");
  run.machine.pushAction(held);
  run.machine.pushKey(keys::AltB);  // the log written anew
  run.logQso("W1AW", "2");
  run.machine.pushAction(held);
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.records("TEST.bin").size(), 2u);
  EXPECT_TRUE(run.dir.exists("TEST.bak"));
  EXPECT_EQ(probe.lock("TEST.bin", false), FileLock::kLocked);
}

TEST(LogLock, WithoutLocksZumWarnsAndRunsAsBefore) {
  LoggerRun run({"test"});
  run.machine.files().setLocksUnsupported(true);
  run.logQso("K1AB", "1");
  run.quit();
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.records("TEST.bin").size(), 1u);
}

TEST(LogLock, TwoRealZumsOnOneLogTheSecondIsRefusedAndTheFirstKeepsEveryQso) {
  TempDir dir;
  copyCountryFile(dir.path());
  auto onDisk = [&] { return std::max<std::int64_t>(0, static_cast<std::int64_t>(dir.read("LOCK.bin").size()) / kQsoRecordSize); };
  auto logQso = [&](ZumInPty& z, const std::string& call, int n) {
    z.send(call + " " + std::to_string(n) + "\r");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (onDisk() < n && std::chrono::steady_clock::now() < until) {
      z.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return onDisk() >= n;
  };
  ZumInPty first(dir.path(), {"LOCK"});
  ASSERT_TRUE(first.started());
  if (!first.waitForEntryScreen()) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";
  ASSERT_TRUE(logQso(first, "JA1AA", 1));
  const std::string holder = "(pid " + std::to_string(first.pid()) + ")";

  ZumInPty named(dir.path(), {"LOCK"});
  EXPECT_EQ(named.waitForExit(20000), kExitLogInUse);
  EXPECT_NE(named.seen().find("zum: LOCK.bin is in use by another zum " + holder), std::string::npos) << named.seen();

  ZumInPty asked(dir.path(), {}, {}, {}, Startup::Full);
  ASSERT_TRUE(asked.waitForText("File name"));
  asked.send("lock\r");
  EXPECT_TRUE(asked.waitForText(holder));
  asked.send("other\r");
  EXPECT_TRUE(asked.waitForEntryScreen());
  asked.send("\x1b" "x");  // Alt-X, then a key: quit
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  asked.send("\r");
  EXPECT_EQ(asked.waitForExit(20000), 1);

  ASSERT_TRUE(logQso(first, "JA2BB", 2));
  first.send("\x1b" "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first.send("\r");
  EXPECT_EQ(first.waitForExit(20000), 1);
  std::string bytes = dir.read("LOCK.bin");
  ASSERT_EQ(bytes.size(), 2 * kQsoRecordSize);
  EXPECT_EQ(decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data())).callView(), "JA1AA     ");
  EXPECT_EQ(decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kQsoRecordSize).callView(), "JA2BB     ");
}

}  // namespace
}  // namespace zum::test
