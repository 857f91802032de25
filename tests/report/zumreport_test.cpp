// zumreport driven as the real program in a temporary folder: the page, its figures beside
// zumcbr's, and the bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <algorithm>

#include "logger/qso_log.h"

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

TEST(Zumreport, PageOfAContestWithTheScoresClaimedAndCounted) {
  Station st;
  std::vector<QsoRecord> recs = contestWeekend(400, 3);
  // A QSO on Friday evening and a dupe: claimed by zumcbr, not counted by the checker.
  QsoRecord friday = recs[5];
  friday.day = 24;
  friday.time = 2200;
  friday.setCall("OX3XR");
  friday.band = 3;
  recs.push_back(friday);
  recs.push_back(recs[10]);
  recs.back().serial = static_cast<std::uint16_t>(static_cast<std::uint16_t>(40000));
  st.log(recs, "LOG.bin");
  ProgramRun cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  const std::string claimed = claimedScore(st.dir.read("LOG.cbr"));

  // (A multi-operator entry: the single operator's limit is the figures' test.)
  ProgramRun run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "--operator", "MULTI-OP", "LOG.BIN"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string page = st.dir.read("LOG.html");
  // The dupes, counted apart: the same call on the same band again (the Friday QSO is none).
  std::set<std::pair<std::string, int>> worked;
  int dupes = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (i + 2 == recs.size()) continue;  // Friday's
    dupes += !worked.insert({std::string(makeEntry(recs[i]).dupeKey.view()), recs[i].band}).second;
  }
  const std::string counted = tileValue(page, "Score");
  EXPECT_EQ(run.out, "LOG.html: 402 QSOs, claimed score " + claimed + ", counted " + counted + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(tileValue(page, "Claimed score"), claimed);
  EXPECT_LT(std::stoll(counted), std::stoll(claimed));
  EXPECT_GE(dupes, 1);
  EXPECT_EQ(tileValue(page, "QSOs"), std::to_string(401 - dupes));
  EXPECT_EQ(tileValue(page, "Dupes"), std::to_string(dupes));
  EXPECT_EQ(tileValue(page, "Contest"), "CQ-WPX-CW");
  EXPECT_TRUE(contains(page, "<h1>JR1ZZZ · CQ WPX CW</h1>"));
  EXPECT_TRUE(contains(page, "contest period Sat 25 May 2024 00:00 UTC – Sun 26 May 2024 23:59 UTC"));
  EXPECT_TRUE(contains(page, "<li class=\"warn\">1 QSO is outside the contest period: not counted"));
  // The checks name both, the dupe with its serial as the logger shows it.
  EXPECT_TRUE(contains(page, "<td class=\"l\">Fri 24 May 2024 22:00 UTC</td><td>14</td><td class=\"l\">OX3XR</td><td>6</td>"));
  EXPECT_TRUE(contains(page, "<td>40000</td>"));
  EXPECT_FALSE(contains(page, "Records skipped"));
  EXPECT_EQ(fileNames(st.dir.path()), (std::vector<std::string>{"LOG.bin", "LOG.cbr", "LOG.html", "cqww.dat", "zum.cfg"}));
}

// The x of each vertex of the page's first polyline of `cls`.
std::vector<double> lineXs(const std::string& page, const std::string& cls) {
  std::vector<double> xs;
  const std::string head = "<polyline class=\"line " + cls + "\" points=\"";
  std::size_t at = page.find(head);
  if (at == std::string::npos) return xs;
  std::istringstream points(page.substr(at + head.size(), page.find('"', at + head.size()) - at - head.size()));
  for (std::string vertex; points >> vertex;) xs.push_back(std::stod(vertex.substr(0, vertex.find(','))));
  return xs;
}

TEST(Zumreport, AnOutOfOrderLogIsDrawnInTimeOrder) {
  // A station's merged log (its second half first) and edited times: the score line still
  // runs left to right, and the page is the one of the log in time order.
  Station st;
  std::vector<QsoRecord> recs = contestWeekend(600, 8);
  st.log(recs, "TIME.bin");
  std::vector<QsoRecord> merged(recs.begin() + 300, recs.end());
  merged.insert(merged.end(), recs.begin(), recs.begin() + 300);
  std::swap(merged[10], merged[400]);
  st.log(merged, "LOG.bin");
  for (const char* name : {"TIME", "LOG"}) ASSERT_EQ(runProgram("zumreport", st.dir.path(), {"--year", "2024", name}).exitCode, 0);
  const std::string page = st.dir.read("LOG.html"), inTime = st.dir.read("TIME.html");
  const std::vector<double> xs = lineXs(page, "own");
  ASSERT_GT(xs.size(), 100u);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  EXPECT_EQ(xs, lineXs(inTime, "own"));
  EXPECT_EQ(page.substr(page.find("<section class=\"chart\">")), inTime.substr(inTime.find("<section class=\"chart\">")));
}

// cqww.dat with another home country: the file a station of that country scores with.
std::string countryFileWithHome(const std::string& countryLine) {
  std::string text = Station().dir.read("cqww.dat");
  const std::size_t japan = text.find("AS *");
  text.replace(japan, 4, "AS");
  const std::size_t home = text.find(countryLine);
  text.insert(text.find('\n', home), " *");
  return text;
}

TEST(Zumreport, TheOtherLogIsScoredAsItsOwnStation) {
  Station st;
  st.log(contestWeekend(400, 3), "LOG.bin");
  // A rival's log in a folder of its own, with its zum.cfg: a US call.
  fs::create_directory(st.dir / "rival");
  st.dir.write("rival/zum.cfg", "MYCALL w1xyz\n");
  st.log(contestWeekend(300, 4), "rival/OLD.bin");
  st.dir.write("us.dat", countryFileWithHome("United States of America"));
  ProgramRun cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "--call", "W1XYZ", "--cty", "us.dat", "rival/OLD"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  const std::string asUs = claimedScore(st.dir.read("rival/OLD.cbr"));
  cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "--call", "W1XYZ", "rival/OLD"});
  const std::string asJapan = claimedScore(st.dir.read("rival/OLD.cbr"));
  ASSERT_NE(asUs, asJapan);

  ProgramRun run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG", "rival/OLD"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "rival/OLD.bin is scored as W1XYZ (United States of America): score "));
  EXPECT_TRUE(contains(page, " as the log checker counts it, " + asUs + " claimed")) << asUs;
  EXPECT_TRUE(contains(page, "<polyline class=\"line other\""));
  EXPECT_TRUE(contains(page, "<svg class=\"chart compare\""));
  EXPECT_FALSE(contains(page, "across modes"));
  // The own figures are the same with or without the other log.
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG"});
  const std::string alone = st.dir.read("LOG.html");
  EXPECT_EQ(tileValue(alone, "Score"), tileValue(page, "Score"));
  EXPECT_FALSE(contains(alone, "line other"));

  // --other-call wins; a phone log compared with a CW log is named above the comparison.
  std::vector<QsoRecord> phone = contestWeekend(300, 4);
  for (auto& r : phone) r.mode = kModePhone;
  st.log(phone, "rival/OLD.bin");
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "--other-call", "jr1zzz", "LOG", "rival/OLD"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "rival/OLD.bin is scored as JR1ZZZ (Japan)"));
  const std::string warning = "rival/OLD.bin is a phone log, LOG.bin a CW log: the comparison is across modes.";
  ASSERT_TRUE(contains(page, warning));
  EXPECT_LT(page.find(warning), page.find("<svg class=\"chart compare\""));

  // No call for it: named, as the own call is.
  fs::remove(st.dir / "rival/zum.cfg");
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG", "rival/OLD"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "zumreport: no call sign for rival/OLD.bin: set MYCALL in rival/zum.cfg or give --other-call\n");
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
           {"a", "b", "c"}, {"--bogus", "LOG"}, {"--year", "24x", "LOG"}, {"--mode", "rtty", "LOG"}, {"LOG", "--cty"},
           {"--hours", "0", "LOG"}, {"--hours", "49", "LOG"}, {"--hours=3x", "LOG"}, {"--start", "2024-02-30", "LOG"},
           {"--start", "25-05-2024", "LOG"}, {"--operator", "boss", "LOG"}, {"--other-call", "W1 X", "LOG"}, {}}) {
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
  EXPECT_EQ(run.out, "LOG.html: 0 QSOs, claimed score 0, counted 0\n");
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

  // What a power cut leaves: a zero-filled record between good ones (a file system that
  // zero-fills) and a torn tail. Both are named, in zumcbr's words for the damaged one;
  // the rest is drawn and counted as the log without them; status 3.
  std::vector<QsoRecord> recs = contestWeekend(50, 2);
  std::string bytes = logBytes(std::vector<QsoRecord>(recs.begin(), recs.begin() + 20)) + std::string(kQsoRecordSize, '\0') +
                      logBytes(std::vector<QsoRecord>(recs.begin() + 20, recs.end()));
  st.dir.write("LOG.bin", bytes + logBytes({recs[3]}).substr(0, 17));
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err,
            "zumreport: damaged record, serial 0: month 0\n"
            "zumreport: torn record after record 51: 17 of 35 bytes, left out\n"
            "zumreport: 2 damaged records in LOG.html: mend them before the log is sent\n");
  cbr = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_NE(cbr.err.find("zumcbr: damaged record, serial 0: month 0\n"), std::string::npos) << cbr.err;
  page = st.dir.read("LOG.html");
  EXPECT_TRUE(contains(page, "<h3>Records skipped in LOG.bin</h3><p>1 of the 51 records"));
  EXPECT_TRUE(contains(page, "<li>record 21, serial 0: month 0</li>"));
  EXPECT_TRUE(contains(page, "<li>a torn last record after record 51: 17 of 35 bytes"));
  EXPECT_TRUE(contains(page, "<svg class=\"chart rate\""));
  st.log(recs, "CLEAN.bin");
  run = runProgram("zumreport", st.dir.path(), {"--year", "2024", "CLEAN"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string clean = st.dir.read("CLEAN.html");
  for (const char* k : {"QSOs", "Points", "Prefixes", "Score", "Operating time", "Best 60 min"})
    EXPECT_EQ(tileValue(page, k), tileValue(clean, k)) << k;
  EXPECT_EQ(st.dir.read("LOG.bin"), bytes + logBytes({recs[3]}).substr(0, 17));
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
