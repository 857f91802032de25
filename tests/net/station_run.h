// Positions of a station on the headless machine: each a whole zum with the station
// network, on the in-memory hub or a real NATS server, run on the test's thread or on a
// thread of its own (two positions at once).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../e2e/logger_run.h"
#include "keyer/keyer_subsystems.h"
#include "net/net_subsystems.h"
#include "packet/packet_subsystems.h"
#include "tools/tool_subsystems.h"

namespace zum::test {

// Polls until pred holds, for at most ms of real time.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct PositionRun : LoggerRun {
  // A position of the station logging to TEST.bin; `servers` is the NET setting's first word.
  PositionRun(const std::string& position, const std::string& servers = "nats://memory", std::vector<std::string> args = {"TEST"})
      : LoggerRun(std::move(args)), position(position) {
    machine.setEnv("ZUM_NET", servers + " " + position);
    options.reconnectWaitMs = 20;
    options.requestTimeoutMs = 500;
  }
  void onHub(MemoryNetHub& hub) {
    options.makeLink = [&hub](const NetLinkConfig& c) { return makeMemoryLink(hub, c); };
  }
  ~PositionRun() {
    if (thread.joinable()) thread.join();
  }

  // The whole zum, with a cluster's TNC stand-in behind COM1.
  void withCluster() {
    machine.setEnv("ZUM_COM1", "/dev/zum-test-tnc");
    tnc = machine.serialStandIn("/dev/zum-test-tnc");
  }

  std::string position;
  NetOptions options;
  ZumProgram* program = nullptr;
  NetParts* net = nullptr;  // while the run is on
  PacketTerminal* terminal = nullptr;  // withCluster
  std::shared_ptr<LineStandIn> tnc;
  std::thread thread;

  void go() {
    runWith([this](ZumProgram& p) -> std::unique_ptr<Subsystems> {
      program = &p;
      if (tnc) {
        auto s = std::make_unique<WithNet<WithPacket<WithTools<KeyerSubsystems>>>>(p, options);
        net = &s->net();
        terminal = &s->packet().terminal();
        return s;
      }
      auto s = std::make_unique<WithNet<ToolSubsystems>>(p, options);
      net = &s->net();
      return s;
    });
  }
  void goInThread() {
    thread = std::thread([this] { go(); });
  }
  void join() { thread.join(); }

  // ---- for actions, on the run's own thread ----
  NetEngine& engine() { return *net->engine(); }
  // Waits until the position has read the stream to its end (and taken it in).
  bool waitCaughtUp(int ms = 5000) {
    return waitUntil([this] {
      engine().sync(program->log());
      return engine().caughtUp();
    }, ms);
  }
  // Waits until the view holds n QSOs of the other positions.
  bool waitOthers(std::size_t n, int ms = 5000) {
    return waitUntil([this, n] {
      engine().sync(program->log());
      return engine().view().otherQsoCount() >= n;
    }, ms);
  }
  // Waits until the outbox is empty (the main flow settles the numbers with the stream
  // before anything is sent, so it takes in what arrives meanwhile).
  bool waitSent(int ms = 5000) {
    return waitUntil([this] {
      engine().sync(program->log());
      return engine().outboxCount() == 0;
    }, ms);
  }
  void action(std::function<void()> fn) { machine.pushAction(std::move(fn)); }

  // ---- whole runs ----
  // The position reads the stream to its end, `look` sees what it has, and it quits.
  void readStream(const std::function<void()>& look) {
    action([this, look] {
      EXPECT_TRUE(waitCaughtUp());
      look();
    });
    quit();
    go();
  }
  // The position runs until its outbox is sent (`first` before it waits).
  void sendOutbox(const std::function<void()>& first = {}) {
    action([this, first] {
      if (first) first();
      EXPECT_TRUE(waitCaughtUp());
      EXPECT_TRUE(waitSent());
    });
    quit();
    go();
  }
};

inline std::string trimmedRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The events a NATS stream holds (none, and a failure, when it cannot be read).
inline std::vector<std::string> storedEvents(const std::string& url, const std::string& stream) {
  std::vector<std::string> events;
  std::string error;
  EXPECT_TRUE(readNatsStream({url}, stream, events, error)) << error;
  return events;
}

}  // namespace zum::test
