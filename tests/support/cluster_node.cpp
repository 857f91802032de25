/*
 * Plays the server end of one TCP session on a background thread. The test thread and run() meet
 * in two atomics: stop_ asks the thread to finish, and loggedIn_ reports that a whole line came.
 * login_ is written before that flag rises, so login() reads the text after it is complete.
 */
#include "cluster_node.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "harness.h"

namespace zum::test {

ClusterNode::ClusterNode(Feed feed, std::string greeting) : feed_(std::move(feed)), greeting_(std::move(greeting)) {
  listen_ = loopbackSocket(port_);
  thread_ = std::thread([this] { run(); });
}

ClusterNode::~ClusterNode() {
  // Setting the flag comes before the join, because run() holds its connection open until it sees
  // it.
  stop_ = true;
  thread_.join();
  if (listen_ >= 0) ::close(listen_);
}

std::string ClusterNode::login() const { return loggedIn_ ? login_ : std::string(); }

void ClusterNode::run() {
  int fd = -1;
  while (!stop_ && fd < 0 && listen_ >= 0) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) fd = ::accept(listen_, nullptr, nullptr);
  }
  if (fd < 0) return;
  const Send send = [fd](const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
  send(greeting_ + "login: ");
  std::string got;
  while (!stop_ && got.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  // "JA1ABC\r\n" is cut at the CR and gives JA1ABC.
  login_ = got.substr(0, got.find_first_of("\r\n"));
  loggedIn_ = got.find('\n') != std::string::npos;
  if (feed_ && loggedIn_) feed_(send, stop_);
  while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(fd);
}

}  // namespace zum::test
