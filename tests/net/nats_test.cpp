// Positions over a real nats-server with JetStream (one server for the whole program; each
// test its own log name, so its own stream).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <numeric>

#include "converter/contest_log.h"
#include "converter_support.h"
#include "nats_server.h"
#include "platform/rig.h"
#include "station_run.h"

namespace zum::test {
namespace {

OneNatsServer* env = static_cast<OneNatsServer*>(::testing::AddGlobalTestEnvironment(new OneNatsServer));

struct NatsPosition : PositionRun {
  NatsPosition(const std::string& pos, const std::string& log) : PositionRun(pos, env->server->url(), {log}) {}
};

#define NEED_SERVER() \
  if (!env->server) GTEST_SKIP() << "no nats-server"

TEST(Nats, TwoRunningPositionsShareACallWithinASecond) {
  NEED_SERVER();
  NatsPosition a("A", "SHARE"), b("B", "SHARE");
  std::atomic<int> step{0};
  std::int64_t seenAfterMs = -1;
  std::string where;
  a.action([&] { EXPECT_TRUE(a.waitCaughtUp()); step = 1; EXPECT_TRUE(waitUntil([&] { return step >= 2; })); });
  a.logQso("JA1ABC", "001");
  a.action([&] { EXPECT_TRUE(waitUntil([&] { return step >= 3; })); });
  a.quit();
  b.action([&] {
    EXPECT_TRUE(b.waitCaughtUp());
    EXPECT_TRUE(waitUntil([&] { return step >= 1; }));
    auto t0 = std::chrono::steady_clock::now();
    step = 2;
    EXPECT_TRUE(b.waitOthers(1, 1000));
    seenAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  });
  b.machine.typeText("JA1ABC");
  b.machine.pushKey(keys::Enter);
  b.action([&] { where = b.text(26, 23, 9); });
  b.machine.pushPause(1);  // the key after DUPE comes after it appeared
  b.machine.pushKey(keys::Enter);
  b.machine.typeText("b");
  b.logQso("JA1ABC", "001");
  b.action([&] {
    EXPECT_TRUE(b.waitSent());
    step = 3;
  });
  b.quit();
  a.goInThread();
  b.goInThread();
  a.join();
  b.join();
  EXPECT_GE(seenAfterMs, 0);
  EXPECT_LT(seenAfterMs, 1000);
  EXPECT_EQ(where, "@A       ");
  EXPECT_EQ(b.records("SHARE.bin").size(), 1u);
  EXPECT_EQ(storedEvents(env->server->url(), "SHARE").size(), 2u);
}

TEST(Nats, ARestartRebuildsTheViewAndAResentOutboxIsStoredOnce) {
  NEED_SERVER();
  NatsPosition a("A", "REPLAY");
  a.logQso("K1AR", "001");
  a.logQso("W1AW", "002");
  a.sendOutbox();
  // The outbox as a crash would have left it, with both events still in it.
  std::string out = a.dir.read("REPLAY.out");
  std::string header = out.substr(0, kEventSize);
  for (int i = 4; i < 8; ++i) header[static_cast<std::size_t>(i)] = 0;
  a.dir.write("REPLAY.out", header + out.substr(kEventSize));
  NatsPosition again("A", "REPLAY");
  again.dir.write("REPLAY.bin", a.dir.read("REPLAY.bin"));
  again.dir.write("REPLAY.out", a.dir.read("REPLAY.out"));
  again.sendOutbox();
  NatsPosition b("B", "REPLAY");
  std::size_t seen = 0;
  b.readStream([&] { seen = b.engine().view().otherQsoCount(); });
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(storedEvents(env->server->url(), "REPLAY").size(), 2u);
}

TEST(Nats, TheRadiosFrequencyGoesWithTheQsoAndTheStationsCabrilloIsDatedLikeALocalLog) {
  NEED_SERVER();
  NatsPosition a("A", "FREQ");
  a.dir.write("zum.cfg", "RIG 1\r\nMYCALL JA1ZZZ\r\n");
  a.machine.pushPause(RigLink::kPollMs + 1);  // the radio's link opens it
  a.machine.pushAction([&] { ASSERT_TRUE(a.machine.rig() && a.machine.rig()->setFrequency(21025300)); });
  a.machine.pushPause(RigLink::kPollMs + 1);
  a.logQso("K1AR", "001");
  a.logQso("W1AW", "002");
  // Edit mode: the first QSO's call mended; it keeps its frequency.
  a.machine.pushKeys({keys::Up, keys::Up, keys::Enter});
  a.machine.typeText("w");
  a.machine.typeText("K1ZZ");
  a.machine.pushKeys({keys::Enter, keys::Esc});
  a.sendOutbox();
  ASSERT_EQ(frequenciesIn(a.dir, "FREQ.frq"), (std::vector<QsoFrequency>{210253, 210253}));

  NatsPosition b("B", "FREQ");
  std::vector<std::pair<std::string, QsoFrequency>> seen;
  b.readStream([&] {
    for (const LogEntry& e : b.engine().view().position("A")->qsos) seen.emplace_back(e.callText.str(), e.frequency);
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, QsoFrequency>>{{"K1ZZ", 210253}, {"W1AW", 210253}}));

  // The station's Cabrillo from the stream writes the frequency in kHz; without --year the
  // day the stream's first event was stored (just now) dates the November QSOs, as a log
  // file's date would ...
  TempDir elsewhere;
  elsewhere.write("zum.cfg", "MYCALL JA1ZZZ\n");
  copyCountryFile(elsewhere.path());
  ProgramRun cbr = runProgram("zumcbr", elsewhere.path(), {"--net", env->server->url(), "FREQ"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  const DateTime today = *localDateTime(std::time(nullptr));
  const std::string year = std::to_string(qsoYear(11, today.year, today.month));
  const std::string text = elsewhere.read("FREQ.cbr");
  EXPECT_NE(text.find("QSO: 21025 PH " + year + "-11-27 0300 JA1ZZZ         59 001    K1ZZ"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("QSO: 21000"), std::string::npos) << text;
  // ... and a log file of that name here decides as it does for a local log.
  elsewhere.write("FREQ.bin", a.dir.read("FREQ.bin"));
  setModifiedDate(elsewhere.path() / "FREQ.bin", 2024, 12, 1);
  cbr = runProgram("zumcbr", elsewhere.path(), {"--net", env->server->url(), "FREQ"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  EXPECT_NE(elsewhere.read("FREQ.cbr").find("QSO: 21025 PH 2024-11-27"), std::string::npos);
}

TEST(Nats, ASecondRunOfOnePositionNameIsRefused) {
  NEED_SERVER();
  NatsPosition first("A", "CLASH"), second("A", "CLASH");
  std::atomic<bool> done{false}, ready{false};
  first.action([&] {
    EXPECT_TRUE(first.waitCaughtUp());
    ready = true;
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 10000));
  });
  first.quit();
  first.goInThread();
  ASSERT_TRUE(waitUntil([&] { return ready.load(); }));
  LinkState seen = LinkState::Down;
  second.action([&] {
    waitUntil([&] { return second.engine().state() == LinkState::NameInUse; });
    seen = second.engine().state();
  });
  second.machine.pushKey(keys::Enter);
  second.quit();
  second.go();
  done = true;
  first.join();
  EXPECT_EQ(seen, LinkState::NameInUse);
}

TEST(Nats, AnUnreachableServerDelaysNothing) {
  PositionRun a("A", "nats://127.0.0.1:" + std::to_string(freePort()), {"AWAY"});
  auto t0 = std::chrono::steady_clock::now();
  std::string status;
  a.logQso("K1AR", "001");
  a.action([&] { status = a.text(49, 1, 21); });
  a.quit();
  a.go();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 500);
  EXPECT_EQ(status, "NET A DOWN >1        ");
  EXPECT_EQ(a.records("AWAY.bin").size(), 1u);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

// What a stream holds of one operation.
std::size_t eventsOf(const std::string& log, EventOp op) {
  std::size_t n = 0;
  for (const std::string& d : storedEvents(env->server->url(), log))
    if (auto e = decodeEvent(d); e && e->op == op) ++n;
  return n;
}

TEST(Nats, ASpareComputerUnderADeadPositionsNameTakesItsQsosBackAndDeletesNothing) {
  NEED_SERVER();
  const std::vector<std::string> calls = {"DL1AAA", "K1AR", "W1AW", "JA1ABC", "VK2XX"};
  NatsPosition run1("RUN1", "SPARE");
  run1.dir.write("zum.cfg", "RIG 1\r\nMYCALL JA1ZZZ\r\n");
  run1.machine.pushPause(RigLink::kPollMs + 1);
  run1.machine.pushAction([&] { ASSERT_TRUE(run1.machine.rig() && run1.machine.rig()->setFrequency(3525000)); });
  run1.machine.pushPause(RigLink::kPollMs + 1);
  for (const std::string& c : calls) run1.logQso(c, "001");
  run1.sendOutbox();
  const std::string bin = run1.dir.read("SPARE.bin");
  ASSERT_EQ(bin.size(), 5 * kQsoRecordSize);

  // An empty folder under the same name: the log comes back, the numbers go on after it,
  // and a QSO logged now follows them.
  NatsPosition spare("RUN1", "SPARE");
  std::string notice, serial;
  spare.action([&] {
    EXPECT_TRUE(spare.waitCaughtUp());
    spare.machine.idle();  // the entry line waits: the log is rebuilt here
    notice = trimmedRight(spare.text(1, 3, 80));
    serial = spare.text(2, 23, 4);
  });
  spare.logQso("N1MM", "001");
  spare.action([&] { EXPECT_TRUE(spare.waitSent()); });
  spare.quit();
  spare.go();
  EXPECT_EQ(spare.exitCode, 1);
  EXPECT_EQ(notice, "NET: 5 QSOs of RUN1 taken back from the station (serials 001-005)");
  EXPECT_EQ(serial, " 006");
  EXPECT_EQ(spare.dir.read("SPARE.bin").substr(0, bin.size()), bin);
  std::vector<QsoRecord> logged = spare.records("SPARE.bin");
  ASSERT_EQ(logged.size(), 6u);
  EXPECT_EQ(logged[5].serial, 6);
  EXPECT_EQ(frequenciesIn(spare.dir, "SPARE.frq"),
            (std::vector<QsoFrequency>{35250, 35250, 35250, 35250, 35250, 0}));
  EXPECT_EQ(eventsOf("SPARE", EventOp::Deleted), 0u);

  // The others: DL1AAA is a dupe of RUN1's; the station's Cabrillo holds all six.
  NatsPosition run2("RUN2", "SPARE");
  std::string where;
  run2.action([&] { EXPECT_TRUE(run2.waitOthers(6)); });
  run2.machine.typeText("DL1AAA");
  run2.machine.pushKey(keys::Enter);
  run2.action([&] { where = run2.text(26, 23, 9); });
  run2.machine.pushPause(1);
  run2.machine.pushKey(keys::Enter);
  run2.quit();
  run2.go();
  EXPECT_EQ(where, "@RUN1    ");
  EXPECT_TRUE(run2.records("SPARE.bin").empty());
  TempDir elsewhere;
  elsewhere.write("zum.cfg", "MYCALL JA1ZZZ\n");
  copyCountryFile(elsewhere.path());
  ProgramRun cbr = runProgram("zumcbr", elsewhere.path(),
                              {"--net", env->server->url(), "--year", "1999", "--transmitter", "TWO", "--tx",
                               "RUN2=0,RUN1=1", "SPARE"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  EXPECT_NE(cbr.out.find("SPARE.cbr: 6 QSOs"), std::string::npos) << cbr.out;
  // Every QSO is RUN1's: transmitter 1.
  const std::string text = elsewhere.read("SPARE.cbr");
  std::size_t lines = 0;
  for (std::size_t at = text.find("QSO: "); at != std::string::npos; at = text.find("QSO: ", at + 1)) {
    const std::size_t end = text.find('\r', at);
    EXPECT_EQ(text.substr(end - 2, 2), " 1") << text.substr(at, end - at);
    ++lines;
  }
  EXPECT_EQ(lines, 6u);
}

TEST(Nats, ARefusedSecondPositionStartedAgainAfterTheFirstQuitDeletesNothing) {
  NEED_SERVER();
  NatsPosition first("A", "AGAIN");
  std::atomic<bool> done{false}, ready{false};
  first.logQso("K1AR", "001");
  first.logQso("W1AW", "002");
  first.action([&] {
    EXPECT_TRUE(first.waitSent());
    ready = true;
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 10000));
  });
  first.quit();
  first.goInThread();
  ASSERT_TRUE(waitUntil([&] { return ready.load(); }, 10000));
  // Refused while the first runs: it logs one QSO alone.
  NatsPosition second("A", "AGAIN");
  second.action([&] {
    EXPECT_TRUE(waitUntil([&] { return second.engine().state() == LinkState::NameInUse; }));
    second.machine.idle();  // the message box shows
  });
  second.machine.pushKey(keys::Enter);  // the message box
  second.logQso("N1MM", "001");
  second.quit();
  second.go();
  done = true;
  first.join();
  // Started again in its folder once the first is gone: the first's two come back, its own
  // QSO is sent after them, nothing is deleted.
  NatsPosition again("A", "AGAIN");
  again.dir.write("AGAIN.bin", second.dir.read("AGAIN.bin"));
  again.dir.write("AGAIN.out", second.dir.read("AGAIN.out"));
  again.action([&] {
    EXPECT_TRUE(again.waitCaughtUp());
    again.machine.idle();
    EXPECT_TRUE(again.waitSent());
  });
  again.quit();
  again.go();
  std::vector<std::string> calls;
  for (const QsoRecord& r : again.records("AGAIN.bin")) calls.emplace_back(r.callView().substr(0, 4));
  EXPECT_EQ(calls, (std::vector<std::string>{"K1AR", "W1AW", "N1MM"}));
  EXPECT_EQ(eventsOf("AGAIN", EventOp::Deleted), 0u);
  EXPECT_EQ(eventsOf("AGAIN", EventOp::Logged), 3u);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

// Three positions logging side by side, each `n` QSOs of its own calls on `band(i)`.
void logSideBySide(std::vector<std::unique_ptr<NatsPosition>>& ps, int n, const std::function<int(int)>& band) {
  std::atomic<int> ready{0};
  for (std::size_t p = 0; p < ps.size(); ++p) {
    NatsPosition& pos = *ps[p];
    pos.dir.write("zum.cfg", "NETSERIAL station\r\n");
    pos.action([&] {
      EXPECT_TRUE(pos.waitCaughtUp());
      ++ready;
      EXPECT_TRUE(waitUntil([&] { return ready >= 3; }, 10000));
    });
    int was = 1;  // the entry line starts on 3.5 MHz
    for (int i = 0; i < n; ++i) {
      for (; was != band(i); was = (was + 1) % kBandCount) pos.machine.typeText("b");
      pos.logQso(std::string(1, static_cast<char>('K' + p)).append("1").append(std::to_string(i)).append("A"), "001");
    }
    pos.action([&] { EXPECT_TRUE(pos.waitSent(15000)); });
    pos.quit();
  }
  for (auto& pos : ps) pos->goInThread();
  for (auto& pos : ps) pos->join();
}

TEST(Nats, TheStationsCounterGivesEveryNumberOnceToThreePositionsLoggingTogether) {
  NEED_SERVER();
  std::vector<std::unique_ptr<NatsPosition>> ps;
  for (const char* name : {"RUN", "MULT", "SPARE"}) ps.push_back(std::make_unique<NatsPosition>(name, "SERIALS"));
  logSideBySide(ps, 100, [](int) { return 3; });
  std::vector<int> numbers;
  for (auto& p : ps) {
    EXPECT_EQ(p->exitCode, 1);
    for (const QsoRecord& r : p->records("SERIALS.bin")) numbers.push_back(r.serial);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> expected(300);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(numbers, expected);
}

TEST(Nats, BandSerialsAreOneSequencePerBand) {
  NEED_SERVER();
  std::vector<std::unique_ptr<NatsPosition>> ps;
  for (const char* name : {"A", "B", "C"}) ps.push_back(std::make_unique<NatsPosition>(name, "BANDS"));
  // Every position works 14 and 21 MHz in turn.
  std::atomic<int> ready{0};
  for (auto& p : ps) {
    NatsPosition& pos = *p;
    pos.dir.write("zum.cfg", "NETSERIAL band\r\n");
    pos.action([&] {
      EXPECT_TRUE(pos.waitCaughtUp());
      ++ready;
      EXPECT_TRUE(waitUntil([&] { return ready >= 3; }, 10000));
    });
    pos.machine.typeText("bb");  // 14 MHz
    for (int i = 0; i < 20; ++i) {
      pos.logQso(pos.position + "W" + std::to_string(i), "001");
      pos.machine.typeText(i % 2 ? "bbbbb" : "b");  // 21, then round to 14
    }
    pos.action([&] { EXPECT_TRUE(pos.waitSent(15000)); });
    pos.quit();
  }
  for (auto& p : ps) p->goInThread();
  for (auto& p : ps) p->join();
  std::map<int, std::vector<int>> byBand;
  for (auto& p : ps)
    for (const QsoRecord& r : p->records("BANDS.bin")) byBand[r.band].push_back(r.serial);
  ASSERT_EQ(byBand.size(), 2u);
  for (auto& [band, numbers] : byBand) {
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> expected(30);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected) << "band " << band;
  }
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Nats, TalkWhereEachPositionIsTwoOnOneBandAndAClockThatIsAhead) {
  NEED_SERVER();
  NatsPosition a("A", "TALK"), b("B", "TALK");
  // A's clock is 47 s ahead of the server's; A's radio (hamlib's dummy) is on 14025 kHz.
  a.machine.setNow(*localDateTime(std::time(nullptr) + 47));
  b.machine.setNow(*localDateTime(std::time(nullptr)));
  a.dir.write("zum.cfg", "RIG 1\r\n");
  std::atomic<int> step{0};
  std::string aStatus, aLine, aLineAfter, bLine, bLineLater, bLineAfter, bWhereA, bTalk;
  a.action([&] { EXPECT_TRUE(a.waitCaughtUp()); });
  a.machine.pushPause(RigLink::kPollMs + 1);
  a.machine.pushAction([&] { ASSERT_TRUE(a.machine.rig() && a.machine.rig()->setFrequency(14025000)); });
  a.machine.pushPause(RigLink::kPollMs + 1);
  a.logQso("K1AR", "001");  // its event tells the server's clock
  a.action([&] {
    EXPECT_TRUE(a.waitSent());
    EXPECT_TRUE(waitUntil([&] { return a.engine().clockOffsetMs().has_value(); }));
    step = 1;
    EXPECT_TRUE(waitUntil([&] { return step >= 2; }, 10000));  // B is on 14 MHz too
    EXPECT_TRUE(waitUntil([&] {
      a.machine.idle();
      return a.text(1, 3, 16) == "TWO ON ONE BAND:";
    }));
    aLine = trimmedRight(a.text(1, 3, 80));
    aStatus = trimmedRight(a.text(49, 1, 32));
  });
  // Talk: Alt-G, the text, Enter; the QSO in hand keeps what was typed before.
  a.machine.typeText("W1");
  a.machine.pushKey(keys::AltG);
  a.machine.typeText("QSY 14025 PLS");
  a.machine.pushKey(keys::Enter);
  a.machine.typeText("AW");
  a.machine.pushKey(0x3920);
  a.machine.typeText("002");
  a.machine.pushKey(keys::Enter);
  a.action([&] {
    step = 3;
    EXPECT_TRUE(waitUntil([&] { return step >= 4; }, 10000));
  });
  a.machine.pushKeys({0x4F00, 0x4F00});  // B moved on: the warning goes
  a.action([&] {
    EXPECT_TRUE(waitUntil([&] {
      a.machine.idle();
      return a.text(41, 3, 6) == "INS ST";
    }));
    aLineAfter = a.text(1, 3, 80);
  });
  a.quit();

  b.action([&] { EXPECT_TRUE(waitUntil([&] { return step >= 1; }, 10000)); });
  b.machine.typeText("bb");  // 14 MHz, where A is
  b.action([&] {
    step = 2;
    EXPECT_TRUE(waitUntil([&] {
      b.machine.idle();  // B's news of its band goes out
      return step >= 3;
    }, 10000));
    EXPECT_TRUE(waitUntil([&] {
      b.machine.idle();
      return b.text(1, 3, 2) == "A:";
    }));
    bLine = trimmedRight(b.text(1, 3, 80));
  });
  b.machine.pushPause(10001);  // the message goes after 10 s; the warning stays
  b.action([&] {
    b.machine.idle();
    bLineLater = trimmedRight(b.text(1, 3, 80));
  });
  b.machine.pushKey(keys::AltO);
  b.machine.pushKey(0x5100);  // PgDn: where each position is, the talk
  b.action([&] {
    for (int row = 5; row <= 7; ++row)
      if (b.text(3, row, 2) == "A ") bWhereA = trimmedRight(b.text(3, row, 60));
    bTalk = trimmedRight(b.text(3, 15, 40));
  });
  b.machine.pushKey(keys::Esc);
  b.machine.typeText("b");  // 21 MHz: no longer two on one band
  b.action([&] {
    EXPECT_TRUE(waitUntil([&] {
      b.machine.idle();
      return b.text(41, 3, 6) == "INS ST";
    }));
    bLineAfter = b.text(1, 3, 80);
    // The news of the band goes out at most twice a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    waitUntil([&] {
      b.machine.idle();
      return std::chrono::steady_clock::now() > until;
    });
    step = 4;
  });
  b.quit();
  a.goInThread();
  b.goInThread();
  a.join();
  b.join();
  // 47 s, and what the test's own pauses moved the machine's clock on beyond real time.
  auto seconds = [](const std::string& s, const std::string& after) {
    const std::size_t at = s.find(after);
    return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + after.size());
  };
  EXPECT_EQ(aStatus.substr(0, 16), "NET A up clock +") << aStatus;
  EXPECT_GE(seconds(aStatus, "clock +"), 47) << aStatus;
  EXPECT_LE(seconds(aStatus, "clock +"), 52) << aStatus;
  EXPECT_EQ(aStatus.substr(aStatus.size() - 2), " s");
  EXPECT_EQ(aLine, "TWO ON ONE BAND: B is on 14 MHz too");
  EXPECT_EQ(bLine, "A: QSY 14025 PLS");
  EXPECT_EQ(bLineLater, "TWO ON ONE BAND: A is on 14 MHz too");
  EXPECT_EQ(bWhereA.substr(0, 23), "A        14    14025.0 ");
  EXPECT_GE(seconds(bWhereA, " +"), 47) << bWhereA;
  EXPECT_LE(seconds(bWhereA, " +"), 52) << bWhereA;
  EXPECT_EQ(bTalk, "A: QSY 14025 PLS");
  // What the line covered is back.
  EXPECT_EQ(aLineAfter.find("TWO"), std::string::npos) << aLineAfter;
  EXPECT_EQ(bLineAfter.find("TWO"), std::string::npos) << bLineAfter;
  std::vector<QsoRecord> logged = a.records("TALK.bin");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[1].callView().substr(0, 5), "W1AW ");
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Nats, ThreePositionsLoggingTheSameCallsInTheSameMinuteSeeTheSameRowsInTheStationWindow) {
  NEED_SERVER();
  // Each works the same calls on the same band in the same minute (the clocks agree): who
  // gets the QSO points and the prefixes is decided by the stream, the same everywhere.
  std::vector<std::unique_ptr<NatsPosition>> ps;
  for (const char* name : {"A", "B", "C"}) ps.push_back(std::make_unique<NatsPosition>(name, "ROWS"));
  std::atomic<int> done{0};
  std::vector<std::string> windows(3);
  for (std::size_t i = 0; i < ps.size(); ++i) {
    NatsPosition& p = *ps[i];
    // The same calls in the same minute in every log, there before the network: each
    // position sends its own at start, and the stream decides who had them first.
    std::vector<QsoRecord> records;
    std::int16_t serial = 0;
    for (const char* call : {"DL1ABC", "K1AR", "JA1XYZ", "VK2AB", "ZS6CC", "PY2DD"}) {
      QsoRecord r;
      r.setCall(call);
      r.setRcvdNumber("001");
      r.band = 3;
      r.mode = kModeCw;
      r.serial = ++serial;
      r.month = 11;
      r.day = 27;
      r.time = 1200;
      records.push_back(r);
    }
    p.dir.write("ROWS.bin", recordBytes(records));
    p.action([&] {
      EXPECT_TRUE(p.waitSent());
      EXPECT_TRUE(waitUntil([&] {
        p.engine().sync(p.program->log());
        const auto& all = p.engine().view().positions();
        std::size_t n = 0;
        for (const auto& [name, pos] : all) n += pos.qsos.size();
        return n == 18 && all.size() == 3;
      }));
      ++done;
      EXPECT_TRUE(waitUntil([&] { return done >= 3; }, 10000));
    });
    p.machine.pushKey(keys::AltO);
    p.action([&, i] {
      for (int row = 5; row <= 7; ++row) windows[i] += p.text(3, row, 28) + "|";
      windows[i] += p.text(3, 18, 28);
    });
    p.machine.pushKey(keys::Esc);
    p.quit();
  }
  for (auto& p : ps) p->goInThread();
  for (auto& p : ps) p->join();
  EXPECT_EQ(windows[0], windows[1]);
  EXPECT_EQ(windows[0], windows[2]);
  EXPECT_EQ(windows[0].substr(0, 2), "A ");
  EXPECT_EQ(windows[0].substr(windows[0].size() - 28, 15), "Total:        6");
}

}  // namespace
}  // namespace zum::test
