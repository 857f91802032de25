// The files zum ships with, found in the working folder first and then in the installed
// data folder: a whole-program run on the headless machine with both folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "converter_support.h"
#include "harness.h"
#include "keyer/keyer_subsystems.h"
#include "logger/program.h"
#include "platform/files.h"
#include "screen/keyboard.h"
#include "tools/tool_subsystems.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// A country file of one country, Testland, that holds the JA prefixes.
const std::string kTestlandFile =
    "cqww.dat of a test\r\n"
    "Testland                  25   JA     AS *\r\n"
    "  JA;\r\n"
    "end of file cqww.dat\r\n";

struct DataRun {
  ZumRun run{{"TEST"}};
  TempDir shared;
  DataRun() {
    fs::copy_file(sourcePath("data/cqww.dat"), shared / "cqww.dat");
    shared.write("ZUM.SPC", "; calls\r\nJA1ZZZ\r\nW1AW\r\n");
    run.machine.files().setSharedData(shared.path());
    DateTime t;
    t.year = 2026, t.month = 5, t.day = 30, t.hour = 12;
    run.machine.setNow(t);
  }
  // JA1 on the call field and Space: the country window; with `superCheck` then "^", the
  // super check partial list over it. The run stops at the next key wait.
  void typeAndLook(bool superCheck) {
    run.machine.typeText("JA1");
    run.machine.pushKey(0x3920);
    if (superCheck) run.machine.typeText("^");
    try {
      runZum(run.machine, [](ZumProgram& p) -> std::unique_ptr<Subsystems> {
        return std::make_unique<WithTools<KeyerSubsystems>>(p);
      });
    } catch (const KeysExhausted&) {
      run.keysRanOut = true;
    }
  }
  bool screenHolds(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (run.row(r).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(DataFolder, ShippedFilesComeFromTheInstalledFolderWhenTheWorkingFolderHasNone) {
  DataRun country, superCheck;
  country.typeAndLook(false);
  superCheck.typeAndLook(true);
  for (DataRun* d : {&country, &superCheck}) ASSERT_TRUE(d->run.keysRanOut) << "zum ended with " << d->run.exitCode;
  EXPECT_TRUE(country.screenHolds("Japan")) << "the installed country file";
  EXPECT_TRUE(superCheck.screenHolds("JA1ZZZ")) << "the installed super check file";
  // The log is written in the working folder, nothing in the installed one.
  EXPECT_TRUE(country.run.dir.exists("TEST.bin"));
  EXPECT_EQ(fileNames(country.shared.path()), (std::vector<std::string>{"ZUM.SPC", "cqww.dat"}));
}

TEST(DataFolder, TheWorkingFoldersFilesWin) {
  DataRun country, superCheck;
  for (DataRun* d : {&country, &superCheck}) {
    d->run.dir.write("CQWW.DAT", kTestlandFile);  // its letter case matched as DOS did
    d->run.dir.write("zum.spc", "JA1YYY\r\n");
  }
  country.typeAndLook(false);
  superCheck.typeAndLook(true);
  for (DataRun* d : {&country, &superCheck}) ASSERT_TRUE(d->run.keysRanOut) << "zum ended with " << d->run.exitCode;
  EXPECT_TRUE(country.screenHolds("Testland"));
  EXPECT_FALSE(country.screenHolds("Japan"));
  EXPECT_TRUE(superCheck.screenHolds("JA1YYY"));
  EXPECT_FALSE(superCheck.screenHolds("JA1ZZZ"));
}

TEST(DataFolder, WithoutEitherTheCountryFileIsMissingAsBefore) {
  ZumRun run({"TEST"});
  TempDir empty;
  run.machine.files().setSharedData(empty.path());
  run.run();
  EXPECT_FALSE(run.keysRanOut);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.dir.exists("TEST.bin"));
}

// The name an installed program looks in, and the names that never leave the working folder.
TEST(DataFolder, DataFileNames) {
  TempDir base, shared;
  shared.write("cqww.dat", "x");
  base.write("here.dat", "y");
  FileSystem files(base.path());
  EXPECT_EQ(files.dataFile("cqww.dat"), "cqww.dat");  // no shared folder set
  files.setSharedData(shared.path());
  EXPECT_EQ(files.dataFile("cqww.dat"), (shared / "cqww.dat").string());
  EXPECT_EQ(files.dataFile("CQWW.DAT"), (shared / "cqww.dat").string());
  EXPECT_EQ(files.dataFile("here.dat"), "here.dat");
  EXPECT_EQ(files.dataFile("missing.dat"), "missing.dat");
  EXPECT_EQ(files.dataFile("sub/cqww.dat"), "sub/cqww.dat");
  EXPECT_EQ(files.dataFile("..\\cqww.dat"), "..\\cqww.dat");
  // The installed folder lies beside the running program's bin/ folder.
  const fs::path folder = installedDataFolder();
  EXPECT_EQ(folder.filename(), "zum");
  EXPECT_EQ(folder.parent_path().filename(), "share");
}

}  // namespace
}  // namespace zum::test
