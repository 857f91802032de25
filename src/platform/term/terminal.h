// The terminal machine: the real build. Video memory is drawn on the terminal (code page 932
// rendering, only changes sent); terminal input is read by a thread that stamps every byte,
// and decoded into BIOS key codes; the terminal is in raw mode and is put back on every way
// out (normal end, I/O error report, SIGTERM, SIGHUP, a crash).
//
// Exit codes of its own: a SIGTERM, SIGHUP or SIGINT ends the program in order (exit
// handlers run, terminal restored) with 128 + the signal number (143, 129, 130); the end of
// terminal input (the terminal went away) counts as a SIGHUP (129). Whatever a device does,
// the process is gone within a second of the signal, the lost terminal or the confirmed
// quit (the quit deadline, Machine::beginEnd).
#pragma once

#include <memory>

#include "platform/machine.h"
#include "platform/sound/sound.h"
#include "platform/term/term.h"

namespace zum {

// True when standard input is a terminal: zum needs one (it says so and ends with exit code
// 2 otherwise).
bool standardInputIsTerminal();

class TerminalMachine : public Machine, public Terminal, public Speaker {
 public:
  // Takes the terminal on standard input and output (or on the descriptors given).
  explicit TerminalMachine(std::vector<std::string> args, int inFd = 0, int outFd = 1);
  ~TerminalMachine() override;

  // ---- Machine ----
  void waitUntil(std::int64_t deadlineMicros) override;
  void wakeWaits() override;
  bool endRequested() override;
  DateTime now() override;
  std::int64_t monotonicMicros() override;
  void delay(int ms) override;
  void startTimer(std::function<bool()> tick) override;
  void resumeTimer() override;
  void stopTimer() override;
  std::string getEnv(std::string_view name) override;
  std::uint64_t freeHeapBytes() override;

  // ---- its parts: the terminal and the speaker are its own, the devices its rooms' ----
  Terminal& terminal() override { return *this; }
  Speaker& speaker() override { return *this; }
  SerialPorts& serialPorts() override;
  SoundCard& soundCard() override;
  RigPort& rigPort() override;
  StationLinks& stationLinks() override;

  // ---- Terminal ----
  void refreshCells(int firstCell, int count) override;
  void setCursorVisible(bool visible) override;
  void updateDisplay() override;
  bool keyAvailable() override;
  std::uint16_t readKey() override;
  bool shiftPressed() override;
  bool capsLockOn() override;
  void enableMouse(bool on) override;
  std::uint8_t mouseButtons() override;
  void bell() override;

  // ---- Speaker ----
  void sound(int hz) override;
  void sidetone(int hz) override;
  void noSound() override;

 protected:
  void restoreTerminal() override;
  void writeErrorReport(const std::string& text) override;

 private:
  void service();  // resize, end signals: what the input thread reported
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zum
