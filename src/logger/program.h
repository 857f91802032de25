// The logger program: builds every subsystem on a machine and runs it, from the start-up
// screens through the main loop (one turn per QSO) to the confirmed quit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "country/country.h"
#include "country/displays.h"
#include "logger/contest_state.h"
#include "logger/dupe_check.h"
#include "logger/entry_line.h"
#include "logger/log_file.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "logger/subsystems.h"
#include "platform/machine.h"
#include "rig/rig_control.h"
#include "screen/editors.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"
#include "tools/qso_time.h"
#include "tools/scratch_sheet.h"
#include "tools/sub_screen.h"

namespace zum {

// The screen and keyboard layer, built once per program.
struct ScreenLayer {
  explicit ScreenLayer(Machine& m)
      : screen(m, m.terminal()), keyboard(m, m.terminal()), editors(screen, keyboard), popups(screen, keyboard) {}
  Screen screen;
  Keyboard keyboard;
  LineEditors editors;
  Popups popups;
};

// The command line over the state: options (after "zum.cfg" was read) and the log name.
// `today` gives the defaults of a contest date out of range and the calendar of its year.
void parseCommandLine(const std::vector<std::string>& args, ContestState& st, const DateTime& today);

class ZumProgram {
 public:
  explicit ZumProgram(Machine& m);
  ~ZumProgram();
  ZumProgram(const ZumProgram&) = delete;
  ZumProgram& operator=(const ZumProgram&) = delete;

  // The whole run, from start-up to the end of the program (the machine catches the end).
  void run();

  // Installs the subsystems the entry line and the command keys call (before run); the
  // program keeps a reference. Without one every such key does nothing.
  void setSubsystems(Subsystems& s) { sub_ = &s; }

  // ---- the parts, for the subsystems built around the log ----
  Machine& machine() { return m_; }
  ScreenLayer& ui() { return ui_; }
  ContestState& state() { return st_; }
  QsoLog& log() { return log_; }
  LogFile& logFile() { return logFile_; }
  CountryTable& countries() { return countries_; }
  Score& score() { return score_; }
  DupeCheck& dupeCheck() { return dupe_; }
  CountryDisplays& displays() { return displays_; }
  QsoTime& qsoTime() { return time_; }
  ScratchSheet& scratchSheet() { return scratch_; }
  EntryOps& entryOps() { return ops_; }
  EntryLine& entryLine() { return entry_; }
  RigControl& rig() { return rig_; }
  Subsystems& subsystems() { return *sub_; }
  const std::string& logName() const { return st_.logName; }

  // ---- program-level operations of the command keys ----
  // Alt-B and the menu: the log written anew under "Saving...", reopened, log window redrawn.
  void backupLog();
  // The main menu (",", Esc): backup, recalculation, CW menu, memo, memo reset, prefixes, quit.
  void mainMenu(QsoRecord& q);
  // Alt-X and the menu's last item: asks, then rewrites the log and ends with exit code 1.
  void quit();
  // Recalculation of the whole log with the score redrawn.
  void recalculate();

 private:
  void startUp();
  void drawTitleLine();
  void capsLockReminder();
  // The log-name prompt; `notice` (when given) stands under the field, saying why the
  // question comes again.
  void askLogName(const std::string& notice = {});
  // The log's lock, asking for another name while another zum holds the log (or ending
  // with kExitLogInUse when the name came from the command line).
  void lockLogOrAskAgain(bool fromCommandLine);
  void drawFixedScreen();
  void drawLogWindowFrame();
  void mainLoopTurn();

  Machine& m_;
  ScreenLayer ui_;
  ContestState st_;
  QsoLog log_;
  LogFile logFile_;
  CountryTable countries_;
  Score score_;
  DupeCheck dupe_;
  CountryDisplays displays_;
  QsoTime time_;
  ScratchSheet scratch_;
  EntryOps ops_;
  Subsystems noSubsystems_;
  Subsystems* sub_ = &noSubsystems_;
  EntryLine entry_;
  RigControl rig_;
  Machine::HookId radioHook_ = 0;
};

// zum's exit code when the log named on the command line is open in another zum.
constexpr int kExitLogInUse = 4;

// Makes the subsystems a program calls from its entry line (the live keyer, voice, packet
// and tool modules, or a test's stand-ins); they live as long as the program.
using SubsystemsFactory = std::function<std::unique_ptr<Subsystems>(ZumProgram&)>;

// Runs zum on the machine; returns the exit code. Without a factory the subsystems around
// the log do nothing.
int runZum(Machine& m, const SubsystemsFactory& makeSubsystems = {});

}  // namespace zum
