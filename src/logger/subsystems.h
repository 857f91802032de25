// What the entry line and the command keys ask of the subsystems around the log: the CW
// keyer, the voice keyer, the packet terminal, the memo, super check partial and edit mode.
// Every operation does nothing (or reports "nothing there") until a subsystem overrides it,
// so the logger runs with any subset of them built. The program object owns one
// `Subsystems` (ZumProgram::setSubsystems installs another) and calls it from the entry
// line, the command keys, start-up and quit.
//
// Concurrency: the keyer's operations here are called from the main flow only; an override
// takes the interrupt lock itself where it touches what its timer tick reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "logger/qso_record.h"

namespace zum {

// The elements of the last paddle character the keyer captured (1 dit, 3 dah, FFh end).
using PaddleCapture = std::array<std::uint8_t, 16>;

class Subsystems {
 public:
  virtual ~Subsystems() = default;

  // ---- start-up and end (in the program's order) ----
  virtual void startKeyer() {}          // before the configuration file is read
  // SOUND ON in zum.cfg: start the voice keyer; true when a sound card is usable.
  virtual bool enableVoiceKeyer() { return false; }
  // After the command line, with the voice keyer on: its memories converted and held.
  virtual void loadVoiceMemories() {}
  virtual void applyConfig() {}         // right after it: CQ texts, timing, key line
  virtual void loadSuperCheckFile() {}  // after the country file
  virtual void startMemoFile() {}       // right after the log file is opened
  virtual void drawMessageKeys() {}     // the function-key labels of the current bank
  virtual void startPacketTerminal() {} // just before the main loop
  virtual void stopKeyer() {}           // quit, and Esc at the log name prompt
  virtual void stopPacketTerminal() {}  // quit
  virtual void startNetwork() {}        // after the log was loaded and the screen drawn
  virtual void stopNetwork() {}         // quit, after the last rewrite

  // ---- CW keyer ----
  // sendText of the expanded message n (1..9) of CW bank `bank` (1 or 2) for the record.
  virtual void sendCwMessage(int /*bank*/, int /*n*/, const QsoRecord& /*qso*/) {}
  virtual bool sending() { return false; }
  // A message with the call is going out and the keyer has not reached the call yet.
  virtual bool callSlotOpen() { return false; }
  // The call of the record into the call's slots of send buffer 0 (a corrected call).
  virtual void updateCallInBuffer(const QsoRecord& /*qso*/) {}
  // The exchange of the record rewritten into send buffer 0 while the keyer's read
  // position stays: message 8 of CW bank 1 when `dupe`, message 2 otherwise. `sending` is
  // cleared for the rewrite and given its value back afterwards. The call field calls it
  // when the call of a pending exchange has gone out, and to settle a pending exchange
  // before a key that opens a window, a menu or another mode (then only while sending).
  virtual void renderExchange(const QsoRecord& /*qso*/, bool /*dupe*/) {}
  // Stops the transmission: sending off, key line released, read position back, speaker
  // off. `releasePtt`: PTT drops too (Esc and the typing stop of a CQ repeat both ask it).
  // `dropCallSlot`: forget where the call stands in the buffer (the call field's stops).
  virtual void stopSending(bool /*releasePtt*/, bool /*dropCallSlot*/) {}
  // With nothing being sent: the key line and PTT that a stopped transmission left are
  // released (the operator's manual PTT stays).
  virtual void releaseIdleLines() {}
  virtual void startCqRepeat(const QsoRecord& /*qso*/) {}
  virtual void swapPaddle() {}
  virtual void speedUp() {}    // and shows the speed at column 49, row 3
  virtual void speedDown() {}
  virtual void triggerPulse() {}
  virtual void togglePtt() {}
  virtual void toggleSidetone() {}  // and shows "ST" at column 45, row 3
  // "ST" or two blanks at column 45, row 3 and the CW speed at column 49, row 3.
  virtual void drawKeyerStatus() {}
  virtual void editMessage(int /*n*/) {}  // Shift-F1..F8 in CW
  virtual void cwFunctionsMenu() {}
  virtual void keyboardMode(QsoRecord& /*qso*/) {}

  // ---- paddle characters on the call field ----
  virtual bool paddleCaptureOn() { return false; }
  virtual void togglePaddleCapture() {}  // and empties the capture
  virtual void clearPaddleCapture() {}   // first entry := FFh
  // The captured character's elements when one is there; the capture is emptied.
  virtual bool takePaddleCapture(PaddleCapture& /*out*/) { return false; }

  // ---- voice keyer ----
  virtual bool voicePlaying() { return false; }
  virtual void playVoiceMessage(int /*bank*/, int /*n*/) {}
  virtual void stopVoice() {}  // also clears `sending`
  virtual void recordVoiceMessage(int /*n*/, const QsoRecord& /*qso*/) {}

  // ---- packet terminal and DX info ----
  virtual void openTerminal() {}
  virtual void showAnnouncements() {}
  virtual void packetMenu(QsoRecord& /*qso*/) {}
  virtual void sendDxInfo(const QsoRecord& /*qso*/) {}
  // The band map (Alt-D) over the QSO in hand: the spot Enter picked, none after Esc.
  struct PickedSpot {
    std::string call;
    std::uint8_t band = 0;
    QsoFrequency frequency = 0;  // kHz x 10
  };
  virtual std::optional<PickedSpot> bandMap(const QsoRecord& /*qso*/) { return std::nullopt; }

  // ---- memo ----
  virtual void editMemo(QsoRecord& /*qso*/) {}
  virtual void resetMemos() {}

  // ---- super check partial ----
  virtual void showSuperCheckPartial(const QsoRecord& /*qso*/) {}
  virtual bool superCheck2Open() { return false; }
  virtual void toggleSuperCheck2() {}
  virtual void refreshSuperCheck2(const QsoRecord& /*qso*/) {}

  // ---- the station: the other positions of a multi-operator station ----
  // The log changed: a QSO logged (appended at index), changed, inserted before index, or
  // deleted from index (with the record it held).
  virtual void qsoLogged(std::size_t /*index*/, const QsoRecord& /*qso*/) {}
  virtual void qsoChanged(std::size_t /*index*/, const QsoRecord& /*qso*/) {}
  virtual void qsoInserted(std::size_t /*index*/, const QsoRecord& /*qso*/) {}
  virtual void qsoDeleted(std::size_t /*index*/, const QsoRecord& /*qso*/) {}
  // The name of another position that logged the record's call on its band (empty: none).
  virtual std::string stationDupe(const QsoRecord& /*qso*/) { return {}; }
  // The other positions' QSOs a partial check lists besides this position's own.
  struct StationMatch {
    std::string position;
    QsoRecord qso;
  };
  virtual std::vector<StationMatch> stationPartials(const QsoRecord& /*qso*/, bool /*allBands*/,
                                                    bool /*byPosition*/) {
    return {};
  }
  virtual void stationWindow() {}  // Alt-O
  virtual void talk() {}           // Alt-G: a message to the other positions
  // Where the station numbers its QSOs itself: a new line shows the number the station would
  // give next; the QSO in hand asks for its own once its call is begun (`now` false: asked,
  // not waited for) and has it before it is sent or logged (`now`: a short wait at most).
  virtual void lineOpened(QsoRecord& /*qso*/) {}
  virtual void serialNeeded(QsoRecord& /*qso*/, bool /*now*/) {}

  // ---- edit mode ----
  // Runs edit mode over the logged QSOs (the program has set editMode and the cursors).
  virtual void runEditMode() {}
};

}  // namespace zum
