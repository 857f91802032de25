#include "keyer/keyer_subsystems.h"
#include "logger/program.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::TerminalMachine machine(std::move(args));
  return zum::runZum(machine, zum::makeKeyerSubsystems);
}
