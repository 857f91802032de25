// The station network when things break: a position killed between logging and sending, the
// server killed while both positions log, a three-server cluster that loses a server. The
// servers are started once for the program.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "nats_server.h"
#include "../net/station_run.h"

namespace zum::test {
namespace {

class Servers : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!NatsServer::available()) return;
    single = std::make_unique<NatsServer>(singleStore.path());
    if (!single->start()) single.reset();
    std::vector<int> ports = {freePort(), freePort(), freePort()};
    std::string routes;
    for (int i = 0; i < 3; ++i) {
      clusterPorts.push_back(freePort());
      if (i) routes += ',';
      routes.append("nats://127.0.0.1:").append(std::to_string(clusterPorts.back()));
    }
    for (int i = 0; i < 3; ++i) {
      std::filesystem::path store = clusterStore.path() / std::to_string(i);
      cluster.push_back(std::make_unique<NatsServer>(
          store, std::vector<std::string>{"--server_name", std::string("n").append(std::to_string(i)),
                                          "--cluster_name", "zum", "--cluster",
                                          std::string("nats://127.0.0.1:").append(std::to_string(clusterPorts[i])),
                                          "--routes", routes},
          ports[static_cast<std::size_t>(i)]));
    }
  }
  void TearDown() override {
    single.reset();
    cluster.clear();
  }
  TempDir singleStore, clusterStore;
  std::unique_ptr<NatsServer> single;
  std::vector<int> clusterPorts;
  std::vector<std::unique_ptr<NatsServer>> cluster;
};
Servers* servers = static_cast<Servers*>(::testing::AddGlobalTestEnvironment(new Servers));

#define NEED_SERVER() \
  if (!servers->single) GTEST_SKIP() << "no nats-server"

std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> calls(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Runs first, before this process uses the NATS library: the child is a whole zum that
// logs a QSO with the server away and is killed with SIGKILL before it could send it.
TEST(Faults, APositionKilledBeforeItSentHasItsOutboxSentAtRestart) {
  NEED_SERVER();
  TempDir folder;
  const std::string away = "nats://127.0.0.1:" + std::to_string(freePort());
  const std::filesystem::path marker = folder / "logged";  // holds the child's folder
  pid_t child = ::fork();
  if (child == 0) {
    PositionRun a("A", away, {"KILLED"});
    a.logQso("K1AR", "001");
    a.action([&] {
      // Logged, on the disk, not sent: the run's folder is named in the marker, then the end.
      folder.write("where.tmp", a.dir.path().string());
      std::filesystem::rename(folder / "where.tmp", marker);
      for (;;) ::pause();
    });
    a.go();
    ::_exit(0);
  }
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(marker); }, 10000));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const std::filesystem::path left = folder.read("logged");
  PositionRun again("A", servers->single->url(), {"KILLED"});
  for (const char* f : {"KILLED.bin", "KILLED.out"}) again.dir.write(f, fileBytes(left / f));
  std::filesystem::remove_all(left);
  again.sendOutbox([&] { EXPECT_EQ(again.engine().outboxCount(), 1u); });
  std::vector<std::string> events = storedEvents(servers->single->url(), "KILLED");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(decodeEvent(events[0])->qso.callView().substr(0, 4), "K1AR");
}

TEST(Faults, TheServerKilledWhileBothLogAndStartedAgainLosesNothingAndCountsNothingTwice) {
  NEED_SERVER();
  PositionRun a("A", servers->single->url(), {"OUTAGE"}), b("B", servers->single->url(), {"OUTAGE"});
  std::atomic<int> phase{0};
  std::size_t seenAtA = 0, seenAtB = 0;
  auto script = [&](PositionRun& p, const std::string& prefix, std::size_t& seen) {
    p.action([&] { EXPECT_TRUE(p.waitCaughtUp()); });
    for (const std::string& c : calls(prefix, 5)) p.logQso(c, "001");
    p.action([&] {
      EXPECT_TRUE(p.waitSent());
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 3; }, 10000));  // the server is down
    });
    for (const std::string& c : calls(prefix + "X", 5)) p.logQso(c, "001");
    p.action([&] {
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 6; }, 10000));  // the server is back
      EXPECT_TRUE(p.waitSent(15000));
      EXPECT_TRUE(p.waitOthers(10, 15000));
      seen = p.engine().view().otherQsoCount();
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 8; }, 15000));
    });
    p.quit();
  };
  script(a, "K", seenAtA);
  script(b, "W", seenAtB);
  a.goInThread();
  b.goInThread();
  ASSERT_TRUE(waitUntil([&] { return phase >= 2; }, 10000));
  servers->single->stop(SIGKILL);
  ++phase;
  ASSERT_TRUE(waitUntil([&] { return phase >= 5; }, 10000));
  ASSERT_TRUE(servers->single->start());
  ++phase;
  a.join();
  b.join();
  EXPECT_EQ(seenAtA, 10u);
  EXPECT_EQ(seenAtB, 10u);
  EXPECT_EQ(a.records("OUTAGE.bin").size(), 10u);
  EXPECT_EQ(b.records("OUTAGE.bin").size(), 10u);
  EXPECT_EQ(storedEvents(servers->single->url(), "OUTAGE").size(), 20u);
  // The station's Cabrillo from the stream: every QSO of both positions once.
  a.dir.write("zum.cfg", "MYCALL JA1ZZZ\n");
  const std::string cmd = "cd " + a.dir.path().string() + " && " + binaryPath("zumcbr").string() + " --net " +
                          servers->single->url() + " --year 2026 OUTAGE > out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << a.dir.read("out.txt");
  EXPECT_NE(a.dir.read("out.txt").find("20 QSOs"), std::string::npos) << a.dir.read("out.txt");
}

TEST(Faults, AThreeServerClusterGoesOnWhenOneServerStops) {
  NEED_SERVER();
  for (auto& s : servers->cluster) ASSERT_TRUE(s->start());
  std::string urls;
  for (auto& s : servers->cluster) urls.append(urls.empty() ? "" : ",").append(s->url());
  // The cluster elects its JetStream leader before a stream can be made, and again when a
  // server stops: on a loaded machine that can take many seconds, so the waits are long
  // (each ends as soon as its condition holds).
  PositionRun a("A", urls, {"CLUSTER"}), b("B", urls, {"CLUSTER"});
  std::atomic<int> phase{0};
  std::size_t seenAtB = 0;
  a.action([&] { EXPECT_TRUE(a.waitCaughtUp(60000)); });
  a.logQso("K1AR", "001");
  a.action([&] {
    EXPECT_TRUE(a.waitSent(30000));
    ++phase;
    EXPECT_TRUE(waitUntil([&] { return phase >= 2; }, 30000));  // one server is stopped
  });
  a.logQso("W1AW", "002");
  a.action([&] {
    EXPECT_TRUE(a.waitSent(60000));
    ++phase;
    EXPECT_TRUE(waitUntil([&] { return phase >= 4; }, 60000));
  });
  a.quit();
  b.action([&] {
    EXPECT_TRUE(b.waitCaughtUp(60000));
    EXPECT_TRUE(waitUntil([&] { return phase >= 3; }, 90000));
    EXPECT_TRUE(b.waitOthers(2, 60000));
    seenAtB = b.engine().view().otherQsoCount();
    ++phase;
  });
  b.quit();
  a.goInThread();
  ASSERT_TRUE(waitUntil([&] { return phase >= 1; }, 30000));
  servers->cluster[0]->stop();
  ++phase;
  b.goInThread();
  a.join();
  b.join();
  EXPECT_EQ(seenAtB, 2u);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Faults, StationSerialsGoOnWithoutTheServerAndTheNumbersGivenTwiceAreListedOnceItIsBack) {
  NEED_SERVER();
  PositionRun a("A", servers->single->url(), {"DOUBLES"}), b("B", servers->single->url(), {"DOUBLES"});
  std::atomic<int> phase{0};
  std::string statusA, doubles;
  auto script = [&](PositionRun& p, const std::string& prefix) {
    p.dir.write("zum.cfg", "MYCALL JA1ZZZ\r\nNETSERIAL station\r\n");
    p.action([&] { EXPECT_TRUE(p.waitCaughtUp()); });
    for (int i = 1; i <= 3; ++i) p.logQso(prefix + std::to_string(i), "001");
    p.action([&] {
      EXPECT_TRUE(p.waitSent());
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 2; }, 10000));
      EXPECT_TRUE(p.waitOthers(3));  // the other's three
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 5; }, 10000));  // the server is down
    });
    for (int i = 4; i <= 5; ++i) p.logQso(prefix + std::to_string(i), "001");
    p.action([&] {
      p.machine.idle();
      if (&p == &a) statusA = trimmedRight(p.text(49, 1, 32));
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 8; }, 10000));  // the server is back
      EXPECT_TRUE(p.waitSent(15000));
      EXPECT_TRUE(p.waitOthers(5, 15000));
      ++phase;
      EXPECT_TRUE(waitUntil([&] { return phase >= 10; }, 15000));
    });
    if (&p == &a) {
      a.machine.pushKeys({keys::AltO, 0x5100});  // the station window's second page
      a.action([&] { doubles = trimmedRight(a.text(41, 4, 39)) + "|" + trimmedRight(a.text(41, 5, 39)) + "|" +
                              trimmedRight(a.text(41, 6, 39)); });
      a.machine.pushKey(keys::Esc);
    }
    p.quit();
  };
  script(a, "K1A");
  script(b, "W1A");
  a.goInThread();
  b.goInThread();
  ASSERT_TRUE(waitUntil([&] { return phase >= 4; }, 10000));
  servers->single->stop(SIGKILL);
  ++phase;
  ASSERT_TRUE(waitUntil([&] { return phase >= 7; }, 10000));
  ASSERT_TRUE(servers->single->start());
  ++phase;
  a.join();
  b.join();
  EXPECT_EQ(statusA, "NET A DOWN >2 serial not shared");
  std::vector<int> numbersA, numbersB;
  for (const QsoRecord& r : a.records("DOUBLES.bin")) numbersA.push_back(r.serial);
  for (const QsoRecord& r : b.records("DOUBLES.bin")) numbersB.push_back(r.serial);
  // Before the outage the counter gave 1 to 6; then each numbered on from 6 alone.
  EXPECT_EQ(numbersA.size(), 5u);
  EXPECT_EQ(std::vector<int>(numbersA.begin() + 3, numbersA.end()), (std::vector<int>{7, 8}));
  EXPECT_EQ(std::vector<int>(numbersB.begin() + 3, numbersB.end()), (std::vector<int>{7, 8}));
  EXPECT_EQ(doubles, "Serials given twice|serial 7 given twice: A K1A4, B W1A4|serial 8 given twice: A K1A5, B W1A5");
  // The station's Cabrillo names them on stderr.
  a.dir.write("zum.cfg", "MYCALL JA1ZZZ\r\nNETSERIAL station\r\n");
  const std::string cmd = "cd " + a.dir.path().string() + " && " + binaryPath("zumcbr").string() + " --net " +
                          servers->single->url() + " --year 2026 DOUBLES > out.txt 2> err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << a.dir.read("err.txt");
  EXPECT_EQ(a.dir.read("err.txt"),
            "zumcbr: serial 7 given twice: A K1A4, B W1A4\nzumcbr: serial 8 given twice: A K1A5, B W1A5\n");
}

}  // namespace
}  // namespace zum::test
