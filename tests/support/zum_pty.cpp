/*
 * Runs zum on a non-blocking pseudo-terminal without a reader thread: output is taken in when a
 * method calls drain(). The waiting methods therefore keep draining while they look for text,
 * growth or the end of the process. What is read goes to all_, which is searched and whose length
 * serves as a mark, and to seen_, which is kept short. The child is reaped by alive() or kill(),
 * and both then set pid_ to -1.
 */
#include "zum_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "harness.h"

namespace zum::test {

using Clock = std::chrono::steady_clock;

ZumInPty::ZumInPty(const std::filesystem::path& dir, const std::vector<std::string>& args, const Env& env,
                   const std::string& program, Startup startup) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const char* other = std::getenv("ZUM_BINARY");
  // The `program` argument comes first, then a ZUM_BINARY that isn't empty, then the built zum.
  const std::string bin = !program.empty() ? program : other != nullptr && *other ? other : binaryPath("zum").string();
  std::vector<std::string> argv{bin};
  if (startup == Startup::Quick) argv.emplace_back("/Q");
  argv.insert(argv.end(), args.begin(), args.end());
  const Env childEnv = com_.around(env);
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    // The folder changes before the exec, so a relative path in `bin` is looked up from `dir`.
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    unsetenv("TMUX");
    // ThreadSanitizer's runtime sleeps a second when a process ends with threads still
    // running (as zum's quit deadline ends it): the end's timing stays zum's own.
    if (const char* tsan = getenv("TSAN_OPTIONS")) setenv("TSAN_OPTIONS", (std::string(tsan) + ":atexit_sleep_ms=0").c_str(), 1);
    // Set last, so a test can override TERM and the other values above.
    for (const auto& [name, value] : childEnv) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    execv(bin.c_str(), a.data());
    _exit(127);
  }
  // With this, read returns at once when nothing is waiting, which is what ends the loop in
  // drain().
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

ZumInPty::~ZumInPty() {
  kill();
  if (fd_ >= 0) close(fd_);
}

void ZumInPty::drain() {
  if (fd_ < 0) return;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd_, buf, sizeof buf)) > 0) {
    seen_.append(buf, static_cast<std::size_t>(n));
    all_.append(buf, static_cast<std::size_t>(n));
    // Cutting back to half the limit avoids shifting the string at each read: 8200 bytes lose
    // their first 4104 and keep the last 4096.
    if (seen_.size() > 8192) seen_.erase(0, seen_.size() - 4096);
  }
}

bool ZumInPty::waitForText(const std::string& text, int seconds, std::size_t from) {
  auto found = [&] { return all_.size() > from && all_.find(text, from) != std::string::npos; };
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    drain();
    if (found()) return true;
    if (!alive()) {
      // The program may have drawn its last bytes between the drain above and its end, so they are
      // read before the answer is given.
      drain();
      return found();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

Clock::time_point ZumInPty::waitForMoreThan(std::size_t size, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    drain();
    if (all_.size() > size) return Clock::now();
    // Sleeping in poll, not for fixed steps, brings the returned time close to the moment the
    // output came.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return Clock::time_point::max();
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

void ZumInPty::settle(int quietMs) {
  for (int i = 0; i < 100; ++i) {
    std::size_t before = all_.size();
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) return;
    drain();
    // After the program's end poll can report a hang-up at once with nothing to read; this stops
    // the loop then.
    if (all_.size() == before && !alive()) return;
  }
}

bool ZumInPty::waitForEntryScreen(int seconds) { return waitForText("WPM", seconds); }

void ZumInPty::send(const std::string& bytes) {
  // Makes room first, so that a program held up by a full terminal can get back to reading its
  // input.
  drain();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) done += static_cast<std::size_t>(w);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ZumInPty::hangUp() {
  if (fd_ >= 0) close(fd_);
  // The -1 makes drain() do nothing and keeps the destructor from closing the descriptor a second
  // time.
  fd_ = -1;
}

bool ZumInPty::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    // An end by SIGSEGV (11) gives 139. It must be stored here, since a child can be reaped just
    // once; later calls return false from the first line.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// SIGKILL can't be caught, so the wait may block. The status is dropped: exitCode_ stays as it
// was.
void ZumInPty::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

int ZumInPty::waitForExit(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (alive() && Clock::now() < until) {
    // A program blocked on a full terminal could never reach its end, so the output is taken while
    // waiting.
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  drain();  // what it wrote last, before it ended
  return alive() ? -1 : exitCode_;
}

}  // namespace zum::test
