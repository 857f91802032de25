// Small operations of the entry screen: the sub screen (a prepared text page shown on a
// key), the sent serial number and its steps, scrolling the logged lines, clearing the
// entry fields and the comparison of an edited QSO with its stored form.
#pragma once

#include "logger/contest_state.h"
#include "logger/qso_record.h"
#include "platform/machine.h"

namespace zum {

struct ScreenLayer;

// Call and received number blanked, memo 0; everything else stays.
void ClearEntryFields(QsoRecord& q);
// The fields a QSO's correction can change agree (mode and the new-prefix fields aside).
bool SameQso(const QsoRecord& a, const QsoRecord& b);
// The serial as the log window shows it at column 3: "007 ", "042 ", "123 ", "1234".
std::string SerialText(int serial);

class EntryOps {
 public:
  EntryOps(Machine& m, ScreenLayer& ui, ContestState& state) : m_(m), ui_(ui), st_(state) {}

  void ShowSubScreen();
  void ShowSerial(const QsoRecord& q, int row);
  void NextSerial(QsoRecord& q, int row);
  // The counter one up for the QSO in hand (a new QSO line, Ctrl-F4), into its serial. At
  // 65535, the largest serial a record holds, it stays there and "SER MAX" stands on the
  // status line until the counter goes down again.
  void StepSerialUp(QsoRecord& q);
  void PreviousSerial(QsoRecord& q, int row);
  void ScrollLogLines(int row);

 private:
  Machine& m_;
  ScreenLayer& ui_;
  ContestState& st_;
};

}  // namespace zum
