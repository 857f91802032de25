// Start-up on existing logs, the periodic save copy, the menu, quitting and its refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logger_run.h"

namespace zum::test {
namespace {

std::string logOf(int n, std::uint8_t band, std::uint8_t mode) {
  std::vector<QsoRecord> records;
  for (int i = 1; i <= n; ++i) {
    QsoRecord r;
    r.month = 11;
    r.day = 26;
    r.time = 1500;
    r.setCall("JA" + std::to_string(i % 10) + "A" + static_cast<char>('A' + i % 26) + static_cast<char>('A' + i / 26));
    r.band = band;
    r.mode = mode;
    r.rstIndex = 3;
    r.setRcvdNumber(std::to_string(i));
    r.serial = static_cast<std::uint16_t>(i);
    records.push_back(r);
  }
  return recordBytes(records);
}

TEST(Session, AnExistingLogGoesOnWithTheSerialBandAndModeOfItsLastQso) {
  LoggerRun run({"/cw", "test"});  // the mode of the command line does not apply to a log that goes on
  run.dir.write("TEST.bin", logOf(57, 4, kModePhone));
  run.logQso("K1AB", "9");
  run.run();
  std::vector<QsoRecord> got = run.records("TEST.bin");
  ASSERT_EQ(got.size(), 58u);
  EXPECT_EQ(got[57].serial, 58);
  EXPECT_EQ(got[57].band, 4);
  EXPECT_EQ(got[57].mode, kModePhone);
  EXPECT_EQ(got[57].rstIndex, 8);
  EXPECT_EQ(run.text(23, 23, 3), " 59");
}

TEST(Session, ANewLogInCwReportsWithThreeDigits) {
  LoggerRun run({"/cw", "test"});
  run.logQso("K1AB", "9");
  run.run();
  std::vector<QsoRecord> got = run.records("TEST.bin");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].mode, kModeCw);
  EXPECT_EQ(run.text(23, 22, 3), "599");
  EXPECT_EQ(run.text(23, 23, 3), "599");
}

TEST(Session, TheSaveCopyIsMadeEverySaveIntervalQsos) {
  LoggerRun run({"t"});
  std::filesystem::create_directory(run.dir / "save");
  run.machine.setEnv("BAK", (run.dir / "save").string());
  for (int i = 1; i <= 9; ++i) run.logQso("JA" + std::to_string(i) + "AA", "1");
  run.run();
  EXPECT_FALSE(run.dir.exists("save/T.bin"));

  LoggerRun more({"t"});
  std::filesystem::create_directory(more.dir / "save");
  more.machine.setEnv("BAK", (more.dir / "save").string());
  for (int i = 1; i <= 23; ++i) more.logQso("JA" + std::to_string(i) + "AA", "1");
  more.run();
  // The copy of QSO 20 is the last one: it holds 20 QSOs and the (empty) memo copy.
  EXPECT_EQ(more.dir.read("save/T.bin"), more.dir.read("T.bin").substr(0, 20 * kQsoRecordSize));
  EXPECT_TRUE(more.dir.exists("save/T.mem"));
}

TEST(Session, ABackupFolderThatCannotBeWrittenShowsTheBoxAndLoggingGoesOn) {
  LoggerRun run({"t"});
  run.dir.write("zum.cfg", "SAVE 2\r\n");
  run.machine.setEnv("BAK", (run.dir / "nowhere").string());
  run.logQso("JA1AA", "1");
  run.logQso("JA2AA", "1");
  run.machine.pushKey(keys::Enter);  // the key the failure box waits for
  run.logQso("JA3AA", "1");
  run.run();
  EXPECT_EQ(run.records("T.bin").size(), 3u);
  EXPECT_EQ(run.text(12, 23, 10), "          ");  // back on a fresh entry line, no box
  EXPECT_FALSE(std::filesystem::exists(run.dir / "nowhere"));
}

TEST(Session, EscAtTheQuitQuestionGoesBackToTheLine) {
  LoggerRun run({"t"});
  run.machine.typeText("JA1");
  run.machine.pushKeys({keys::AltX, keys::Esc});
  run.machine.typeText("ABC");
  run.run();
  EXPECT_TRUE(run.keysRanOut);
  EXPECT_EQ(run.text(12, 23, 10), "JA1ABC    ");
  EXPECT_FALSE(run.dir.exists("T.bak"));
  // The question was asked in its box.
  LoggerRun asked({"t"});
  asked.machine.pushKey(keys::AltX);
  asked.run();
  std::string q = sj("ZUM を終了します。 よろしいですか？");
  EXPECT_EQ(asked.text(23, 9, static_cast<int>(q.size())), q);
  EXPECT_EQ(asked.text(32, 12, 17), "Hit ESC to cancel");
  EXPECT_EQ(asked.text(21, 10, 39), std::string(39, ' '));  // the box is cleared under its text
}

TEST(Session, TheMenusBackupWritesTheLogAnewWithABak) {
  LoggerRun run({"t"});
  run.logQso("JA1AA", "1");
  run.machine.pushKeys({0x332C, keys::Enter});  // ",": the menu, its first item
  run.machine.typeText("K1AB");
  run.run();
  EXPECT_EQ(run.dir.read("T.bak"), run.dir.read("T.bin"));
  EXPECT_EQ(run.records("T.bin").size(), 1u);
  EXPECT_EQ(run.text(12, 23, 10), "K1AB      ");
  EXPECT_EQ(run.text(12, 22, 10), "JA1AA     ");  // the log window was drawn again
}

TEST(Session, TheMenusLastItemQuits) {
  LoggerRun run({"t"});
  run.logQso("JA1AA", "1");
  run.machine.pushKeys({keys::Esc, keys::Up, keys::Enter, keys::Enter});  // Esc: the menu; Up wraps to its end
  run.run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.dir.exists("T.bak"));
}

TEST(Session, ALogThatCannotBeCreatedEndsWithTheIoErrorReport) {
  LoggerRun run({"t"});
  std::filesystem::create_directory(run.dir / "T.bin");  // a folder where the log should be
  run.run();
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_EQ(run.exitCode, kAccessDenied);
  EXPECT_NE(run.machine.lastErrorReport().find("T.bin"), std::string::npos);
}

}  // namespace
}  // namespace zum::test
