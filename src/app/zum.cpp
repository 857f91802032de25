#include "logger/program.h"
#include "platform/terminal.h"
#include "tools/tool_subsystems.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::TerminalMachine machine(std::move(args));
  return zum::runZum(machine, zum::makeToolSubsystems);
}
