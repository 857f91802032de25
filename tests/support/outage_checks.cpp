/*
 * Builds the keying setup for a test and runs the closing sequence that such a test ends with. The
 * setup helpers have to be used before zum starts, since they supply its files and environment.
 * expectLogsAndQuitsInTime then types through tmux, watches the screen and the size of the log,
 * and times the quit. What zum left behind is read back from files in the test's folder, so these
 * checks work after it has ended.
 */
#include "outage_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>

#include "logger/qso_record.h"

namespace zum::test {

using Clock = std::chrono::steady_clock;

std::vector<NamedText> keyingFiles(const std::string& cfg) {
  // CWPORT is appended directly, so `cfg` must be empty or end in a line break. The empty
  // lines.log makes the file exist even when zum never writes the port.
  return {{"zum.cfg", cfg + "CWPORT COM3\r\n"}, {"lines.log", ""}};
}

std::vector<NamedText> keyingEnv(std::vector<NamedText> env) {
  env.emplace_back("ZUM_PORT_LOG", "lines.log");
  env.emplace_back("ZUM_COM3", "lines.log");  // a port whose device exists: the log stands for it
  return env;
}

std::string linesLeftOn(const TempDir& dir) {
  std::istringstream in(dir.read("lines.log"));
  // Later lines overwrite earlier ones, so what counts is the last value of each register. If the
  // last control value is 03, the result is "key (DTR) PTT (RTS) "; a further control line with 00
  // makes it empty again.
  int control = 0, data = 0;
  std::string when, reg, hex;
  while (in >> when >> reg >> hex) {
    (reg == "control" ? control : data) = std::stoi(hex, nullptr, 16);
  }
  std::string on;
  if (control & 0x01) on += "key (DTR) ";
  if (control & 0x02) on += "PTT (RTS) ";
  if (data & 0x08) on += "PTT (data bit 3) ";
  return on;
}

std::vector<std::string> loggedCalls(const TempDir& dir, const std::string& name) {
  const std::string bytes = dir.read(name);
  std::vector<std::string> calls;
  // A record cut short at the end of the file is left out: two records and a few more bytes give
  // two calls.
  for (std::size_t at = 0; at + kQsoRecordSize <= bytes.size(); at += kQsoRecordSize) {
    QsoRecord r = decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
    std::string call(r.callView());
    while (!call.empty() && call.back() == ' ') call.pop_back();
    calls.push_back(call);
  }
  return calls;
}

std::chrono::milliseconds waitForEnd(const ZumInTmux& zum, int ms) {
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(ms)) {
    // run.sh moves rc into place once zum has returned. On a timeout the maximum is returned,
    // which fails any "less than" check of the caller without a special case.
    if (zum.dir().exists("rc")) return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::milliseconds::max();
}

bool waitForScreen(const ZumInTmux& zum, const std::string& text, int ms) {
  return waitUntil(
      [&] {
        for (const std::string& l : zum.screen()) {
          if (l.find(text) != std::string::npos) return true;
        }
        return false;
      },
      ms);
}

void expectLogsAndQuitsInTime(const ZumInTmux& zum, std::vector<std::string> calls, const std::string& call,
                              const std::string& number) {
  zum.keys(call);
  const bool echoed = waitForScreen(zum, call, 5000);
  std::string screen;
  for (const std::string& l : zum.screen()) screen += l + "\n";
  EXPECT_TRUE(echoed) << "the call typed on the entry line echoes\n" << screen;
  // Taken before Enter, so that growth by exactly one record shows this QSO arriving. A missing
  // file counts as -1 and the sum would then not match: the log must already exist.
  const long before = zum.fileSize("TEST.bin");
  zum.keys("Space " + number + " Enter");
  EXPECT_TRUE(waitUntil([&] { return zum.fileSize("TEST.bin") == before + static_cast<long>(kQsoRecordSize); }, 5000))
      << "the QSO is logged";
  zum.keys("M-x");
  EXPECT_TRUE(waitForScreen(zum, "Hit ESC to cancel", 5000)) << "the quit asks";
  zum.keys("y");
  const auto took = waitForEnd(zum);
  EXPECT_LT(took, std::chrono::milliseconds(1000)) << "Alt-X ends zum within a second";
  std::printf("(Alt-X ended zum in %lld ms)\n", static_cast<long long>(took.count()));
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_EQ(linesLeftOn(zum.dir()), "") << "the key line and PTT end released";
  calls.push_back(call);
  EXPECT_EQ(loggedCalls(zum.dir()), calls) << "every QSO typed is in the log";
}

}  // namespace zum::test
