// How the real zum ends when it is told to, or when its terminal goes: SIGTERM, SIGHUP and
// SIGINT in every state (the entry line, a menu, the packet terminal, a pop-up, a CW
// transmission, a rewrite of a large log) and a terminal that goes away end it within a
// second with 128 + the signal (129 for the terminal), the log whole on the disk and the key
// line and PTT released; no terminal at all is said on stderr with exit code 2; the keying
// port is left to hang up when zum's last descriptor of it closes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "logger/qso_record.h"
#include "outage_checks.h"
#include "zum_pty.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A folder with the country file, a CW station's zum.cfg keying on COM3 (a line log) and,
// when asked, a log of `qsos` QSOs already made.
struct Station {
  explicit Station(int qsos = 0) {
    std::filesystem::copy_file(sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("zum.cfg", "MYCALL JA1ZZZ\r\nCWPORT COM3\r\nWPM 20\r\nF1_A CQ CQ CQ TEST $M $M $M TEST\r\n");
    dir.write("lines.log", "");
    std::string log;
    for (int i = 0; i < qsos; ++i) {
      QsoRecord r;
      // Appended piece by piece: GCC 12's -Wrestrict misreads "text" + string at -O3.
      std::string call = "K";
      call.append(std::to_string(i % 10)).append("A");
      call.push_back(static_cast<char>('A' + i % 26));
      call.push_back(static_cast<char>('A' + i / 26 % 26));
      r.setCall(call);
      r.band = static_cast<std::uint8_t>(i % 6);
      r.mode = kModeCw;
      r.serial = static_cast<std::uint16_t>(i % 30000 + 1);
      r.month = 5;
      r.day = 30;
      const QsoBytes b = encodeQso(r);
      log.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    if (qsos) dir.write("TEST.bin", log);
    calls = loggedCalls(dir);
  }
  ZumInPty::Env env() const { return {{"ZUM_PORT_LOG", "lines.log"}, {"ZUM_COM3", "lines.log"}}; }
  TempDir dir;
  std::vector<std::string> calls;
};

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds within) {
  const auto until = Clock::now() + within;
  while (!cond()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

constexpr int kHangUp = 0;
struct EndCase {
  const char* name;  // of the test
  const char* what;
  std::string keys;   // into the state
  const char* shows;  // drawn once the state is there (empty: nothing to wait for; null: the key line goes down)
  int ending;         // the signal, or kHangUp for the terminal going away
  int qsos = 0;       // in the log before zum starts
};
const EndCase kEndCases[] = {
    {"EntryLineSigterm", "the entry line, SIGTERM", "", "", SIGTERM},
    {"MenuSigint", "the packet menu, SIGINT", "\x1bp", "DX spots", SIGINT},
    {"PacketTerminalSighup", "the packet terminal, SIGHUP", "\x1bt", "Terminal", SIGHUP},
    {"QuitPopupTerminalGone", "the quit pop-up, the terminal goes away", "\x1bx", "Hit ESC to cancel", kHangUp},
    {"TransmissionSigterm", "a CW transmission, SIGTERM", "\x1bOP", nullptr, SIGTERM},
    {"TransmissionTerminalGone", "a CW transmission, the terminal goes away", "\x1bOP", nullptr, kHangUp},
    {"RewriteSigterm", "a rewrite of 50,000 QSOs (Alt-B), SIGTERM", "\x1b" "b", "", SIGTERM, 50000},
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

// One zum a case, so that the cases run side by side.
class ZumEndIn : public ::testing::TestWithParam<EndCase> {};

TEST_P(ZumEndIn, EndSignalsAndALostTerminalEndZumWithinASecond) {
  const EndCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Station st(c.qsos);
  ZumInPty zum(st.dir.path(), {"/CW", "TEST"}, st.env());
  ASSERT_TRUE(zum.started());
  ASSERT_TRUE(zum.waitForEntryScreen());
  // A QSO logged first: it must be on the disk however zum ends.
  zum.send("JA1ABC 001\r");
  ASSERT_TRUE(waitFor([&] { return loggedCalls(st.dir).size() == st.calls.size() + 1; }, 5s));
  st.calls.push_back("JA1ABC");
  const std::size_t mark = zum.drawn();
  zum.send(c.keys);
  if (c.shows == nullptr) {
    ASSERT_TRUE(waitFor([&] { return st.dir.read("lines.log").find("control 01") != std::string::npos; }, 5s))
        << "the transmission is under way";
  } else if (*c.shows) {
    ASSERT_TRUE(zum.waitForText(c.shows, 5, mark));
  }
  const auto start = Clock::now();
  if (c.ending == kHangUp) {
    zum.hangUp();
  } else {
    ASSERT_EQ(kill(zum.pid(), c.ending), 0);
  }
  const int code = zum.waitForExit(3000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(code, 128 + (c.ending == kHangUp ? SIGHUP : c.ending));
  EXPECT_LT(took, 1000ms);
  std::printf("(%s: ended in %lld ms)\n", c.what, static_cast<long long>(took.count()));
  EXPECT_EQ(linesLeftOn(st.dir), "") << "the key line and PTT released";
  EXPECT_EQ(loggedCalls(st.dir), st.calls) << "the log whole";
}

INSTANTIATE_TEST_SUITE_P(EveryState, ZumEndIn, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST(ZumEnd, ARadioThatNeverAnswersDoesNotHoldUpTheEnd) {
  // A rigctld that takes the connection and never answers: the radio's thread waits inside
  // hamlib; zum ends within a second all the same, by the quit or by a signal.
  int port = 0;
  const int silent = loopbackSocket(port);
  ASSERT_GE(silent, 0);
  struct Case {
    const char* what;
    int signal;  // 0: Alt-X and y
  } cases[] = {{"Alt-X", 0}, {"SIGTERM", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    ZumInPty::Env env = st.env();
    env.emplace_back("ZUM_RIG", "2 127.0.0.1:" + std::to_string(port));
    ZumInPty zum(st.dir.path(), {"/CW", "TEST"}, env);
    ASSERT_TRUE(zum.started());
    ASSERT_TRUE(zum.waitForEntryScreen());
    zum.send("JA1ABC 001\r");
    EXPECT_TRUE(waitFor([&] { return loggedCalls(st.dir).size() == 1; }, 5s)) << "the QSO logs";
    zum.send("\x1bOP");  // CW going out while it ends
    EXPECT_TRUE(waitFor([&] { return st.dir.read("lines.log").find("control 01") != std::string::npos; }, 5s));
    auto start = Clock::now();
    if (c.signal != 0) {
      ASSERT_EQ(kill(zum.pid(), c.signal), 0);
    } else {
      const std::size_t mark = zum.drawn();
      zum.send("\x1bx");
      ASSERT_TRUE(zum.waitForText("Hit ESC to cancel", 5, mark));
      start = Clock::now();
      zum.send("y");
    }
    const int code = zum.waitForExit(3000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(code, c.signal != 0 ? 128 + c.signal : 1);
    EXPECT_LT(took, 1000ms);
    std::printf("(a silent radio, %s: ended in %lld ms)\n", c.what, static_cast<long long>(took.count()));
    EXPECT_EQ(linesLeftOn(st.dir), "");
    EXPECT_EQ(loggedCalls(st.dir), std::vector<std::string>{"JA1ABC"});
  }
  close(silent);
}

TEST(ZumEnd, WithoutATerminalZumSaysSoAndEndsWithTwo) {
  TempDir dir;
  std::filesystem::copy_file(sourcePath("data/cqww.dat"), dir / "cqww.dat");
  int status = 0;
  const std::string err = shell("cd " + quote(dir.path().string()) + " && " + quote(binaryPath("zum").string()) +
                                    " T </dev/null 2>&1 >/dev/null",
                                &status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(err, "zum: standard input is not a terminal; start zum in a terminal window or on a console\n");
  EXPECT_FALSE(dir.exists("T.bin")) << "nothing created";
}

TEST(ZumEnd, TheKeyingPortHangsUpWhenZumsLastDescriptorOfItCloses) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // as `stty -hupcl` leaves a port
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  Station st;
  st.dir.write("zum.cfg", "MYCALL JA1ZZZ\r\nCWPORT COM3\r\n");
  // A pseudo-terminal has no modem lines: zum sets the hang-up first, then finds it cannot
  // key there and says so.
  ZumInPty zum(st.dir.path(), {"TEST"}, {{"ZUM_COM3", ttyname(slave)}});
  ASSERT_TRUE(zum.started());
  ASSERT_TRUE(zum.waitForEntryScreen());
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_TRUE(t.c_cflag & HUPCL);
  zum.kill();
  close(master);
  close(slave);
}

}  // namespace
}  // namespace zum::test
