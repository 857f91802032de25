#include "platform/serial/serial_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace zum {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kOutMax = 4096;       // bytes queued for the device
constexpr std::size_t kReadChunk = 256;     // bytes read from the device at a time
constexpr auto kStuckOutput = std::chrono::seconds(2);  // a device that takes nothing this long is not taking data

void signalFd(int fd) {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void drainFd(int fd) {
  std::uint64_t v = 0;
  [[maybe_unused]] ssize_t n = ::read(fd, &v, sizeof v);
}

// The common part of both backends: the thread, its wake-up, the queues and one session
// over an open descriptor.
class StreamLine : public SerialLine {
 public:
  StreamLine() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~StreamLine() override {
    StreamLine::stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  void start(Uart& uart) override {
    if (thread_.joinable()) return;
    uart_ = &uart;
    stop_ = false;
    thread_ = std::thread([this] {
      lineThread_ = std::this_thread::get_id();
      run();
    });
  }

  void stop() override {
    if (!thread_.joinable()) return;
    stop_ = true;
    signalFd(wakeFd_);
    thread_.join();
    uart_ = nullptr;
  }

  bool offer(std::uint8_t byte) override {
    std::lock_guard<std::mutex> g(mutex_);
    if (!accepting_) return true;  // no device now: the byte goes nowhere (the driver knows: linkStatus)
    if (out_.size() >= kOutMax) return false;
    encode(byte, out_);
    wake();
    return true;
  }

  // The line's own thread (the driver's interrupt handler runs on it) looks at the UART
  // again before it sleeps: only other threads need to wake it.
  void wake() override {
    if (std::this_thread::get_id() != lineThread_.load(std::memory_order_relaxed)) signalFd(wakeFd_);
  }

  LinkStatus linkStatus() const override { return {up_.load(), connection_.load()}; }

 protected:
  virtual void run() = 0;
  virtual void encode(std::uint8_t byte, std::string& out) { out.push_back(static_cast<char>(byte)); }
  // Bytes read from the device: what of them goes to the UART is appended to `text`, what
  // is to be answered at once to `reply`.
  virtual void received(std::string_view data, std::string& text, std::string& reply) {
    (void)reply;
    text.append(data);
  }
  // Called between turns of a session (the thread's own work, such as a new line format).
  virtual void turn(int /*fd*/) {}

  // Waits ms or until stopped; false when stopped.
  bool pause(int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return true;
      pollfd p{wakeFd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) > 0) drainFd(wakeFd_);
    }
    return false;
  }

  void setAccepting(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    accepting_ = on;
    out_.clear();
    up_ = on;
  }

  void queueReply(std::string_view bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    out_.append(bytes);
  }

  // Moves bytes between the device and the UART until the device fails or closes (false)
  // or the line is stopped (true).
  bool session(int fd) {
    Uart& u = *uart_;
    std::string in;  // read from the device, from inAt on not yet taken by the UART
    std::size_t inAt = 0;
    auto lastProgress = Clock::now();
    // A new connection: what the program wrote for the last one (a byte still in the
    // holding register, the driver's ring, which the driver drops when it sees the new
    // number) never goes out on this one.
    ++connection_;
    std::uint8_t stale = 0;
    u.takeTransmit(stale);
    setAccepting(true);
    while (!stop_) {
      turn(fd);
      u.deliverInterrupts();
      // Bytes the program wrote while the queue was full.
      for (;;) {
        {
          std::lock_guard<std::mutex> g(mutex_);
          if (out_.size() >= kOutMax) break;
        }
        std::uint8_t b = 0;
        if (!u.takeTransmit(b)) break;
        {
          std::lock_guard<std::mutex> g(mutex_);
          encode(b, out_);
        }
        u.deliverInterrupts();
      }
      // Received bytes, one at a time as the receive side takes them.
      if (inAt < in.size()) {
        inAt += u.receiveBurst(reinterpret_cast<const std::uint8_t*>(in.data()) + inAt, in.size() - inAt);
        if (inAt == in.size()) {
          in.clear();
          inAt = 0;
        }
      }
      // Output.
      bool pending = false;
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (!out_.empty()) {
          ssize_t n = ::write(fd, out_.data(), out_.size());
          if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            lastProgress = Clock::now();
          } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
          }
          pending = !out_.empty();
        }
        if (!pending) lastProgress = Clock::now();
        // A device that takes nothing for a while is a link not taking data: the driver
        // above drops what it cannot send instead of waiting. What waits here goes out
        // once the device takes data again.
        up_ = !pending || Clock::now() - lastProgress <= kStuckOutput;
      }
      bool wantInput = inAt == in.size() && u.canReceive();
      pollfd p[2] = {{fd, static_cast<short>((wantInput ? POLLIN : 0) | (pending ? POLLOUT : 0)), 0},
                     {wakeFd_, POLLIN, 0}};
      int r = ::poll(p, 2, pending ? 100 : 1000);
      if (r < 0 && errno != EINTR) return false;
      if (p[1].revents & POLLIN) drainFd(wakeFd_);
      if (p[0].revents & (POLLERR | POLLNVAL)) return false;
      if (p[0].revents & (POLLIN | POLLHUP)) {
        char buf[kReadChunk];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return false;
        if (n < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
          continue;
        }
        std::string text, reply;
        received(std::string_view(buf, static_cast<std::size_t>(n)), text, reply);
        in.append(text);
        if (!reply.empty()) queueReply(reply);
      }
    }
    return true;
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> up_{false};
  std::atomic<std::uint32_t> connection_{0};
  std::atomic<std::thread::id> lineThread_{};
  Uart* uart_ = nullptr;
  int wakeFd_;
  std::mutex mutex_;  // out_, accepting_; taken under the bus lock (offer), never the other way

 private:
  std::thread thread_;
  std::string out_;
  bool accepting_ = false;
};

// ---- serial device ----

speed_t speedFor(int bitRate) {
  static constexpr std::pair<int, speed_t> kRates[] = {
      {110, B110},     {150, B150},     {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},
      {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  speed_t best = B1200;
  int bestDiff = -1;
  for (auto [rate, code] : kRates) {
    int d = std::abs(rate - bitRate);
    if (bestDiff < 0 || d < bestDiff) {
      bestDiff = d;
      best = code;
    }
  }
  return best;
}

int openDevice(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

void applyFormat(int fd, const LineFormat& f) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[std::clamp(f.dataBits, 5, 8) - 5];
  if (f.stopBits == 2) t.c_cflag |= CSTOPB;
  switch (f.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (f.bitRate > 0) {
    ::cfsetispeed(&t, speedFor(f.bitRate));
    ::cfsetospeed(&t, speedFor(f.bitRate));
  }
  ::tcsetattr(fd, TCSANOW, &t);
}

class SerialDeviceLine : public StreamLine {
 public:
  SerialDeviceLine(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~SerialDeviceLine() override {
    StreamLine::stop();
    if (fd_ >= 0) ::close(fd_);
  }

  void configure(const LineFormat& format) override {
    std::lock_guard<std::mutex> g(formatMutex_);
    format_ = format;
    formatChanged_ = true;
    signalFd(wakeFd_);
  }

 protected:
  void turn(int fd) override {
    LineFormat f;
    {
      std::lock_guard<std::mutex> g(formatMutex_);
      if (!formatChanged_) return;
      formatChanged_ = false;
      f = format_;
    }
    applyFormat(fd, f);
  }

  void run() override {
    // A device that fails (a USB adapter pulled out) is opened again every 2 s.
    for (;;) {
      if (fd_ >= 0) {
        {
          std::lock_guard<std::mutex> g(formatMutex_);
          formatChanged_ = true;
        }
        if (session(fd_)) return;
        setAccepting(false);
        ::close(fd_);
        fd_ = -1;
      }
      if (!pause(2000)) return;
      fd_ = openDevice(path_);
    }
  }

 private:
  std::string path_;
  int fd_;  // the thread's once started
  std::mutex formatMutex_;
  LineFormat format_;
  bool formatChanged_ = true;
};

// ---- telnet ----

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// A host name lookup on a thread of its own, which nobody waits for: the line polls its
// descriptor and may go away before the answer comes.
struct Lookup {
  Lookup() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Lookup() {
    if (result) ::freeaddrinfo(result);
    if (fd >= 0) ::close(fd);
  }
  int fd;
  std::mutex mutex;
  bool done = false;
  int rc = 0;
  addrinfo* result = nullptr;
};

std::shared_ptr<Lookup> startLookup(const ClusterAddress& a) {
  auto lk = std::make_shared<Lookup>();
  std::thread([lk, host = a.host, port = a.port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    {
      std::lock_guard<std::mutex> g(lk->mutex);
      lk->rc = rc;
      lk->result = rc == 0 ? res : nullptr;
      lk->done = true;
    }
    signalFd(lk->fd);
  }).detach();
  return lk;
}

// Waits up to ms for the lookup; true when it answered.
bool waitLookup(Lookup& lk, int ms, int wakeFd, const std::atomic<bool>* stop) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lk.mutex);
      if (lk.done) return true;
    }
    if (stop && *stop) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p[2] = {{lk.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n = ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
    if (n > 0 && (p[1].revents & POLLIN) && wakeFd >= 0) drainFd(wakeFd);
  }
}

class TelnetLine : public StreamLine {
 public:
  TelnetLine(ClusterAddress address, std::string loginCall, std::shared_ptr<Lookup> first)
      : address_(std::move(address)), call_(std::move(loginCall)), lookup_(std::move(first)) {}
  ~TelnetLine() override { StreamLine::stop(); }

  std::string stateText() const override {
    switch (state_.load()) {
      case Connected: return "telnet connected";
      case Retrying: return "telnet retrying";
      default: return "telnet connecting";
    }
  }

 protected:
  void encode(std::uint8_t byte, std::string& out) override { telnetEncode(byte, out); }

  void received(std::string_view data, std::string& text, std::string& reply) override {
    rx_.feed(data, text, reply);
    prompt_.feed(text);
    if (!answered_ && prompt_.showing()) {
      answered_ = true;
      for (char c : call_) telnetEncode(static_cast<std::uint8_t>(c), reply);
      telnetEncode('\r', reply);
    }
  }

  void run() override {
    int pauseMs = 1000;
    while (!stop_) {
      state_ = Connecting;
      int fd = connectOnce();
      if (stop_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd >= 0) {
        state_ = Connected;
        rx_ = TelnetReceiver{};
        prompt_.reset();
        answered_ = false;
        auto since = Clock::now();
        bool stopped = session(fd);
        setAccepting(false);
        ::close(fd);
        if (stopped) return;
        if (Clock::now() - since >= std::chrono::seconds(60)) pauseMs = 1000;
      }
      state_ = Retrying;
      if (!pause(pauseMs)) return;
      pauseMs = std::min(pauseMs * 2, 60000);
    }
  }

 private:
  enum State { Connecting, Connected, Retrying };

  // One connection attempt: a descriptor, or -1.
  int connectOnce() {
    if (!lookup_) lookup_ = startLookup(address_);
    std::shared_ptr<Lookup> lk = std::move(lookup_);
    if (!waitLookup(*lk, 30000, wakeFd_, &stop_)) return -1;
    std::lock_guard<std::mutex> g(lk->mutex);
    if (lk->rc != 0) return -1;
    for (addrinfo* ai = lk->result; ai && !stop_; ai = ai->ai_next) {
      int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
      if (errno == EINPROGRESS && waitConnected(fd)) return fd;
      ::close(fd);
    }
    return -1;
  }

  bool waitConnected(int fd) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (!stop_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(p, 2, static_cast<int>(left)) < 0 && errno != EINTR) return false;
      if (p[1].revents & POLLIN) drainFd(wakeFd_);
      if (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        return err == 0;
      }
    }
    return false;
  }

  ClusterAddress address_;
  std::string call_;
  std::shared_ptr<Lookup> lookup_;
  std::atomic<int> state_{Connecting};
  TelnetReceiver rx_;
  LoginPrompt prompt_;
  bool answered_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> openSerialDevice(const std::string& path, std::string& error) {
  int fd = openDevice(path);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (!::isatty(fd)) {
    ::close(fd);
    error = "not a serial device";
    return nullptr;
  }
  return std::make_unique<SerialDeviceLine>(path, fd);
}

bool parseClusterAddress(std::string_view text, ClusterAddress& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  std::string_view host = text, port = "23";
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (std::size_t colon = text.rfind(':'); colon != std::string_view::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty() || port.empty() || port.size() > 5) return false;
  if (host.find_first_of(" \t/") != std::string_view::npos) return false;
  int n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 65535) return false;
  out.host = std::string(host);
  out.port = std::string(port);
  return true;
}

std::unique_ptr<SerialLine> openTelnetCluster(const ClusterAddress& address, const std::string& loginCall,
                                              std::string& error) {
  // A literal address needs no lookup; a name gets a moment to be refused at once.
  auto lk = startLookup(address);
  if (waitLookup(*lk, 300, -1, nullptr)) {
    std::lock_guard<std::mutex> g(lk->mutex);
    // The report follows "Cluster host:port: " on one 80-column line.
    if (lk->rc == EAI_NONAME) error = "no such host";
    else if (lk->rc != 0) error = std::string("cannot look up the host: ") + ::gai_strerror(lk->rc);
  }
  return std::make_unique<TelnetLine>(address, loginCall, lk);
}

// ---- telnet stream ----

void TelnetReceiver::feed(std::string_view in, std::string& text, std::string& reply) {
  // A byte of the data stream: line ends as the network writes them.
  auto data = [&](std::uint8_t c) {
    if (state_ == AfterCr) {
      state_ = Data;
      if (c == 0) return;  // CR NUL: a CR alone
      if (c == '\n') {
        text.push_back('\n');
        return;
      }
    }
    state_ = Data;
    if (c == IAC) {
      state_ = Iac;
    } else if (c == '\r') {
      text.push_back('\r');
      state_ = AfterCr;
    } else if (c == '\n') {
      text += "\r\n";  // a bare LF ends the line as CR LF does
    } else {
      text.push_back(static_cast<char>(c));
    }
  };
  // A subnegotiation that turns out to be none: what followed IAC SB and its option is text.
  auto noSubnegotiation = [&] {
    text += sub_;
    sub_.clear();
    state_ = Data;
  };
  for (char ch : in) {
    auto c = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case AfterCr:
      case Data:
        data(c);
        break;
      case Iac:
        if (c == IAC) {
          text.push_back(static_cast<char>(IAC));
          state_ = Data;
        } else if (c >= WILL && c <= DONT) {
          verb_ = c;
          state_ = Option;
        } else if (c == SB) {
          sub_.clear();
          state_ = SubOption;
        } else if (c >= SE) {
          state_ = Data;  // NOP, GA, AYT ...: no text
        } else {
          // No telnet command: the IAC and this byte are data.
          text.push_back(static_cast<char>(IAC));
          state_ = Data;
          data(c);
        }
        break;
      case Option:
        // Refuse whatever is offered or asked; the refusals themselves need no answer.
        if (verb_ == WILL || verb_ == DO) {
          reply.push_back(static_cast<char>(IAC));
          reply.push_back(static_cast<char>(verb_ == WILL ? DONT : WONT));
          reply.push_back(static_cast<char>(c));
        }
        state_ = Data;
        break;
      case SubOption:
        if (c == '\r' || c == '\n') {
          noSubnegotiation();
          data(c);
        } else {
          state_ = Sub;  // the option byte: never text
        }
        break;
      case Sub:
        if (c == IAC) {
          state_ = SubIac;
        } else if (c == '\r' || c == '\n') {
          noSubnegotiation();
          data(c);
        } else {
          sub_.push_back(static_cast<char>(c));
          if (sub_.size() > kMaxSubnegotiation) noSubnegotiation();
        }
        break;
      case SubIac:
        if (c == SE) {
          sub_.clear();
          state_ = Data;
        } else if (c == '\r' || c == '\n') {
          noSubnegotiation();
          data(c);
        } else {
          // IAC IAC is an FFh of the subnegotiation's data; another command inside it
          // counts as data too.
          state_ = Sub;
          sub_.push_back(static_cast<char>(c));
          if (sub_.size() > kMaxSubnegotiation) noSubnegotiation();
        }
        break;
    }
  }
}

void telnetEncode(std::uint8_t byte, std::string& out) {
  out.push_back(static_cast<char>(byte));
  if (byte == IAC) out.push_back(static_cast<char>(IAC));
  if (byte == '\r') out.push_back('\n');
}

void LoginPrompt::feed(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      line_.clear();
      continue;
    }
    line_.push_back(c);
    if (line_.size() > 32) line_.erase(0, line_.size() - 32);
  }
}

bool LoginPrompt::showing() const {
  std::size_t end = line_.find_last_not_of(" \t");
  if (end == std::string::npos) return false;
  std::string tail;
  for (std::size_t i = end + 1 >= 9 ? end + 1 - 9 : 0; i <= end; ++i) tail.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(line_[i]))));
  auto endsWith = [&](std::string_view s) { return tail.size() >= s.size() && tail.compare(tail.size() - s.size(), s.size(), s) == 0; };
  return endsWith("login:") || endsWith("call:") || endsWith("callsign:");
}

}  // namespace zum
