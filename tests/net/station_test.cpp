// Two positions of a station on the headless machine over the in-memory hub: sharing,
// edits, the station window, a link that goes away, bad events, a name used twice, the NET
// setting from zum.cfg and from ZUM_NET.
#include <gtest/gtest.h>

#include <atomic>

#include "station_run.h"

namespace zum::test {
namespace {

constexpr int kEntryRow = 23;  // the entry line's screen row

TEST(Station, ACallLoggedAtOnePositionIsADupeAtTheOtherOnItsBandOnly) {
  MemoryNetHub hub;
  PositionRun a("A");
  a.onHub(hub);
  a.logQso("JA1ABC", "001");
  a.sendOutbox();
  EXPECT_EQ(a.exitCode, 1);
  ASSERT_EQ(hub.stream("TEST").size(), 1u);

  PositionRun b("B");
  b.onHub(hub);
  std::string where;
  std::uint8_t whereAttr = 0;
  b.action([&] { EXPECT_TRUE(b.waitCaughtUp()); });
  b.machine.typeText("JA1ABC");
  b.machine.pushKey(keys::Enter);
  b.action([&] {
    where = b.text(26, kEntryRow, 9);
    whereAttr = b.attr(26, kEntryRow);
  });
  b.machine.pushPause(1);  // the key after DUPE comes after it appeared
  b.machine.pushKey(keys::Enter);
  b.action([&] { EXPECT_EQ(b.text(31, kEntryRow, 3), "3.5"); });  // the band is back
  b.machine.typeText("b");         // 7 MHz: not worked there
  b.logQso("JA1ABC", "002");
  b.action([&] { EXPECT_TRUE(b.waitSent()); });  // sent before it quits
  b.quit();
  b.go();
  EXPECT_EQ(where, "@A       ");
  EXPECT_EQ(whereAttr, 0x0D);
  std::vector<QsoRecord> logged = b.records("TEST.bin");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].band, 2);
  EXPECT_EQ(hub.stream("TEST").size(), 2u);
}

TEST(Station, AnEditAtOnePositionChangesTheOthersViewAndBothWindowsShowOneTotal) {
  MemoryNetHub hub;
  PositionRun a("A"), b("B");
  a.onHub(hub);
  b.onHub(hub);
  std::atomic<int> step{0};
  StationScore scoreA, scoreB;
  std::string windowA, windowB;

  a.logQso("K1AR", "001");
  a.logQso("JA1ABC", "002");
  a.action([&] {
    EXPECT_TRUE(a.waitSent());
    EXPECT_TRUE(waitUntil([&] { return step >= 1; }));
  });
  // Edit mode: the last QSO becomes K1ZZ.
  a.machine.pushKeys({keys::Up, keys::Enter});
  a.machine.typeText("w");
  a.machine.typeText("K1ZZ");
  a.machine.pushKeys({keys::Enter, keys::Esc});
  a.action([&] {
    EXPECT_TRUE(a.waitSent());
    step = 2;
    EXPECT_TRUE(waitUntil([&] { return step >= 3; }));
    EXPECT_TRUE(a.waitOthers(1));
    scoreA = a.net->stationScore();
  });
  a.machine.pushKey(keys::AltO);
  a.action([&] { windowA = a.text(3, 18, 40) + "|" + a.text(3, 21, 8); });
  a.machine.pushKey(keys::Enter);
  a.quit();

  b.action([&] {
    EXPECT_TRUE(b.waitOthers(2));
    step = 1;
    EXPECT_TRUE(waitUntil([&] { return step >= 2; }));
    EXPECT_TRUE(waitUntil([&] {
      b.engine().sync(b.program->log());
      const PositionLog* pa = b.engine().view().position("A");
      return pa && pa->qsos.size() == 2 && pa->qsos[1].callText.view() == "K1ZZ";
    }));
  });
  b.logQso("JA1ABC", "001");  // no longer worked at A: logged
  b.action([&] {
    EXPECT_TRUE(b.waitSent());
    step = 3;
    scoreB = b.net->stationScore();
  });
  b.machine.pushKey(keys::AltO);
  b.action([&] { windowB = b.text(3, 18, 40) + "|" + b.text(3, 21, 8); });
  b.machine.pushKey(keys::Enter);
  b.quit();

  a.goInThread();
  b.goInThread();
  a.join();
  b.join();
  EXPECT_EQ(a.exitCode, 1);
  EXPECT_EQ(b.exitCode, 1);
  EXPECT_EQ(b.records("TEST.bin").size(), 1u);
  EXPECT_EQ(scoreA.qsos, 3);
  EXPECT_EQ(scoreA.qsos, scoreB.qsos);
  EXPECT_EQ(scoreA.points, scoreB.points);
  EXPECT_EQ(scoreA.prefixes, scoreB.prefixes);
  EXPECT_GT(scoreA.score(), 0);
  // The same rows at both, by name.
  ASSERT_EQ(scoreA.rows.size(), 2u);
  ASSERT_EQ(scoreB.rows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(scoreA.rows[i].position, scoreB.rows[i].position);
    EXPECT_EQ(scoreA.rows[i].qsos, scoreB.rows[i].qsos);
    EXPECT_EQ(scoreA.rows[i].points, scoreB.rows[i].points);
    EXPECT_EQ(scoreA.rows[i].prefixes, scoreB.rows[i].prefixes);
  }
  EXPECT_EQ(scoreA.rows[0].position, "A");
  EXPECT_EQ(scoreA.rows[0].qsos, 2);
  EXPECT_EQ(scoreA.rows[1].qsos, 1);
  // The windows: the same totals, each its own link.
  EXPECT_EQ(windowA.substr(0, 41), windowB.substr(0, 41));
  EXPECT_EQ(windowA.substr(0, 6), "Total:");
  EXPECT_EQ(windowA.substr(41), "NET A up");
  EXPECT_EQ(windowB.substr(41), "NET B up");
}

TEST(Station, APositionWithoutALinkLogsOnAndCatchesUpOnceItIsBack) {
  MemoryNetHub hub;
  hub.setUp(false);
  PositionRun a("A");
  a.onHub(hub);
  std::string down, up;
  a.logQso("K1AR", "001");
  a.logQso("W1AW", "002");
  a.action([&] {
    a.machine.idle();
    down = a.text(49, 1, 21);
    hub.setUp(true);
    EXPECT_TRUE(a.waitSent());
    EXPECT_TRUE(waitUntil([&] {
      a.machine.idle();
      return a.text(49, 1, 21) == "NET A up             ";
    }));
  });
  a.quit();
  a.go();
  EXPECT_EQ(down, "NET A DOWN >2        ");
  EXPECT_EQ(a.records("TEST.bin").size(), 2u);
  // A second run of A sends nothing again; B sees each QSO once.
  PositionRun again("A");
  again.onHub(hub);
  again.dir.write("TEST.bin", a.dir.read("TEST.bin"));
  again.dir.write("TEST.out", a.dir.read("TEST.out"));
  again.readStream([] {});
  EXPECT_EQ(hub.stream("TEST").size(), 2u);
  PositionRun b("B");
  b.onHub(hub);
  std::size_t seen = 0;
  b.readStream([&] { seen = b.engine().view().otherQsoCount(); });
  EXPECT_EQ(seen, 2u);
}

// A spot of `call` on 21025.0 kHz in minute n of the hour 12.
std::string spotLine(const std::string& call, int n, const std::string& spotter = "JA1XYZ") {
  char tail[32];
  std::snprintf(tail, sizeof tail, "NR%02d 12%02dZ", n % 100, n % 60);
  return "DX de " + spotter + ":  21025.0  " + call + "  " + tail;
}

TEST(Station, TheClusterLinesOnePositionKeptJoinTheOthersListsByTheSameRuleAndAreNotSentBack) {
  MemoryNetHub hub;
  PositionRun a("A"), b("B");
  a.onHub(hub);
  b.onHub(hub);
  a.withCluster();
  b.withCluster();
  std::atomic<int> step{0};
  auto spotsAtHub = [&](std::size_t n) { return waitUntil([&] { return hub.spots().size() >= n; }); };

  a.action([&] {
    EXPECT_TRUE(waitUntil([&] { return step >= 1; }));  // B listens
    // The second spot repeats the first from another spotter: A's list drops it, and so it is
    // not sent.
    a.tnc->send(spotLine("K1AA", 1) + "\r\nchatter\r\nTo ALL de K1AR: CONTEST\r\n" + spotLine("K1AA", 1, "K1TTT") +
                "\r\n");
  });
  a.machine.pushPause(1000);
  a.action([&] { EXPECT_TRUE(waitUntil([&] { return step >= 2; })); });
  a.quit();

  std::vector<std::string> spots, announcements;
  b.action([&] {
    EXPECT_TRUE(b.waitCaughtUp());
    step = 1;
    EXPECT_TRUE(spotsAtHub(2));
    b.machine.idle();
    // B's own cluster: a repeat of the spot the network brought, and a new one.
    b.tnc->send(spotLine("K1AA", 1) + "\r\n" + spotLine("W9XX", 2) + "\r\n");
  });
  b.machine.pushPause(1000);
  b.action([&] {
    EXPECT_TRUE(spotsAtHub(3));
    step = 2;
  });
  b.machine.pushKeys({0x1900, keys::Down, keys::Enter});  // Alt-P: the DX spots list
  b.action([&] {
    for (int r = 4; r <= 6; ++r) spots.push_back(b.text(2, r, 60));
  });
  b.machine.pushKeys({keys::Esc, 0x1E00});  // Alt-A: the announcements
  b.action([&] {
    for (int r = 4; r <= 5; ++r) announcements.push_back(b.text(2, r, 60));
  });
  b.machine.pushKey(keys::Esc);
  b.quit();

  a.goInThread();
  b.goInThread();
  a.join();
  b.join();
  auto cell = [](const std::string& s) { return s + std::string(60 - s.size(), ' '); };
  EXPECT_EQ(spots, (std::vector<std::string>{cell(spotLine("K1AA", 1)), cell(spotLine("W9XX", 2)), cell("")}));
  EXPECT_EQ(announcements, (std::vector<std::string>{cell("To ALL de K1AR: CONTEST"), cell("")}));
  // What came from the network was not published again.
  EXPECT_EQ(hub.spots(), (std::vector<std::string>{"S " + spotLine("K1AA", 1), "A To ALL de K1AR: CONTEST",
                                                    "S " + spotLine("W9XX", 2)}));
}

// Another position's QSO as its event, published straight into the hub's stream.
void remoteQso(MemoryNetHub& hub, const std::string& position, std::uint32_t number, const std::string& call) {
  NetEvent e;
  e.position = position;
  e.number = number;
  e.index = number - 1;
  e.qso.setCall(call);
  hub.append("TEST", e.messageId(), eventData(e));
}

TEST(Station, AScreenWaitingForAKeyShowsWhatTheOthersDoAtOnce) {
  MemoryNetHub hub;
  PositionRun b("B");
  b.onHub(hub);
  b.dir.write("ZUM.SPC", "K1AR\nK1ABC\nW1AW\n");
  auto wokenBy = [&](const std::function<void()>& news) {
    // The key waits sleep until the network thread has news.
    EXPECT_EQ(b.machine.idle(), Machine::kNoDeadline);
    const std::uint64_t wakes = b.machine.wakes();
    news();
    EXPECT_TRUE(waitUntil([&] { return b.machine.wakes() > wakes; }));
    b.machine.idle();
  };
  struct Cell {
    std::string text;
    std::uint8_t attr;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> superCheck;
  std::string last, total, link, statusLine;

  b.action([&] { EXPECT_TRUE(b.waitCaughtUp()); });
  b.machine.pushKey(keys::AltE);
  b.machine.typeText("K1");
  b.action([&] {
    // SuperCheck2: the calls the others worked come first, in yellow, each call once.
    wokenBy([&] {
      remoteQso(hub, "A", 1, "K1ZZZ");
      remoteQso(hub, "A", 2, "K1AR");
    });
    for (int row = 4; row <= 7; ++row) superCheck.push_back({b.text(5, row, 6), b.attr(5, row)});
  });
  b.machine.pushKey(keys::AltO);
  b.action([&] {
    // The station window: the total and the last QSOs of the others, then the link.
    wokenBy([&] { remoteQso(hub, "A", 3, "W1AW"); });
    last = b.text(41, 7, 19);
    total = b.text(3, 18, 15);
    wokenBy([&] { hub.setUp(false); });
    link = b.text(3, 21, 10);
    statusLine = b.text(49, 1, 10);
  });
  b.machine.pushKey(keys::Enter);
  b.quit();
  b.go();
  EXPECT_EQ(b.exitCode, 1);
  EXPECT_EQ(superCheck, (std::vector<Cell>{{"K1ZZZ ", 0x0E}, {"K1AR  ", 0x0E}, {"K1ABC ", 0x0F}, {"      ", 0x0F}}));
  EXPECT_EQ(last, "A        0000 W1AW ");
  EXPECT_EQ(total, "Total:        3");
  EXPECT_EQ(link, "NET B DOWN");
  EXPECT_EQ(statusLine, "NET B DOWN");
}

TEST(Station, APositionThatLostItsOutboxNumbersOnAfterWhatTheStreamHoldsOfIt) {
  MemoryNetHub hub;
  PositionRun a("A");
  a.onHub(hub);
  a.logQso("K1AR", "001");
  a.logQso("W1AW", "002");
  a.machine.pushKeys({keys::Up, keys::Enter});  // edit mode: the last call becomes W1ZZ
  a.machine.typeText("w");
  a.machine.typeText("W1ZZ");
  a.machine.pushKeys({keys::Enter, keys::Esc});
  a.sendOutbox();
  ASSERT_EQ(hub.stream("TEST").size(), 3u);

  // The log without its outbox, and a QSO logged before the stream could be read.
  hub.setUp(false);
  PositionRun again("A");
  again.onHub(hub);
  again.dir.write("TEST.bin", a.dir.read("TEST.bin"));
  again.logQso("N1MM", "003");
  again.sendOutbox([&] { hub.setUp(true); });
  std::vector<std::string> numbers;
  for (const std::string& d : hub.stream("TEST")) {
    std::optional<NetEvent> e = decodeEvent(d);
    ASSERT_TRUE(e);
    numbers.push_back(e->messageId() + " " + std::string(e->qso.callView().substr(0, 4)));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"A-1 K1AR", "A-2 W1AW", "A-3 W1ZZ", "A-4 N1MM"}));

  PositionRun b("B");
  b.onHub(hub);
  std::vector<std::string> seen;
  b.readStream([&] {
    for (const LogEntry& e : b.engine().view().position("A")->qsos) seen.push_back(e.callText.str());
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"K1AR", "W1ZZ", "N1MM"}));
}

TEST(Station, ASecondZumOnTheSameLogIsRefusedBeforeItTouchesTheOutbox) {
  MemoryNetHub hub;
  hub.setUp(false);
  PositionRun a("A");
  a.onHub(hub);
  std::atomic<int> step{0};
  a.logQso("K1AR", "001");  // waits in the outbox: the server is away
  a.action([&] {
    step = 1;
    EXPECT_TRUE(waitUntil([&] { return step >= 2; }));
    EXPECT_TRUE(a.waitSent());
  });
  a.quit();
  a.goInThread();
  ASSERT_TRUE(waitUntil([&] { return step >= 1; }));
  const std::string outbox = a.dir.read("TEST.out");

  // A second zum on the same folder and log, as another position, with the server there:
  // had it opened the outbox, it would have sent A's event and noted the acknowledgement.
  hub.setUp(true);
  HeadlessMachine second({"TEST"}, a.dir.path());
  second.setEnv("ZUM_NET", "nats://memory B");
  NetOptions options;
  options.makeLink = [&hub](const NetLinkConfig& c) { return makeMemoryLink(hub, c); };
  int exitCode = -1;
  try {
    exitCode = runZum(second, [&](ZumProgram& p) { return std::make_unique<WithNet<ToolSubsystems>>(p, options); });
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(exitCode, kExitLogInUse);
  EXPECT_EQ(a.dir.read("TEST.out"), outbox);
  EXPECT_TRUE(hub.stream("TEST").empty());
  step = 2;
  a.join();
  EXPECT_EQ(a.exitCode, 1);
  EXPECT_EQ(hub.stream("TEST").size(), 1u);
}

TEST(Station, EventsThatDoNotParseAreSkippedAndCounted) {
  MemoryNetHub hub;
  hub.append("TEST", "X-1", "{\"call\":\"K1AR\"}");
  NetEvent later;
  later.position = "C";
  later.number = 1;
  later.qso.setCall("K1AR");
  std::string v2 = eventData(later);
  v2[3] = '2';  // a later version of the format
  hub.append("TEST", "C-1", v2);
  later.qso.setCall("W1AW");
  hub.append("TEST", "C-1b", eventData(later));
  PositionRun b("B");
  b.onHub(hub);
  std::string status;
  std::size_t others = 0;
  b.readStream([&] {
    b.machine.idle();
    status = b.text(49, 1, 21);
    others = b.engine().view().otherQsoCount();
  });
  EXPECT_EQ(b.exitCode, 1);
  EXPECT_EQ(others, 1u);
  EXPECT_EQ(status, "NET B up !2          ");
}

TEST(Station, APositionNameAlreadyRunningIsRefusedAtTheSecond) {
  MemoryNetHub hub;
  PositionRun first("A"), second("A");
  first.onHub(hub);
  second.onHub(hub);
  std::atomic<bool> done{false}, ready{false};
  first.action([&] {
    EXPECT_TRUE(first.waitCaughtUp());
    EXPECT_TRUE(waitUntil([&] { return first.engine().state() == LinkState::Up; }));
    ready = true;
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
  });
  first.quit();
  first.goInThread();
  std::string status;
  ASSERT_TRUE(waitUntil([&] { return ready.load(); }));
  // The clash comes while the entry line waits: it goes to the status line and the station
  // line (row 3), and no box takes the first key of the QSO typed next.
  std::string clash, line, boxRows;
  second.action([&] {
    EXPECT_TRUE(waitUntil([&] { return second.engine().state() == LinkState::NameInUse; }));
    second.machine.idle();  // a turn of the key wait sees the clash
    second.machine.idle();  // and the next shows its line
    clash = second.text(49, 1, 21);
    line = second.text(1, 3, 63);
    for (int row = 8; row <= 13; ++row) boxRows += second.text(40, row, 26);
  });
  second.logQso("SP9ZZZ", "001");
  second.action([&] { status = second.text(49, 1, 21); });
  second.quit();
  second.go();
  done = true;
  first.join();
  EXPECT_EQ(clash, "NET A NAME USED      ");
  EXPECT_EQ(line, "NET: position A is already running; this one is off the network");
  EXPECT_EQ(boxRows.find("NET"), std::string::npos) << boxRows;
  EXPECT_EQ(status, "NET A NAME USED >1   ");
  EXPECT_TRUE(hub.stream("TEST").empty());  // nothing sent under the taken name
  std::vector<QsoRecord> logged = second.records("TEST.bin");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].callView(), "SP9ZZZ    ");  // every key of the QSO went to the entry line
}

TEST(Station, TheNetLineOfZumCfgSetsThePositionAndZumNetWinsOverIt) {
  struct Case {
    const char* what;
    const char* cfgLine;
    const char* env;  // ZUM_NET ("": not set)
    const char* status;
  } cases[] = {
      {"zum.cfg alone", "NET nats://memory cfg1", "", "NET CFG1 up          "},
      {"ZUM_NET over zum.cfg", "NET nats://memory CFG1", "nats://memory ENV1", "NET ENV1 up          "},
      {"ZUM_NET over a NET line that would be refused", "NET nats://memory", "nats://memory ENV1",
       "NET ENV1 up          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryNetHub hub;
    PositionRun a("UNUSED");
    a.onHub(hub);
    a.machine.setEnv("ZUM_NET", c.env);
    a.dir.write("zum.cfg", std::string("MYCALL JA1ZZZ\r\n") + c.cfgLine + "\r\n");
    a.logQso("K1AR", "001");
    std::string status;
    a.action([&] {
      EXPECT_TRUE(a.waitCaughtUp());
      EXPECT_TRUE(a.waitSent());
      a.machine.idle();
      status = a.text(49, 1, 21);
    });
    a.quit();
    a.go();
    EXPECT_EQ(a.exitCode, 1);
    EXPECT_EQ(status, c.status);
    // The QSO went out under that name, and no message box took a key of it.
    ASSERT_EQ(hub.stream("TEST").size(), 1u);
    std::optional<NetEvent> e = decodeEvent(hub.stream("TEST")[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->messageId(), std::string(c.status).substr(4, 4) + "-1");
    std::vector<QsoRecord> logged = a.records("TEST.bin");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].callView().substr(0, 5), "K1AR ");
  }
}

TEST(Station, QsosLoggedBeforeTheNetworkWasSetUpAreSentOnceTheStreamIsRead) {
  MemoryNetHub hub;
  PositionRun a("A");
  a.onHub(hub);
  QsoRecord r;
  r.setCall("K1AR");
  r.serial = 1;
  QsoRecord s = r;
  s.setCall("W1AW");
  s.serial = 2;
  a.dir.write("TEST.bin", recordBytes({r, s}));
  a.action([&] {
    EXPECT_TRUE(a.waitCaughtUp());
    EXPECT_TRUE(a.waitSent());
  });
  a.quit();
  a.go();
  ASSERT_EQ(hub.stream("TEST").size(), 2u);
  EXPECT_EQ(decodeEvent(hub.stream("TEST")[1])->qso.callView().substr(0, 4), "W1AW");
}

TEST(Station, ABadNetSettingIsShownAndTheLogWorksAlone) {
  PositionRun a("A.B");
  a.action([&] { EXPECT_EQ(a.text(17, 9, 10), "NET: the p"); });
  // The box takes a key pressed after it appeared: one typed ahead would have been the
  // first of the QSO.
  a.machine.pushPause(200);
  a.machine.pushKey(keys::Enter);
  a.logQso("K1AR", "001");
  a.quit();
  a.go();
  EXPECT_EQ(a.exitCode, 1);
  EXPECT_EQ(a.records("TEST.bin").size(), 1u);
  EXPECT_FALSE(a.dir.exists("TEST.out"));
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Station, ALogCopiedWithoutItsOutboxKeepsItsQsosAndTheStreamsBoth) {
  // A's three QSOs are in the stream; another computer starts as A with a longer log of its
  // own (copied without the outbox): nothing of the stream is overwritten, both come together.
  MemoryNetHub hub;
  PositionRun a("A");
  a.onHub(hub);
  for (const char* call : {"K1AR", "W1AW", "N1MM"}) a.logQso(call, "001");
  a.sendOutbox();
  std::vector<QsoRecord> own;
  for (int i = 0; i < 4; ++i) {
    QsoRecord r;
    r.setCall(std::string("DL").append(std::to_string(i + 1)).append("ABC"));
    r.serial = static_cast<std::uint16_t>(i + 1);
    r.month = 11;
    r.day = 28;  // the next day: other QSOs
    r.time = static_cast<std::int16_t>(100 + i);
    own.push_back(r);
  }
  PositionRun copy("A");
  copy.onHub(hub);
  copy.dir.write("TEST.bin", recordBytes(own));
  copy.action([&] {
    EXPECT_TRUE(copy.waitCaughtUp());
    copy.machine.idle();
    EXPECT_TRUE(copy.waitSent());
  });
  copy.quit();
  copy.go();
  std::vector<std::string> calls;
  for (const QsoRecord& r : copy.records("TEST.bin")) calls.emplace_back(r.callView().substr(0, 6));
  EXPECT_EQ(calls, (std::vector<std::string>{"K1AR  ", "W1AW  ", "N1MM  ", "DL1ABC", "DL2ABC", "DL3ABC", "DL4ABC"}));
  std::size_t logged = 0, other = 0;
  for (const std::string& d : hub.stream("TEST")) (decodeEvent(d)->op == EventOp::Logged ? logged : other)++;
  EXPECT_EQ(logged, 7u);
  EXPECT_EQ(other, 0u);
}

// A's log holds a zero-filled record (a power cut) and W1AW on 30 February among two sound
// QSOs. Every record goes to the station as it stands, byte for byte, and no position counts
// the damaged ones: the station's score at both is A's own data window, W1AW on 3.5 is no
// dupe at B, and the latest QSOs of the others leave them out.
TEST(Station, ADamagedRecordTravelsAsItStandsAndCountsAtNoPosition) {
  MemoryNetHub hub;
  auto sound = [](const char* call, int serial) {
    QsoRecord r;
    r.month = 11;
    r.day = 27;
    r.time = 300;
    r.setCall(call);
    r.setRcvdNumber("001");
    r.band = 1;
    r.rstIndex = 8;
    r.serial = static_cast<std::uint16_t>(serial);
    return r;
  };
  QsoRecord w1 = sound("W1AW", 2);
  w1.month = 2;
  w1.day = 30;
  const std::string bytes = recordBytes({sound("K1ABC", 1)}) + std::string(kQsoRecordSize, '\0') +
                            recordBytes({w1, sound("DL1ABC", 3)});

  PositionRun a("A");
  a.onHub(hub);
  a.dir.write("TEST.bin", bytes);
  StationScore scoreA;
  std::string dataA;
  a.action([&] {
    EXPECT_TRUE(a.waitCaughtUp());
    EXPECT_TRUE(a.waitSent());
    scoreA = a.net->stationScore();
    dataA = a.text(49, 13, 10);  // QSOs and points of the data window's total
  });
  a.quit();
  a.go();
  ASSERT_EQ(a.exitCode, 1);
  // The stream holds A's log as A's file does after the quit: the sound records with the
  // points and prefixes of the recalculation, the damaged ones as they stood.
  const std::string fileA = a.dir.read("TEST.bin");
  ASSERT_EQ(fileA.size(), bytes.size());
  EXPECT_TRUE(fileA.substr(kQsoRecordSize, 2 * kQsoRecordSize) == bytes.substr(kQsoRecordSize, 2 * kQsoRecordSize));
  const std::vector<std::string> stream = hub.stream("TEST");
  ASSERT_EQ(stream.size(), 4u);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const std::optional<NetEvent> e = decodeEvent(stream[i]);
    ASSERT_TRUE(e);
    const QsoBytes sent = encodeQso(e->qso);
    EXPECT_TRUE(std::string(sent.begin(), sent.end()) == fileA.substr(i * kQsoRecordSize, kQsoRecordSize))
        << "record " << i;
  }

  PositionRun b("B");
  b.onHub(hub);
  StationScore scoreB;
  std::size_t damagedAtB = 0;
  std::string latest;
  b.action([&] {
    EXPECT_TRUE(b.waitOthers(4));
    scoreB = b.net->stationScore();
    for (const LogEntry& e : b.engine().view().position("A")->qsos) damagedAtB += e.damaged;
  });
  b.logQso("W1AW", "001");  // A's W1AW is damaged: no dupe
  b.machine.pushKey(keys::AltO);
  b.action([&] {
    for (int row = 5; row <= 8; ++row) latest += trimmedRight(b.text(41, row, 39)) + "|";
  });
  b.machine.pushKey(keys::Enter);
  b.quit();
  b.go();
  EXPECT_EQ(dataA, "   2    12");
  EXPECT_EQ(scoreA.qsos, 2);
  EXPECT_EQ(scoreA.points, 12);
  EXPECT_EQ(scoreB.qsos, scoreA.qsos);
  EXPECT_EQ(scoreB.points, scoreA.points);
  EXPECT_EQ(scoreB.prefixes, scoreA.prefixes);
  EXPECT_EQ(damagedAtB, 2u);
  ASSERT_EQ(b.records("TEST.bin").size(), 1u);
  EXPECT_EQ(b.records("TEST.bin")[0].callView(), "W1AW      ");
  EXPECT_EQ(latest.find("W1AW"), std::string::npos) << latest;
  EXPECT_NE(latest.find("K1ABC"), std::string::npos) << latest;
  EXPECT_NE(latest.find("DL1ABC"), std::string::npos) << latest;
}

}  // namespace
}  // namespace zum::test
