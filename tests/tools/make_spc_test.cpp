// make_spc, the generator of the shipped super check file, run as the developer runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace zum::test {
namespace {

int runMakeSpc(const std::filesystem::path& in, const std::filesystem::path& out) {
  std::string cmd = "'";
  cmd.append(binaryPath("make_spc").string()).append("' '").append(in.string()).append("' '");
  cmd.append(out.string()).append("' >/dev/null");
  return std::system(cmd.c_str());
}

std::vector<std::string> crlfLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find("\r\n", from)) != std::string::npos; from = at + 2) out.push_back(s.substr(from, at - from));
  EXPECT_EQ(from, s.size()) << "every line ends with CR LF";
  return out;
}

TEST(MakeSpc, HashCommentsBecomeSemicolonCommentsAndCallsStayInOrder) {
  TempDir dir;
  dir.write("MASTER.SCP", "#\n# Release 2023.05.02.00\n# by Stu Phillips, K6TU\n#\nW1AW\n\n  JA1ABC \r\nDL1ABC");
  ASSERT_EQ(runMakeSpc(dir / "MASTER.SCP", dir / "ZUM.SPC"), 0);
  std::vector<std::string> lines = crlfLines(dir.read("ZUM.SPC"));
  const std::vector<std::string> expected = {";", "; Release 2023.05.02.00", "; by Stu Phillips, K6TU", ";",
                                             "W1AW", "JA1ABC", "DL1ABC"};
  ASSERT_GE(lines.size(), expected.size());
  const std::size_t header = lines.size() - expected.size();  // the generator's own notice
  for (std::size_t i = 0; i < header; ++i) EXPECT_EQ(lines[i].substr(0, 2), "; ") << lines[i];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.end()), expected);
  EXPECT_FALSE(dir.exists("ZUM.SPC.tmp"));
  EXPECT_NE(runMakeSpc(dir / "MISSING.SCP", dir / "OTHER.SPC"), 0);
  EXPECT_FALSE(dir.exists("OTHER.SPC"));
}

// The shipped file is what the generator makes of the installed MASTER.SCP.
TEST(MakeSpc, ShippedFileIsUpToDate) {
  const std::filesystem::path master = "/usr/share/hamradio-files/MASTER.SCP";
  if (!std::filesystem::exists(master)) GTEST_SKIP() << "hamradio-files is not installed";
  TempDir dir;
  ASSERT_EQ(runMakeSpc(master, dir / "ZUM.SPC"), 0);
  std::ifstream in(sourcePath("data/ZUM.SPC"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(dir.read("ZUM.SPC") == bytes) << "run build/make_spc to update data/ZUM.SPC";
}

}  // namespace
}  // namespace zum::test
