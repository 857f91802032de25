// The real zum in a terminal with a telnet cluster stand-in on 127.0.0.1 that sends what a
// node sends (the 75-character layout, short comments, four spots a minute, bells after the
// time, a locator, two announcements that end alike) and hamlib's rigctld as the radio:
// the lists keep every different spot and announcement and drop the real repeats; the band
// map follows the radio that rigctl tunes, and Enter tunes the radio and takes the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "cluster_node.h"
#include "converter_support.h"
#include "packet_support.h"
#include "rigctld.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

// The rows of the list screens (4..20) as tmux shows them, inside the frame.
std::vector<std::string> listRows(const ZumInTmux& zum) {
  std::vector<std::string> rows;
  const auto screen = zum.screen();
  for (std::size_t r = 4; r <= 20 && r <= screen.size(); ++r) {
    std::string line = screen[r - 1];
    // The frame's "│" (3 bytes) on both sides.
    if (line.size() >= 3) line = line.substr(3);
    if (line.size() >= 3 && line.ends_with("\xe2\x94\x82")) line.resize(line.size() - 3);
    rows.push_back(rtrim(line));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

TEST(ClusterBinary, RealNodeLinesFillTheListsAndTheBandMapFollowsTheRadio) {
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  Rigctld& radio = Rigctld::shared();
  if (!radio.running()) GTEST_SKIP() << "rigctld did not start";
  ASSERT_TRUE(radio.tune(14025000));

  // Twelve different spots, four a minute, the comments short; then the repeats.
  const std::vector<std::string> spots = {
      nodeLine("W3LPL", 14025.2, "JA1ABC", "cq", "1200"),     nodeLine("K1TTT", 7012.0, "DL1AB", "", "1200"),
      nodeLine("N1MM", 21030.0, "VK2ZZ", "599", "1200"),      nodeLine("DL8WPX", 14030.0, "UA3AB", "cq", "1200", "\a\a"),
      nodeLine("W3LPL", 14040.0, "OH2BH", "up 1", "1201"),    nodeLine("K1TTT", 14010.0, "EA5XX", "cq", "1201", " FN42"),
      nodeLine("N1MM", 3525.0, "ZL1AB", "", "1201"),          nodeLine("OH6BG-#", 14025.2, "JA1ABC", "CW 24 dB 28 WPM", "1201"),
      nodeLine("W3LPL", 28020.0, "PY2AA", "cq", "1202"),      nodeLine("K1TTT", 14035.0, "I2XYZ", "tnx", "1202"),
      nodeLine("N1MM", 1830.0, "S50A", "", "1202"),           nodeLine("DL8WPX", 14018.5, "LZ1AB", "cq", "1202", "\a"),
  };
  std::vector<std::string> lines = spots;
  lines.push_back(spots[4]);                                          // the identical line
  lines.push_back(nodeLine("OH6BG-#", 14040.0, "OH2BH", "599", "1201"));  // same call, frequency and minute
  lines.push_back("To ALL de JA1XYZ: QRV 21 MHz");
  lines.push_back("To ALL de K1AR: QRV 21 MHz");                      // ends as the one before: another one
  lines.push_back("To ALL de K1AR: QRV 21 MHz");                      // the identical one
  lines.push_back("To ALL de W3LPL: last line");
  ClusterNode node([&lines](const ClusterNode::Send& send, const std::atomic<bool>&) {
    for (const std::string& l : lines) send(l + "\r\n");
  });

  ZumInTmux zum(80, 25, {"/CW", "NODE"},
                {{"ZUM_CLUSTER", "127.0.0.1:" + std::to_string(node.port())}, {"ZUM_RIG", radio.rigSetting()}});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  ASSERT_TRUE(zum.waitForLine(3, "14025.0")) << zum.line(3);  // the radio, or already its spot
  EXPECT_TRUE(waitUntil([&] { return node.login() == "JA1ZZZ"; }, 5000)) << node.login();

  // The announcements, once the last line has come.
  std::vector<std::string> announcements;
  ASSERT_TRUE(waitUntil([&] {
    zum.keys("M-a");
    bool last = zum.waitForLine(4, "To ALL", 2000) && zum.waitForLine(6, "last line", 300);
    announcements = listRows(zum);
    zum.keys("Escape");
    zum.waitForLine(4, "\xe2\x94\x82", 1000);
    return last;
  }, 10000)) << testing::PrintToString(announcements);
  EXPECT_EQ(announcements, (std::vector<std::string>{"To ALL de JA1XYZ: QRV 21 MHz", "To ALL de K1AR: QRV 21 MHz",
                                                     "To ALL de W3LPL: last line"}));
  // The DX spots list: every different spot once (JA1ABC's two spots are a minute apart).
  zum.keys("M-p");
  ASSERT_TRUE(zum.waitForLine(4, "Terminal", 2000)) << zum.line(4);
  zum.keys("Down Enter");
  ASSERT_TRUE(zum.waitForLine(3, "DX spots", 2000)) << zum.line(3);
  std::vector<std::string> listed = listRows(zum);
  std::vector<std::string> want;
  for (std::string s : spots) {
    s.erase(std::remove(s.begin(), s.end(), '\a'), s.end());  // a bell rings, it takes no cell
    want.push_back(rtrim(s.substr(0, 75)));
  }
  EXPECT_EQ(listed, want);
  zum.keys("Escape");

  // The hint: the radio on 14025.0 is 0.2 kHz from JA1ABC.
  ASSERT_TRUE(zum.waitForLine(3, "spot: JA1ABC", 3000)) << zum.line(3);

  // The band map: the radio's band, the highlight on the spot nearest the radio.
  auto highlighted = [&] {
    const std::string pane = shell(zum.tmux("capture-pane -e -p -t zum"));
    std::size_t at = pane.find("\x1b[44m");
    if (at == std::string::npos) return std::string();
    std::size_t end = pane.find('\n', at);
    std::string row = pane.substr(at, end - at);
    for (const char* call : {"JA1ABC", "UA3AB", "OH2BH", "EA5XX", "I2XYZ", "LZ1AB"})
      if (row.find(call) != std::string::npos) return std::string(call);
    return std::string("?");
  };
  zum.keys("M-d");
  ASSERT_TRUE(zum.waitForLine(3, "Band map", 2000)) << zum.line(3);
  EXPECT_TRUE(zum.waitForLine(23, "14 MHz: 6 spots", 1000)) << zum.line(23);
  EXPECT_TRUE(waitUntil([&] { return highlighted() == "JA1ABC"; }, 2000)) << highlighted();
  ASSERT_TRUE(radio.tune(14039800));
  EXPECT_TRUE(waitUntil([&] { return highlighted() == "OH2BH"; }, 3000)) << highlighted();
  zum.keys("Up");  // 14035.0 I2XYZ
  EXPECT_TRUE(waitUntil([&] { return highlighted() == "I2XYZ"; }, 2000)) << highlighted();
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return radio.frequency() == 14035000; }, 3000)) << radio.frequency();
  EXPECT_TRUE(zum.waitForLine(23, "I2XYZ", 2000)) << zum.line(23);
  zum.keys("Space");
  zum.keys("5");
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return zum.fileSize("NODE.bin") == 35; }, 3000));
  zum.keys("M-x");
  zum.keys("y");
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_EQ(frequenciesIn(zum.dir(), "NODE.frq"), (std::vector<QsoFrequency>{140350}));
  // The map's spots stand in the spot file for the next start.
  EXPECT_EQ(crlfLines(zum.dir().read("NODE.spt")).size(), 12u);
}

}  // namespace
}  // namespace zum::test
