// The claimed score of a log damaged the way a power cut damages it: zum's data window,
// zumcbr's CLAIMED-SCORE and zumreport's claimed score count alike, the damaged record
// nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_support.h"
#include "logger/score.h"
#include "logger_run.h"

namespace zum::test {
namespace {

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The digits that follow the first `before` in `text`; "none" when it is missing.
std::string numberAfter(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  if (at == std::string::npos) return "none";
  const std::size_t from = at + before.size();
  return text.substr(from, text.find_first_not_of("0123456789", from) - from);
}

TEST(ClaimedScore, ZumZumcbrAndZumreportLeaveAZeroFilledRecordOut) {
  // Forty QSOs of a contest weekend (home calls among them), 35 zero bytes after the 20th.
  const std::vector<QsoRecord> recs = contestWeekend(40, 3);
  const std::vector<QsoRecord> front(recs.begin(), recs.begin() + 20), back(recs.begin() + 20, recs.end());
  LoggerRun run({"TEST"});
  run.dir.write("TEST.bin", logBytes(front) + std::string(kQsoRecordSize, '\0') + logBytes(back));
  std::string qsos, score;
  run.machine.pushAction([&] {
    qsos = trimmed(run.text(49, 13, 4));
    score = trimmed(run.text(49, 14, 16));
  });
  run.quit();
  run.run();
  ASSERT_EQ(run.exitCode, 1);

  // The score of the log without the damaged record, as the logger counts it.
  CountryTable countries;
  CountryLoadReport loaded;
  ASSERT_TRUE(countries.loadFile(FileSystem(run.dir.path()), "cqww.dat", loaded));
  QsoLog clean;
  for (const QsoRecord& r : recs) clean.append(r);
  ScoreTables tables(countries);
  tables.recalculate(clean);
  ASSERT_GT(tables.score(), 0);
  EXPECT_EQ(qsos, "40");
  EXPECT_EQ(score, std::to_string(tables.score())) << "zum's data window";

  const ProgramRun cbr = runProgram("zumcbr", run.dir.path(), {"--call", "JR1ZZZ", "TEST"});
  EXPECT_EQ(cbr.exitCode, 3) << cbr.err;
  EXPECT_EQ(numberAfter(run.dir.read("TEST.cbr"), "CLAIMED-SCORE: "), score);
  const ProgramRun report = runProgram("zumreport", run.dir.path(), {"--call", "JR1ZZZ", "TEST"});
  EXPECT_EQ(report.exitCode, 3) << report.err;
  EXPECT_EQ(numberAfter(report.out, "claimed score "), score) << report.out;
  EXPECT_EQ(numberAfter(run.dir.read("TEST.html"), "Claimed score</div><div class=\"v\">"), score);
}

}  // namespace
}  // namespace zum::test
