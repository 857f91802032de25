/*
 * Drives a real program through type, wait, kill and reload, with the log file's size as the sign
 * that a QSO was stored. Each round goes on from the records the last one left in the folder. The
 * count of acknowledged QSOs runs through all rounds and is the least that every reload must show.
 */
#include "crash_rounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "harness.h"
#include "logger/log_file.h"
#include "logger/program.h"
#include "zum_pty.h"

namespace zum::test {

namespace {

using Clock = std::chrono::steady_clock;

// The division rounds down, so a record written in part does not count. -1 stands for a size that
// could not be read, as before the log exists.
std::int64_t recordsOnDisk(const std::filesystem::path& bin) {
  std::error_code ec;
  auto size = std::filesystem::file_size(bin, ec);
  return ec ? -1 : static_cast<std::int64_t>(size / kQsoRecordSize);
}

}  // namespace

std::string crashCall(int n) { return "JA" + std::to_string(n) + "X"; }

QsoLog loadCrashLog(const std::filesystem::path& dir) {
  HeadlessMachine m({}, dir);
  ScreenLayer ui(m);
  ContestState st;
  st.logName = "CRASH";
  QsoLog log;
  LogFile file(m, ui, st, log);
  file.openLogFile();
  file.loadLog();
  return log;
}

bool runCrashRounds(const std::filesystem::path& dir, const CrashRounds& c) {
  const std::filesystem::path bin = dir / "CRASH.bin";
  // The seed fixes the choices of each round, but not the timing of the processes.
  std::mt19937 rng(c.seed);
  int acknowledged = 0;  // QSOs seen on disk before the next entry line was typed on
  for (int round = 0; round < c.kills; ++round) {
    ZumInPty zum(dir, {"CRASH"}, c.env);
    EXPECT_TRUE(zum.started());
    if (!zum.started() || !zum.waitForEntryScreen()) return false;
    // Seven records on disk make QSO 8 the next, even if the seventh was never acknowledged. A log
    // not yet there counts as 0 and starts at 1.
    int next = static_cast<int>(std::max<std::int64_t>(recordsOnDisk(bin), 0)) + 1;
    int qsosThisRound = 1 + static_cast<int>(rng() % 4);
    for (int q = 0; q < qsosThisRound; ++q, ++next) {
      if (c.beforeQso) c.beforeQso(next);
      if (rng() % 3 == 0) zum.send("\x1b" "b");  // Alt-B: the log written anew
      zum.send(crashCall(next) + " " + std::to_string(next % 1000) + "\r");
      auto until = Clock::now() + std::chrono::seconds(15);
      while (recordsOnDisk(bin) < next && Clock::now() < until) {
        if (!zum.alive()) return false;  // the terminal gives it no keys
        zum.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_GE(recordsOnDisk(bin), next) << "QSO " << next << " never reached the log";
      // The failure is already recorded, so this returns true: false would tell the caller to
      // skip.
      if (recordsOnDisk(bin) < next) return true;
      acknowledged = next;
      if (c.acknowledged) c.acknowledged(next);
    }
    // The kill: in the middle of typing, right after Enter, or during a rewrite.
    switch (rng() % 3) {
      case 0:
        zum.send(crashCall(next).substr(0, 3));
        break;
      case 1:
        if (c.beforeQso) c.beforeQso(next);
        zum.send(crashCall(next) + " 1\r");
        break;
      default:
        zum.send("\x1b" "b");
        break;
    }
    // A pause of 0 to 3999 microseconds lets the kill strike at different points of the work.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    zum.kill();

    QsoLog loaded = loadCrashLog(dir);
    // More than the acknowledged number is allowed, as the line sent just before the kill may have
    // reached the disk.
    EXPECT_GE(static_cast<int>(loaded.size()), acknowledged) << "round " << round;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      const std::string call = crashCall(static_cast<int>(i) + 1);
      // Only as many characters as the expected call has are compared, so what follows it in the
      // field plays no part.
      EXPECT_EQ(loaded[i].qso.callView().substr(0, call.size()), call);
      EXPECT_EQ(loaded[i].qso.serial, static_cast<int>(i) + 1);
    }
    if (c.afterKill) c.afterKill(loaded, acknowledged);
  }
  return true;
}

}  // namespace zum::test
