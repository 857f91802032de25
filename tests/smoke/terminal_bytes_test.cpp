// The real zum binary in a pseudo-terminal of the test's own, byte for byte: the Alt keys of
// a stock xterm, terminals with padding in their terminfo entries, the menu's selected line,
// the key view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "zum_pty.h"

namespace zum::test {
namespace {

// zum in a fresh folder holding the files it ships with, on a 16-colour terminal unless
// told otherwise.
struct Zum {
  explicit Zum(const std::vector<std::string>& args = {}, const ZumInPty::Env& env = {},
               Startup startup = Startup::Quick)
      : p(withData(dir), args, withTerm(env), {}, startup) {}
  static const std::filesystem::path& withData(const TempDir& dir) {
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(sourcePath("data"), ec)) {
      if (f.is_regular_file()) std::filesystem::copy_file(f.path(), dir / f.path().filename().string(), ec);
    }
    return dir.path();
  }
  static ZumInPty::Env withTerm(ZumInPty::Env env) {
    env.insert(env.begin(), {"TERM", "xterm-256color"});
    return env;
  }
  // Past the log's name prompt (the default log) to the entry line.
  bool toEntryLine() {
    if (!p.waitForText("File name")) return false;
    p.send("\r");
    return p.waitForEntryScreen() && p.waitForText("CQ TEST");
  }
  TempDir dir;
  ZumInPty p;
};

#define START(var, ...)         \
  Zum var{__VA_ARGS__};         \
  if (!var.p.started()) GTEST_SKIP() << "no pseudo-terminal to be had";

// Whether an SGR sequence of `out` turns blink on (parameter 5, not as part of 38;5 or 48;5).
bool sendsBlink(const std::string& out) {
  for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 2)) {
    std::size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j >= out.size() || out[j] != 'm') continue;
    std::string params = out.substr(i + 2, j - i - 2), prev;
    std::size_t k = 0;
    while (k <= params.size()) {
      std::size_t e = params.find(';', k);
      if (e == std::string::npos) e = params.size();
      std::string p = params.substr(k, e - k);
      if (p == "5" && prev != "38" && prev != "48") return true;
      prev = p;
      k = e + 1;
    }
  }
  return false;
}

// Quits with Alt-X (as `altX`) and the answer; the exit code.
int quitWith(Zum& zum, const std::string& altX) {
  std::size_t before = zum.p.drawn();
  zum.p.send(altX);
  EXPECT_TRUE(zum.p.waitForText("Hit ESC to cancel", 20, before)) << "Alt-X as " << (altX[0] == '\x1b' ? "ESC x" : "C3 B8");
  zum.p.send("y");
  return zum.p.waitForExit(15000);
}

TEST(TerminalBytes, TheSelectedLineIsABrightBackgroundAndEighthBitAltXQuits) {
  START(zum);
  ASSERT_TRUE(zum.toEntryLine());
  std::size_t before = zum.p.drawn();
  zum.p.send("\x1b");  // the main menu
  ASSERT_TRUE(zum.p.waitForText("再計算", 20, before));
  zum.p.settle();
  EXPECT_NE(zum.p.all().find("107m", before), std::string::npos) << "bright white background (F0h)";
  zum.p.send("\x1b");
  zum.p.settle();
  EXPECT_EQ(quitWith(zum, "\xc3\xb8"), 1);
  const std::string out = zum.p.all();
  EXPECT_FALSE(sendsBlink(out));
  EXPECT_NE(out.find("\x1b[?1036h"), std::string::npos) << "Alt as an ESC prefix asked for";
  EXPECT_NE(out.rfind("\x1b[?1036r"), std::string::npos) << "and put back";
}

TEST(TerminalBytes, ATerminalWithPaddingGetsNoneAndEscXInOneReadQuits) {
  START(zum, {}, {{"TERM", "vt100"}});
  ASSERT_TRUE(zum.toEntryLine());
  std::size_t before = zum.p.drawn();
  zum.p.send("\x1b");
  ASSERT_TRUE(zum.p.waitForText("再計算", 20, before));
  zum.p.send("\x1b");
  zum.p.settle();
  EXPECT_EQ(quitWith(zum, "\x1bx"), 1);
  EXPECT_EQ(zum.p.all().find("$<"), std::string::npos);
}

TEST(TerminalBytes, TheKeyViewShowsTheBytesAndTheCodeOfEveryKey) {
  START(zum, {"--keys"}, {}, Startup::Full);  // the key view is zum's whole command line
  ASSERT_TRUE(zum.p.waitForText("Esc twice ends"));
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"\x1bOP", "1b 4f 50"},                // F1
      {"\x1b[1;2P", "1b 5b 31 3b 32 50"},    // Shift-F1
      {"\x1bx", "1b 78"},                    // Alt-X
      {"\x1bOM", "1b 4f 4d"},                // keypad Enter
  };
  const std::vector<std::string> codes = {"3B00", "5400", "2D00", "E00D"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t before = zum.p.drawn();
    zum.p.send(keys[i].first);
    EXPECT_TRUE(zum.p.waitForText("key " + codes[i], 20, before)) << codes[i];
    EXPECT_NE(zum.p.all().find(keys[i].second, before), std::string::npos) << codes[i];
  }
  zum.p.send("\x1b");
  ASSERT_TRUE(zum.p.waitForText("key 011B"));
  zum.p.send("\x1b");
  EXPECT_EQ(zum.p.waitForExit(15000), 0);
  EXPECT_NE(zum.p.all().rfind("\x1b[?1036r"), std::string::npos);
}

}  // namespace
}  // namespace zum::test
