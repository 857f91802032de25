// The real zum in a terminal as one position of a station whose nats-server freezes
// (SIGSTOP): the status line says so within 5 s, keys still echo, a QSO still logs and
// waits in the outbox, and Alt-X ends zum within a second. The server is started once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "nats_server.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

OneNatsServer* env = static_cast<OneNatsServer*>(::testing::AddGlobalTestEnvironment(new OneNatsServer));

using Clock = std::chrono::steady_clock;

constexpr long kQuitMs = 1000;
long msSince(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(FrozenServer, TheStatusLineSaysNoAnswerWithinFiveSecondsAndZumGoesOnAndQuits) {
  if (!env->server) GTEST_SKIP() << "no nats-server";
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  // The network thread left inside the library would make ThreadSanitizer's own end wait a
  // second (its atexit sleep): not zum's quitting.
  const char* tsan = std::getenv("TSAN_OPTIONS");
  ZumInTmux zum(80, 25, {"FROZEN"},
                {{"ZUM_NET", env->server->url() + " A"},
                 {"TSAN_OPTIONS", std::string(tsan ? tsan : "") + ":atexit_sleep_ms=0"}});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  ASSERT_TRUE(zum.waitForLine(1, "NET A up")) << zum.line(1);
  auto logQso = [&](const std::string& call, long size) {
    zum.keys("-l " + call);
    zum.keys("Space");
    zum.keys("-l 001");
    zum.keys("Enter");
    return waitUntil([&] { return zum.fileSize("FROZEN.bin") == size; }, 5000);
  };
  ASSERT_TRUE(logQso("K1AR", 35));
  ASSERT_TRUE(waitUntil([&] {  // sent: nothing waits in the outbox
    const std::string l = zum.line(1);
    return l.find("NET A up") != std::string::npos && l.find('>') == std::string::npos;
  }, 5000)) << zum.line(1);

  env->server->signal(SIGSTOP);
  const Clock::time_point frozen = Clock::now();
  EXPECT_TRUE(zum.waitForLine(1, "NET A no answer", 6000)) << zum.line(1);
  EXPECT_LT(msSince(frozen), 5000);
  // A key echoes at once, a QSO logs and waits in the outbox.
  zum.keys("-l W1AW");
  EXPECT_TRUE(zum.waitForLine(23, "W1AW", 1000)) << zum.line(23);
  zum.keys("Space");
  zum.keys("-l 002");
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return zum.fileSize("FROZEN.bin") == 70; }, 2000));
  EXPECT_TRUE(zum.waitForLine(1, "NET A no answer >1", 2000)) << zum.line(1);
  // Alt-X: zum ends within a second, whatever its network thread is waiting on.
  zum.keys("M-x");
  ASSERT_TRUE(waitUntil([&] {
    for (const std::string& l : zum.screen())
      if (l.find("Hit ESC to cancel") != std::string::npos) return true;
    return false;
  }, 2000));
  const Clock::time_point quit = Clock::now();
  zum.keys("y");
  EXPECT_TRUE(waitUntil([&] { return zum.dir().exists("rc"); }, 3000));
  EXPECT_LT(msSince(quit), kQuitMs);
  EXPECT_EQ(zum.exitCode(), 1);
  zum.expectTerminalRestored();
  env->server->signal(SIGCONT);
  EXPECT_EQ(zum.fileSize("FROZEN.bin"), 70);
  // W1AW's event is kept in the outbox for the next start.
  EXPECT_NE(zum.dir().read("FROZEN.out").find("W1AW"), std::string::npos);
}

}  // namespace
}  // namespace zum::test
