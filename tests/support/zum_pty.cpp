#include "zum_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "harness.h"

namespace zum::test {

using Clock = std::chrono::steady_clock;

ZumInPty::ZumInPty(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const std::string bin = binaryPath("zum").string();
  std::vector<std::string> argv{"zum"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (std::string& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    execv(bin.c_str(), cargs.data());
    _exit(127);
  }
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

ZumInPty::~ZumInPty() {
  kill();
  if (fd_ >= 0) close(fd_);
}

void ZumInPty::drain() {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd_, buf, sizeof buf)) > 0) {
    seen_.append(buf, static_cast<std::size_t>(n));
    if (seen_.size() > 8192) seen_.erase(0, seen_.size() - 4096);
  }
}

bool ZumInPty::waitForText(const std::string& text, std::chrono::seconds limit) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    drain();
    if (seen_.find(text) != std::string::npos) return true;
    if (!alive()) {
      drain();
      return seen_.find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void ZumInPty::send(const std::string& bytes) {
  drain();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) done += static_cast<std::size_t>(w);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ZumInPty::reaped(int status) {
  pid_ = -1;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool ZumInPty::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped(status);
    return false;
  }
  return true;
}

int ZumInPty::waitForExit(std::chrono::seconds limit) {
  auto until = Clock::now() + limit;
  while (alive() && Clock::now() < until) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drain();
  return alive() ? -1 : exitCode_;
}

void ZumInPty::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped(status);
  }
}

}  // namespace zum::test
