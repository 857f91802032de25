// A DX cluster node standing in on 127.0.0.1 for a real zum (or a benchmark's): it takes one
// connection, sends its greeting and "login: ", reads the call sign line, then runs the
// test's feed with a function that sends text; the connection stays open until the node is
// destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zum::test {

class ClusterNode {
 public:
  using Send = std::function<void(const std::string&)>;
  // `feed` runs on the node's thread once the login came; `stopping` tells it to end early.
  using Feed = std::function<void(const Send& send, const std::atomic<bool>& stopping)>;
  explicit ClusterNode(Feed feed, std::string greeting = "Hello from the node\r\n");
  ~ClusterNode();
  ClusterNode(const ClusterNode&) = delete;
  ClusterNode& operator=(const ClusterNode&) = delete;

  int port() const { return port_; }
  // The line that answered the login prompt (empty until it came).
  bool loggedIn() const { return loggedIn_; }
  std::string login() const;

 private:
  void run();
  Feed feed_;
  std::string greeting_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false}, loggedIn_{false};
  std::string login_;
  std::thread thread_;
};

}  // namespace zum::test
