// zumreport driven as the real program in a temporary folder: the page, its figures beside
// zumcbr's, and the bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "converter_support.h"
#include "harness.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

std::string claimedScore(const std::string& cbr) {
  std::size_t at = cbr.find("CLAIMED-SCORE: ");
  if (at == std::string::npos) return "<none>";
  at += 15;
  return cbr.substr(at, cbr.find("\r\n", at) - at);
}

// The value of a summary tile of the page.
std::string tileValue(const std::string& page, const std::string& key) {
  std::string head = "<div class=\"k\">" + key + "</div><div class=\"v\">";
  std::size_t at = page.find(head);
  if (at == std::string::npos) return "<none>";
  at += head.size();
  return page.substr(at, page.find("</div>", at) - at);
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(Zumreport, PageOfAContestWithTheScoreZumcbrClaims) {
  Station st;
  std::vector<QsoRecord> recs = contestWeekend(400, 3);
  st.log(recs, "LOG.bin");
  ProgramRun cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  const std::string claimed = claimedScore(st.dir.read("LOG.cbr"));

  ProgramRun run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG.BIN"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "LOG.html: 400 QSOs, score " + claimed + "\n");
  EXPECT_EQ(run.err, "");
  std::string page = st.dir.read("LOG.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(tileValue(page, "Score"), claimed);
  EXPECT_EQ(tileValue(page, "QSOs"), "400");
  EXPECT_EQ(tileValue(page, "Contest"), "CQ-WPX-CW");
  EXPECT_TRUE(contains(page, "<h1>JR1ZZZ · CQ WPX CW</h1>"));
  EXPECT_TRUE(contains(page, "first QSO Sat 25 May 2024 00:"));
  EXPECT_FALSE(contains(page, "Records skipped"));
  EXPECT_EQ(fileNames(st.dir.path()), (std::vector<std::string>{"LOG.bin", "LOG.cbr", "LOG.html", "cqww.dat", "zum.cfg"}));

  // With another log: its score line and its own score in the legend; the own page unchanged
  // but for it.
  st.log(contestWeekend(300, 4), "OLD.bin");
  run = runProgram("zumreport", st.dir.path(), {"--year=2024", "LOG", "OLD"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string both = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(both, "<polyline class=\"line other\""));
  EXPECT_TRUE(contains(both, "<polyline class=\"line own\""));
  EXPECT_TRUE(contains(both, ">OLD.bin "));
  EXPECT_FALSE(contains(page, "line other"));
}

TEST(Zumreport, BadInputEndsAsZumcbrEnds) {
  struct Case {
    std::string name;
    std::function<void(Station&)> setUp;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  auto logged = [](Station& st) { st.log({qso("W1AW", 1, 3)}, "LOG.bin"); };
  const std::vector<Case> cases = {
      {"no log", [](Station&) {}, {"LOG"}, 1, "zumreport: LOG.bin: log file not found\n"},
      // Unreadable even for root.
      {"log is a folder", [](Station& st) { fs::create_directory(st.dir / "LOG.bin"); }, {"LOG"}, 1,
       "zumreport: LOG.bin: log file not found\n"},
      {"no country file",
       [&](Station& st) {
         logged(st);
         fs::remove(st.dir / "cqww.dat");
       },
       {"LOG"}, 1, "zumreport: cannot read the country file cqww.dat (give it with --cty)\n"},
      {"no call",
       [&](Station& st) {
         logged(st);
         st.dir.write("zum.cfg", "; none\n");
       },
       {"LOG"}, 1, "zumreport: no call sign: set MYCALL in zum.cfg or give --call\n"},
      {"call no call sign",
       [&](Station& st) {
         logged(st);
         st.dir.write("zum.cfg", "MYCALL JA1 A\n");
       },
       {"LOG"}, 1, "zumreport: MYCALL of zum.cfg is not a call sign: JA1 A\n"},
  };
  for (const auto& c : cases) {
    Station st;
    c.setUp(st);
    ProgramRun rep = runProgram("zumreport", st.dir.path(), c.args);
    ProgramRun cbr = runProgram("zumcbr", st.dir.path(), c.args);
    EXPECT_EQ(rep.exitCode, cbr.exitCode) << c.name;
    std::string cbrErr = cbr.err;
    for (std::size_t at; (at = cbrErr.find("zumcbr:")) != std::string::npos;) cbrErr.replace(at, 7, "zumreport:");
    EXPECT_EQ(rep.err, cbrErr) << c.name;
    EXPECT_EQ(rep.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(rep.err, c.message) << c.name;
    EXPECT_FALSE(st.dir.exists("LOG.html")) << c.name;
  }

  // The other log missing.
  Station st;
  logged(st);
  ProgramRun run = runProgram("zumreport", st.dir.path(), {"LOG", "OLD"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "zumreport: OLD.bin: log file not found\n");
  EXPECT_FALSE(st.dir.exists("LOG.html"));

  // Wrong command lines and none: the usage and status 2; -h: the usage and 0.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"a", "b", "c"}, {"--bogus", "LOG"}, {"--year", "24x", "LOG"}, {"--mode", "rtty", "LOG"}, {"LOG", "--cty"}, {}}) {
    run = runProgram("zumreport", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_TRUE(contains(run.err, "usage: zumreport")) << args.size();
    EXPECT_FALSE(st.dir.exists("LOG.html"));
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"LOG", "--help"}}) {
    run = runProgram("zumreport", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: zumreport", 0), 0u);
  }
}

TEST(Zumreport, EmptyLogAndDamagedRecords) {
  Station st;
  st.log({}, "LOG.bin");
  ProgramRun run = runProgram("zumreport", st.dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "LOG.html: 0 QSOs, score 0\n");
  std::string page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "The log holds no QSO."));
  EXPECT_FALSE(contains(page, "<svg"));

  // Only damaged records: each listed with its serial, the page says why nothing is drawn,
  // status 3.
  QsoRecord month = qso("W1AW", 7, 3), band = qso("DL1ABC", 8, 9);
  month.month = 13;
  st.log({month, band}, "LOG.bin");
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err,
            "zumreport: damaged record, serial 7: month 13\n"
            "zumreport: damaged record, serial 8: band 9\n"
            "zumreport: 2 damaged records in LOG.html: mend them before the log is sent\n");
  // zumcbr says the same of the same log (in the order of its QSO lines).
  ProgramRun cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_EQ(cbr.exitCode, 3);
  for (const char* line : {"zumcbr: damaged record, serial 7: month 13\n", "zumcbr: damaged record, serial 8: band 9\n"})
    EXPECT_NE(cbr.err.find(line), std::string::npos) << cbr.err;
  page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "No QSO can be drawn: every record of the log is damaged."));
  EXPECT_TRUE(contains(page, "<li>record 1, serial 7: month 13</li>"));
  EXPECT_FALSE(contains(page, "<svg"));

  // Some damaged: drawn without them, noted, status 3.
  std::vector<QsoRecord> recs = contestWeekend(50, 2);
  recs[10].time = 2401;
  st.log(recs, "LOG.bin");
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err,
            "zumreport: damaged record, serial 11: time 2401\n"
            "zumreport: 1 damaged records in LOG.html: mend them before the log is sent\n");
  page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "<h2>Records skipped</h2><p>1 of the 50 records of LOG.bin"));
  EXPECT_TRUE(contains(page, "<svg class=\"chart rate\""));
}

TEST(Zumreport, TextsOfTheLogAndTheSettingsAreEscaped) {
  Station st("MYCALL JA1<B>&\"X\n");
  const std::string name = "R&D<i>'\xff";
  st.log({qso("W1AW", 1, 3)}, name + ".bin");
  ProgramRun run = runProgram("zumreport", st.dir.path(), {name});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string page = st.dir.read(name + ".html");
  EXPECT_TRUE(contains(page, "JA1&lt;B&gt;&amp;&quot;X")) << page.substr(0, 400);
  EXPECT_TRUE(contains(page, "R&amp;D&lt;i&gt;&#39;\xEF\xBF\xBD.bin"));
  EXPECT_FALSE(contains(page, "<B>"));
  EXPECT_FALSE(contains(page, "<i>"));
  EXPECT_FALSE(contains(page, "\xff"));
}

TEST(Zumreport, ALogOfTwentyThousandQsosGivesAPageUnderOneMegabyte) {
  Station st;
  st.log(contestWeekend(20000, 9), "BIG.bin");
  st.log(contestWeekend(20000, 10), "OLD.bin");
  ProgramRun run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "BIG", "OLD"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto size = fs::file_size(st.dir / "BIG.html");
  EXPECT_LT(size, 1000u * 1000u);
  EXPECT_GT(size, 10u * 1000u);
}

}  // namespace
}  // namespace zum::test
