#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fstream>
#include <random>
#include <sstream>

#include "logger/program.h"
#include "platform/term/codepage.h"

namespace zum::test {

namespace fs = std::filesystem;

QuietSerialPorts::QuietSerialPorts() {
  for (int i = 0; i < 2; ++i) {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname(fd) == nullptr) {
      ::close(fd);
      continue;
    }
    masters_[i] = fd;
    paths_[i] = ::ptsname(fd);
  }
}

QuietSerialPorts::~QuietSerialPorts() {
  for (int fd : masters_) {
    if (fd >= 0) ::close(fd);
  }
}

QuietSerialPorts::Env QuietSerialPorts::around(Env env) const {
  const char* names[] = {"ZUM_COM1", "ZUM_COM2"};
  for (int i = 0; i < 2; ++i) {
    bool named = std::any_of(env.begin(), env.end(), [&](const auto& e) { return e.first == names[i]; });
    // Without a pseudo-terminal the port is a path that does not exist: still not the host's.
    if (!named) env.emplace_back(names[i], paths_[i].empty() ? "/nonexistent/zum-test-com" : paths_[i]);
  }
  return env;
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("zum-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  fs::create_directories((path_ / name).parent_path());
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

fs::path sourcePath(const std::string& relative) { return fs::path(ZUM_SOURCE_DIR) / relative; }
fs::path binaryPath(const std::string& relative) { return fs::path(ZUM_BINARY_DIR) / relative; }

std::string sj(const std::string& utf8) { return toCp932(utf8); }

ZumRun::ZumRun(std::vector<std::string> args) : machine(std::move(args), dir.path()) {}

void ZumRun::run() {
  try {
    exitCode = runZum(machine);
  } catch (const KeysExhausted&) {
    keysRanOut = true;
  }
}

int loopbackSocket(int& port, bool listening) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(s, 4) != 0) ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  port = ntohs(a.sin_port);
  return s;
}

int freePort() {
  int port = 0;
  int s = loopbackSocket(port, false);
  if (s < 0) return 0;
  ::close(s);
  return port;
}

bool portAccepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace zum::test
