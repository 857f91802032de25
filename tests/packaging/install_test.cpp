// zum as an installed program: make install into a staging folder, the installed zum
// started in a pseudo-terminal from a folder without any of its files, make uninstall; and
// the manual pages, checked as Debian's tools check them and rendered by man.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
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
    const std::string& u = help.out;
    for (std::size_t i = 0; i + 2 < u.size(); ++i) {
      const bool start = i == 0 || u[i - 1] == ' ' || u[i - 1] == ',';
      if (!start) continue;
      std::size_t end = i;
      if (u.compare(i, 2, "--") == 0 && std::islower(static_cast<unsigned char>(u[i + 2]))) {
        end = i + 2;
        while (end < u.size() && (std::islower(static_cast<unsigned char>(u[end])) || u[end] == '-')) ++end;
      } else if (name == "zum" && u[i] == '/' && std::isupper(static_cast<unsigned char>(u[i + 1]))) {
        // zum's own options are DOS style: their capitals after the "/".
        end = i + 1;
        while (end < u.size() && std::isupper(static_cast<unsigned char>(u[end]))) ++end;
      }
      if (end > i) options.insert(u.substr(i, end - i));
    }
    if (name != "zumtxt") {  // zumtxt's usage names none
      EXPECT_GE(options.size(), 2u) << page;
    }
    for (const std::string& o : options) EXPECT_NE(man.out.find(o), std::string::npos) << page << " lacks " << o;
  }
}

// The package's version (debian/changelog) is the one the programs report.
TEST(ManPages, ThePackageHasTheProgramsVersion) {
  ProgramRun changelog = sh("head -n 1 " + quoted(sourcePath("debian/changelog")));
  EXPECT_EQ(changelog.out.rfind(std::string("zum (").append(zumVersion()).append(") "), 0), 0u) << changelog.out;
}

}  // namespace
}  // namespace zum::test
