// The quit deadline in a child process of the test's own, whose main flow never ends by
// itself (as a zum whose device thread hangs): the process ends by the deadline, with the
// lines released and the terminal put back first, and with the code it was armed with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/quit_deadline.h"

namespace zum {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ThreadSanitizer's runtime sleeps atexit_sleep_ms (a second) when a process ends with
// threads still running, as these children do.
#if defined(__SANITIZE_THREAD__)
constexpr auto kRuntimeEnd = 1000ms;
#else
constexpr auto kRuntimeEnd = 0ms;
#endif

struct Ended {
  int code = -1;  // -1: still running when the test gave up
  std::chrono::milliseconds after{0};
  std::string notes;  // what the child wrote on its pipe
};

// Runs `child` in a child process with a pipe for its notes; waits up to 3 s for its end.
Ended runChild(const std::function<void(int notes)>& child) {
  int p[2];
  if (pipe(p) != 0) return {};
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    child(p[1]);
    for (;;) pause();  // the main flow is stuck: only the deadline ends it
  }
  close(p[1]);
  Ended e;
  int status = 0;
  while (Clock::now() - start < 3s) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      e.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (e.code < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  char buf[64];
  ssize_t n;
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  while ((n = read(p[0], buf, sizeof buf)) > 0) e.notes.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  return e;
}

void note(int fd, char c) { [[maybe_unused]] ssize_t n = write(fd, &c, 1); }

TEST(QuitDeadline, AnArmedDeadlineReleasesTheLinesRestoresTheTerminalAndEndsWithItsCode) {
  Ended e = runChild([](int notes) {
    auto* d = new QuitDeadline(200ms, [=] { note(notes, 'L'); }, [=] { note(notes, 'T'); });
    std::this_thread::sleep_for(100ms);  // not armed: nothing happens
    note(notes, 'A');
    d->arm(7);
    d->arm(9);  // the first code stands
  });
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(e.notes, "ALT");
  EXPECT_GE(e.after, 300ms);
  EXPECT_LT(e.after, 1000ms + kRuntimeEnd);
}

TEST(QuitDeadline, ATerminalThatTakesNothingDoesNotHoldUpTheEnd) {
  Ended e = runChild([](int notes) {
    auto* d = new QuitDeadline(100ms, [=] { note(notes, 'L'); }, [] { for (;;) pause(); });
    d->arm(1);
  });
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.notes, "L");
  EXPECT_LT(e.after, 100ms + QuitDeadline::kRestoreBudget + 500ms + kRuntimeEnd);
}

TEST(QuitDeadline, TheFirstEndSignalArmsItAndASecondEndsAtOnce) {
  struct Case {
    const char* what;
    int signals;
    std::chrono::milliseconds budget, atLeast, below;
  } cases[] = {
      {"one SIGTERM: 143 at the deadline", 1, 300ms, 300ms, 1500ms},
      {"two: 143 at once", 2, 20000ms, 0ms, 1500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ended e = runChild([&](int notes) {
      auto* d = new QuitDeadline(c.budget, [=] { note(notes, 'L'); }, {});
      // What the signal handler does: the signal's number, one byte, on the pipe.
      for (int i = 0; i < c.signals; ++i) note(d->signalFd(), static_cast<char>(SIGTERM));
    });
    EXPECT_EQ(e.code, 128 + SIGTERM);
    EXPECT_EQ(e.notes, "L");
    EXPECT_GE(e.after, c.atLeast);
    EXPECT_LT(e.after, c.below + kRuntimeEnd);
  }
}

TEST(QuitDeadline, AnOrderlyEndDropsTheDeadline) {
  // In this very process: were the deadline still to fire, the test program would end.
  {
    QuitDeadline d(50ms, [] {}, [] {});
    d.arm(3);
    EXPECT_TRUE(d.armed());
  }
  std::this_thread::sleep_for(150ms);
  SUCCEED();
}

}  // namespace
}  // namespace zum
