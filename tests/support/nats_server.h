// nats-server processes for the tests: started with JetStream on 127.0.0.1 at a free port
// with a store of their own, stopped (or killed) by the test, started again on the same
// port and store.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace zum::test {

class NatsServer {
 public:
  // extra: further arguments (a cluster's name, routes).
  NatsServer(std::filesystem::path store, std::vector<std::string> extra = {}, int port = 0)
      : store_(std::move(store)), extra_(std::move(extra)), port_(port ? port : freePort()) {}
  ~NatsServer() { stop(SIGKILL); }
  NatsServer(const NatsServer&) = delete;
  NatsServer& operator=(const NatsServer&) = delete;

  static bool available() { return ::access(kPath, X_OK) == 0; }

  bool start() {
    std::vector<std::string> args = {kPath, "-js", "-a", "127.0.0.1", "-p", std::to_string(port_), "-sd",
                                     store_.string()};
    args.insert(args.end(), extra_.begin(), extra_.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execv(kPath, argv.data());
      ::_exit(127);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!portAccepts(port_)) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it ended (its port taken meanwhile)
        pid_ = -1;
        return false;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void stop(int sig = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, sig);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // A signal to the running server (SIGSTOP: it freezes, SIGCONT: it goes on).
  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  int port() const { return port_; }
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr const char* kPath = "/usr/sbin/nats-server";
  std::filesystem::path store_;
  std::vector<std::string> extra_;
  int port_;
  pid_t pid_ = -1;
};

// One server with JetStream for a whole test program (a gtest environment: register it
// with ::testing::AddGlobalTestEnvironment); `server` is null where none could be started.
class OneNatsServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!NatsServer::available()) return;
    server = std::make_unique<NatsServer>(store.path());
    if (!server->start()) server.reset();
  }
  void TearDown() override { server.reset(); }
  TempDir store;
  std::unique_ptr<NatsServer> server;
};

}  // namespace zum::test
