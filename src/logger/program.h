// The logger program: builds every subsystem on a machine and runs it.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"
#include "screen/editors.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

// The screen and keyboard layer, built once per program.
struct ScreenLayer {
  explicit ScreenLayer(Machine& m) : screen(m), keyboard(m), editors(screen, keyboard), popups(screen, keyboard) {}
  Screen screen;
  Keyboard keyboard;
  LineEditors editors;
  Popups popups;
};

class ZumProgram {
 public:
  explicit ZumProgram(Machine& m);
  ~ZumProgram();

  // The whole run, from start-up to the end of the program (the machine catches the end).
  void run();

  ScreenLayer& ui() { return ui_; }
  const std::string& logName() const { return logName_; }

 private:
  void drawTitleLine();
  void capsLockReminder();
  void askLogName();

  Machine& m_;
  ScreenLayer ui_;
  std::string logName_;
};

// Runs zum on the machine; returns the exit code.
int runZum(Machine& m);

}  // namespace zum
