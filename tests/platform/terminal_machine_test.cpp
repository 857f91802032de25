// The terminal machine on a pseudo-terminal of the test's own: raw mode on and off again,
// keys from the terminal as BIOS codes, the screen drawn, resize and end signals, mouse.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/term/terminal.h"

namespace zum {
namespace {

// A pseudo-terminal whose far end the test plays: it types, and collects what is shown.
class Pty {
 public:
  explicit Pty(unsigned short rows = 25, unsigned short cols = 80) {
    winsize ws{rows, cols, 0, 0};
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &ws) == 0;
    if (ok_) reader_ = std::thread([this] { drain(); });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (ok_) {
      close(master_);
      close(slave_);
    }
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{rows, cols, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  void clearOutput() {
    std::lock_guard lock(mutex_);
    out_.clear();
  }
  bool shows(const std::string& text) { return output().find(text) != std::string::npos; }
  // Waits until nothing more has come for a while.
  void settle() {
    std::size_t seen = output().size();
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      std::size_t now = output().size();
      if (now == seen) return;
      seen = now;
    }
  }

 private:
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      out_.append(buf, static_cast<std::size_t>(n));
    }
  }
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string out_;
};

// Turns of the machine's wait until `cond` holds (or a generous limit passes).
bool waitUntil(TerminalMachine& m, const std::function<bool()>& cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) m.waitForInput(5);
  return cond();
}

class TerminalMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal to be had";
  }
  Pty pty;
};

TEST_F(TerminalMachineTest, RawModeIsSetAtStartAndPutBackAtTheEnd) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  {
    TerminalMachine m({}, pty.slave(), pty.slave());
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(m.runProgram([&] { m.console().write("Hello"); }), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  pty.settle();
  std::string out = pty.output();
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "alternate screen entered";
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "and left";
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << "cursor shown at the end";
  auto on = out.find("\x1b[?1036h"), off = out.find("\x1b[?1036r");
  EXPECT_NE(on, std::string::npos) << "Alt as an ESC prefix asked for";
  EXPECT_NE(off, std::string::npos) << "and put back";
  EXPECT_LT(out.find("\x1b[?1036s"), on) << "saved first";
  EXPECT_LT(on, off);
}

TEST_F(TerminalMachineTest, KeysFromTheTerminalArriveAsBiosCodes) {
  TerminalMachine m({}, pty.slave(), pty.slave());
  pty.type("\x1b[Aa\x1bx");
  EXPECT_EQ(m.readKey(), 0x48E0);
  EXPECT_EQ(m.readKey(), 0x1E61);
  EXPECT_EQ(m.readKey(), 0x2D00);
  pty.type("\x1b[13;2u");
  EXPECT_EQ(m.readKey(), 0x1C0D);
  EXPECT_TRUE(m.shiftPressed());
  // A lone ESC is Esc once its time has passed.
  pty.type("\x1b");
  EXPECT_TRUE(waitUntil(m, [&] { return m.keyAvailable(); }));
  EXPECT_EQ(m.readKey(), 0x011B);
  EXPECT_FALSE(m.shiftPressed());
  EXPECT_FALSE(m.keyAvailable());
  m.waitForInput(2);  // no key: returns by itself
}

TEST_F(TerminalMachineTest, TheScreenFollowsVideoMemoryAndTheCursor) {
  TerminalMachine m({}, pty.slave(), pty.slave());
  m.console().gotoXY(5, 3);
  m.console().write("Hello");
  m.updateDisplay();
  EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("Hello"); }));
  pty.settle();
  pty.clearOutput();
  m.updateDisplay();
  m.waitForInput(20);
  EXPECT_EQ(pty.output(), "") << "nothing changed, nothing sent";
  m.setCursorVisible(false);
  m.delay(1);  // a delay shows what is pending first
  EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("\x1b[?25l"); }));
}

TEST_F(TerminalMachineTest, ResizeShowsTheRequestAndSigtermEndsInOrder) {
  TerminalMachine m({}, pty.slave(), pty.slave());
  bool handlerRan = false;
  m.addExitHandler([&] { handlerRan = true; });
  int code = m.runProgram([&] {
    m.console().write("Screen");
    pty.resize(20, 60);
    raise(SIGWINCH);
    EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("please enlarge the terminal to 80x25 (it is 60x20)"); }));
    pty.type("q");
    m.waitForInput(30);
    EXPECT_FALSE(m.keyAvailable()) << "keys typed while the request shows are not taken";
    pty.clearOutput();
    pty.resize(25, 80);
    raise(SIGWINCH);
    EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("Screen"); }));
    raise(SIGTERM);
    for (;;) m.waitForInput(5);
  });
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(handlerRan);
}

TEST_F(TerminalMachineTest, TheEndOfTerminalInputEndsLikeAHangup) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TerminalMachine m({}, fds[0], pty.slave());
  close(fds[1]);
  EXPECT_EQ(m.runProgram([&] {
    for (;;) m.readKey();
  }), 128 + SIGHUP);
  close(fds[0]);
}

TEST_F(TerminalMachineTest, MouseReportsWhenAskedGiveTheButtonsHeld) {
  TerminalMachine m({}, pty.slave(), pty.slave());
  EXPECT_FALSE(pty.shows("\x1b[?1000h"));
  m.enableMouse(true);
  EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("\x1b[?1000h\x1b[?1006h"); }));
  pty.type("\x1b[<0;3;4M");
  EXPECT_TRUE(waitUntil(m, [&] { return m.mouseButtons() == 1; }));
  pty.type("\x1b[<0;3;4m");
  EXPECT_TRUE(waitUntil(m, [&] { return m.mouseButtons() == 0; }));
  EXPECT_FALSE(m.keyAvailable()) << "mouse reports are no keys";
  m.enableMouse(false);
  EXPECT_TRUE(waitUntil(m, [&] { return pty.shows("\x1b[?1006l\x1b[?1000l"); }));
}

TEST_F(TerminalMachineTest, ClockEnvironmentHeapAndTimer) {
  TerminalMachine m({"a1"}, pty.slave(), pty.slave());
  EXPECT_EQ(m.getEnv("TERM"), "xterm-256color");
  EXPECT_EQ(m.getEnv("ZUM_NO_SUCH_VARIABLE"), "");
  EXPECT_GT(m.freeHeapBytes(), 0u);
  DateTime t = m.now();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_FALSE(m.capsLockOn()) << "a pseudo-terminal has no keyboard lights";
  std::atomic<int> ticks{0}, budget{3};
  // The tick needs three more ticks, then none: the timer parks until it is resumed.
  m.startTimer([&] {
    ++ticks;
    return --budget > 0;
  });
  EXPECT_TRUE(waitUntil(m, [&] { return ticks >= 3; }));
  m.delay(20);
  EXPECT_EQ(ticks, 3) << "parked";
  budget = 2;
  m.resumeTimer();
  EXPECT_TRUE(waitUntil(m, [&] { return ticks >= 5; }));
  m.delay(20);
  EXPECT_EQ(ticks, 5);
  budget = 1000000;
  m.resumeTimer();
  EXPECT_TRUE(waitUntil(m, [&] { return ticks >= 8; }));
  m.stopTimer();
  int stopped = ticks;
  m.delay(5);
  EXPECT_EQ(ticks, stopped);
}

TEST_F(TerminalMachineTest, AWaitSleepsUntilAKeyAWakeOrAMouseReport) {
  TerminalMachine m({}, pty.slave(), pty.slave());
  auto timed = [&](const std::function<void()>& news) {
    auto t0 = std::chrono::steady_clock::now();
    std::thread t([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      news();
    });
    m.waitUntil(Machine::kNoDeadline);
    t.join();
    return std::chrono::steady_clock::now() - t0;
  };
  EXPECT_LT(timed([&] { m.wakeWaits(); }), std::chrono::seconds(5));
  EXPECT_LT(timed([&] { pty.type("k"); }), std::chrono::seconds(5));
  EXPECT_EQ(m.readKey(), 0x256B);
  m.enableMouse(true);
  EXPECT_LT(timed([&] { pty.type("\x1b[<0;3;4M"); }), std::chrono::seconds(5));
  EXPECT_EQ(m.mouseButtons(), 1);
  // A wake before the wait ends it at once; a delay leaves it pending.
  m.wakeWaits();
  m.delay(5);
  auto t0 = std::chrono::steady_clock::now();
  m.waitUntil(m.monotonicMicros() + 5000000);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  // A deadline ends it too.
  t0 = std::chrono::steady_clock::now();
  m.waitUntil(m.monotonicMicros() + 10000);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9));
}

}  // namespace
}  // namespace zum
