// The QSO time: the UTC stamp from the PC clock and the time lag (or the manual clock of a
// contest date given on the command line), one-minute steps, typed times, the date display
// and the CQ flag.
#pragma once

#include "logger/contest_state.h"
#include "logger/qso_record.h"
#include "platform/machine.h"

namespace zum {

struct ScreenLayer;

// The year a QSO date of `month` belongs to when its log is written `now`: the year the
// log's readers give it from the file's date (a month after the file's month lies in the
// year before). The manual clock and the one-minute steps count February by it.
int QsoDateYear(int month, const DateTime& now);

// Day and month after one day forward or back. `febDays` is February's length.
void NextDay(std::uint8_t& month, std::uint8_t& day, int febDays);
void PreviousDay(std::uint8_t& month, std::uint8_t& day, int febDays);

class QsoTime {
 public:
  QsoTime(Machine& m, ScreenLayer& ui, ContestState& state) : m_(m), ui_(ui), st_(state) {}

  void StampQsoTime(QsoRecord& q);
  void StepQsoTime(QsoRecord& q, int minutes);  // +1 or -1
  // The time typed in a box just below the entry line at screen row `row` + 2.
  void EnterQsoTime(QsoRecord& q, int row);
  void ShowQsoDate(const QsoRecord& q);
  void ToggleCq(QsoRecord& q);
  int TodayMonth();
  int TodayDay();

 private:
  Machine& m_;
  ScreenLayer& ui_;
  ContestState& st_;
};

}  // namespace zum
