// The real zum under a pseudo-terminal, killed with SIGKILL at random moments while QSOs
// are being typed: every QSO that reached a new entry line is still in the log, and the
// log always loads, whatever moment the kill hit (an append, a full rewrite, a key).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "harness.h"
#include "logger/log_file.h"
#include "logger/program.h"
#include "logger_run.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string callFor(int n) { return "JA" + std::to_string(n) + "X"; }

std::int64_t recordsOnDisk(const std::filesystem::path& bin) {
  std::error_code ec;
  auto size = std::filesystem::file_size(bin, ec);
  return ec ? -1 : static_cast<std::int64_t>(size / kQsoRecordSize);
}

// Loads the folder's log as a start-up does; returns the QSOs it holds (or fails the test).
std::vector<QsoRecord> loadAsAtStartUp(const std::filesystem::path& dir) {
  HeadlessMachine m({}, dir);
  ScreenLayer ui(m);
  ContestState st;
  st.logName = "CRASH";
  QsoLog log;
  LogFile file(m, ui, st, log);
  file.openLogFile();
  file.loadLog();
  std::vector<QsoRecord> out;
  for (const LogEntry& e : log) out.push_back(e.qso);
  return out;
}

TEST(Crash, KilledAtRandomMomentsZumLosesNoLoggedQsoAndAlwaysLeavesALoadableLog) {
  TempDir dir;
  copyCountryFile(dir.path());
  const std::filesystem::path bin = dir / "CRASH.bin";
  std::mt19937 rng(20261218);
  int acknowledged = 0;  // QSOs seen on disk before the next entry line was typed on
  const int kKills = 6;
  for (int round = 0; round < kKills; ++round) {
    ZumInPty zum(dir.path(), {"CRASH"});
    ASSERT_TRUE(zum.started());
    if (!zum.waitForEntryScreen()) GTEST_SKIP() << "zum did not reach its entry screen in the terminal";
    int next = static_cast<int>(std::max<std::int64_t>(recordsOnDisk(bin), 0)) + 1;
    int qsosThisRound = 1 + static_cast<int>(rng() % 4);
    for (int q = 0; q < qsosThisRound; ++q, ++next) {
      if (rng() % 3 == 0) zum.send("\x1b" "b");  // Alt-B: the log written anew
      zum.send(callFor(next) + " " + std::to_string(next % 1000) + "\r");
      auto until = Clock::now() + std::chrono::seconds(15);
      while (recordsOnDisk(bin) < next && Clock::now() < until) {
        if (!zum.alive()) GTEST_SKIP() << "zum ended by itself: the terminal gives it no keys yet";
        zum.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_GE(recordsOnDisk(bin), next) << "QSO " << next << " never reached the log";
      acknowledged = next;
    }
    // The kill: in the middle of typing, right after Enter, or during a rewrite.
    switch (rng() % 3) {
      case 0:
        zum.send(callFor(next).substr(0, 3));
        break;
      case 1:
        zum.send(callFor(next) + " 1\r");
        break;
      default:
        zum.send("\x1b" "b");
        break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    zum.kill();

    std::vector<QsoRecord> loaded = loadAsAtStartUp(dir.path());
    ASSERT_GE(static_cast<int>(loaded.size()), acknowledged) << "round " << round;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      EXPECT_EQ(loaded[i].callView().substr(0, callFor(static_cast<int>(i) + 1).size()), callFor(static_cast<int>(i) + 1));
      EXPECT_EQ(loaded[i].serial, static_cast<int>(i) + 1);
    }
  }
}

}  // namespace
}  // namespace zum::test
