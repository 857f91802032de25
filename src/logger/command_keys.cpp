// The command keys of the entry line: one key for every function of the logger. Small
// letters are commands because calls are typed with Caps Lock on.
#include "logger/entry_line.h"
#include "logger/program.h"

namespace zum {

namespace {
bool isPhoneVoice(const Settings& cfg, const QsoRecord& q) { return cfg.voiceEnabled && q.mode == kModePhone; }
}  // namespace

bool EntryLine::handleCommandKey(std::uint16_t key, QsoRecord& q, Field field) {
  ContestState& st = p_.state();
  Settings& cfg = st.settings;
  Subsystems& sub = p_.subsystems();
  ScreenLayer& ui = p_.ui();
  const bool onCall = field == Field::Call;
  // The "settle" of the command table: a pending exchange on the call field gets its
  // ending written before a key that opens a window, a menu, a tool or another mode.
  auto settle = [&] {
    if (onCall) settleExchange(q);
  };
  auto bandStep = [&](int step) { setBand(q, static_cast<std::uint8_t>((q.band + kBandCount + step) % kBandCount)); };

  const std::uint8_t scan = keyScan(key);
  if (key >= keys::F1 && key <= 0x4200 && keyChar(key) == 0) {  // F1..F8
    int n = scan - 0x3A;
    if (isPhoneVoice(cfg, q)) sub.playVoiceMessage(cfg.voiceBank, n);
    else sub.sendCwMessage(cfg.messageBank, n, q);
    st.stopCqOnTyping = false;
    return false;
  }
  if (key >= keys::ShiftF1 && key <= 0x5B00 && keyChar(key) == 0) {  // Shift-F1..F8
    settle();
    int n = scan - 0x53;
    if (q.mode == kModeCw) sub.editMessage(n);
    else sub.recordVoiceMessage(n, q);
    return false;
  }

  switch (key) {
    case 0x1071:  // q
      p_.qsoTime().ToggleCq(q);
      break;
    case 0x2166:  // f
      if (isPhoneVoice(cfg, q)) cfg.voiceBank = cfg.voiceBank == 1 ? 2 : 1;
      else cfg.messageBank = cfg.messageBank == 1 ? 2 : 1;
      sub.drawMessageKeys();
      break;
    case 0x1F73:  // s
      q.rstIndex = static_cast<std::uint8_t>(q.rstIndex >= 8 ? 0 : q.rstIndex + 1);
      drawReport(q);
      break;
    case 0x326D:  // m
      break;
    case 0x3062:  // b
    case 0x5F00:  // Ctrl-F2
      bandStep(+1);
      break;
    case 0x5E00:  // Ctrl-F1
      bandStep(-1);
      break;
    case 0x1474:  // t
      p_.qsoTime().StampQsoTime(q);
      drawTime(q);
      break;
    case 0x2F76:  // v
      settle();
      p_.qsoTime().EnterQsoTime(q, st.entryRow);
      drawTime(q);
      break;
    case 0x1910:  // Ctrl-P
      p_.qsoTime().StepQsoTime(q, +1);
      drawTime(q);
      break;
    case 0x180F:  // Ctrl-O
      p_.qsoTime().StepQsoTime(q, -1);
      drawTime(q);
      break;
    case 0x1011:  // Ctrl-Q
      if (onCall) sub.togglePaddleCapture();
      break;
    case 0x1312:  // Ctrl-R
      sub.swapPaddle();
      break;
    case 0x1519:
    case 0x1579:  // Ctrl-Y, y
      sub.speedUp();
      break;
    case 0x1615:
    case 0x1675:  // Ctrl-U, u
      sub.speedDown();
      break;
    case 0x2C7A:  // z
      sub.startCqRepeat(q);
      st.stopCqOnTyping = false;
      break;
    case 0x2C1A:  // Ctrl-Z: the first character typed on the call field stops the repeat
      sub.startCqRepeat(q);
      st.stopCqOnTyping = true;
      break;
    case 0x2D78:  // x
      sub.triggerPulse();
      break;
    case keys::Yen:
    case 0x3500:  // Alt-/
      sub.togglePtt();
      break;
    case 0x1414:  // Ctrl-T
      sub.toggleSidetone();
      break;
    case keys::Tab:
      if (onCall) {
        if (!st.editMode) sendExchange(q);
      } else {
        sub.sendCwMessage(1, 2, q);
      }
      break;
    case 0x2368:
    case keys::AltH:
    case keys::GreyEnd:  // h, Alt-H, grey End
      settle();
      ui.popups.ShowHelpPages(st.editMode);
      break;
    case keys::AltZ:
    case 0x4300:  // Alt-Z, F9
      settle();
      break;
    case 0x735F:
    case 0x0C5F:  // _
      settle();
      p_.entryOps().ShowSubScreen();
      break;
    case keys::AltX:
      settle();
      p_.quit();
      break;
    case keys::AltC:
      settle();
      sub.cwFunctionsMenu();
      sub.drawKeyerStatus();
      break;
    case keys::AltL:
      settle();
      ui.popups.ShowMemoryLeft();
      break;
    case keys::AltM:
      settle();
      p_.displays().ShowWorkedPrefixes(p_.score().prefixes(), st.editMode);
      break;
    case 0x0D5E:
    case 0x075E:  // ^ where it sits on a US keyboard (terminals send characters, not key positions)
    case keys::AltU:
    case keys::CtrlF10:
    case keys::PageDown:  // ^, Alt-U, Ctrl-F10, Page Down
      settle();
      sub.showSuperCheckPartial(q);
      break;
    case keys::AltPageDown:
    case keys::AltE:
      if (!st.editMode) {
        sub.toggleSuperCheck2();
        if (!sub.superCheck2Open()) drawLastQsos();
      }
      break;
    case keys::AltB:
      settle();
      if (!st.editMode) p_.backupLog();
      break;
    case keys::AltW:
      settle();
      p_.logFile().copyToBackupDir();
      break;
    case keys::AltN:
      settle();
      sub.editMemo(q);
      break;
    case 0x1769:
    case keys::AltK:  // i, Alt-K
      settle();
      sub.keyboardMode(q);
      break;
    case keys::AltT:
      sub.openTerminal();
      break;
    case 0x1E00:  // Alt-A
      sub.showAnnouncements();
      break;
    case keys::AltO:  // the station's other positions
      settle();
      sub.stationWindow();
      break;
    case keys::AltG:  // talk to the other positions
      settle();
      sub.talk();
      break;
    case 0x1900:  // Alt-P
      sub.packetMenu(q);
      break;
    case 0x1F13:  // Ctrl-S
      sub.sendDxInfo(q);
      break;
    case keys::AltD:  // the band map
      if (st.editMode) break;
      settle();
      if (auto pick = sub.bandMap(q)) return takeSpotCall(q, field, pick->call, &*pick);
      break;
    case keys::CtrlG:  // the call of the spot the radio stands on, into an empty call field
      if (!onCall || st.editMode || q.callView().find_first_not_of(' ') != std::string_view::npos) break;
      if (std::string call = p_.rig().spotHint(); !call.empty()) return takeSpotCall(q, field, call, nullptr);
      break;
    case 0x1A40:  // at sign
    case 0x0340:  // at sign on a US keyboard
      settle();
      p_.dupeCheck().partialByPosition(q, false, st.partialTextAttr, sub.stationPartials(q, false, true));
      break;
    case 0x0B00:
      settle();
      p_.dupeCheck().partialByPosition(q, true, st.partialTextAttr, sub.stationPartials(q, true, true));
      break;
    case keys::F10: {
      settle();
      QsoRecord copy = q;
      p_.dupeCheck().partialBySubstring(copy, false, st.partialTextAttr, sub.stationPartials(copy, false, false));
      break;
    }
    case keys::ShiftF10: {
      settle();
      QsoRecord copy = q;
      p_.dupeCheck().partialBySubstring(copy, true, st.partialTextAttr, sub.stationPartials(copy, true, false));
      break;
    }
    case 0x332C:  // ,
      settle();
      if (!st.editMode) p_.mainMenu(q);
      sub.drawKeyerStatus();
      break;
    case keys::Esc:
      if (cfg.voiceEnabled && sub.voicePlaying()) {
        sub.stopVoice();
      } else if (sub.sending()) {
        sub.stopSending(true, onCall);
        if (onCall) sendPending_ = false;
      } else {
        // Nothing is being sent: the lines a stopped transmission left are released first.
        sub.releaseIdleLines();
        if (st.editMode) {
          st.editExit = true;
          st.qsoDone = true;
          return true;
        }
        p_.mainMenu(q);
        sub.drawKeyerStatus();
      }
      break;
    case keys::AltS:
      settle();
      p_.scratchSheet().ShowScratchSheet(q, st.editMode);
      drawCall(q);
      drawNumber(q);
      break;
    case keys::Up:
    case keys::GreyUp:
      if (!st.editMode && !p_.log().empty()) {
        settle();
        enterEditMode();
      }
      break;
    case 0x6000:  // Ctrl-F3
      p_.entryOps().PreviousSerial(q, st.entryRow);
      break;
    case 0x6100:  // Ctrl-F4
      p_.entryOps().NextSerial(q, st.entryRow);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace zum
