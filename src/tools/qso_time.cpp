#include "tools/qso_time.h"

#include <array>
#include <string>

#include "converter/contest_log.h"
#include "logger/program.h"
#include "tools/text_ops.h"

namespace zum {

namespace {
int monthLength(int month, int febDays) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) return febDays;
  if (month < 1 || month > 12) return 31;
  return kDays[static_cast<std::size_t>(month - 1)];
}
constexpr int kMinutesPerDay = 24 * 60;
}  // namespace

int QsoDateYear(int month, const DateTime& now) { return qsoYear(month, now.year, now.month); }

void NextDay(std::uint8_t& month, std::uint8_t& day, int febDays) {
  if (day < monthLength(month, febDays)) {
    ++day;
  } else {
    day = 1;
    month = static_cast<std::uint8_t>(month >= 12 ? 1 : month + 1);
  }
}

void PreviousDay(std::uint8_t& month, std::uint8_t& day, int febDays) {
  if (day > 1) {
    --day;
  } else {
    month = static_cast<std::uint8_t>(month <= 1 ? 12 : month - 1);
    day = static_cast<std::uint8_t>(monthLength(month, febDays));
  }
}

void QsoTime::StampQsoTime(QsoRecord& q) {
  if (st_.ManualClockMode) {
    q.time = st_.ManualClock.time;
    q.month = st_.ManualClock.month;
    q.day = st_.ManualClock.day;
    return;
  }
  DateTime t = m_.now();
  const int feb = daysInMonth(t.year, 2);
  // A TIMELAG setting is whole hours added to the clock; without one the clock's own offset
  // from UTC at this moment is taken away (in minutes, for the zones of half an hour).
  const auto& lag = st_.settings.timeLag;
  int minutes = t.hour * 60 + t.minute + (lag ? *lag * 60 : -t.utcOffsetMinutes);
  auto month = static_cast<std::uint8_t>(t.month);
  auto day = static_cast<std::uint8_t>(t.day);
  // The lag is a few hours at most in practice; the loops also carry larger ones over days.
  while (minutes < 0) {
    minutes += kMinutesPerDay;
    PreviousDay(month, day, feb);
  }
  while (minutes >= kMinutesPerDay) {
    minutes -= kMinutesPerDay;
    NextDay(month, day, feb);
  }
  q.time = static_cast<std::int16_t>(minutes / 60 * 100 + minutes % 60);
  q.month = month;
  q.day = day;
}

void QsoTime::StepQsoTime(QsoRecord& q, int minutes) {
  // The steps follow the calendar of the QSO's year, so that a step over midnight never
  // lands on a day the month does not have (29 February of a year that is no leap year).
  // A time that is no clock time (a damaged record being mended) comes out as one.
  const DateTime now = m_.now();
  const int feb = daysInMonth(QsoDateYear(2, now), 2);
  int total = q.time / 100 * 60 + q.time % 100 + (minutes > 0 ? 1 : -1);
  while (total < 0) {
    total += kMinutesPerDay;
    PreviousDay(q.month, q.day, feb);
  }
  while (total >= kMinutesPerDay) {
    total -= kMinutesPerDay;
    NextDay(q.month, q.day, feb);
  }
  q.time = static_cast<std::int16_t>(total / 60 * 100 + total % 60);
  if (st_.ManualClockMode) {
    // The manual clock takes only a date the calendar has (a damaged record mended in edit
    // mode may hold none), so that the QSOs it stamps stay sound.
    if (q.day >= 1 && q.day <= daysInMonth(QsoDateYear(q.month, now), q.month)) {
      st_.ManualClock.time = q.time;
      st_.ManualClock.month = q.month;
      st_.ManualClock.day = q.day;
    }
    ShowQsoDate(q);
  }
}

void QsoTime::EnterQsoTime(QsoRecord& q, int row) {
  Screen& s = ui_.screen;
  s.SetHighlightMode(false);
  ui_.popups.OpenPopup(1, row + 1, 7, row + 3, "Time", 4, 4);
  s.console().clearWindow();
  char initial[8];
  std::snprintf(initial, sizeof initial, "%04d", static_cast<int>(q.time) % 10000);
  EditResult r = ui_.editors.EditField(1, 1, 4, false, true, false, initial);
  if (!r.escaped) {
    long v = TextToInt(r.text);
    // Only a clock time, 0000..2359, is taken; anything else leaves the time as it was.
    if (isClockTime(v)) q.time = static_cast<std::int16_t>(v);
    if (st_.ManualClockMode && isClockTime(q.time)) st_.ManualClock.time = q.time;
  }
  ui_.popups.ClosePopup();
  if (st_.editMode) s.SetHighlightMode(true);
}

void QsoTime::ShowQsoDate(const QsoRecord& q) {
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string_view name = (q.month >= 1 && q.month <= 12) ? kMonths[q.month - 1] : "   ";
  ui_.screen.WriteAt(2, 2, kAttrYellow, name);
  std::string day = std::to_string(q.day) + " ";
  ui_.screen.WriteAt(6, 2, kAttrYellow, day.substr(0, 3));
}

void QsoTime::ToggleCq(QsoRecord& q) {
  if (st_.editMode) {
    q.cq = q.cq ? 0 : 1;
  } else {
    st_.CqFlag = !st_.CqFlag;
    q.cq = st_.CqFlag ? 1 : 0;
  }
  ui_.screen.WriteAt(11, 1, 12, q.cq ? "CQ" : "  ");
}

int QsoTime::TodayMonth() { return m_.now().month; }
int QsoTime::TodayDay() { return m_.now().day; }

}  // namespace zum
