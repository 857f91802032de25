// Placeholder until the ncursesw terminal backend lands: enough to build.
#include "platform/terminal.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace zum {

struct TerminalMachine::Impl {};

TerminalMachine::TerminalMachine(std::vector<std::string> args) : Machine(std::move(args)), impl_(std::make_unique<Impl>()) {}
TerminalMachine::~TerminalMachine() = default;
void TerminalMachine::refreshCells(int first, int count) { Machine::refreshCells(first, count); }
void TerminalMachine::setCursorVisible(bool v) { Machine::setCursorVisible(v); }
void TerminalMachine::updateDisplay() {}
bool TerminalMachine::keyAvailable() { return false; }
std::uint16_t TerminalMachine::readKey() { exitProgram(0); }
bool TerminalMachine::shiftPressed() { return false; }
bool TerminalMachine::capsLockOn() { return false; }
void TerminalMachine::waitForInput(int) { exitProgram(0); }
DateTime TerminalMachine::now() { return {}; }
std::int64_t TerminalMachine::monotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
void TerminalMachine::delay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void TerminalMachine::startTimer(std::function<void()>) {}
void TerminalMachine::stopTimer() {}
std::string TerminalMachine::getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? v : "";
}
std::uint64_t TerminalMachine::freeHeapBytes() { return 0; }
void TerminalMachine::sound(int) {}
void TerminalMachine::noSound() {}
void TerminalMachine::bell() {}
void TerminalMachine::restoreTerminal() {}
void TerminalMachine::writeErrorReport(const std::string& text) { std::cerr << text << "\n"; }

}  // namespace zum
