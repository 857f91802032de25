/*
 * Keeps one rigctld child on a port picked at construction and talks to it by running the rigctl
 * command. The port stays the same across stop() and start(), so a rigSetting() handed out earlier
 * remains valid. A positive pid_ is the mark of a running child, and the paths that reap the child
 * set it back to -1.
 */
#include "rigctld.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "harness.h"

namespace zum::test {

// Built by the first call and destroyed at the normal end of the program, which stops the child.
Rigctld& Rigctld::shared() {
  static Rigctld instance;
  return instance;
}

Rigctld::Rigctld() : port_(freePort()) { start(); }

Rigctld::~Rigctld() { stop(); }

std::string Rigctld::rigSetting() const { return "2 127.0.0.1:" + std::to_string(port_); }

bool Rigctld::start() {
  if (pid_ > 0) return true;
  if (port_ == 0) return false;
  std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ == 0) {
    execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (portAccepts(port_)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: not installed, port taken
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child runs but never took a connection; it is ended so that running() doesn't report it as
  // usable.
  stop();
  return false;
}

void Rigctld::freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void Rigctld::thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void Rigctld::stop() {
  if (pid_ <= 0) return;
  // A frozen process acts on SIGTERM only after it is continued; without this, waitpid would hang
  // after freeze().
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

long Rigctld::frequency() const {
  std::string cmd = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " f 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  char buf[256];
  long hz = 0;
  // The first line holds the frequency: "14025000" gives 14025000, and text that is no number
  // gives 0. The rest is read to the end so that rigctl isn't cut off while writing.
  if (fgets(buf, sizeof buf, p) != nullptr) hz = std::strtol(buf, nullptr, 10);
  while (fgets(buf, sizeof buf, p) != nullptr) {
  }
  pclose(p);
  return hz;
}

bool Rigctld::tune(long hz) const {
  std::string cmd = "rigctl -m 2 -r 127.0.0.1:" + std::to_string(port_) + " F " + std::to_string(hz) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) {
  }
  // The output is discarded; success is the command's exit status of 0.
  return pclose(p) == 0;
}

}  // namespace zum::test
