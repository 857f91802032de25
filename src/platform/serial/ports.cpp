#include "platform/serial/ports.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"

namespace zum {

namespace {

std::string portPath(Machine& m, const char* name, int n, int max, const char* device) {
  if (n < 1 || n > max) return {};
  std::string over = m.getEnv(std::string("ZUM_") + name + std::to_string(n));
  if (!over.empty()) return over;
  return std::string(device) + std::to_string(n - 1);
}

}  // namespace

std::string serialPortPath(Machine& m, int n) { return portPath(m, "COM", n, 4, "/dev/ttyS"); }
std::string printerPortPath(Machine& m, int n) { return portPath(m, "LPT", n, 3, "/dev/parport"); }

bool portDeviceExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st{};
  return ::stat(std::string(path).c_str(), &st) == 0;
}

bool isParallelDevicePath(std::string_view path) { return path.find("parport") != std::string_view::npos; }


namespace {

// A serial port's modem control lines: DTR and RTS follow bits 0 and 1 of the keying
// register; the other bits are kept only in the register.
class SerialLines : public PortDevice {
 public:
  explicit SerialLines(int fd) : fd_(fd) {
    int both = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &both);  // the open raised them: the key line starts up
  }
  ~SerialLines() override {
    int both = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &both);
    ::close(fd_);
  }
  void writeControl(std::uint8_t v) override {
    std::uint8_t changed = static_cast<std::uint8_t>((v ^ control_) & 0x03);
    control_ = v;
    int set = 0, clear = 0;
    if (changed & 0x01) (v & 0x01 ? set : clear) |= TIOCM_DTR;
    if (changed & 0x02) (v & 0x02 ? set : clear) |= TIOCM_RTS;
    if (set) ::ioctl(fd_, TIOCMBIS, &set);
    if (clear) ::ioctl(fd_, TIOCMBIC, &clear);
  }
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override { data_ = v; }
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override { return 0xFF; }
  void releaseLines() override {
    control_ = 0;
    int both = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &both);
  }

 private:
  int fd_;
  std::uint8_t control_ = 0, data_ = 0;
};

// A parallel port through ppdev, claimed for the whole run.
class ParallelPort : public PortDevice {
 public:
  explicit ParallelPort(int fd) : fd_(fd) {
    writeData(0);
    writeControl(0);
  }
  ~ParallelPort() override {
    writeData(0);
    writeControl(0);
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
  }
  void writeControl(std::uint8_t v) override {
    control_ = v;
    unsigned char c = v;
    ::ioctl(fd_, PPWCONTROL, &c);
  }
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override {
    data_ = v;
    unsigned char d = v;
    ::ioctl(fd_, PPWDATA, &d);
  }
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override {
    unsigned char s = 0xFF;
    if (::ioctl(fd_, PPRSTATUS, &s) != 0) return 0xFF;
    return s;
  }

 private:
  int fd_;
  std::uint8_t control_ = 0, data_ = 0;
};

// A file standing for a keying port: every write of a register is appended to it as a line
// "<microseconds> control <hex>" or "<microseconds> data <hex>" (the system's monotonic
// clock), so the key and PTT lines can be watched without an interface.
class LineLog : public PortDevice {
 public:
  explicit LineLog(int fd) : fd_(fd) {}
  ~LineLog() override { ::close(fd_); }
  void writeControl(std::uint8_t v) override {
    control_ = v;
    log("control", v);
  }
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override {
    data_ = v;
    log("data", v);
  }
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override { return 0xFF; }

 private:
  void log(const char* reg, std::uint8_t v) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[64];
    int n = std::snprintf(line, sizeof line, "%lld %s %02X\n",
                          static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000, reg, v);
    if (n > 0 && ::write(fd_, line, static_cast<std::size_t>(n)) < 0) {
      // A full disk loses the log, never the keying.
    }
  }
  int fd_;
  std::uint8_t control_ = 0, data_ = 0;
};

}  // namespace

std::unique_ptr<PortDevice> openPortLineLog(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<LineLog>(fd);
}

std::unique_ptr<PortDevice> openPortDevice(const std::string& path, bool parallel, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (parallel) {
    if (::ioctl(fd, PPCLAIM) != 0) {
      error = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<ParallelPort>(fd);
  }
  // Hang-up on close, set first thing: when the last descriptor of the port closes -- also
  // when zum is killed and the kernel closes it -- the port drops DTR and RTS, so a zum that
  // cannot release its lines itself still leaves the rig unkeyed.
  termios t{};
  if (::tcgetattr(fd, &t) == 0 && !(t.c_cflag & HUPCL)) {
    t.c_cflag |= HUPCL;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SerialLines>(fd);
}

void PortRecorder::writeControl(std::uint8_t v) {
  control_ = v;
  writes_.push_back({now(), Control, v});
}

void PortRecorder::writeData(std::uint8_t v) {
  data_ = v;
  writes_.push_back({now(), Data, v});
}

std::vector<PortRecorder::Edge> PortRecorder::keyEdges() const {
  std::vector<Edge> edges;
  bool down = false;
  for (const auto& w : writes_) {
    if (w.reg != Control) continue;
    bool d = (w.value & 0x01) != 0;
    if (d != down) edges.push_back({w.when, d});
    down = d;
  }
  return edges;
}

}  // namespace zum
