// The packet terminal in the whole program on the headless machine, with a TNC stand-in:
// the lists, the terminal, sending DX info, the clock, bad input from the line, a cluster
// address that cannot be used.
#include <gtest/gtest.h>

#include "packet_support.h"
#include "platform/term/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace zum::test {
namespace {

// The interior of the packet screens: columns 2-79, rows 4-22.
std::string listRow(const ZumRun& r, int n) { return r.text(2, 3 + n, 78); }
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(PacketE2e, TheSpotsListShowsTheLast17OldestFirstWithoutRepeats) {
  PacketRun r;
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) {
    lines.push_back(spotLine(std::string("K1A") + static_cast<char>('A' + i), i));
    // The same call on the same frequency in the same minute from another spotter: a repeat.
    if (i == 5) lines.push_back(nodeLine("K1TTT", 21025.0, "K1AF", "599", "1205"));
  }
  r.receive(lines);
  r.machine.pushPause(3000);
  r.menu(2);
  r.go();
  ASSERT_TRUE(r.keysRanOut);
  EXPECT_NE(r.machine.row(3).find("DX spots"), std::string::npos);
  lines.erase(lines.begin() + 5);  // the repeat
  for (int i = 4; i <= 20; ++i) EXPECT_EQ(trimmed(listRow(r, i - 3)), lines[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_EQ(trimmed(listRow(r, 18)), "");
}

TEST(PacketE2e, AnAnnouncementIsKeptFromToAllOn) {
  PacketRun r;
  r.receive({"JA1XYZ>FOO: To ALL de JA1XYZ: QRV 21MHz", "noise without the mark", "To ALL de K1AR: tnx fer QSO"});
  r.machine.pushPause(1000);
  r.machine.pushKey(pkeys::AltA);
  r.go();
  EXPECT_EQ(trimmed(listRow(r, 1)), "To ALL de JA1XYZ: QRV 21MHz");
  EXPECT_EQ(trimmed(listRow(r, 2)), "To ALL de K1AR: tnx fer QSO");
  EXPECT_EQ(trimmed(listRow(r, 3)), "");
}

TEST(PacketE2e, WhatArrivedWhileTheTerminalWasClosedShowsAfterTheRestoredScreen) {
  PacketRun r;
  r.tnc->send("cmd: ");
  // The TNC answers the X typed in the terminal with a spot, which arrives after the
  // terminal was left.
  const std::string spot = spotLine("DL1AA", 7, "14025.0");
  r.tnc->setResponder([&](std::uint8_t b) { return b == 'X' ? "\r\n" + spot + "\r\n" : std::string(); });
  r.machine.pushPause(100);
  r.machine.pushKey(keys::AltT);
  r.machine.pushPause(50);
  r.machine.pushKey(0x2D58);  // X
  r.machine.pushKey(keys::Esc);
  r.machine.pushPause(500);
  r.menu(2);  // the spot is in the list at once
  r.machine.pushKey(keys::Esc);
  r.machine.pushKey(keys::AltT);  // and nothing more comes: it shows before the first wait
  r.go();
  ASSERT_TRUE(r.keysRanOut);
  EXPECT_NE(r.machine.row(3).find("Terminal"), std::string::npos);
  EXPECT_EQ(trimmed(listRow(r, 1)), "cmd:");
  EXPECT_EQ(trimmed(listRow(r, 2)), spot);
  EXPECT_EQ(r.text(3, 23, 4), "1200");
  // The DX spots list had it while the terminal was closed.
  EXPECT_EQ(r.tnc->sent(), "X");
}

TEST(PacketE2e, TerminalKeysAreSentAtOnceAndEchoedOnRequest) {
  PacketRun r;
  r.machine.pushKey(keys::AltT);
  r.machine.pushKey(keys::F1);
  r.machine.typeText("a");
  r.machine.pushKey(keys::AltE);  // echo on
  r.machine.typeText("b\r");
  r.machine.pushKey(keys::GreyLeft);
  r.machine.typeText("c");
  r.machine.pushPause(20);
  r.go();
  ASSERT_TRUE(r.keysRanOut);
  EXPECT_EQ(r.tnc->sent(), std::string("\x1b\x3b" "ab\r\x1b\x4b" "c"));
  EXPECT_EQ(trimmed(listRow(r, 1)), "b");
  EXPECT_EQ(trimmed(listRow(r, 2)), "c");
}

TEST(PacketE2e, EscAndAltXLeaveTheTerminalAndTheLoggerGoesOn) {
  for (std::uint16_t leave : {keys::Esc, keys::AltX}) {
    PacketRun r;
    r.machine.pushKey(keys::AltT);
    r.machine.pushKey(leave);
    r.logQso("K1ABC", "123");
    r.quit();
    r.go();
    EXPECT_EQ(r.exitCode, 1) << leave;
    EXPECT_EQ(r.records("TEST.bin").size(), 1u) << leave;
    EXPECT_EQ(r.tnc->sent(), "") << leave;
  }
}

TEST(PacketE2e, CtrlSSendsTheSpotLineAfterConfirmation) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    std::string sent;
  };
  auto text = [](const std::string& s) {
    std::vector<std::uint16_t> k;
    for (char c : s) k.push_back(c == '\r' ? keys::Enter : keyCodeForChar(static_cast<std::uint8_t>(c)));
    return k;
  };
  auto cat = [](std::vector<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"frequency, comment, any key", cat({text("21\rUP 1\r"), {keys::Enter}}), "DX 21 K1ABC UP 1\r"},
      {"Esc in the frequency", {keys::Esc}, ""},
      {"Esc in the comment", cat({text("21\r"), {keys::Esc, keys::Enter}}), "DX 21 K1ABC \r"},
      {"Esc at the confirmation", cat({text("21\rUP 1\r"), {keys::Esc}}), ""},
      {"empty frequency", text("\r"), ""},
  };
  for (const auto& c : cases) {
    PacketRun r;
    r.machine.typeText("K1ABC");
    r.machine.pushKey(pkeys::CtrlS);
    r.machine.pushKeys(c.keys);
    r.machine.pushPause(50);
    r.go();
    ASSERT_TRUE(r.keysRanOut) << c.what;
    EXPECT_EQ(r.tnc->sent(), c.sent) << c.what;
    // Everything closed again: the call is still on the entry line.
    EXPECT_EQ(r.text(12, 23, 5), "K1ABC") << c.what;
  }
}

TEST(PacketE2e, TheFrequencyFieldScrollsInsideItsTenCells) {
  PacketRun r;
  r.machine.pushKey(pkeys::CtrlS);
  r.machine.typeText("14025.12345");
  r.go();
  EXPECT_EQ(r.text(10, 10, 10), "025.12345 ");
  EXPECT_EQ(r.attr(10, 10), 0xE1);
  EXPECT_EQ(r.text(9, 9, 11).substr(1, 9), "Frequency");
}

TEST(PacketE2e, TheClockRunsWhileKeysAreAwaitedOnlyWithCl) {
  for (bool clock : {true, false}) {
    PacketRun r(clock ? std::vector<std::string>{"/CL", "TEST"} : std::vector<std::string>{"TEST"});
    r.machine.pushPause(3000);
    r.go();
    DateTime now = r.machine.now();
    char expect[48], before[48];
    std::snprintf(expect, sizeof expect, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::snprintf(before, sizeof before, "%02d:%02d:%02d", now.hour, now.minute, now.second - 1);
    std::string shown = r.text(71, 2, 8);
    if (clock) {
      EXPECT_TRUE(shown == expect || shown == before) << shown << " at " << expect;
      EXPECT_EQ(r.attr(71, 2), 14);
    } else {
      EXPECT_EQ(shown.find(':'), std::string::npos) << shown;
    }
  }
}

TEST(PacketE2e, SpotCallsAreMarkedAsNewPrefixOrDupeOnTheirBand) {
  PacketRun r;
  QsoRecord q;
  q.setCall("K1ABC");
  q.band = 4;  // 21 MHz
  q.mode = kModeCw;
  r.dir.write("TEST.bin", recordBytes({q}));
  r.receive({spotLine("K1ABC", 1, "21025.0"), spotLine("K1ABC", 2, "14025.0"), spotLine("JA1XX", 3, "7012.5"),
             spotLine("K1XYZ", 4, "21030.0"), spotLine("JA1XX", 5, "10105.0")});
  r.machine.pushPause(2000);
  r.menu(2);
  r.go();
  const int callCol = 2 + 26;  // the call's column of the node's layout
  struct Row {
    int row;
    std::uint8_t attr;
  } rows[] = {{1, 0x0D}, {2, 0}, {3, 0x0E}, {4, 0}, {5, 0x0E}};
  const std::uint8_t plain = r.attr(2, 4);
  for (const auto& x : rows) {
    int col = callCol;
    std::uint8_t want = x.attr ? static_cast<std::uint8_t>((plain & 0xF0) | x.attr) : plain;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.attr(col + i, 3 + x.row), want) << "row " << x.row;
    EXPECT_EQ(r.attr(col - 1, 3 + x.row), plain);
    EXPECT_EQ(r.attr(col + 5, 3 + x.row), plain);
  }
  EXPECT_EQ(trimmed(listRow(r, 1)), spotLine("K1ABC", 1, "21025.0"));
}

TEST(PacketE2e, NoiseFromTheLineNeverStopsTheListsOrTheLogger) {
  PacketRun r;
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>((i * 131 + 7) % 256));
  noise += std::string(10000, 'x');      // a line of 10 kB without CR
  noise += "\r\r\r";                      // CR only
  noise += std::string("\0\0DX\0de", 7);  // NUL bytes
  noise += "\x1b[2J\x1b]0;title\x07\r\n";
  r.tnc->send(noise);
  r.receive({spotLine("OH2BH", 42)});
  r.machine.pushPause(15000);
  r.menu(2);
  r.machine.pushKey(keys::Esc);
  r.logQso("K1ABC", "1");
  r.machine.pushKey(keys::AltT);
  r.machine.pushPause(20);
  r.go();
  ASSERT_TRUE(r.keysRanOut);
  EXPECT_EQ(r.records("TEST.bin").size(), 1u);
  // The terminal stores the ESC of the stream as a cell of its own.
  bool escCell = false;
  for (int row = 4; row <= 22; ++row) escCell |= r.machine.row(row).find('\x1b') != std::string::npos;
  EXPECT_TRUE(escCell);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(PacketE2e, AcceptedLinesAreReportedAndLinesFromElsewhereJoinTheLists) {
  PacketRun r;
  r.receive({spotLine("K1AA", 1), "chatter", "To ALL de K1AR: CONTEST", nodeLine("K1TTT", 21025.0, "K1AA", "599", "1201")});
  std::vector<std::string> accepted;
  bool lockFree = true;
  r.machine.pushPause(1000);
  PacketTerminal* terminal = nullptr;
  r.machine.pushAction([&] { terminal->addLine(LineRings::Spots, spotLine("VK2ZZ", 9)); });
  r.menu(2);
  r.go([&](PacketRun::Whole& s) {
    terminal = &s.packet().terminal();
    terminal->setOnLineAccepted([&](LineRings::Kind k, std::string_view line) {
      // The interrupt lock is free for what the callback does (a network publisher, say).
      std::thread other([&] {
        if (r.machine.interruptLock().try_lock()) {
          r.machine.interruptLock().unlock();
        } else {
          lockFree = false;
        }
      });
      other.join();
      accepted.push_back((k == LineRings::Spots ? "S " : "A ") + std::string(line));
    });
  });
  EXPECT_TRUE(lockFree);
  EXPECT_EQ(accepted, (std::vector<std::string>{"S " + spotLine("K1AA", 1), "A To ALL de K1AR: CONTEST"}));
  EXPECT_EQ(trimmed(listRow(r, 1)), spotLine("K1AA", 1));
  EXPECT_EQ(trimmed(listRow(r, 2)), spotLine("VK2ZZ", 9));
}

TEST(PacketE2e, TheFrequencyFieldStartsWithTheProvidersTextAndEscStillCancels) {
  for (bool esc : {false, true}) {
    PacketRun r;
    r.machine.typeText("K1ABC");
    r.machine.pushKey(pkeys::CtrlS);
    if (esc) {
      r.machine.pushKey(keys::Esc);
    } else {
      r.machine.pushKey(keys::CtrlE);
      r.machine.typeText("0\r\r");
      r.machine.pushKey(keys::Enter);
    }
    r.machine.pushPause(50);
    r.go([](PacketRun::Whole& s) { s.packet().dxInfo().setFrequencyProvider([] { return std::string("2102"); }); });
    EXPECT_EQ(r.tnc->sent(), esc ? "" : "DX 21020 K1ABC \r") << esc;
  }
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(PacketE2e, ThePaddleIsPolledOncePerIdleCallFromThePacketHook) {
  PacketRun r;
  r.dir.write("paddle", "");
  const std::string paddle = (r.dir.path() / "paddle").string();
  r.dir.write("zum.cfg", "MYCALL JA1ZZZ\nPADDLE " + paddle + "\n");
  std::uint64_t idle0 = 0, reads0 = 0, idle1 = 0, reads1 = 0;
  auto reads = [&] { return r.machine.portRecorder(paddle) ? r.machine.portRecorder(paddle)->statusReads() : 0; };
  r.machine.pushAction([&] {
    idle0 = r.machine.idleCalls();
    reads0 = reads();
  });
  r.machine.pushPause(300);
  r.machine.pushAction([&] {
    idle1 = r.machine.idleCalls();
    reads1 = reads();
  });
  r.go();
  ASSERT_NE(r.machine.portRecorder(paddle), nullptr);
  EXPECT_GT(idle1 - idle0, 100u);  // a paddle on a printer port is polled about every millisecond
  EXPECT_EQ(reads1 - reads0, idle1 - idle0);
}

using namespace std::chrono_literals;

// The whole zum, with a look at the screen right after zum.cfg was applied (the packet link
// is opened then): the start-up screen, before the title line clears it, and how long the
// opening took in real time.
struct StartUpLook : PacketRun::Whole {
  StartUpLook(ZumProgram& p, std::function<void(std::chrono::steady_clock::duration)> look)
      : PacketRun::Whole(p), look_(std::move(look)) {}
  void applyConfig() override {
    const auto start = std::chrono::steady_clock::now();
    PacketRun::Whole::applyConfig();
    look_(std::chrono::steady_clock::now() - start);
  }

 private:
  std::function<void(std::chrono::steady_clock::duration)> look_;
};

TEST(PacketE2e, AClusterAddressThatCannotBeUsedIsNamedOnceAndTheLoggerGoesOn) {
  struct Case {
    const char* what;
    const char* address;
    std::string report;  // where the resolver gives its reason: the text before and after it
    std::string after;
    bool lookup;       // the report waits on the resolver's answer
    const char* link;  // the terminal's bottom frame once the answer came, before a key
  } cases[] = {
      {"not host:port", "dxc.example.org:70000", "Cluster dxc.example.org:70000: not a host:port address", "", false,
       "telnet"},
      {"a name that does not resolve", "nosuch.invalid:7300", "Cluster nosuch.invalid:7300: ",
       ", trying on", true, "telnet retrying"},
  };
  static constexpr std::string_view kDropped = "link not taking data: 8 bytes dropped";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacketRun r({"TEST"}, std::string("MYCALL JA1ZZZ\r\nCLUSTER ") + c.address + "\r\n");
    PacketTerminal* terminal = nullptr;
    int startUpRows = 0;
    std::string startUp, linkBefore, spotsTitle, spots, terminalTitle, link, terminalRows, mainScreen;
    // The start-up gives the resolver 0.3 s; an answer that takes longer (a DNS server out of
    // reach, a lost packet) is not waited for and the name is not reported.
    bool named = true;
    r.machine.pushAction([&] {
      // The link tries again in the background (a refused name with its growing pause).
      auto until = std::chrono::steady_clock::now() + 5s;
      while (named && terminal->linkText() != c.link && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(2ms);
      linkBefore = terminal->linkText();
    });
    r.menu(2);  // DX spots
    r.machine.pushAction([&] {
      spotsTitle = r.machine.row(3);
      for (int n = 1; n <= 19; ++n) spots += trimmed(listRow(r, n));
    });
    r.machine.pushKey(keys::Esc);
    r.machine.pushKey(keys::AltT);
    r.machine.typeText("SH/DX\r");
    r.machine.pushKey(keys::F1);  // sent as ESC and its scan code
    r.machine.pushPause(3000);
    r.machine.pushAction([&] {
      terminalTitle = r.machine.row(3);
      link = r.text(3, 23, static_cast<int>(std::string_view(kDropped).size()) + 1);
      for (int n = 1; n <= 19; ++n) terminalRows += trimmed(listRow(r, n));
    });
    r.machine.pushKey(keys::Esc);
    r.logQso("K1ABC", "001");
    r.machine.pushAction([&] {
      for (int row = 1; row <= 25; ++row) mainScreen += r.machine.row(row);
    });
    r.quit();
    r.runWith([&](ZumProgram& p) -> std::unique_ptr<Subsystems> {
      auto s = std::make_unique<StartUpLook>(p, [&](std::chrono::steady_clock::duration took) {
        named = !c.lookup || took < 250ms;  // an answer in time comes well within the 0.3 s
        for (int row = 1; row <= 3; ++row) {
          std::string text = r.machine.row(row);
          std::replace(text.begin(), text.end(), '\0', ' ');  // cells nothing was written to yet
          if (!trimmed(text).empty()) ++startUpRows;
          startUp += trimmed(text);
        }
      });
      terminal = &s->packet().terminal();
      return s;
    });
    EXPECT_FALSE(r.keysRanOut);
    EXPECT_EQ(r.exitCode, 1);
    if (!named) std::printf("(the resolver did not answer for %s in time: its report is not looked for)\n", c.address);
    // Named on the start-up screen, with the resolver's reason in between.
    if (named) {
      if (c.after.empty()) {
        EXPECT_EQ(startUp, c.report);
      } else {
        EXPECT_TRUE(startUp.starts_with(c.report) && startUp.ends_with(c.after) &&
                    startUp.size() > c.report.size() + c.after.size())
            << startUp;
      }
      EXPECT_EQ(linkBefore, c.link);
      EXPECT_EQ(startUpRows, 1) << "the report fits its line";
    }
    // The lists are empty, the terminal sends nowhere and nothing comes back; no error.
    EXPECT_NE(spotsTitle.find("DX spots"), std::string::npos) << spotsTitle;
    EXPECT_EQ(spots, "");
    EXPECT_NE(terminalTitle.find("Terminal"), std::string::npos) << terminalTitle;
    // The keys typed while the link is down (six characters and F1's two bytes) were
    // dropped, and the frame says so.
    EXPECT_EQ(link.substr(0, link.size() - 1), kDropped);
    EXPECT_EQ(std::isalpha(static_cast<unsigned char>(link.back())), 0) << link;  // the frame goes on after it
    EXPECT_EQ(terminalRows, "");
    // The report stood on the start-up screen alone, and the logger goes on.
    EXPECT_EQ(mainScreen.find("Cluster"), std::string::npos);
    std::vector<QsoRecord> logged = r.records("TEST.bin");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].callView().substr(0, 6), "K1ABC ");
  }
}

}  // namespace
}  // namespace zum::test
