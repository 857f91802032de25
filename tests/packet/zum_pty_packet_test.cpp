// The real zum binary in a pseudo-terminal, its TNC port on a second pseudo-terminal: escape
// sequences the line sends are shown as cells and never reach the operator's terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

TEST(ZumPtyPacket, EscapeSequencesFromTheLineShowAsCellsOnTheTerminal) {
  int tncMaster = -1, tncSlave = -1;
  if (openpty(&tncMaster, &tncSlave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  const std::string tncPath = ttyname(tncSlave);
  TempDir dir;
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(sourcePath("data"), ec)) {
    if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir / f.path().filename().string(), ec);
  }
  ZumInPty zum(dir.path(), {"TEST"}, {{"TERM", "xterm-256color"}, {"ZUM_COM1", tncPath}});
  ASSERT_TRUE(zum.started());
  ASSERT_TRUE(zum.waitForEntryScreen());
  // Raw mode on the TNC's side before the line comes, so that the kernel passes it as it is.
  termios t{};
  for (int i = 0; i < 200; ++i) {
    tcgetattr(tncSlave, &t);
    if (!(t.c_lflag & ICANON)) break;
    usleep(10000);
  }
  const std::string line =
      "A\x1b]0;OWNED\x07 B\x1b[2J C\x1b[31mRED D\x1b[6n E\x1bP+q\x1b\\ F\xc2\x9b" "2J G\xc2\x9d" "0;X\x07 H\x9b" "5n END\r\n";
  ASSERT_EQ(write(tncMaster, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  const std::size_t mark = zum.drawn();
  zum.send("\x1bt");  // Alt-T: the terminal, which shows what came
  ASSERT_TRUE(zum.waitForText("END", 20, mark)) << zum.all().substr(zum.all().size() > 3000 ? zum.all().size() - 3000 : 0);
  zum.settle();
  const std::string out = zum.all().substr(mark);
  // The sequences of the line, each with its ESC shown as the glyph of the byte.
  EXPECT_NE(out.find("\u2190]0;OWNED"), std::string::npos);
  EXPECT_NE(out.find("\u2190[6n"), std::string::npos);
  // (A BEL of the line rings the terminal's bell, as a console does; it ends no sequence.)
  for (const char* raw : {"\x1b]0;OWNED", "\x1b[2J", "\x1b[31mRED", "\x1b[6n", "\x1bP+q", "\xc2\x9b", "\xc2\x9d"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << "sent raw: " << testing::PrintToString(std::string(raw));
  }
  zum.kill();
  close(tncMaster);
  close(tncSlave);
}

}  // namespace
}  // namespace zum::test
