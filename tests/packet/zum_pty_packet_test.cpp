// The real zum binary in a pseudo-terminal, its TNC port on a second pseudo-terminal: escape
// sequences the line sends are shown as cells and never reach the operator's terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <regex>
#include <string>

#include "harness.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

// The terminal's rows after `out`, as far as zum draws: cursor addressing (CUP), cursor
// forward (CUF) and the text; other sequences change no cell.
std::vector<std::u32string> replay(const std::string& out) {
  std::vector<std::u32string> rows(25, std::u32string(80, U' '));
  int r = 0, c = 0;
  auto wide = [](char32_t u) {
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
  };
  for (std::size_t i = 0; i < out.size();) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?')) ++j;
      if (j >= out.size()) break;
      std::string params = out.substr(i + 2, j - i - 2);
      int a = 0, d = 0;
      std::sscanf(params.c_str(), "%d;%d", &a, &d);
      if (out[j] == 'H') {
        r = std::max(a, 1) - 1;
        c = std::max(d, 1) - 1;
      } else if (out[j] == 'C') {
        c += std::max(a, 1);
      }
      i = j + 1;
    } else if (b == 0x1b) {
      i += 2;  // ESC and one more (charset choices and the like)
    } else if (b < 0x20) {
      if (b == '\r') c = 0;
      if (b == '\n') ++r;
      ++i;
    } else {
      int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      char32_t u = n == 1 ? b : static_cast<char32_t>(b & (0x3F >> (n - 1)));
      for (int k = 1; k < n && i + static_cast<std::size_t>(k) < out.size(); ++k) u = u << 6 | (static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(n);
      if (r >= 0 && r < 25 && c >= 0 && c < 80) rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = u;
      c += wide(u) ? 2 : 1;
    }
  }
  return rows;
}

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
  // The link's thread starts with the entry line and puts the TNC's side in raw mode; the
  // line is sent after that, so that the kernel passes it as it is.
  termios t{};
  bool raw = false;
  for (int i = 0; i < 2000 && !raw; ++i) {
    tcgetattr(tncSlave, &t);
    raw = !(t.c_lflag & ICANON);
    if (!raw) usleep(10000);
  }
  ASSERT_TRUE(raw);
  const std::string line =
      "A\x1b]0;OWNED\x07 B\x1b[2J C\x1b[31mRED D\x1b[6n E\x1bP+q\x1b\\ F\xc2\x9b" "2J G\xc2\x9d" "0;X\x07 H\x9b" "5n END\r\n";
  ASSERT_EQ(write(tncMaster, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  const std::size_t mark = zum.drawn();
  zum.send("\x1bt");  // Alt-T: the terminal, which shows what came
  ASSERT_TRUE(zum.waitForText("END", 20, mark));
  zum.settle();
  const std::string out = zum.all().substr(mark);
  // The line stands on the terminal window's first row, each ESC as the glyph of the byte
  // (and the backslash as the yen sign of code page 932).
  const std::u32string row = replay(zum.all())[3];
  EXPECT_NE(row.find(U"A\u2190]0;OWNED B\u2190[2J C\u2190[31mRED D\u2190[6n E\u2190P+q\u2190\u00a5 F"), std::u32string::npos)
      << testing::PrintToString(std::string(row.begin(), row.end()));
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
