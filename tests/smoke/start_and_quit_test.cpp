// The real zum in a pseudo-terminal from its start to its quit: QSO times in UTC whatever
// zone the machine is set to, the quick restart /Q, and the ends of the program with a
// sanitizer report made visible in the exit code.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "logger/qso_record.h"
#include "nats_server.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

using Clock = std::chrono::steady_clock;

// An AddressSanitizer report (in the ASan build) ends zum with 99, never with zum's own
// exit codes; the other builds ignore the variable.
const ZumInPty::Env kSanitizerEnd = {{"ASAN_OPTIONS", "exitcode=99:abort_on_error=0:detect_leaks=1"}};

ZumInPty::Env withEnv(ZumInPty::Env env, const ZumInPty::Env& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A folder with the files zum ships with, zum.cfg replaced by `config` when given.
std::unique_ptr<TempDir> shippedFolder(const std::string& config = {}) {
  auto dir = std::make_unique<TempDir>();
  for (const char* f : {"cqww.dat", "zum.cfg"})
    std::filesystem::copy_file(sourcePath(std::string("data/") + f), *dir / f);
  if (!config.empty()) dir->write("zum.cfg", config);
  return dir;
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  for (auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

std::size_t fileSize(const TempDir& dir, const std::string& name) {
  std::error_code ec;
  auto n = std::filesystem::file_size(dir / name, ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// The clock time hhmm and the date of a moment, in UTC shifted by `hours`.
struct Stamp {
  int time, month, day;
  auto operator<=>(const Stamp&) const = default;
};
Stamp utcStamp(std::time_t t, int hours) {
  t += hours * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  return {tm.tm_hour * 100 + tm.tm_min, tm.tm_mon + 1, tm.tm_mday};
}

// A zum started for one QSO and its quit, with the moments around the QSO.
struct LoggedRun {
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<ZumInPty> zum;
  std::time_t before = 0, after = 0;
};

TEST(StartAndQuit, QsoTimesAreUtcWhateverZoneTheMachineRunsOn) {
  // zum.cfg without TIMELAG on a machine set to UTC and on one set to Japan time: the stamp
  // is UTC now. A TIMELAG line still wins: -9 on the UTC machine stamps nine hours back.
  struct Case {
    const char* zone;
    const char* config;  // empty: the shipped zum.cfg, which sets no lag
    int hours;           // the stamp against UTC
  } cases[] = {{"UTC", "", 0}, {"Asia/Tokyo", "", 0}, {"UTC", "MYCALL JA1ZZZ\nTIMELAG -9\n", -9}};
  std::vector<LoggedRun> runs;
  for (const Case& c : cases) {
    LoggedRun r;
    r.dir = shippedFolder(c.config);
    r.before = std::time(nullptr);
    r.zum = std::make_unique<ZumInPty>(r.dir->path(), std::vector<std::string>{"TEST"},
                                       withEnv({{"TZ", c.zone}}, kSanitizerEnd));
    runs.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].zone);
    LoggedRun& r = runs[i];
    ASSERT_TRUE(r.zum->started());
    ASSERT_TRUE(r.zum->waitForEntryScreen());
    r.zum->send("JA1ABC 1\r");
    EXPECT_TRUE(waitFor([&] { return fileSize(*r.dir, "TEST.bin") == kQsoRecordSize; }));
    r.after = std::time(nullptr);
    r.zum->send("\x1bx");
    r.zum->send("y");
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].zone) + (cases[i].config[0] ? " with TIMELAG -9" : ""));
    LoggedRun& r = runs[i];
    EXPECT_EQ(r.zum->waitForExit(5000), 1);
    const std::string bin = r.dir->read("TEST.bin");
    ASSERT_EQ(bin.size(), kQsoRecordSize);
    const QsoRecord q = decodeQso(reinterpret_cast<const std::uint8_t*>(bin.data()));
    // Any minute between the start and the record on the disk.
    std::set<Stamp> allowed;
    for (std::time_t t = r.before; t <= r.after + 1; t += 1) allowed.insert(utcStamp(t, cases[i].hours));
    const Stamp got{q.time, q.month, q.day};
    EXPECT_TRUE(allowed.count(got)) << "logged " << got.time << " on " << got.month << "/" << got.day
                                    << ", UTC" << cases[i].hours << " was " << allowed.begin()->time;
  }
}

TEST(StartAndQuit, QuickRestartShowsTheStartUpTextsAndOpensTheEntryLine) {
  // A restart with /Q on a log of two QSOs, a zum.cfg text line (four seconds' reading
  // otherwise): the texts reach the terminal, the entry line goes on with serial 3 and logs.
  auto dir = shippedFolder("MYCALL JA1ZZZ\n!Good luck in the contest\n");
  QsoRecord a, b;
  a.setCall("K1AR");
  a.serial = 1;
  b.setCall("DL1ABC");
  b.serial = 2;
  b.band = 3;
  std::string log;
  for (const QsoRecord& r : {a, b}) {
    QsoBytes bytes = encodeQso(r);
    log.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  dir->write("TEST.bin", log);
  ZumInPty zum(dir->path(), {"/q", "TEST"}, kSanitizerEnd, {}, Startup::Full);
  ASSERT_TRUE(zum.started());
  ASSERT_TRUE(zum.waitForEntryScreen());
  for (const char* text : {"Good luck in the contest", "countries read", "CAPS", "ファイルはすでに存在します"})
    EXPECT_NE(zum.all().find(text), std::string::npos) << text;
  zum.send("W1AW 5\r");
  EXPECT_TRUE(waitFor([&] { return fileSize(*dir, "TEST.bin") == 3 * kQsoRecordSize; }));
  zum.send("\x1bx");
  zum.send("y");
  EXPECT_EQ(zum.waitForExit(5000), 1);
  const std::string bin = dir->read("TEST.bin");
  ASSERT_EQ(bin.size(), 3 * kQsoRecordSize);
  const QsoRecord c = decodeQso(reinterpret_cast<const std::uint8_t*>(bin.data() + 2 * kQsoRecordSize));
  EXPECT_EQ(c.callView(), "W1AW      ");
  EXPECT_EQ(c.serialNumber(), 3);
  EXPECT_EQ(c.band, 3);
}

TEST(StartAndQuit, ADamagedRecordIsNamedOnceAndKeptAsItStands) {
  // A power cut left 35 zero bytes between two QSOs: the start names the record once, the
  // entry line goes on after the last sound QSO, and the quit writes the zeros back.
  auto dir = shippedFolder();
  QsoRecord a, b;
  a.setCall("K1AR");
  a.serial = 1;
  b.setCall("DL1ABC");
  b.serial = 2;
  const QsoBytes ab = encodeQso(a), bb = encodeQso(b);
  const std::string zeros(kQsoRecordSize, '\0');
  const std::string log = std::string(ab.begin(), ab.end()) + zeros + std::string(bb.begin(), bb.end());
  dir->write("TEST.bin", log);
  ZumInPty zum(dir->path(), {"TEST"}, kSanitizerEnd);
  ASSERT_TRUE(zum.started());
  ASSERT_TRUE(zum.waitForEntryScreen());
  ASSERT_TRUE(zum.waitForText(" 003 "));  // the next serial follows DL1ABC
  const std::string& seen = zum.all();
  const std::string note = "record 2 damaged, not counted";
  const std::size_t at = seen.find(note);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(seen.find(note, at + 1), std::string::npos) << "named once";
  zum.send("\x1bx");
  zum.send("y");
  EXPECT_EQ(zum.waitForExit(5000), 1);
  EXPECT_TRUE(dir->read("TEST.bin").substr(kQsoRecordSize, kQsoRecordSize) == zeros);
  EXPECT_EQ(dir->read("TEST.bin").size(), log.size());
}

TEST(StartAndQuit, APositionNameAlreadyRunningTakesNoKeyOfTheFirstQso) {
  // Two positions under one name on a real nats-server: the second says NAME USED on its
  // status line, and the QSO typed the moment it appears keeps every key (SP9ZZZ, not P9ZZZ).
  if (!NatsServer::available()) GTEST_SKIP() << "no nats-server";
  TempDir store;
  NatsServer server(store.path());
  ASSERT_TRUE(server.start());
  const ZumInPty::Env net = withEnv({{"ZUM_NET", server.url() + " RUN1"}}, kSanitizerEnd);
  auto firstDir = shippedFolder(), secondDir = shippedFolder();
  ZumInPty first(firstDir->path(), {"TEST"}, net);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.waitForText("NET RUN1 up"));
  ZumInPty second(secondDir->path(), {"TEST"}, net);
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(second.waitForText("NAME USED")) << second.seen();
  second.send("SP9ZZZ 1\r");
  EXPECT_TRUE(waitFor([&] { return fileSize(*secondDir, "TEST.bin") == kQsoRecordSize; }));
  for (ZumInPty* z : {&second, &first}) {
    z->send("\x1bx");
    z->send("y");
    EXPECT_EQ(z->waitForExit(5000), 1);
  }
  const std::string bin = secondDir->read("TEST.bin");
  ASSERT_EQ(bin.size(), kQsoRecordSize);
  EXPECT_EQ(decodeQso(reinterpret_cast<const std::uint8_t*>(bin.data())).callView(), "SP9ZZZ    ");
}

TEST(StartAndQuit, EveryEndLeavesNoSanitizerReport) {
  // The quit after a QSO, Esc at the log-name prompt and SIGTERM: each with its own exit
  // code, never the sanitizer's (the program's objects end in order on every way out).
  auto quitDir = shippedFolder(), escDir = shippedFolder(), termDir = shippedFolder();
  ZumInPty quit(quitDir->path(), {"TEST"}, kSanitizerEnd);
  ZumInPty esc(escDir->path(), {}, kSanitizerEnd);
  ZumInPty term(termDir->path(), {"TEST"}, kSanitizerEnd);
  ASSERT_TRUE(quit.started() && esc.started() && term.started());
  ASSERT_TRUE(quit.waitForEntryScreen());
  quit.send("JA1ABC 1\r");
  EXPECT_TRUE(waitFor([&] { return fileSize(*quitDir, "TEST.bin") == kQsoRecordSize; }));
  quit.send("\x1bx");
  quit.send("y");
  ASSERT_TRUE(esc.waitForText("File name"));
  esc.send("\x1b");
  ASSERT_TRUE(term.waitForEntryScreen());
  ::kill(term.pid(), SIGTERM);
  EXPECT_EQ(quit.waitForExit(5000), 1) << quit.seen();
  EXPECT_EQ(esc.waitForExit(5000), 0) << esc.seen();
  EXPECT_EQ(term.waitForExit(5000), 143) << term.seen();
}

}  // namespace
}  // namespace zum::test
