/*
 * Runs a program on a pseudo-terminal while a thread of its own collects the output. That thread
 * appends to out_ under mutex_ and signals grew_; the waiting methods sleep on this condition and
 * don't read the terminal themselves. The exit status is collected once, in wait(), and kept for
 * later calls. At the end the program is killed if need be, then the thread is joined, then the
 * terminal is closed.
 */
#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace zum::test {

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir, const Env& env,
                       unsigned short rows, unsigned short cols) {
  // Everything the child needs is made before the fork: it only changes folder and execs.
  std::vector<std::string> vars;
  // Drops the old entry before adding the new one, so a name appears once; a null value just
  // removes it. The "=" in the comparison keeps TERM from matching a name such as TERMINFO.
  auto set = [&](const std::string& key, const std::string* value) {
    std::erase_if(vars, [&](const std::string& v) { return v.rfind(key + "=", 0) == 0; });
    if (value != nullptr) vars.push_back(key + "=" + *value);
  };
  for (char** e = environ; *e != nullptr; ++e) vars.emplace_back(*e);
  set("TMUX", nullptr);
  const std::string term = "xterm-256color";
  set("TERM", &term);
  // Applied last, so the test's values win over the inherited ones and over the TERM set above.
  for (const auto& [k, v] : env) set(k, &v);
  std::vector<char*> envp, args;
  // These pointers refer into the strings of `vars`, which must not change from here until the
  // exec.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string folder = dir.string();

  winsize ws{rows, cols, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    // The exit codes tell the failures apart: 126 for the folder, 127 for the program. _exit
    // leaves the test's exit handlers and buffered output, copied by the fork, alone.
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  reader_ = std::thread([this] { drain(); });
}

PtyProgram::~PtyProgram() {
  // Once reaped, the pid may belong to another process, so it must not be signalled any more.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    wait(5000);
  }
  {
    std::lock_guard l(mutex_);
    stop_ = true;
  }
  // The lock is released by now, as drain() needs it to see stop_. The join comes before the close
  // because the thread still polls master_.
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
}

void PtyProgram::drain() {
  char buf[8192];
  for (;;) {
    {
      std::lock_guard l(mutex_);
      if (stop_) return;
    }
    pollfd p{master_, POLLIN, 0};
    // The short timeout lets the loop look at stop_ again even when the program writes nothing.
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // From here on poll returns at once, so without the pause the loop would spin until the
      // destructor sets stop_.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the program is gone (EIO)
      continue;
    }
    {
      std::lock_guard l(mutex_);
      out_.append(buf, static_cast<std::size_t>(n));
    }
    grew_.notify_all();
  }
}

void PtyProgram::type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take just part of the bytes; the loop goes on from there.
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string PtyProgram::output() const {
  std::lock_guard l(mutex_);
  return out_;
}

std::size_t PtyProgram::outputSize() const {
  std::lock_guard l(mutex_);
  return out_.size();
}

bool PtyProgram::waitFor(const std::string& text, std::size_t from, int ms) const {
  std::unique_lock l(mutex_);
  return grew_.wait_for(l, std::chrono::milliseconds(ms),
                        [&] { return out_.size() > from && out_.find(text, from) != std::string::npos; });
}

std::chrono::steady_clock::time_point PtyProgram::waitForMoreThan(std::size_t size, int ms) const {
  std::unique_lock l(mutex_);
  if (!grew_.wait_for(l, std::chrono::milliseconds(ms), [&] { return out_.size() > size; })) {
    return std::chrono::steady_clock::time_point::max();
  }
  return std::chrono::steady_clock::now();
}

void PtyProgram::settle(int quietMs) const {
  std::unique_lock l(mutex_);
  // Each new output starts the quiet time afresh. The 100 rounds bound this for a program that
  // never stops drawing: about 30 seconds at 300 ms.
  for (int i = 0; i < 100; ++i) {
    std::size_t seen = out_.size();
    if (!grew_.wait_for(l, std::chrono::milliseconds(quietMs), [&] { return out_.size() != seen; })) return;
  }
}

int PtyProgram::wait(int ms) {
  if (pid_ <= 0) return -1;
  for (int waited = 0; !reaped_; waited += 10) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // A program ended by SIGKILL (9) gives 137. The value stays in status_, so another call
      // returns it without waiting.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
      break;
    }
    if (waited >= ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

}  // namespace zum::test
