// zumtxt: the text listing of a log, driven as the real program in a temporary folder.
#include <gtest/gtest.h>

#include <random>

#include "converter/log_files.h"
#include "converter/zumtxt.h"
#include "converter_support.h"
#include "harness.h"

namespace zum::test {
namespace {

const std::string kRule(50, '=');
const std::string kTitle = "Binary to Text Converter for  \x1b[0;21mZUM  Rel. CQWPX\x1b[m\n";
const std::string kBanner = "\x1b*" + kRule + "\n" + kTitle + "version 4.1v\n" + kRule + "\n";
const std::string kHeading = "ZUM TXT file for CQWPX contest\r\n";

std::string creating(const std::string& name) { return "creating ... " + name + "\n"; }
const std::string kCompleted = "\ncompleted  :-)\n";

TEST(Zumtxt, SmallLogMatchesTheTextFileWrittenByHand) {
  TempDir dir;
  std::vector<QsoRecord> recs;
  QsoRecord a = qso("JA1ABC", 7, 2, kModeCw, "001");
  a.time = 5;
  a.setNewPrefix("JA1");
  a.isNewPrefix = 1;
  a.points = 3;
  a.cq = 1;
  a.memo = 1;
  QsoRecord b = qso("W1AW", 1234, 3, kModePhone, "12");
  b.month = 12;
  b.day = 1;
  b.time = 45;
  b.points = 1;
  QsoRecord c = qso("K1A/3", 12345, 0, kModeCw, "999");
  c.day = 31;
  c.time = 945;
  c.setNewPrefix("K1");
  c.points = 6;
  c.cq = 1;
  c.memo = 3;  // beyond the memo file
  QsoRecord d = qso("DL100ABC", 99, 5, kModePhone, "1234");
  d.day = 31;
  d.time = 0;
  d.setNewPrefix("DL100");
  d.points = 2;
  d.memo = 2;
  dir.write("LOG.BIN", logBytes({a, b, c, d}));
  dir.write("LOG.MEM", memoBytes({"Taro", sj("山田")}));

  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + creating("LOG.TXT") + kCompleted);
  const std::string expected =
      "ZUM TXT file for CQWPX contest\r\n"
      " 5 30  0005  40   JA1ABC          599  007    599  001     JA1     3 #CQ Taro\r\n"
      "12  1  0045  20   W1AW             59  1234    59  12              1\r\n"
      " 5 31  0945  160  K1A/3           599  12345   599  999     K1      6 #CQ\r\n"
      " 5 31  0000  10   DL100ABC         59  099     59  1234    DL100   2 " + sj("山田") + "\r\n";
  EXPECT_EQ(dir.read("LOG.TXT"), expected);
}

// The columns of one line, record field by record field.
TEST(Zumtxt, QsoLineColumns) {
  struct Case {
    const char* what;
    QsoRecord r;
    std::optional<std::string_view> memo;
    std::string line;
  };
  auto with = [](QsoRecord r, auto change) {
    change(r);
    return r;
  };
  QsoRecord base = qso("JA1ABC", 7, 2, kModeCw, "001");
  const std::string front = " 5 30  1234  40   JA1ABC    ";
  const std::vector<Case> cases = {
      {"mode 1 is CW", base, std::nullopt, front + "      599  007    599  001             1"},
      {"mode 0 is phone", with(base, [](QsoRecord& r) { r.mode = 0; }), std::nullopt,
       front + "       59  007     59  001             1"},
      {"mode 2 is phone too", with(base, [](QsoRecord& r) { r.mode = 2; }), std::nullopt,
       front + "       59  007     59  001             1"},
      {"rstIndex is not shown", with(base, [](QsoRecord& r) { r.rstIndex = 0; }), std::nullopt,
       front + "      599  007    599  001             1"},
      {"serial 42", with(base, [](QsoRecord& r) { r.serial = 42; }), std::nullopt,
       front + "      599  042    599  001             1"},
      {"serial 1234", with(base, [](QsoRecord& r) { r.serial = 1234; }), std::nullopt,
       front + "      599  1234   599  001             1"},
      {"serial 12345 shifts the line", with(base, [](QsoRecord& r) { r.serial = 12345; }), std::nullopt,
       front + "      599  12345   599  001             1"},
      {"new prefix", with(base, [](QsoRecord& r) { r.setNewPrefix("JA1"); }), std::nullopt,
       front + "      599  007    599  001     JA1     1"},
      {"six-character prefix", with(base, [](QsoRecord& r) { r.setNewPrefix("DL100A"); }), std::nullopt,
       front + "      599  007    599  001     DL100A  1"},
      {"CQ mark and memo", with(base, [](QsoRecord& r) { r.cq = 1; }), std::string_view("memo"),
       front + "      599  007    599  001             1 #CQ memo"},
      {"an empty memo still gives its blank", base, std::string_view(""),
       front + "      599  007    599  001             1 "},
      {"time 5", with(base, [](QsoRecord& r) { r.time = 5; }), std::nullopt,
       " 5 30  0005  40   JA1ABC          599  007    599  001             1"},
      {"band 0 and two-digit month", with(base, [](QsoRecord& r) { r.band = 0; r.month = 11; r.day = 3; }), std::nullopt,
       "11  3  1234  160  JA1ABC          599  007    599  001             1"},
      {"band outside 0..5", with(base, [](QsoRecord& r) { r.band = 6; }), std::nullopt,
       " 5 30  1234  ???  JA1ABC          599  007    599  001             1"},
      {"points outside 0..6", with(base, [](QsoRecord& r) { r.points = 7; }), std::nullopt,
       front + "      599  007    599  001             ?"},
      {"serial 40000 reads unsigned", with(base, [](QsoRecord& r) { r.serial = static_cast<std::uint16_t>(40000); }),
       std::nullopt, front + "      599  40000   599  001             1"},
      {"serial 65535", with(base, [](QsoRecord& r) { r.serial = -1; }), std::nullopt,
       front + "      599  65535   599  001             1"},
      {"unprintable bytes of the call and the number", with(base, [](QsoRecord& r) {
         r.call = {'J', 'A', '\0', '\x1b', '\x7f', 'C', '\x82', ' ', ' ', '\xff'};
         r.setRcvdNumber(std::string("0\t1\0", 4));
       }),
       std::nullopt, " 5 30  1234  40   JA???C?  ?      599  007    599  0?1?            1"},
      {"a memo keeps its Japanese and katakana, loses a torn pair and control codes", base,
       std::string_view("\x8e\x52\xb1\x01\x82"), front + "      599  007    599  001             1 \x8e\x52\xb1??"},
      {"a prefix length beyond 6 keeps the six bytes", with(base, [](QsoRecord& r) { r.setNewPrefix("ABCDEF"); r.newPrefixLen = 200; }),
       std::nullopt, front + "      599  007    599  001     ABCDEF  1"},
  };
  for (const auto& c : cases) {
    std::string line;
    appendQsoLine(line, c.r, c.memo);
    EXPECT_EQ(line, c.line) << c.what;
  }
}

TEST(Zumtxt, EmptyLogGivesTheHeadingOnly) {
  TempDir dir;
  dir.write("LOG.BIN", "");
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + creating("LOG.TXT") + kCompleted);
  EXPECT_EQ(dir.read("LOG.TXT"), kHeading);
}

TEST(Zumtxt, OneProgressMarkPerTenRecords) {
  for (int n : {9, 10, 25}) {
    TempDir dir;
    std::vector<QsoRecord> recs;
    for (int i = 1; i <= n; ++i) recs.push_back(qso("JA1ABC", i));
    dir.write("LOG.BIN", logBytes(recs));
    ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
    EXPECT_EQ(run.exitCode, 0) << n;
    EXPECT_EQ(run.out, kBanner + creating("LOG.TXT") + std::string(static_cast<std::size_t>(n / 10), 'o') + kCompleted) << n;
    std::string txt = dir.read("LOG.TXT");
    EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), n + 1) << n;
  }
}

// LOG, LOG.BIN and log.bin all find the file, whatever its letter case; LOG.BINX names LOGX.
TEST(Zumtxt, LogNameAndExtension) {
  struct Case {
    std::string stored, arg, txt;
  };
  for (const Case& c : std::vector<Case>{{"log.bin", "LOG", "LOG.TXT"},
                                         {"log.bin", "LOG.BIN", "LOG.TXT"},
                                         {"LOG.BIN", "log.bin", "log.TXT"},
                                         {"Log.Bin", "LOG.BIN", "LOG.TXT"},
                                         {"LOGX.BIN", "LOG.BINX", "LOGX.TXT"},
                                         {"log.bin", "log.b", "log.TXT"}}) {
    TempDir dir;
    dir.write(c.stored, logBytes({qso("JA1ABC", 1)}));
    ProgramRun run = runProgram("zumtxt", dir.path(), {c.arg, "ignored"});
    EXPECT_EQ(run.exitCode, 0) << c.arg;
    EXPECT_EQ(run.out, kBanner + creating(c.txt) + kCompleted) << c.arg;
    EXPECT_TRUE(dir.exists(c.txt)) << c.arg;
    std::vector<std::string> both{c.stored, c.txt};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(fileNames(dir.path()), both) << c.arg;
  }
}

TEST(Zumtxt, FoldersInTheNameStayAsTyped) {
  TempDir dir;
  dir.write("logs.2026/LOG.BIN", logBytes({qso("JA1ABC", 1)}));
  dir.write("logs.2026/sub/x", "");
  ProgramRun run = runProgram("zumtxt", dir.path() / "logs.2026" / "sub", {"../LOG.BIN"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(dir.exists("logs.2026/LOG.TXT"));
}

TEST(Zumtxt, UsageWithoutANameOrWithAHyphen) {
  const std::string usage = "\n" + kRule + "\n" + kTitle + "version 4.1v\n" + kRule + "\n" +
                            sj("使い方   ZUMTXT <バイナリーファイル名>") + "\n" + sj("拡張子 BIN は省略できます。") + "\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-h"}, {"MY-LOG"}, {"MY-LOG.BIN"}}) {
    TempDir dir;
    dir.write("MY-LOG.BIN", logBytes({qso("JA1ABC", 1)}));
    ProgramRun run = runProgram("zumtxt", dir.path(), args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, usage);
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"MY-LOG.BIN"});
  }
}

TEST(Zumtxt, LogNotFound) {
  TempDir dir;
  dir.write("LOG.MEM", memoBytes({"x"}));
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + "LOG" + sj(".BIN がみつかりません") + "\n");
  EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"LOG.MEM"});
  // A folder of that name is no log either.
  std::filesystem::create_directory(dir / "LOG.BIN");
  run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kBanner + "LOG" + sj(".BIN がみつかりません") + "\n");
}

TEST(Zumtxt, ExistingTextFileIsReplacedOnlyAfterY) {
  const std::string question = "LOG" + sj(".TXT が存在します。上書きしてよろしいですか？ ") + "Hit Y or y to continue\n";
  struct Case {
    std::string keys;
    int code;
    bool replaced;
  };
  for (const Case& c : std::vector<Case>{{"y", 0, true}, {"Y", 0, true}, {"\n", 1, false}, {"n", 1, false}, {"", 1, false}}) {
    TempDir dir;
    dir.write("LOG.BIN", logBytes({qso("JA1ABC", 1)}));
    dir.write("log.txt", "old text");
    ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"}, c.keys);
    EXPECT_EQ(run.exitCode, c.code) << c.keys;
    if (c.replaced) {
      EXPECT_EQ(run.out, kBanner + question + creating("LOG.TXT") + kCompleted);
      EXPECT_EQ(dir.read("log.txt").substr(0, kHeading.size()), kHeading);
    } else {
      EXPECT_EQ(run.out, kBanner + question);
      EXPECT_EQ(dir.read("log.txt"), "old text");
    }
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LOG.BIN", "log.txt"}));
  }
}

TEST(Zumtxt, MemoTexts) {
  // Memo numbers 1 and 2 of a file of two records and a half; 3 lies in the torn part.
  TempDir dir;
  std::vector<QsoRecord> recs;
  for (int m : {0, 1, 2, 3, 40, -1}) {
    QsoRecord r = qso("JA1ABC", 1);
    r.memo = static_cast<std::int16_t>(m);
    recs.push_back(r);
  }
  dir.write("LOG.BIN", logBytes(recs));
  // Written by the logger as log.mem; zumtxt asks for LOG.MEM.
  dir.write("log.mem", memoBytes({"first", "second", "third"}).substr(0, 2 * 256 + 100));
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string line = " 5 30  1234  40   JA1ABC          599  001    599  001             1";
  EXPECT_EQ(dir.read("LOG.TXT"), kHeading + line + "\r\n" + line + " first\r\n" + line + " second\r\n" + line + "\r\n" +
                                     line + "\r\n" + line + "\r\n");
  // Without the memo file no line has a memo.
  std::filesystem::remove(dir / "log.mem");
  run = runProgram("zumtxt", dir.path(), {"LOG"}, "y");
  EXPECT_EQ(run.exitCode, 0);
  std::string plain = kHeading;
  for (int i = 0; i < 6; ++i) plain += line + "\r\n";
  EXPECT_EQ(dir.read("LOG.TXT"), plain);
}

TEST(Zumtxt, MemoNumbersInAnyOrder) {
  TempDir dir;
  std::vector<std::string> texts;
  for (int i = 1; i <= 130; ++i) texts.push_back(std::string("m").append(std::to_string(i)));
  dir.write("LOG.MEM", memoBytes(texts));
  FileSystem fs(dir.path());
  MemoReader memos(fs);
  ASSERT_TRUE(memos.open("log.mem"));
  EXPECT_EQ(memos.count(), 130);
  for (int n : {1, 70, 64, 65, 130, 2, 129}) EXPECT_EQ(memos.text(n), std::string("m").append(std::to_string(n))) << n;
  for (int n : {0, -3, 131, 32767}) EXPECT_EQ(memos.text(n), std::nullopt) << n;
}

TEST(Zumtxt, TornLastRecordIsLeftOut) {
  TempDir dir;
  std::string bytes = logBytes({qso("JA1ABC", 1), qso("W1AW", 2), qso("K1ZZ", 3)});
  dir.write("LOG.BIN", bytes.substr(0, bytes.size() - 10));
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 0);
  std::string txt = dir.read("LOG.TXT");
  EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 3);
  EXPECT_NE(txt.find("W1AW"), std::string::npos);
  EXPECT_EQ(txt.find("K1ZZ"), std::string::npos);
}

// Records of random bytes: every record gives one line, nothing else is written.
TEST(Zumtxt, AbsurdRecordsNeverCrash) {
  TempDir dir;
  std::mt19937 rng(1234);
  std::string log(35 * 2000, '\0');
  for (char& ch : log) ch = static_cast<char>(rng());
  std::string mem(256 * 30 + 17, '\0');
  for (char& ch : mem) ch = static_cast<char>(rng());
  dir.write("LOG.BIN", log);
  dir.write("LOG.MEM", mem);
  FileSystem fs(dir.path());
  BufferConsole con;
  EXPECT_EQ(runZumtxt({"LOG"}, fs, con), 3);
  EXPECT_EQ(con.out, kBanner + creating("LOG.TXT") + std::string(200, 'o') + kCompleted);
  EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"LOG.BIN", "LOG.MEM", "LOG.TXT"}));
  std::string txt = dir.read("LOG.TXT");
  EXPECT_EQ(txt.substr(0, kHeading.size()), kHeading);
  EXPECT_GE(txt.size(), kHeading.size() + 2000 * 70);
  // No control byte but the line ends reaches the file.
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const auto b = static_cast<unsigned char>(txt[i]);
    if (b == '\r' || b == '\n') continue;
    ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int(b) << " at " << i;
  }
}

// A log as a power cut on a zero-filling file system leaves it: a record of 35 zero bytes
// between good ones and a torn last record.
TEST(Zumtxt, DamagedRecordsAreNamedAndTheListingStaysPrintable) {
  TempDir dir;
  QsoRecord badTime = qso("K1ZZ", 4);
  badTime.time = 2460;
  std::string bytes = logBytes({qso("JA1ABC", 1), qso("W1AW", 2)}) + std::string(35, '\0') +
                      logBytes({qso("DL1XX", 40000), badTime}) + logBytes({qso("G4AAA", 6)}).substr(0, 20);
  dir.write("LOG.BIN", bytes);
  setModifiedDate(dir / "LOG.BIN", 2024, 6, 1);
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, kBanner + creating("LOG.TXT") + kCompleted);
  EXPECT_EQ(run.err,
            "zumtxt: damaged record, serial 0: month 0\n"
            "zumtxt: damaged record, serial 4: time 2460\n"
            "zumtxt: 2 damaged records in LOG.TXT: mend them before the log is sent\n");
  const std::vector<std::string> lines = crlfLines(dir.read("LOG.TXT"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], " 0  0  0000  160  ??????????       59  000     59  ????            0");
  EXPECT_EQ(lines[4], " 5 30  1234  40   DL1XX           599  40000   599  001             1");
  EXPECT_EQ(lines[5].substr(0, 24), " 5 30  2460  40   K1ZZ  ");
}

TEST(Zumtxt, TextFileThatCannotBeCreatedEndsWithTheIoReport) {
  TempDir dir;
  dir.write("LOG.BIN", logBytes({qso("JA1ABC", 1)}));
  std::filesystem::create_directory(dir / "LOG.TXT");
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("LOG.TXT"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "LOG.TXT"));
}

TEST(Zumtxt, WriteErrorEndsWithTheIoReport) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  dir.write("LOG.BIN", logBytes({qso("JA1ABC", 1)}));
  std::filesystem::create_symlink("/dev/full", dir / "LOG.TXT");
  ProgramRun run = runProgram("zumtxt", dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_NE(run.err.find("101"), std::string::npos);
  EXPECT_EQ(run.out.find("completed"), std::string::npos);
}

// On a terminal ESC "*" becomes the terminal's clear-screen sequence and the key is not echoed.
TEST(Zumtxt, TerminalClearsTheScreenAndReadsTheKeyWithoutEcho) {
  TempDir dir;
  dir.write("LOG.BIN", logBytes({qso("JA1ABC", 1)}));
  dir.write("LOG.TXT", "old");
  ProgramRun run = runOnTerminal("zumtxt", dir.path(), {"LOG"}, "Hit Y or y to continue", "y");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find("\x1b*"), std::string::npos);
  EXPECT_NE(run.out.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(run.out.find("\x1b[0;21mZUM  Rel. CQWPX\x1b[m"), std::string::npos);
  // The terminal turns LF into CR LF; after the question comes the next line, no "y".
  EXPECT_NE(run.out.find("Hit Y or y to continue\r\ncreating ... LOG.TXT"), std::string::npos);
  EXPECT_EQ(dir.read("LOG.TXT").substr(0, kHeading.size()), kHeading);
}

}  // namespace
}  // namespace zum::test
