// The first screens of zum: title line, Caps Lock reminder, log name prompt.
#include <gtest/gtest.h>

#include "harness.h"
#include "logger_run.h"
#include "logger/program.h"
#include "platform/term/key_decoder.h"
#include "screen/keyboard.h"

namespace zum::test {
namespace {

TEST(Startup, TitleAndLogNamePromptThenEscEndsWithZero) {
  LoggerRun run;
  run.machine.pushKey(keys::Esc);
  run.run();
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.text(23, 1, 25), "ZUM  Release CQWPX '99h/v");
  for (int c = 23; c < 48; ++c) EXPECT_EQ(run.attr(c, 1), 14) << c;
  std::string prompt = sj("ログファイルの名前を入力して下さい。拡張子は必要ありません。");
  EXPECT_EQ(run.text(1, 3, static_cast<int>(prompt.size())), prompt);
  std::string dflt = sj("（ディフォルト log）");
  EXPECT_EQ(run.text(1, 4, static_cast<int>(dflt.size())), dflt);
  // The "File name" frame on columns 2..15, rows 5..7, DOS/V box glyphs.
  EXPECT_EQ(run.machine.video().charAt(2, 5), 0x01);
  EXPECT_EQ(run.machine.video().charAt(15, 5), 0x02);
  EXPECT_EQ(run.machine.video().charAt(2, 7), 0x03);
  EXPECT_EQ(run.machine.video().charAt(15, 7), 0x04);
  EXPECT_EQ(run.text(4, 5, 9), "File name");
  // Nothing was created: the folder holds the country file only.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(run.dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Startup, CapsLockOffShowsTheReminderForThreeSeconds) {
  LoggerRun run;
  run.machine.setCapsLock(false);
  // A key typed while the reminder shows waits: the reminder closes by itself after 3 s.
  run.machine.pushKey(keys::Esc);
  std::int64_t before = run.machine.monotonicMicros();
  run.run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.machine.monotonicMicros() - before, 3000000);
  // The pop-up is gone: its cells are restored.
  EXPECT_EQ(run.text(18, 7, 41), std::string(41, ' '));
}

TEST(Startup, QuickRestartGoesToTheEntryLineWithoutThePauses) {
  // A restart on a log with Caps Lock off and a text line in zum.cfg: the country count
  // (1 s), the zum.cfg text (4 s), the Caps Lock reminder (3 s) and the log message (0.8 s)
  // are read at leisure without /Q; with it the entry line waits for the first key at once.
  struct Case {
    std::vector<std::string> args;
    std::int64_t minMicros, maxMicros;
  } cases[] = {{{"TEST"}, 8800000, 9000000}, {{"/Q", "TEST"}, 0, 0}, {{"-q", "TEST"}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    LoggerRun run(c.args);
    run.dir.write("zum.cfg", "!Good luck\n");
    run.dir.write("TEST.bin", recordBytes({QsoRecord{}}));
    run.machine.setCapsLock(false);
    std::int64_t atFirstKey = -1;
    run.machine.pushAction([&] { atFirstKey = run.machine.monotonicMicros(); });
    run.logQso("K1AR", "1");
    run.run();
    EXPECT_TRUE(run.keysRanOut);
    EXPECT_GE(atFirstKey, c.minMicros);
    EXPECT_LE(atFirstKey, c.maxMicros);
    EXPECT_EQ(run.records("TEST.bin").size(), 2u) << "the entry line logs";
  }
}

TEST(Startup, CodePage437DrawsTheDoubleLineFrame) {
  LoggerRun run;
  run.machine.setEnv("ZUM_CODEPAGE", "437");
  run.machine.pushKey(keys::Esc);
  run.run();
  EXPECT_EQ(run.machine.video().charAt(2, 5), 0xC9);
  EXPECT_EQ(run.machine.video().charAt(3, 5), 0xCD);
  EXPECT_EQ(run.machine.video().charAt(15, 7), 0xBC);
}

TEST(Startup, TheLogNameIsTakenInCapitalsAndDefaultsToLog) {
  struct Case {
    std::string typed;
    std::string logName;
  } cases[] = {{"test1", "TEST1"}, {"", "log"}, {"ab/c.d", "ABCD"}, {"longname12", "LONGNAM2"}};  // a full field: what is typed replaces the last character
  for (const auto& c : cases) {
    TempDir d;
    copyCountryFile(d.path());
    HeadlessMachine m({}, d.path());
    m.typeText(c.typed);
    m.pushKey(keys::Enter);
    ZumProgram program(m);
    try {
      program.run();
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(program.logName(), c.logName) << c.typed;
  }
}

}  // namespace
}  // namespace zum::test
