#include "tools/qso_time.h"

#include <array>
#include <string>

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
// The one-minute steps count February with 29 days whatever the year.
constexpr int kStepFebruary = 29;
}  // namespace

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
  int feb = (t.year % 4 == 0) ? 29 : 28;
  // A TIMELAG setting is whole hours added to the clock; without one the clock's own offset
  // from UTC at this moment is taken away (in minutes, for the zones of half an hour).
  const auto& lag = st_.settings.timeLag;
  int minutes = t.hour * 60 + t.minute + (lag ? *lag * 60 : -t.utcOffsetMinutes);
  auto month = static_cast<std::uint8_t>(t.month);
  auto day = static_cast<std::uint8_t>(t.day);
  // The lag is a few hours at most in practice; the loops also carry larger ones over days.
  while (minutes < 0) {
    minutes += 24 * 60;
    PreviousDay(month, day, feb);
  }
  while (minutes >= 24 * 60) {
    minutes -= 24 * 60;
    NextDay(month, day, feb);
  }
  q.time = static_cast<std::int16_t>(minutes / 60 * 100 + minutes % 60);
  q.month = month;
  q.day = day;
}

void QsoTime::StepQsoTime(QsoRecord& q, int minutes) {
  int h = q.time / 100;
  int mi = q.time % 100;
  if (minutes > 0) {
    if (++mi >= 60) {
      mi = 0;
      if (++h >= 24) {
        h = 0;
        NextDay(q.month, q.day, kStepFebruary);
      }
    }
  } else {
    if (--mi < 0) {
      mi = 59;
      if (--h < 0) {
        h = 23;
        PreviousDay(q.month, q.day, kStepFebruary);
      }
    }
  }
  q.time = static_cast<std::int16_t>(h * 100 + mi);
  if (st_.ManualClockMode) {
    st_.ManualClock.time = q.time;
    st_.ManualClock.month = q.month;
    st_.ManualClock.day = q.day;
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
    // Hour 24 and minute 60 are taken as typed.
    if (v >= 0 && v / 100 <= 24 && v % 100 <= 60) q.time = static_cast<std::int16_t>(v);
    if (st_.ManualClockMode) st_.ManualClock.time = q.time;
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
