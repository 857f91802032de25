// --help, --version and usage errors of every program, as a shell user meets them.
#include <gtest/gtest.h>

#include <algorithm>


#include "converter_support.h"
#include "harness.h"

namespace zum::test {
namespace {

const std::vector<std::string> kPrograms = {"zum", "zumtxt", "zumcbr", "zumadif", "zumreport"};

// The usage's first line on stdout, nothing on stderr, exit 0, and no file made in the folder.
TEST(ProgramOptions, HelpAndVersionOnEveryProgram) {
  for (const std::string& prog : kPrograms) {
    TempDir dir;
    ProgramRun help = runProgram(prog, dir.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << prog;
    EXPECT_EQ(help.err, "") << prog;
    // zumtxt's usage is its own title block; the others begin "usage: <program>".
    const std::string first = prog == "zumtxt" ? "\n" + std::string(50, '=') : "usage: " + prog + " ";
    EXPECT_EQ(help.out.rfind(first, 0), 0u) << prog << ": " << help.out;

    ProgramRun version = runProgram(prog, dir.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0) << prog;
    EXPECT_EQ(version.err, "") << prog;
    // "<program> (zum) 1.2.3" ("zum 1.2.3" for zum itself) on the first line.
    const std::string name = prog == "zum" ? std::string("zum ") : std::string(prog).append(" (zum) ");
    const std::string line = version.out.substr(0, version.out.find('\n'));
    EXPECT_EQ(line.rfind(name, 0), 0u) << prog << ": " << version.out;
    const std::string number = line.substr(std::min(line.size(), name.size()));
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{}) << prog;
  }
  // The converters take --help among their other words too.
  TempDir dir;
  ProgramRun run = runProgram("zumcbr", dir.path(), {"--year", "2026", "LOG", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("usage: zumcbr ", 0), 0u);
}

// A usage error: the message and the usage on stderr, nothing on stdout, exit 2, no file.
TEST(ProgramOptions, UsageErrorsGoToStderrWithStatus2) {
  struct Case {
    std::string prog;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"zumcbr", {}, "zumcbr: no log name"},
      {"zumadif", {}, "zumadif: no log name"},
      {"zumreport", {}, "zumreport: no log name"},
      {"zumcbr", {"--bogus", "LOG"}, "zumcbr: unknown option: --bogus"},
      {"zumadif", {"-x", "LOG"}, "zumadif: unknown option: -x"},
      {"zumreport", {"--year"}, "zumreport: --year needs a value"},
  };
  for (const Case& c : cases) {
    Station st;
    st.log({qso("W1AW", 1, 3)}, "LOG.bin");
    const std::vector<std::string> before = fileNames(st.dir.path());
    ProgramRun run = runProgram(c.prog, st.dir.path(), c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.err.rfind(c.message + "\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: " + c.prog + " "), std::string::npos) << c.message;
    EXPECT_EQ(fileNames(st.dir.path()), before) << c.message;
  }
}

}  // namespace
}  // namespace zum::test
