// The real zum with a packet link that stops answering: a TNC device that does not exist, a
// telnet cluster that accepts and never reads, one that is down, one that goes away and
// comes back, one that starts a telnet subnegotiation it never ends. Whatever the link
// does, the entry line echoes, a QSO logs, Alt-X ends zum within a second, the key line and
// PTT end released and every QSO typed is in the log.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "harness.h"
#include "outage_checks.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

using namespace std::chrono_literals;
const std::string kCfg = "MYCALL JA1ZZZ\r\n";

#define SKIP_WITHOUT_TMUX(z)                                                                      \
  do {                                                                                            \
    if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";     \
    ASSERT_TRUE((z).started());                                                                   \
    ASSERT_TRUE(waitForScreen((z), "WPM", 20000)) << "zum reached its entry line";                \
  } while (false)

// A cluster node on 127.0.0.1 played by the test: it accepts one connection at a time and
// hands it to the test's script on a thread of its own.
class Node {
 public:
  explicit Node(std::function<void(int fd)> script) : script_(std::move(script)) {
    listen_ = loopbackSocket(port_);
    thread_ = std::thread([this] { run(); });
  }
  ~Node() {
    stop_ = true;
    thread_.join();
    if (listen_ >= 0) ::close(listen_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

  // Reads what the link sends for `ms`, or until `text` came.
  static std::string read(int fd, int ms, const std::string& text = {}) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until && (text.empty() || got.find(text) == std::string::npos)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  static void send(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

 private:
  void run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      script_(fd);
      ::close(fd);
    }
  }
  std::function<void(int)> script_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

std::string bottomFrame(const ZumInTmux& zum) { return zum.line(23); }

// Esc, and the screen it closes gone: a key typed within 25 ms of an Esc would make it Alt.
void leave(const ZumInTmux& zum, const std::string& title) {
  zum.keys("Escape");
  EXPECT_TRUE(waitUntil([&] { return !waitForScreen(zum, title, 0); }, 5000)) << title << " closed";
}

TEST(ZumLinkOutage, ATncThatDoesNotExistDropsTerminalKeysAndSpotsWithANote) {
  ZumInTmux zum(80, 25, {"TEST"}, keyingEnv({{"ZUM_COM1", "/nonexistent/zum-test-tnc"}}), keyingFiles(kCfg));
  SKIP_WITHOUT_TMUX(zum);
  zum.keys("M-t");
  ASSERT_TRUE(waitForScreen(zum, "Terminal"));
  zum.keys("-l " + quote(std::string(600, 'k')));
  EXPECT_TRUE(waitUntil([&] { return bottomFrame(zum).find("link not taking data: 600 bytes dropped") != std::string::npos; }, 5000))
      << bottomFrame(zum);
  leave(zum, "Terminal");
  // 30 spots by Ctrl-S: frequency, comment, a key to send.
  for (int i = 0; i < 30; ++i) {
    zum.keys("C-s");
    ASSERT_TRUE(waitForScreen(zum, "Frequency", 5000));
    zum.keys("14025 Enter");
    ASSERT_TRUE(waitForScreen(zum, "Comment", 5000));
    zum.keys("CQ Enter");
    ASSERT_TRUE(waitForScreen(zum, "ESC to cancel", 5000));
    zum.keys("y");
    ASSERT_TRUE(waitUntil([&] { return !waitForScreen(zum, "Frequency", 0); }, 5000));
  }
  zum.keys("M-t");
  // Each "DX 14025  CQ" and its CR, 13 bytes, went nowhere either.
  EXPECT_TRUE(waitUntil([&] { return bottomFrame(zum).find("link not taking data: 990 bytes dropped") != std::string::npos; }, 5000))
      << bottomFrame(zum);
  leave(zum, "Terminal");
  expectLogsAndQuitsInTime(zum, {});
}

TEST(ZumLinkOutage, AClusterThatNeverReadsOrIsDownTakesNoTimeFromTheEntryLine) {
  struct Case {
    const char* what;
    bool listening;
  } cases[] = {{"accepts and never reads", true}, {"down: nothing listens", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> done{false};
    int port = 0;
    int refuse = -1;
    std::unique_ptr<Node> node;
    if (c.listening) {
      node = std::make_unique<Node>([&](int fd) {
        Node::send(fd, "login: ");
        while (!done) std::this_thread::sleep_for(10ms);  // and never reads
      });
    } else {
      refuse = loopbackSocket(port, false);  // bound, never listening: every connection refused
    }
    const std::string address = node ? node->address() : "127.0.0.1:" + std::to_string(port);
    ZumInTmux zum(80, 25, {"TEST"}, keyingEnv({{"ZUM_CLUSTER", address}}), keyingFiles(kCfg));
    SKIP_WITHOUT_TMUX(zum);
    if (c.listening) {
      ASSERT_TRUE(waitUntil([&] { return node->connections() == 1; }, 5000));
    }
    zum.keys("M-t");
    ASSERT_TRUE(waitForScreen(zum, "Terminal"));
    zum.keys("-l " + quote(std::string(600, 'k')));
    if (!c.listening) {
      EXPECT_TRUE(waitUntil([&] { return bottomFrame(zum).find("link not taking data: 600 bytes dropped") != std::string::npos; }, 5000))
          << bottomFrame(zum);
    }
    leave(zum, "Terminal");
    expectLogsAndQuitsInTime(zum, {});
    done = true;
    if (refuse >= 0) ::close(refuse);
  }
}

TEST(ZumLinkOutage, KeysTypedWhileTheClusterIsAwayNeverReachTheNextConnection) {
  std::mutex m;
  std::string second;
  std::atomic<bool> away{false}, back{false};
  Node node([&](int fd) {
    Node::send(fd, "Please enter your callsign: ");
    std::string got = Node::read(fd, 3000, "JA1ZZZ\r\n");
    if (!back) {
      away = true;  // the node goes away after the login
      return;
    }
    got += Node::read(fd, 800);
    std::lock_guard<std::mutex> g(m);
    second = got;
  });
  ZumInTmux zum(80, 25, {"TEST"}, keyingEnv({{"ZUM_CLUSTER", node.address()}}), keyingFiles(kCfg));
  SKIP_WITHOUT_TMUX(zum);
  ASSERT_TRUE(waitUntil([&] { return away.load(); }, 5000));
  zum.keys("M-t");
  ASSERT_TRUE(waitForScreen(zum, "Terminal"));
  ASSERT_TRUE(waitUntil([&] { return bottomFrame(zum).find("telnet retrying") != std::string::npos; }, 5000)) << bottomFrame(zum);
  zum.keys("-l 'sh/dx 20'");
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return bottomFrame(zum).find("link not taking data: 9 bytes dropped") != std::string::npos; }, 5000))
      << bottomFrame(zum);
  back = true;
  ASSERT_TRUE(waitUntil([&] { return node.connections() == 2; }, 8000));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard<std::mutex> g(m);
    return !second.empty();
  }, 5000));
  {
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(second, "JA1ZZZ\r\n") << "the login answer first, and nothing typed during the outage";
  }
  leave(zum, "Terminal");
  expectLogsAndQuitsInTime(zum, {});
}

TEST(ZumLinkOutage, ASubnegotiationWithoutItsEndCostsNoSpot) {
  std::atomic<bool> done{false};
  Node node([&](int fd) {
    Node::send(fd, "\xff\xfa\x18" "DX de W3LPL:     14025.0  JA1ABC       cq up 5                 1234Z FM19\r\n"
                   "DX de K1TTT:     21025.0  VK2XX        599                     1235Z FN32\r\n");
    while (!done) std::this_thread::sleep_for(10ms);
  });
  ZumInTmux zum(80, 25, {"TEST"}, keyingEnv({{"ZUM_CLUSTER", node.address()}}), keyingFiles(kCfg));
  SKIP_WITHOUT_TMUX(zum);
  ASSERT_TRUE(waitUntil([&] { return node.connections() == 1; }, 5000));
  std::this_thread::sleep_for(300ms);  // the lines are parsed in the background
  zum.keys("M-p");  // the packet menu: DX spots is its second item
  ASSERT_TRUE(waitForScreen(zum, "DX spots"));
  zum.keys("Down Enter");
  EXPECT_TRUE(waitForScreen(zum, "JA1ABC", 5000));
  EXPECT_TRUE(waitForScreen(zum, "VK2XX", 1000));
  leave(zum, "DX spots");
  expectLogsAndQuitsInTime(zum, {});
  done = true;
}

}  // namespace
}  // namespace zum::test
