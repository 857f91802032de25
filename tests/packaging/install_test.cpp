// zum as an installed program: make install into a staging folder, the installed zum
// started in a pseudo-terminal from a folder without any of its files, make uninstall; and
// the manual pages, checked as Debian's tools check them and rendered by man.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "converter_support.h"
#include "harness.h"
#include "tools/program_info.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms = {"zum", "zumtxt", "zumcbr", "zumadif", "zumreport"};
const std::vector<std::string> kPages = {"zum.1", "zumtxt.1", "zumcbr.1", "zumadif.1", "zumreport.1", "zum.cfg.5"};

ProgramRun sh(const std::string& command, const fs::path& dir = fs::current_path(),
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return runCommand("/bin/sh", dir, {"-c", command}, {}, env);
}

// Appended piece by piece: GCC 12's -Wrestrict misreads "literal" + string at -O3.
std::string quoted(const fs::path& p) {
  std::string q(1, '\'');
  q.append(p.string()).append(1, '\'');
  return q;
}

// Everything the installed tree holds, as paths relative to its root.
std::set<std::string> treeOf(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(Install, MakeInstallGivesAZumThatFindsItsFilesAndMakeUninstallTakesThemAway) {
  TempDir stage;
  const std::string make = "make -s -C " + quoted(sourcePath("")) + " BUILD=" + quoted(binaryPath("")) +
                           " DESTDIR=" + quoted(stage.path()) + " PREFIX=/opt/zum";
  ProgramRun install = sh(make + " install");
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const fs::path root = stage / "opt/zum";
  const std::set<std::string> tree = treeOf(root);
  for (const std::string& p : kPrograms) {
    EXPECT_TRUE(tree.count("bin/" + p)) << p;
    EXPECT_EQ(fs::status(root / "bin" / p).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << p;
  }
  for (const char* f : {"cqww.dat", "ZUM.SPC", "zum.cfg"}) {
    EXPECT_TRUE(tree.count(std::string("share/zum/").append(f))) << f;
    EXPECT_EQ(fs::file_size(root / "share/zum" / f), fs::file_size(sourcePath(std::string("data/").append(f)))) << f;
  }
  for (const std::string& page : kPages)
    EXPECT_TRUE(tree.count("share/man/man" + page.substr(page.size() - 1) + "/" + page)) << page;

  // The installed zum, started in a folder that holds none of its files, finds the country
  // file in share/zum and reaches its entry line; the log is made in the working folder.
  TempDir work;
  {
    ZumInPty zum(work.path(), {"TEST"}, {}, (root / "bin/zum").string());
    ASSERT_TRUE(zum.started());
    ASSERT_TRUE(zum.waitForEntryScreen()) << zum.seen();
    const std::size_t mark = zum.drawn();
    zum.send("\x1bx");
    ASSERT_TRUE(zum.waitForText("よろしいですか", 10, mark)) << zum.seen();
    zum.send("y");
    EXPECT_EQ(zum.waitForExit(5000), 1);
  }
  EXPECT_TRUE(work.exists("TEST.bin"));
  // The installed converters find the installed country file too.
  work.write("zum.cfg", "MYCALL JR1ZZZ\n");
  ProgramRun cbr = runCommand(root / "bin/zumcbr", work.path(), {"TEST"});
  EXPECT_EQ(cbr.exitCode, 0) << cbr.err;
  EXPECT_TRUE(work.exists("TEST.cbr"));

  // make uninstall removes every file it put there, and share/zum with them.
  ProgramRun uninstall = sh(make + " uninstall");
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
  for (const std::string& p : treeOf(root)) EXPECT_TRUE(fs::is_directory(root / p)) << p << " is left";
  EXPECT_FALSE(fs::exists(root / "share/zum"));
}

// Every page passes mandoc's and groff's checks without a message, renders with man, names
// the version the programs report, and describes every option of its program's --help.
TEST(ManPages, CleanUnderLintRenderedByManAndTrueToTheOptions) {
  TempDir dir;
  for (const std::string& page : kPages) {
    const fs::path file = sourcePath("man/" + page);
    ASSERT_TRUE(fs::exists(file)) << page;
    ProgramRun lint = sh("mandoc -Tlint " + quoted(file));
    EXPECT_EQ(lint.exitCode, 0) << page << ": " << lint.out << lint.err;
    EXPECT_EQ(lint.out + lint.err, "") << page;
    ProgramRun groff = sh("groff -ww -z -man " + quoted(file));
    EXPECT_EQ(groff.exitCode, 0) << page;
    EXPECT_EQ(groff.out + groff.err, "") << page;
    ProgramRun man = sh("man -l " + quoted(file), dir.path(), {{"MANPAGER", "cat"}, {"MANWIDTH", "200"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(man.exitCode, 0) << page << ": " << man.err;
    EXPECT_EQ(man.err, "") << page;
    const std::string name = page.substr(0, page.rfind('.'));
    EXPECT_NE(man.out.find("NAME"), std::string::npos) << page;
    EXPECT_NE(man.out.find(name + " - "), std::string::npos) << page << ": " << man.out.substr(0, 300);
    EXPECT_NE(man.out.find("zum " + std::string(zumVersion())), std::string::npos) << page << " does not name the version";
    if (page.back() != '1') continue;
    // Each --option of the program's usage stands in its page.
    ProgramRun help = runProgram(name, dir.path(), {"--help"});
    std::set<std::string> options;
    // zum's own options are DOS style: their letters after the "/".
    const std::regex option(name == "zum" ? "--[a-z][a-z-]*|/[A-Z]+" : "--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
      options.insert(it->str());
    for (const std::string& o : options) EXPECT_NE(man.out.find(o), std::string::npos) << page << " lacks " << o;
  }
}

}  // namespace
}  // namespace zum::test
