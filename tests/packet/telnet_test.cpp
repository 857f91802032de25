// The telnet cluster link: the stream rules without sockets, then a cluster stand-in on
// 127.0.0.1 (one server for the whole test program) behind the packet terminal.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "harness.h"
#include "logger/program.h"
#include "packet/packet_subsystems.h"
#include "platform/headless.h"
#include "platform/serial/serial_lines.h"

namespace zum::test {
namespace {

using namespace std::chrono_literals;
// Kept apart as a string of its own, so that + builds the cases and no letter after it is read as
// a further digit of the hex escape.
const std::string IAC = "\xff";

// WILL 01h (FBh 01h) is answered DONT 01h (FEh 01h), and DO 1Fh (FDh 1Fh) is answered WONT 1Fh
// (FCh 1Fh). Neither leaves a byte in the text.
TEST(TelnetStream, NegotiationIsRefusedAndKeptOutOfTheText) {
  struct Case {
    const char* what;
    // The bytes from the wire, what the line parser may see of them, and what must go back to the
    // cluster.
    std::string in, text, reply;
  } cases[] = {
      {"plain text", "DX de K1AA\r\n", "DX de K1AA\r\n", ""},
      {"WILL and DO are refused", IAC + "\xfb\x01" + "a" + IAC + "\xfd\x1f" + "b", "ab", IAC + "\xfe\x01" + IAC + "\xfc\x1f"},
      {"WONT and DONT need no answer", IAC + "\xfc\x01" + IAC + "\xfe\x03" + "c", "c", ""},
      {"a subnegotiation is dropped", "x" + IAC + "\xfa\x18\x01" + IAC + "\xf0" + "y", "xy", ""},
      {"IAC IAC is one FFh", "a" + IAC + IAC + "b", "a\xff" "b", ""},
      {"other commands are dropped", IAC + "\xf1" + IAC + "\xf9" + "z", "z", ""},
      {"CR NUL is a CR", std::string("a\r\0b", 4), "a\rb", ""},
      {"a bare LF ends the line", "a\nb\r\nc", "a\r\nb\r\nc", ""},
      // A subnegotiation that never ends: the line after IAC SB and its option is text.
      {"IAC SB without its end costs no line", IAC + "\xfa\x18" + "DX de K1AA: 14025.0 JA1ABC\r\nnext\r\n",
       "DX de K1AA: 14025.0 JA1ABC\r\nnext\r\n", ""},
      {"an LF ends it too", IAC + "\xfa\x18" + "ab\ncd", "ab\r\ncd", ""},
      {"a CR in place of the option", IAC + "\xfa\rx", "\rx", ""},
      {"IAC IAC inside is kept when it turns out text", IAC + "\xfa\x18" + "a" + IAC + IAC + "b\r", "a\xff" "b\r", ""},
      {"past 256 bytes it is text", IAC + "\xfa\x18" + std::string(257, 'q') + "z", std::string(257, 'q') + "z", ""},
      {"256 bytes and its end are a subnegotiation", IAC + "\xfa\x18" + std::string(256, 'q') + IAC + "\xf0" + "z", "z", ""},
      {"an IAC before a byte that is no command is data", "a" + IAC + "Ab", "a\xff" "Ab", ""},
      {"... also before a CR", "a" + IAC + "\r\nb", "a\xff\r\nb", ""},
  };
  for (const auto& c : cases) {
    TelnetReceiver rx;
    // feed() appends to both strings, so after the last byte they hold the result of the whole
    // case.
    std::string text, reply;
    // Byte by byte as well as at once: the state carries across reads.
    for (char ch : c.in) rx.feed(std::string_view(&ch, 1), text, reply);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
  }
  // The sending side: CR goes out as CR LF and a data byte FFh is doubled, so three bytes become
  // five.
  std::string out;
  for (char ch : std::string("A\r\xff")) telnetEncode(static_cast<std::uint8_t>(ch), out);
  EXPECT_EQ(out, "A\r\n\xff\xff");
}

// A prompt counts only while it is the last thing received: the word and its colon, in either
// case, with blanks or a tab allowed after them. A line end or more text after the colon takes it
// away, and the word without a colon is none.
TEST(TelnetStream, TheLoginPromptIsTheEndOfTheTextReceived) {
  struct Case {
    const char* text;
    bool prompt;
  } cases[] = {{"Welcome\r\nlogin: ", true}, {"Please enter your call:", true}, {"LOGIN:   ", true},
               {"Your Call: ", true},        {"Please enter your callsign: ", true}, {"CALLSIGN:", true},
               {"login:\t", true},           {"login: \r\n", false},             {"call: me\r\n", false},
               {"callsign", false},          {"calls", false},                   {"", false}};
  for (const auto& c : cases) {
    LoginPrompt p;
    p.feed(c.text);
    EXPECT_EQ(p.showing(), c.prompt) << c.text;
  }
}

// Without a port the telnet port 23 is taken. Brackets part an IPv6 address from its port, while a
// bare ::1 is all host. Blanks around the address are dropped, but one inside refuses it, as do an
// empty host, an empty port, a port with a letter and one above 65535.
TEST(TelnetStream, ClusterAddresses) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {{"dxc.example.org:7300", true, "dxc.example.org", "7300"},
               {" 127.0.0.1:8000 ", true, "127.0.0.1", "8000"},
               {"[::1]:7300", true, "::1", "7300"},
               {"dxc.example.org", true, "dxc.example.org", "23"},
               {"::1", true, "::1", "23"},
               {"host:", false, "", ""},
               {":7300", false, "", ""},
               {"host:70000", false, "", ""},
               {"host:73x0", false, "", ""},
               {"a b:23", false, "", ""},
               {"", false, "", ""}};
  for (const auto& c : cases) {
    ClusterAddress a;
    EXPECT_EQ(parseClusterAddress(c.text, a), c.ok) << c.text;
    // After a refusal nothing is expected of the fields of `a`.
    if (!c.ok) continue;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

// ---- the cluster stand-in ----

// One connection at a time; each runs the script the test set.
class ClusterStandIn {
 public:
  // Borrows the descriptor: run() closes it when the script returns, so a script ends its
  // connection by returning. `received` gathers everything since the connection began, so a text
  // that came earlier is found again without a read.
  struct Conn {
    int fd;
    std::string received;
    // Without MSG_NOSIGNAL a send to a link that has already closed would raise SIGPIPE and end
    // the whole test program. The call may block while the other side is not reading.
    void send(const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // Reads until `text` came (true) or `ms` passed.
    bool readUntil(const std::string& text, int ms = 5000) {
      // The end is fixed once, so input that trickles in cannot stretch the wait.
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (received.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the check of the time left, which decides.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // The other side closed, or the read failed: the text can no longer come.
        if (n <= 0) return false;
        received.append(buf, static_cast<std::size_t>(n));
      }
      return true;
    }
  };
  using Script = std::function<void(Conn&)>;

  static ClusterStandIn& get() {
    // Built at the first call and kept until the program exits, so the port stays the same for
    // every test that uses it.
    static ClusterStandIn server;
    return server;
  }
  int port() const { return port_; }
  // The script for the connections to come; the count of connections so far is reset.
  void serve(Script s) {
    // The new script counts from the next accept on, as run() works with its own copy. A
    // connection already running keeps the old one.
    std::lock_guard<std::mutex> g(m_);
    script_ = std::move(s);
    connections_ = 0;
  }
  int connections() {
    std::lock_guard<std::mutex> g(m_);
    return connections_;
  }
  // No script any more, and none running: what the scripts captured may go.
  void finish() {
    std::unique_lock<std::mutex> g(m_);
    // Cleared before the wait, so that a link reconnecting meanwhile gets no script and is closed
    // at once. The wait gives up the lock, which run() needs to report its end. A script must not
    // call this itself: it would wait for its own return.
    script_ = nullptr;
    cv_.wait(g, [&] { return !running_; });
  }
  // The test's script for as long as it lives.
  struct Serving {
    // Declare it after the variables the script captures by reference. It is then destroyed before
    // them, and its destructor holds until no script can touch them.
    Serving(ClusterStandIn& s, Script script) : server(s) { server.serve(std::move(script)); }
    ~Serving() { server.finish(); }
    ClusterStandIn& server;
  };
  // Counts from the last serve(), and returns false when the time runs out first.
  bool waitConnections(int n, std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, within, [&] { return connections_ >= n; });
  }

 private:
  ClusterStandIn() {
    listen_ = loopbackSocket(port_);
    // Started last, since run() polls the listening socket at once.
    thread_ = std::thread([this] { run(); });
  }
  ~ClusterStandIn() {
    // An idle run() sees this within its 50 ms poll, but a script still running holds up the join.
    // The socket is closed only after the join, so the thread never polls a descriptor that is
    // gone.
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  void run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      Script s;
      {
        std::lock_guard<std::mutex> g(m_);
        ++connections_;
        // Copied in the same locked step that sets running_, so finish() either sees the script
        // running or has cleared it before the copy. The script itself runs without the lock;
        // otherwise connections() and waitConnections() would block until it returned.
        s = script_;
        running_ = true;
      }
      // Wakes waitConnections(); the second notify, after the close, wakes finish().
      cv_.notify_all();
      Conn c{fd, {}};
      if (s) s(c);
      ::close(fd);
      {
        std::lock_guard<std::mutex> g(m_);
        running_ = false;
      }
      cv_.notify_all();
    }
  }
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Guards script_, connections_ and running_, which the server's thread shares with the test's.
  std::mutex m_;
  std::condition_variable cv_;
  Script script_;
  int connections_ = 0;
  bool running_ = false;
  std::thread thread_;
};

// The packet parts of a program on the headless machine, linked to a telnet address.
struct ClusterRig {
  // The order matters: the program refers to the machine and the parts to the program, and they
  // are destroyed the other way round.
  HeadlessMachine m;
  ZumProgram program{m};
  std::unique_ptr<PacketParts> parts;
  explicit ClusterRig(const std::string& address) {
    // The address and the call are in place before the parts are built and the link opens. The
    // call is what the login prompt gets as its answer.
    m.setEnv("ZUM_CLUSTER", address);
    program.state().settings.myCall = "JA1ZZZ";
    parts = std::make_unique<PacketParts>(program);
    parts->openLink();
    parts->start();
  }
  // Idle calls until `pred` holds or `ms` passed.
  bool idleUntil(const std::function<bool()>& pred, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // When an idle call brought no text, a short sleep leaves the processor to other threads.
      // While text flows there is no sleep, so a backlog drains at full speed. The counter is
      // compared only for equality, so its wrapping does no harm.
      std::uint16_t before = parts->terminal().captureWrite();
      m.idle();
      if (parts->terminal().captureWrite() == before) std::this_thread::sleep_for(200us);
    }
    return true;
  }
  std::string captured() { return parts->terminal().captured(); }
};

std::string local(int port) { return "127.0.0.1:" + std::to_string(port); }

// The spots are sent only after the login answer came, so two spots in the list prove the answer
// as well.
TEST(TelnetCluster, LoginIsAnsweredNegotiationKeptOutAndSpotsListed) {
  auto& server = ClusterStandIn::get();
  std::atomic<bool> loggedIn{false};
  std::string reply;
  std::mutex replyMutex;
  ClusterStandIn::Serving serving(server, [&](ClusterStandIn::Conn& c) {
    c.send(IAC + "\xfb\x01" + IAC + "\xfd\x1f" + IAC + "\xfa\x18\x01" + IAC + "\xf0");
    c.send("Hello from the test cluster\r\nPlease enter your call: ");
    if (!c.readUntil("JA1ZZZ\r\n")) return;
    loggedIn = true;
    c.send("DX de W3LPL:     14025.0  JA1ABC       cq up 5                 1234Z FM19\r\n");
    c.send("DX de K1TTT:     21025.0  VK2XX        599                     1235Z FN32\r\n");
    // This text is not expected: the 300 ms collect whatever the link might send beyond the login.
    c.readUntil("never", 300);
    std::lock_guard<std::mutex> g(replyMutex);
    reply = c.received;
  });
  ClusterRig r(local(server.port()));
  ASSERT_TRUE(r.idleUntil([&] { return r.parts->terminal().lines().keptLines(LineRings::Spots).size() == 2; }));
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(r.parts->terminal().linkText(), "telnet connected");
  std::string got = r.captured();
  EXPECT_EQ(got.find('\xff'), std::string::npos);
  // 01h is the option byte of the WILL and of the subnegotiation; it would show here if only the
  // command bytes were taken out.
  EXPECT_EQ(got.find('\x01'), std::string::npos);
  EXPECT_EQ(got.substr(0, 29), "Hello from the test cluster\r\n");
  // Longer than the script's last 300 ms, so `reply` is filled by the time it is compared.
  std::this_thread::sleep_for(400ms);
  std::lock_guard<std::mutex> g(replyMutex);
  // The refusals and the login, nothing else.
  EXPECT_EQ(reply, IAC + "\xfe\x01" + IAC + "\xfc\x1f" + "JA1ZZZ\r\n");
}

TEST(TelnetCluster, AClosedConnectionIsFollowedByAReconnect) {
  auto& server = ClusterStandIn::get();
  ClusterStandIn::Serving serving(server, [](ClusterStandIn::Conn& c) { c.send("login: "); });  // and closes
  ClusterRig r(local(server.port()));
  // No idle call runs during this wait, so the link has to reconnect without the help of the main
  // loop.
  EXPECT_TRUE(server.waitConnections(2, 5s));
  // The two prompts, one from each connection, stand side by side: the terminal puts nothing of
  // its own between them.
  EXPECT_TRUE(r.idleUntil([&] { return r.captured().find("login: login: ") != std::string::npos; }));
}

TEST(TelnetCluster, AnAddressWhereNothingListensDelaysNothing) {
  // A port of our own that is bound but never listens refuses every connection.
  int port = 0;
  // Held until the end of the test, so that no other program can take the port and start listening
  // on it.
  int s = loopbackSocket(port, false);
  ASSERT_GE(s, 0);
  auto start = std::chrono::steady_clock::now();
  ClusterRig r(local(port));
  auto took = std::chrono::steady_clock::now() - start;
  // Measures the rig's constructor, which opens the link: a refused connection must not hold up
  // the program's start.
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(r.idleUntil([&] { return r.parts->terminal().linkText() == "telnet retrying"; }));
  EXPECT_EQ(r.m.console().whereY(), 1);  // nothing reported: the address itself is fine
  // The terminal sends nowhere meanwhile, and nothing breaks.
  r.parts->dxInfo().SendPacketLine("DX 14025 K1ABC");
  ::close(s);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(TelnetCluster, ABacklogOf64KbIsParsedWithoutALostByte) {
  auto& server = ClusterStandIn::get();
  std::string burst;
  int lines = 0;
  while (burst.size() < 64 * 1024) {
    char line[96];
    std::snprintf(line, sizeof line, "DX de W3LPL:     14025.0  JA%dABC       cq up 5    %02d%02dZ FM%02d\r\n", lines % 10,
                  lines / 60 % 24, lines % 60, lines % 100);
    burst += line;
    ++lines;
  }
  ClusterStandIn::Serving serving(server, [&](ClusterStandIn::Conn& c) {
    c.send(burst);
    // Keeps the connection open while the rig reads. A close would bring a reconnect, and with it
    // the burst a second time, which would spoil the count.
    c.readUntil("never", 8000);
  });
  ClusterRig r(local(server.port()));
  int accepted = 0;
  r.parts->terminal().setOnLineAccepted([&](LineRings::Kind, std::string_view) { ++accepted; });
  // Equality on purpose: a lost line leaves the count short and a doubled one can carry it past,
  // and both end in the timeout.
  EXPECT_TRUE(r.idleUntil([&] { return accepted == lines; }, 20000)) << accepted << " of " << lines;
}

}  // namespace
}  // namespace zum::test
