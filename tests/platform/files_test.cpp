// Record and line files, case-insensitive names and the I/O error report.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "platform/files.h"

namespace zum::test {
namespace {

TEST(FileNames, ExistingFilesAreFoundWhateverTheCase) {
  TempDir d;
  d.write("logs.2026/Log.bin", "x");
  FileSystem fs(d.path());
  for (const char* name : {"logs.2026/Log.bin", "LOGS.2026/LOG.BIN", "logs.2026\\log.BIN", "Logs.2026/lOg.Bin"}) {
    EXPECT_EQ(fs.resolve(name), d / "logs.2026/Log.bin") << name;
    EXPECT_TRUE(fs.exists(name)) << name;
  }
  // A name that does not exist: the matched folders, then the rest as typed.
  EXPECT_EQ(fs.resolve("LOGS.2026/New.TXT"), d / "logs.2026/New.TXT");
  EXPECT_EQ(fs.resolve("nowhere/X.BIN"), d / "nowhere/X.BIN");
  EXPECT_FALSE(fs.exists("LOGS.2026"));  // a folder is not a file
  EXPECT_TRUE(fs.isDirectory("LOGS.2026"));
  // Absolute names too.
  EXPECT_EQ(fs.resolve((d.path() / "LOGS.2026/LOG.BIN").string()), d / "logs.2026/Log.bin");
}

TEST(FileNames, RenameAndRemove) {
  TempDir d;
  d.write("A.BIN", "1");
  d.write("B.BAK", "2");
  FileSystem fs(d.path());
  EXPECT_EQ(fs.rename("a.bin", "b.bak"), kAccessDenied);  // never replaces a file
  EXPECT_EQ(fs.remove("b.BAK"), 0);
  EXPECT_EQ(fs.rename("a.bin", "B.bak"), 0);
  EXPECT_EQ(d.read("B.bak"), "1");
  EXPECT_EQ(fs.rename("missing", "x"), kFileNotFound);
  EXPECT_NE(fs.remove("missing"), 0);
  EXPECT_EQ(fs.fileSize("b.bak"), 1);
  EXPECT_EQ(fs.fileSize("missing"), -1);
}

TEST(RecordFiles, ReadWriteSeekTruncateAndSize) {
  TempDir d;
  FileSystem fs(d.path());
  RecordFile f(fs, 4);
  EXPECT_FALSE(f.open("R.DAT"));
  EXPECT_EQ(f.lastError(), kFileNotFound);
  ASSERT_TRUE(f.create("R.DAT"));
  for (const char* rec : {"AAAA", "BBBB", "CCCC"}) f.write(rec);
  EXPECT_EQ(f.sizeInRecords(), 3);
  EXPECT_EQ(f.position(), 3);
  EXPECT_TRUE(f.eof());
  f.seek(1);
  char buf[5] = {};
  f.read(buf);
  EXPECT_STREQ(buf, "BBBB");
  f.seek(1);
  f.write("XXXX");
  f.truncate();
  f.sync();
  f.close();
  EXPECT_EQ(d.read("R.DAT"), "AAAAXXXX");
  // A torn record counts for nothing in the size in records.
  d.write("T.DAT", "AAAABB");
  RecordFile t(fs, 4);
  ASSERT_TRUE(t.openReadOnly("t.dat"));
  EXPECT_EQ(t.sizeInRecords(), 1);
  EXPECT_EQ(t.sizeInBytes(), 6);
  // Creating a file that exists under another case empties that same file.
  RecordFile c(fs, 4);
  ASSERT_TRUE(c.create("r.dat"));
  c.close();
  EXPECT_EQ(d.read("R.DAT"), "");
  EXPECT_FALSE(d.exists("r.dat") && !d.exists("R.DAT"));
}

TEST(LineFiles, LinesEndInCrLfOrLfAndLongLinesAreCut) {
  TempDir d;
  std::string longLine(300, 'x');
  d.write("T.TXT", "one\r\ntwo\n" + longLine + "\nlast");
  FileSystem fs(d.path());
  LineReader r(fs);
  ASSERT_TRUE(r.open("t.txt"));
  std::vector<std::string> lines;
  while (!r.eof()) lines.push_back(r.readLine());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], std::string(255, 'x'));
  EXPECT_EQ(lines[3], "last");
  EXPECT_FALSE(r.open("missing.txt"));

  LineWriter w(fs);
  ASSERT_TRUE(w.create("OUT.TXT"));
  w.write("a");
  w.writeLine("b");
  w.writeLine();
  w.close();
  EXPECT_EQ(d.read("OUT.TXT"), "ab\r\n\r\n");
}

TEST(IoErrorReport, AFailureAfterOpeningEndsTheProgramWithItsCode) {
  TempDir d;
  d.write("R.DAT", "AB");
  HeadlessMachine m({}, d.path());
  bool handlerRan = false;
  m.addExitHandler([&] { handlerRan = true; });
  int code = m.runProgram([&] {
    RecordFile f(m.files(), 4);
    ASSERT_TRUE(f.open("R.DAT"));
    char buf[4];
    f.read(buf);  // past the end
  });
  EXPECT_EQ(code, kReadFault);
  EXPECT_TRUE(handlerRan);
  EXPECT_NE(m.lastErrorReport().find("100"), std::string::npos);
  EXPECT_NE(m.lastErrorReport().find("R.DAT"), std::string::npos);
}

TEST(ProgramEnd, ExitHandlersRunInReverseOrderOnEveryEnd) {
  HeadlessMachine m;
  std::string order;
  m.addExitHandler([&] { order += "1"; });
  m.addExitHandler([&] { order += "2"; });
  EXPECT_EQ(m.runProgram([&] { m.exitProgram(7); }), 7);
  EXPECT_EQ(order, "21");
  m.addExitHandler([&] { order += "3"; });
  EXPECT_THROW(m.runProgram([&] { throw KeysExhausted(); }), KeysExhausted);
  EXPECT_EQ(order, "213");
}

}  // namespace
}  // namespace zum::test
