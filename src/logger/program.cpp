#include "logger/program.h"

#include <algorithm>

#include "keyer/config.h"
#include "platform/term/codepage.h"
#include "tools/text_ops.h"

namespace zum {

namespace {

// The log window's title: the column labels joined by the DOS/V frame's horizontal line
// (06h) so that each label stands over its column.
std::string logWindowTitle() {
  auto line = [](int n) { return std::string(static_cast<std::size_t>(n), '\x06'); };
  return line(1) + "ser" + line(2) + "UTC" + line(3) + "call" + line(6) + "rcvd" + line(3) + "MHz" + line(1) + "mp" +
         line(1);
}

// A file name of an option: up to 12 characters, with the default extension when the name
// has none.
ShortString<25> optionFileName(std::string_view arg, std::string_view ext) {
  std::string name(arg.substr(std::min<std::size_t>(3, arg.size()), 12));
  if (name.find('.') == std::string::npos) name += ext;
  return ShortString<25>(name);
}

int digitValue(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

}  // namespace

void parseCommandLine(const std::vector<std::string>& args, ContestState& st, const DateTime& today) {
  for (const std::string& raw : args) {
    std::string a = UpperText(raw).str();
    if (raw.size() > 255) a = UpperText(std::string_view(raw).substr(0, 255)).str();
    if (a.empty()) continue;
    if (a[0] != '-' && a[0] != '/') {
      st.logName = a;
      continue;
    }
    if (a.size() < 2) continue;
    auto at = [&](std::size_t pos) -> char { return pos <= a.size() ? a[pos - 1] : '\0'; };  // 1-based
    switch (a[1]) {
      case 'B':
        if (at(3) == '-' || at(3) == '0') st.dupeBeep = false;
        break;
      case 'C':
        if (at(3) == 'W') {
          st.contestMode = kModeCw;
          st.settings.voiceEnabled = false;
        } else if (at(3) == 'L') {
          st.showClock = true;
        } else if (a.size() >= 3) {
          int v = digitValue(at(3));
          if (v < 9) st.frameAttr = static_cast<std::uint8_t>(v);
        }
        break;
      case 'L':
        if (a.size() >= 4 && IsDigit(at(3)) && IsDigit(at(4)))
          st.settings.cqRepeatSeconds = (digitValue(at(3)) * 10 + digitValue(at(4))) / 10.0;
        break;
      case 'P':
        if (at(3) == 'C') {
          int mm = (a.size() >= 5 && IsDigit(at(4)) && IsDigit(at(5))) ? digitValue(at(4)) * 10 + digitValue(at(5)) : 0;
          int dd = (a.size() >= 7 && IsDigit(at(6)) && IsDigit(at(7))) ? digitValue(at(6)) * 10 + digitValue(at(7)) : 0;
          st.ManualClockMode = true;
          st.ManualClock.time = 0;
          const int month = mm >= 1 && mm <= 12 ? mm : today.month;
          // A day outside 1..31 is today's; one the month does not have (30 February, 31
          // April) is the month's last day, in the calendar of the year the date belongs to,
          // as is today's day where the month is shorter.
          const int day = std::min(dd >= 1 && dd <= 31 ? dd : today.day, daysInMonth(QsoDateYear(month, today), month));
          st.ManualClock.month = static_cast<std::uint8_t>(month);
          st.ManualClock.day = static_cast<std::uint8_t>(day);
        }
        break;
      case 'R':
        if (at(3) == 'S') {
          // The speed is read from the fourth and fifth characters; an argument that ends
          // after "3" or "6" selects 300 or 600 bit/s.
          std::string sp{at(4), at(5) == '\0' ? ' ' : at(5)};
          static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 8> kSpeeds = {
              {{"3 ", 2}, {"30", 2}, {"6 ", 3}, {"60", 3}, {"12", 4}, {"24", 5}, {"48", 6}, {"96", 7}}};
          for (const auto& [text, code] : kSpeeds)
            if (sp == text) st.settings.packetSpeedCode = code;
        } else {
          st.keyboardModeRed = true;
        }
        break;
      case 'Q':
        st.quickStart = true;
        break;
      case 'S':
        if (at(3) == '1') st.flushInterval = 1;
        else if (at(3) == '5') st.flushInterval = 5;
        else if (at(3) == 'B') st.settings.subFileName = optionFileName(a, ".SUB");
        else if (at(3) == 'P' || at(3) == 'C') st.settings.spcFileName = optionFileName(a, ".SPC");
        break;
      default:
        break;
    }
  }
}

ZumProgram::ZumProgram(Machine& m)
    : m_(m),
      ui_(m),
      logFile_(m, ui_, st_, log_),
      score_(ui_.screen, ui_.popups, countries_),
      dupe_(ui_.screen, ui_.keyboard, ui_.popups, m.speaker(), log_),
      displays_(ui_.screen, ui_.keyboard, ui_.popups),
      time_(m, ui_, st_),
      scratch_(ui_),
      ops_(m, ui_, st_),
      entry_(*this),
      rig_(m, m.rigPort(), ui_.screen) {
  ui_.popups.setEditModeFlag(&st_.editMode);
  logFile_.setRecalculate([this] { recalculate(); });
}

ZumProgram::~ZumProgram() {
  if (radioHook_) m_.removeIdleHook(radioHook_);
}

void ZumProgram::drawTitleLine() { ui_.screen.WriteAt(23, 1, kAttrYellow, "ZUM  Release CQWPX '99h/v"); }

void ZumProgram::capsLockReminder() {
  if (ui_.keyboard.CapsLockOn()) return;
  Screen& s = ui_.screen;
  s.HideCursor();
  ui_.popups.OpenPopup(18, 7, 58, 11, "", 10, 10);
  s.console().gotoXY(6, 2);
  s.console().write(toCp932("CAPS キーをロックして下さい"));
  m_.readingPause(3000);
  ui_.popups.ClosePopup();
  s.ShowCursor();
}

void ZumProgram::askLogName(const std::string& notice) {
  Screen& s = ui_.screen;
  Console& c = s.console();
  if (notice.empty()) {
    c.write(toCp932("ログファイルの名前を入力して下さい。拡張子は必要ありません。"));
    c.writeLine();
    c.write(toCp932("（ディフォルト log）"));
    c.writeLine();
  } else {
    // Asked again: the prompt stands, the notice goes under the field.
    c.window(1, 8, kScreenCols, 9);
    c.clearWindow();
    c.write(notice);
    c.window(1, 1, kScreenCols, kScreenRows);
  }
  s.ShowCursor();
  c.window(2, 5, 15, 7);
  s.DrawFrame("File name", s.ActiveFrameSet(), c.textAttr(), c.textAttr());
  EditResult r = ui_.editors.EditField(1, 1, 8, true, true, false, "");
  if (r.escaped) {
    sub_->stopKeyer();
    m_.exitProgram(0);
  }
  c.window(1, 1, kScreenCols, kScreenRows);
  s.HideCursor();
  std::string name = r.text;
  // Trailing blanks typed into the field are not part of a file name.
  while (!name.empty() && name.back() == ' ') name.pop_back();
  st_.logName = UpperText(name).str();
}

void ZumProgram::lockLogOrAskAgain(bool fromCommandLine) {
  for (;;) {
    FileLock::Status status = logFile_.lockLog();
    if (status == FileLock::kLocked) return;
    if (status == FileLock::kUnavailable) {
      // No lock to be had here (a file system without locks): the log is used as it is.
      Console& c = ui_.screen.console();
      c.gotoXY(2, 10);
      c.write(logFile_.binName() + " cannot be locked (" + logFile_.lockError() + ")");
      m_.readingPause(2000);
      return;
    }
    const int pid = logFile_.lockHolder();
    const std::string holder = pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
    if (fromCommandLine) {
      sub_->stopKeyer();
      m_.setEndReport("zum: " + logFile_.binName() + " is in use by another zum" + holder);
      m_.exitProgram(kExitLogInUse);
    }
    askLogName(logFile_.binName() + toCp932(" は別の zum") + holder + toCp932(" が使用中です。") + "\r\n" +
               toCp932("別の名前を入力して下さい。"));
    if (st_.logName.empty()) st_.logName = "log";
  }
}

void ZumProgram::drawLogWindowFrame() {
  Screen& s = ui_.screen;
  Console& c = s.console();
  c.window(1, 2, 38, 24);
  s.DrawFrame(logWindowTitle(), s.ActiveFrameSet(), st_.frameAttr, st_.frameAttr);
  // The frame leaves the console window on its interior, columns 2-37, rows 3-23.
}

void ZumProgram::drawFixedScreen() {
  Screen& s = ui_.screen;
  Console& c = s.console();
  c.window(1, 1, kScreenCols, kScreenRows);
  c.clearWindow();
  sub_->drawMessageKeys();
  drawTitleLine();
  score_.drawScoreHeadings(st_.frameAttr, st_.scoreLabelAttr);
  displays_.ShowTitleWindow(st_.current.mode == kModeCw, st_.settings.cwSpeed);
  displays_.ShowCountryWindow(st_.frameAttr);
  drawLogWindowFrame();
  entry_.drawInsertFlag();
  sub_->drawKeyerStatus();
}

void ZumProgram::recalculate() { score_.recalculate(log_); }

void ZumProgram::startUp() {
  ui_.screen.InitVideo();
  ui_.popups.stack().Clear();
  st_.logName.clear();
  st_.SerialCounter = 0;
  // The quick start (/Q) is known before anything writes a text, zum.cfg's own lines too.
  {
    ContestState options;
    parseCommandLine(m_.args(), options, DateTime{});
    m_.setReadingPauses(!options.quickStart);
  }

  sub_->startKeyer();
  ConfigHooks hooks;
  hooks.enableVoiceKeyer = [this] { return sub_->enableVoiceKeyer(); };
  readConfigFile(m_, ui_.screen.console(), st_.settings, hooks);
  sub_->applyConfig();
  DateTime today = m_.now();
  const bool voiceFound = st_.settings.voiceEnabled;
  {
    // The keyer's tick reads voiceEnabled, which /CW clears.
    InterruptGuard lock(m_.interruptLock());
    parseCommandLine(m_.args(), st_, today);
  }
  if (voiceFound && !st_.settings.voiceEnabled) sub_->stopVoice();  // /CW: the voice keyer is shut down
  if (st_.settings.voiceEnabled) sub_->loadVoiceMemories();
  countries_.LoadCountryFile(m_, ui_.screen.console());
  sub_->loadSuperCheckFile();

  Console& c = ui_.screen.console();
  c.window(1, 1, kScreenCols, kScreenRows);
  c.clearWindow();
  drawTitleLine();
  capsLockReminder();
  c.writeLine();
  c.writeLine();
  const bool named = !st_.logName.empty();
  if (!named) askLogName();
  if (st_.logName.empty()) st_.logName = "log";
  lockLogOrAskAgain(named);

  logFile_.openLogFile();
  sub_->startMemoFile();
  // The radio: ZUM_RIG in the environment wins over the RIG line of zum.cfg.
  const std::string rigEnv = m_.getEnv("ZUM_RIG");
  rig_.start(rigEnv.empty() ? st_.settings.rig : rigEnv);
  if (rig_.active()) {
    radioHook_ = m_.addIdleHook([this] {
      entry_.followRadio();
      // The link's polls wake the waits with news; a poll that hangs is caught by the time.
      return rig_.nextCheck();
    });
  }

  st_.editMode = false;
  st_.entryRow = 21;
  st_.qsoDone = false;
  c.clearWindow();
  st_.flushCounter = 0;
  ClearEntryFields(st_.current);
  score_.tables().reset();
  logFile_.loadLog();
  score_.resetRates();

  st_.current.band = 1;
  st_.current.mode = st_.contestMode;
  st_.current.rstIndex = 8;
  st_.insertMode = true;
  score_.rates().restart();

  drawFixedScreen();
  if (!log_.empty()) {
    recalculate();
    entry_.drawLastQsos();
    // The new line goes on with the band, mode and serial of the last QSO that is not
    // damaged; the main loop sets the other fields anew.
    for (std::size_t i = log_.size(); i-- > 0;) {
      if (log_[i].damaged) continue;
      st_.current = log_[i].qso;
      st_.SerialCounter = st_.current.serial;
      break;
    }
  } else {
    score_.showScore();
  }
  st_.prevCall.fill(' ');
  sub_->startNetwork();
  sub_->startPacketTerminal();
  // Texts shown from here on (a menu's, a device's) keep their pauses.
  m_.setReadingPauses(true);
}

void ZumProgram::mainLoopTurn() {
  QsoRecord& q = st_.current;
  st_.callCursor = 1;
  st_.numberCursor = 1;
  ClearEntryFields(q);
  ops_.StepSerialUp(q);
  sub_->lineOpened(q);
  entry_.drawSerial(q);
  q.rstIndex = 8;
  time_.StampQsoTime(q);
  entry_.drawTime(q);
  q.cq = st_.CqFlag ? 1 : 0;
  ui_.screen.WriteAt(11, 1, 12, st_.CqFlag ? "CQ" : "  ");

  entry_.enterQso(q);
  sub_->serialNeeded(q, true);

  st_.prevCall = q.call;
  score_.updateRates();
  score_.addPrefix(q);
  score_.scoreQso(q);
  entry_.drawMarkAndPoints(q);
  logFile_.appendQso(q, rig_.frequencyFor(q.band));
  sub_->qsoLogged(log_.size() - 1, log_.back().qso);
  ops_.ScrollLogLines(st_.entryRow);
  score_.showScore();
  if (sub_->superCheck2Open()) {
    ClearEntryFields(q);
    sub_->toggleSuperCheck2();
    sub_->toggleSuperCheck2();
  }
  st_.qsoDone = false;
  // A save interval of 0 (or less) makes no periodic copy.
  if (st_.settings.saveEvery > 0 && st_.SerialCounter % st_.settings.saveEvery == 0) logFile_.copyToBackupDir();
}

void ZumProgram::run() {
  startUp();
  for (;;) mainLoopTurn();
}

void ZumProgram::backupLog() {
  logFile_.rewriteAll(true, true);
  if (sub_->superCheck2Open()) {
    sub_->toggleSuperCheck2();
    entry_.drawLastQsos();
    sub_->toggleSuperCheck2();
  } else {
    entry_.drawLastQsos();
  }
}

void ZumProgram::mainMenu(QsoRecord& q) {
  int choice = ui_.popups.ChooseFromMenu(1, ui_.popups.mainMenuItems(), 3, 3);
  switch (choice) {
    case 1:
      backupLog();
      break;
    case 2:
      recalculate();
      break;
    case 3:
      sub_->cwFunctionsMenu();
      break;
    case 4:
      sub_->editMemo(q);
      break;
    case 5:
      sub_->resetMemos();
      break;
    case 6:
      displays_.ShowWorkedPrefixes(score_.prefixes(), st_.editMode);
      break;
    case 7:
      quit();
      break;
    default:
      break;
  }
}

void ZumProgram::quit() {
  Screen& s = ui_.screen;
  Console& c = s.console();
  ui_.popups.OpenPopup(20, 7, 60, 14, "", 4, 4);
  c.clearWindow();  // a dialogue starts on a cleared interior
  c.writeLine();
  c.gotoXY(3, 2);
  c.write(toCp932("ZUM を終了します。 よろしいですか？"));
  c.gotoXY(12, 5);
  c.write("Hit ESC to cancel");
  if (ui_.keyboard.WaitKeyEsc()) {
    ui_.popups.ClosePopup();
    return;
  }
  c.clearWindow();
  logFile_.rewriteAll(true, true);
  logFile_.close();
  // The log is on the disk: from here the devices are stopped, and however they behave
  // the process ends within the quit deadline.
  m_.beginEnd(1);
  rig_.stop();
  sub_->stopNetwork();
  sub_->stopKeyer();
  sub_->stopPacketTerminal();
  c.window(1, 1, kScreenCols, kScreenRows);
  c.clearWindow();
  m_.speaker().noSound();
  s.ShowCursor();
  m_.exitProgram(1);
}

int runZum(Machine& m, const SubsystemsFactory& makeSubsystems) {
  return m.runProgram([&] {
    // The subsystems hold references into the program (its machine, state, screen): they
    // are made after it and so end before it, on every way out. The program calls them
    // only while it runs, never from its destructor.
    ZumProgram program(m);
    std::unique_ptr<Subsystems> sub;
    if (makeSubsystems) sub = makeSubsystems(program);
    if (sub) program.setSubsystems(*sub);
    program.run();
  });
}

}  // namespace zum
