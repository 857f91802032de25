#include "keyer/keyer_subsystems.h"
#include "logger/program.h"
#include "net/net_subsystems.h"
#include "packet/packet_subsystems.h"
#include "platform/term/key_view.h"
#include "platform/term/terminal.h"
#include "tools/tool_subsystems.h"
#include "voice/voice_subsystems.h"

#include <cstdio>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // zum is a program for an operator at a terminal: without one there are no keys to read.
  if (!zum::standardInputIsTerminal()) {
    std::fputs("zum: standard input is not a terminal; start zum in a terminal window or on a console\n", stderr);
    return 2;
  }
  if (args.size() == 1 && args[0] == "--keys") return zum::runKeyView(0, 1);
  zum::TerminalMachine machine(std::move(args));
  // The keyer and the voice keyer with the tools (super check partial, memos, edit mode), the
  // packet cluster and the station network behind the seam.
  return zum::runZum(machine, [](zum::ZumProgram& p) -> std::unique_ptr<zum::Subsystems> {
    return std::make_unique<zum::WithNet<zum::WithPacket<zum::WithTools<zum::WithVoice<zum::KeyerSubsystems>>>>>(p);
  });
}
