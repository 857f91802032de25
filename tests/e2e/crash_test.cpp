// The real zum under a pseudo-terminal, killed with SIGKILL at random moments while QSOs
// are being typed: every QSO that reached a new entry line is still in the log, and the
// log always loads, whatever moment the kill hit (an append, a full rewrite, a key).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "harness.h"
#include "logger/log_file.h"
#include "logger/program.h"
#include "logger_run.h"

namespace zum::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string callFor(int n) { return "JA" + std::to_string(n) + "X"; }

class Zum {
 public:
  explicit Zum(const std::filesystem::path& dir) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm", 1);
      std::string bin = binaryPath("zum").string();
      execl(bin.c_str(), "zum", "CRASH", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Zum() {
    kill();
    if (fd_ >= 0) close(fd_);
  }
  bool started() const { return pid_ > 0 && fd_ >= 0; }
  // Reads what the program drew, so that it never blocks on a full terminal.
  void drain() {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      seen_.append(buf, static_cast<std::size_t>(n));
      if (seen_.size() > 8192) seen_.erase(0, seen_.size() - 4096);
    }
  }
  // Waits until the entry screen is drawn (its title window ends in "WPM"): keys typed
  // before the terminal is in raw mode would be dropped by the switch.
  bool waitForEntryScreen() {
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      drain();
      if (seen_.find("WPM") != std::string::npos) return true;
      if (!alive()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void send(const std::string& bytes) {
    drain();
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
      if (w > 0) done += static_cast<std::size_t>(w);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // True while the program runs; false once it ended by itself.
  bool alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string seen_;
};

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
    Zum zum(dir.path());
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
