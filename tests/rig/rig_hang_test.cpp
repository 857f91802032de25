// The real zum in a terminal with a radio that stops answering the way real ones do: a
// rigctld frozen with SIGSTOP (its socket still takes connections) while the operator logs
// and again at the quit, and a serial radio on a pseudo-terminal that nobody reads. The
// status line says "not answering" within about a second, keys still echo, QSOs still log
// (without a frequency), and Alt-X ends zum at once with every QSO in the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "converter_support.h"
#include "rigctld.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The operator's side of the tests: a QSO typed (its call echoed before the rest is typed)
// and logged.
void logQso(const ZumInTmux& zum, const std::string& call, const std::string& number, long size) {
  const auto typed = Clock::now();
  zum.keys("-l " + call);
  EXPECT_TRUE(zum.waitForLine(23, call, 1000)) << "the call echoes: " << zum.line(23);
  EXPECT_LT(msSince(typed), 1000);
  zum.keys("Space");
  zum.keys("-l " + number);
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return zum.fileSize("RIG.bin") == size; }, 3000)) << call;
}

// ThreadSanitizer sleeps a second at the end of a process whose threads still run (here the
// radio's, stuck in hamlib): not in these runs, which time the end.
std::pair<std::string, std::string> noExitSleep() {
  const char* tsan = std::getenv("TSAN_OPTIONS");
  return {"TSAN_OPTIONS", std::string(tsan ? tsan : "") + ":atexit_sleep_ms=0"};
}

// Alt-X, then the key that confirms it: the time until zum's exit code is there.
long quitMs(const ZumInTmux& zum) {
  zum.keys("M-x");
  EXPECT_TRUE(zum.waitForLine(12, "Hit ESC", 3000)) << zum.line(12);
  const auto confirmed = Clock::now();
  zum.keys("y");
  waitUntil([&] { return zum.dir().exists("rc"); }, 5000);
  return msSince(confirmed);
}

TEST(RigHang, ARigctldFrozenWhileLoggingAndAtTheQuitHoldsUpNothing) {
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  Rigctld& radio = Rigctld::shared();
  if (!radio.running()) GTEST_SKIP() << "rigctld did not start";
  ASSERT_TRUE(radio.tune(14025300));
  ZumInTmux zum(80, 25, {"RIG"}, {{"ZUM_RIG", radio.rigSetting()}, noExitSleep()});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  struct Thaw {
    Rigctld& r;
    ~Thaw() { r.thaw(); }
  } thaw{radio};

  ASSERT_TRUE(zum.waitForLine(3, "RIG 14025.3 kHz")) << zum.line(3);
  logQso(zum, "JA1ABC", "001", 35);

  radio.freeze();
  const auto frozen = Clock::now();
  ASSERT_TRUE(zum.waitForLine(3, "RIG: not answering", 5000)) << zum.line(3);
  const long shownAfter = msSince(frozen);
  // A poll starts every 200 ms and counts as unanswered after a second (or hamlib's own
  // timeout says so first); the rest is the test's own polling of the screen.
  EXPECT_LT(shownAfter, 2500);
  std::printf("(\"not answering\" %ld ms after the radio froze)\n", shownAfter);
  logQso(zum, "K1AB", "2", 70);  // no frequency: the radio is not answering

  radio.thaw();
  ASSERT_TRUE(zum.waitForLine(3, "RIG 14025.3 kHz", 5000)) << zum.line(3);
  logQso(zum, "DL1ABC", "3", 105);

  radio.freeze();
  ASSERT_TRUE(zum.waitForLine(3, "RIG: not answering", 5000)) << zum.line(3);
  const long quit = quitMs(zum);
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_LT(quit, 1000);
  std::printf("(Alt-X with the radio frozen: %ld ms)\n", quit);
  EXPECT_EQ(frequenciesIn(zum.dir(), "RIG.frq"), (std::vector<QsoFrequency>{140253, 0, 140253}));
  zum.expectTerminalRestored();
}

TEST(RigHang, ASerialRadioThatNeverAnswersIsShownAndQuittingDoesNotWaitForIt) {
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  const std::string path = ttyname(slave);
  // The master side is held open and never read: the radio's commands go nowhere.
  ZumInTmux zum(80, 25, {"RIG"}, {{"ZUM_RIG", "3073 " + path + " 19200"}, noExitSleep()});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  ASSERT_TRUE(zum.waitForLine(25, "CQ", 20000)) << zum.line(25);
  const auto entry = Clock::now();
  ASSERT_TRUE(zum.waitForLine(3, "RIG: not answering", 5000)) << zum.line(3);
  EXPECT_LT(msSince(entry), 2500);
  logQso(zum, "JA1ABC", "001", 35);
  logQso(zum, "K1AB", "2", 70);
  const long quit = quitMs(zum);
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_LT(quit, 1000);
  std::printf("(Alt-X with the serial radio silent: %ld ms)\n", quit);
  EXPECT_EQ(frequenciesIn(zum.dir(), "RIG.frq"), (std::vector<QsoFrequency>{0, 0}));
  zum.expectTerminalRestored();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace zum::test
