// Whole-program runs of zum with a TNC stand-in behind COM1, and spot lines to feed it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../e2e/logger_run.h"
#include "keyer/keyer_subsystems.h"
#include "packet/packet_subsystems.h"
#include "tools/tool_subsystems.h"

namespace zum::test {

namespace pkeys {
constexpr std::uint16_t AltP = 0x1900, AltA = 0x1E00, CtrlS = 0x1F13;
}

// A spot line as a cluster node sends it, in the common 75-character layout:
//   DX de W3LPL:     14025.0  JA1ABC       cq                             1204Z
// `tail` follows the time (a locator, bells).
inline std::string nodeLine(const std::string& spotter, double khz, const std::string& call, const std::string& comment,
                            const std::string& hhmm, const std::string& tail = "") {
  char line[160];
  std::snprintf(line, sizeof line, "DX de %-10s%8.1f  %-13s%-30s %sZ", (spotter + ":").c_str(), khz, call.c_str(),
                comment.c_str(), hhmm.c_str());
  return line + tail;
}

// A spot of `call` in minute `n` of the hour 12 (a spot of its own for each n).
inline std::string spotLine(const std::string& call, int n, const std::string& freq = "21025.0") {
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "12%02d", n % 60);
  return nodeLine("JA1XYZ", std::stod(freq), call, "cq", hhmm);
}

// zum as the program builds it, on the headless machine; the TNC stand-in behind COM1.
struct PacketRun : LoggerRun {
  std::string tncPath = "/dev/zum-test-tnc";
  std::shared_ptr<LineStandIn> tnc;
  explicit PacketRun(std::vector<std::string> args = {"TEST"}, const std::string& cfg = "MYCALL JA1ZZZ\n")
      : LoggerRun(std::move(args)) {
    dir.write("zum.cfg", cfg);
    machine.setEnv("ZUM_COM1", tncPath);
    tnc = machine.serialStandIn(tncPath);
  }
  using Whole = WithPacket<WithTools<KeyerSubsystems>>;
  // Runs zum; `setup` sees the subsystems before the run starts.
  void go(const std::function<void(Whole&)>& setup = {}) {
    runWith([&](ZumProgram& p) -> std::unique_ptr<Subsystems> {
      auto s = std::make_unique<Whole>(p);
      if (setup) setup(*s);
      return s;
    });
  }
  // Lines from the TNC, each ended with CR LF.
  void receive(const std::vector<std::string>& lines) {
    for (const auto& l : lines) tnc->send(l + "\r\n");
  }
  // The packet menu's item n, from the choice the menu remembers.
  void menu(int n) {
    machine.pushKey(pkeys::AltP);
    for (int i = 0; i < (n - menuChoice + 4) % 4; ++i) machine.pushKey(keys::Down);
    machine.pushKey(keys::Enter);
    menuChoice = n;
  }
  int menuChoice = 1;
};

}  // namespace zum::test
