// Positions of a station on locked nats-servers: one that wants a user and password (an
// account of the station's), one that wants a token, one that speaks TLS with a certificate
// of a CA made here. The servers are started once for the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "../net/station_run.h"
#include "converter_support.h"
#include "nats_server.h"

namespace zum::test {
namespace {

class LockedServers : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!NatsServer::available()) return;
    keys.write("station.conf",
               "accounts {\n"
               "  STATION: {\n"
               "    jetstream: enabled\n"
               "    users: [ { user: run1, password: \"s3cret1\" }, { user: mult, password: \"s3cret2\" } ]\n"
               "  }\n"
               "}\n");
    users = std::make_unique<NatsServer>(usersStore.path(), std::vector<std::string>{"-c", (keys / "station.conf").string()});
    if (!users->start()) users.reset();
    token = std::make_unique<NatsServer>(tokenStore.path(), std::vector<std::string>{"--auth", "t0ken"});
    if (!token->start()) token.reset();
    // A CA of the test's own and a certificate for 127.0.0.1 signed by it.
    const std::string d = "'" + keys.path().string() + "'";
    const int status = std::system(("(cd " + d +
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=zum-test-ca"
              " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1"
              " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
              " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
              " -extfile ext.cnf) >/dev/null 2>&1").c_str());
    if (status == 0) {
      tls = std::make_unique<NatsServer>(
          tlsStore.path(), std::vector<std::string>{"--tls", "--tlscert", (keys / "server.pem").string(), "--tlskey",
                                                    (keys / "server.key").string()});
      if (!tls->start()) tls.reset();
    }
  }
  void TearDown() override {
    users.reset();
    token.reset();
    tls.reset();
  }
  TempDir keys, usersStore, tokenStore, tlsStore;
  std::unique_ptr<NatsServer> users, token, tls;
};
LockedServers* servers = static_cast<LockedServers*>(::testing::AddGlobalTestEnvironment(new LockedServers));

// "nats://user:password@127.0.0.1:port" (or tls://).
std::string withUser(const NatsServer& s, const std::string& user, const std::string& scheme = "nats") {
  return scheme + "://" + user + "@127.0.0.1:" + std::to_string(s.port());
}

// A position that logs one QSO and, where it is let in, sees `others` QSOs of the rest.
struct Outcome {
  std::string status, line;
  std::size_t seen = 0;
  std::size_t logged = 0;
};
Outcome logOne(PositionRun& p, const std::string& call, std::size_t others, bool letIn) {
  Outcome o;
  p.machine.setNow(*localDateTime(std::time(nullptr)));  // the server's clock
  p.action([&] {
    if (letIn) {
      EXPECT_TRUE(p.waitCaughtUp());
      EXPECT_TRUE(p.waitOthers(others));
      o.seen = p.engine().view().otherQsoCount();
    } else {
      EXPECT_TRUE(waitUntil([&] {
        p.machine.idle();
        return p.engine().state() == LinkState::Refused;
      }));
      p.machine.idle();  // the line on row 3
    }
    o.line = trimmedRight(p.text(1, 3, 80));
  });
  p.logQso(call, "001");
  p.action([&] {
    if (letIn) {
      EXPECT_TRUE(p.waitSent());
    }
    p.machine.idle();
    o.status = trimmedRight(p.text(49, 1, 32));
  });
  p.quit();
  p.go();
  o.logged = p.records("TEST.bin").size();
  EXPECT_EQ(p.exitCode, 1);
  return o;
}

TEST(LockedServer, UsersOfTheStationsAccountShareAndAClientWithoutCredentialsIsRefused) {
  if (!servers->users) GTEST_SKIP() << "no nats-server";
  PositionRun run1("RUN1", withUser(*servers->users, "run1:s3cret1"));
  Outcome a = logOne(run1, "K1AR", 0, true);
  EXPECT_EQ(a.status, "NET RUN1 up");
  PositionRun mult("MULT", withUser(*servers->users, "mult:s3cret2"));
  Outcome b = logOne(mult, "W1AW", 1, true);
  EXPECT_EQ(b.seen, 1u);
  // Without credentials, and with a wrong password: refused, said in one line, logs alone.
  for (const std::string& url : {servers->users->url(), withUser(*servers->users, "run1:wrong")}) {
    SCOPED_TRACE(url);
    PositionRun other("SPY", url);
    Outcome c = logOne(other, "N1MM", 0, false);
    EXPECT_EQ(c.status, "NET SPY REFUSED >1");
    EXPECT_EQ(c.line, "NET: the server refused SPY (authorisation failed); this position logs alone");
    EXPECT_EQ(c.logged, 1u);
  }
  // A foreign client without credentials can neither read the stream nor publish into it.
  std::vector<std::string> events;
  std::string error;
  EXPECT_FALSE(readNatsStream({servers->users->url()}, "TEST", events, error));
  EXPECT_EQ(error, "authorisation failed");
  NetLinkConfig c;
  c.servers = {servers->users->url()};
  c.stream = "TEST";
  c.position = "SPY";
  auto link = makeNatsLink(c);
  link->start([](const StoredEvent&) {}, [](std::string_view) {});
  EXPECT_TRUE(waitUntil([&] { return !link->refusal().empty(); }));
  EXPECT_FALSE(link->publishEvent("SPY-1", "x"));
  link->stop();
  EXPECT_TRUE(readNatsStream({withUser(*servers->users, "run1:s3cret1")}, "TEST", events, error)) << error;
  EXPECT_EQ(events.size(), 2u);
}

TEST(LockedServer, ATokenFromZumCfgAndTheStationsCabrilloWithIt) {
  if (!servers->token) GTEST_SKIP() << "no nats-server";
  PositionRun a("A", servers->token->url());
  a.dir.write("zum.cfg", "MYCALL JA1ZZZ\r\nNETTOKEN t0ken\r\n");
  Outcome in = logOne(a, "K1AR", 0, true);
  EXPECT_EQ(in.status, "NET A up");
  PositionRun b("B", servers->token->url());
  b.dir.write("zum.cfg", "NETTOKEN wrong\r\n");
  Outcome out = logOne(b, "W1AW", 0, false);
  EXPECT_EQ(out.status, "NET B REFUSED >1");
  // zumcbr --net takes the token from zum.cfg as the positions do.
  ProgramRun cbr = runProgram("zumcbr", a.dir.path(), {"--net", servers->token->url(), "--year", "1999", "TEST"});
  EXPECT_EQ(cbr.exitCode, 0) << cbr.err;
  EXPECT_NE(cbr.out.find("1 QSOs"), std::string::npos) << cbr.out;
  b.dir.write("zum.cfg", "MYCALL JA1ZZZ\r\n");
  copyCountryFile(b.dir.path());
  cbr = runProgram("zumcbr", b.dir.path(), {"--net", servers->token->url(), "--year", "1999", "TEST"});
  EXPECT_EQ(cbr.exitCode, 1);
  EXPECT_NE(cbr.err.find("authorisation failed"), std::string::npos) << cbr.err;
}

TEST(LockedServer, TlsWithTheStationsOwnCa) {
  if (!servers->tls) GTEST_SKIP() << "no nats-server or openssl";
  const std::string url = "tls://127.0.0.1:" + std::to_string(servers->tls->port());
  PositionRun a("A", url);
  a.dir.write("zum.cfg", "NETCA " + (servers->keys / "ca.pem").string() + "\r\n");
  Outcome in = logOne(a, "K1AR", 0, true);
  EXPECT_EQ(in.status, "NET A up");
  // Without the CA the server's certificate is not trusted.
  PositionRun b("B", url);
  Outcome out = logOne(b, "W1AW", 0, false);
  EXPECT_EQ(out.status, "NET B REFUSED >1");
  EXPECT_NE(out.line.find("TLS failed"), std::string::npos) << out.line;
}

}  // namespace
}  // namespace zum::test
