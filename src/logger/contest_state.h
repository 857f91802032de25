// The program-wide state: the QSO line in hand, the entry cursors and flags, the option
// values of the command line and the settings of "zum.cfg". One record, owned by the program
// object and handed by reference to the modules that share it.
#pragma once

#include <cstdint>
#include <string>

#include "keyer/config.h"
#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

struct ManualClockValue {
  std::int16_t time = 0;  // hhmm
  std::uint8_t month = 1;
  std::uint8_t day = 1;
};

struct ContestState {
  // ---- the QSO line ----
  QsoRecord current;             // keeps band and mode from one QSO to the next
  std::int16_t callCursor = 1;    // 1..10
  std::int16_t numberCursor = 1;  // 1..4
  bool qsoDone = false;
  std::int16_t entryRow = 21;     // log window row addressed by the row drawing (21 = entry line)
  bool insertMode = true;
  bool editMode = false;
  bool editExit = false;
  std::array<char, 10> prevCall{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::uint16_t SerialCounter = 0;  // 0..65535: it stops at the largest serial a record holds
  bool CqFlag = false;
  bool stopCqOnTyping = false;    // Ctrl-Z: the first character typed stops the CQ repeat

  // ---- options ----
  bool dupeBeep = true;
  std::uint8_t contestMode = kModePhone;  // becomes current.mode at start-up
  bool ManualClockMode = false;
  ManualClockValue ManualClock;
  std::uint8_t frameAttr = 4;
  std::uint8_t partialTextAttr = 3;
  std::uint8_t scoreLabelAttr = 3;
  bool keyboardModeRed = false;
  bool showClock = false;
  bool quickStart = false;        // /Q: the start-up texts go by without their pauses

  // ---- log file ----
  std::string logName;            // as typed (capitals), without extension unless it has one
  std::int16_t flushInterval = 1; // the log file is closed and reopened every n appended QSOs
  std::int16_t flushCounter = 0;

  // ---- zum.cfg (and the BAK variable), then the command line ----
  // backupDir, saveEvery, subFileName, spcFileName, packetSpeedCode, cqRepeatSeconds,
  // timeLag, messageBank, voiceBank and voiceEnabled live here.
  Settings settings;
};

}  // namespace zum
