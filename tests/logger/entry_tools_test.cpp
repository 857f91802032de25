// The small tools of the entry screen: QSO time stamps and steps, scratch lines, serial
// text, the QSO comparison and the text operations.
#include <gtest/gtest.h>

#include "logger/program.h"
#include "platform/headless.h"
#include "tools/qso_time.h"
#include "tools/scratch_sheet.h"
#include "tools/sub_screen.h"
#include "tools/text_ops.h"

namespace zum {
namespace {

struct TimeRig {
  HeadlessMachine m;
  ScreenLayer ui{m};
  ContestState st;
  QsoTime t{m, ui, st};
  void at(int year, int month, int day, int hour, int minute) {
    DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    m.setNow(d);
  }
};

TEST(QsoTime, TheStampAddsTheTimeLagAndRollsTheDate) {
  // The TIMELAG setting wins whatever zone the machine is in; without one (kNoLag) the
  // machine's own offset from UTC is taken away: the stamp is UTC on any machine.
  constexpr int kNoLag = 99;
  struct Case {
    int y, mo, d, h, mi, lag, offset;
    int time, month, day;
  } cases[] = {
      {1999, 3, 1, 8, 30, -9, 540, 2330, 2, 28},    {2000, 3, 1, 8, 30, -9, 0, 2330, 2, 29},
      {2100, 3, 1, 8, 30, -9, 0, 2330, 2, 28},      // a year divisible by 100 but not by 400
      {1999, 1, 1, 8, 30, -9, 0, 2330, 12, 31},     {1999, 5, 27, 10, 15, -9, 540, 115, 5, 27},
      {1999, 12, 31, 20, 0, 5, 0, 100, 1, 1},       {1999, 4, 30, 22, 59, 3, 0, 159, 5, 1},
      {1999, 3, 1, 8, 30, kNoLag, 540, 2330, 2, 28},  // Japan time: as -9
      {2027, 1, 1, 22, 36, kNoLag, 0, 2236, 1, 1},   // a UTC machine: the clock as it stands
      {1999, 12, 31, 20, 0, kNoLag, -300, 100, 1, 1},  // New York in winter
      {1999, 7, 1, 20, 0, kNoLag, -240, 0, 7, 2},    // New York in summer
      {1999, 3, 1, 5, 0, kNoLag, 330, 2330, 2, 28},  // India, half an hour
  };
  for (const Case& c : cases) {
    TimeRig r;
    if (c.lag != kNoLag) r.st.settings.timeLag = static_cast<std::int16_t>(c.lag);
    r.m.setUtcOffsetMinutes(c.offset);
    r.at(c.y, c.mo, c.d, c.h, c.mi);
    QsoRecord q;
    r.t.StampQsoTime(q);
    EXPECT_EQ(q.time, c.time) << c.mo << "/" << c.d;
    EXPECT_EQ(q.month, c.month) << c.mo << "/" << c.d;
    EXPECT_EQ(q.day, c.day) << c.mo << "/" << c.d;
  }
}

TEST(QsoTime, OneMinuteStepsRollOverTheDayByTheCalendarOfTheQsosYear) {
  // February has 29 days in a leap year only (2000 is one, 2100 is not); in January the
  // February of a QSO lies in the year before. A time that is no clock time comes out as one.
  struct Case {
    int year, nowMonth;
    int time, month, day, step;
    int wantTime, wantMonth, wantDay;
  } cases[] = {
      {1999, 5, 2359, 5, 31, +1, 0, 6, 1},    {1999, 3, 0, 3, 1, -1, 2359, 2, 28},   {2000, 3, 0, 3, 1, -1, 2359, 2, 29},
      {2100, 3, 0, 3, 1, -1, 2359, 2, 28},    {2000, 1, 0, 3, 1, -1, 2359, 2, 28},   {1999, 3, 2359, 2, 28, +1, 0, 3, 1},
      {2000, 3, 2359, 2, 28, +1, 0, 2, 29},   {2000, 3, 2359, 2, 29, +1, 0, 3, 1},   {1999, 12, 2359, 12, 31, +1, 0, 1, 1},
      {2000, 1, 0, 1, 1, -1, 2359, 12, 31},   {1999, 7, 1259, 7, 4, +1, 1300, 7, 4}, {1999, 7, 1300, 7, 4, -1, 1259, 7, 4},
      {1999, 7, 2460, 7, 4, -1, 59, 7, 5},
  };
  for (const Case& c : cases) {
    TimeRig r;
    r.at(c.year, c.nowMonth, 1, 12, 0);
    QsoRecord q;
    q.time = static_cast<std::int16_t>(c.time);
    q.month = static_cast<std::uint8_t>(c.month);
    q.day = static_cast<std::uint8_t>(c.day);
    r.t.StepQsoTime(q, c.step);
    const std::string what = std::to_string(c.time) + " on " + std::to_string(c.month) + "/" + std::to_string(c.day) +
                             " in " + std::to_string(c.year);
    EXPECT_EQ(q.time, c.wantTime) << what;
    EXPECT_EQ(q.month, c.wantMonth) << what;
    EXPECT_EQ(q.day, c.wantDay) << what;
  }
}

TEST(QsoTime, TheManualClockFollowsEveryStepAndStampsTheNextQso) {
  TimeRig r;
  r.st.ManualClockMode = true;
  r.st.ManualClock = {0, 2, 28};
  QsoRecord q;
  r.t.StampQsoTime(q);
  EXPECT_EQ(q.time, 0);
  EXPECT_EQ(q.month, 2);
  EXPECT_EQ(q.day, 28);
  r.t.StepQsoTime(q, +1);
  r.t.StepQsoTime(q, +1);
  QsoRecord next;
  r.t.StampQsoTime(next);
  EXPECT_EQ(next.time, 2);
  EXPECT_EQ(next.day, 28);
  // The date shows at column 2, row 2 in yellow.
  EXPECT_EQ(r.m.text(2, 2, 3), "Feb");
  EXPECT_EQ(r.m.text(6, 2, 3), "28 ");
  EXPECT_EQ(r.m.video().attrAt(2, 2), 14);
}

// Edit mode on a zero-filled record with the manual clock: its steps and typed times give the
// record a clock time, and the clock keeps its own date (the QSOs it stamps stay sound).
TEST(QsoTime, AZeroFilledRecordsDateNeverBecomesTheManualClocks) {
  TimeRig r;
  r.st.ManualClockMode = true;
  r.st.ManualClock = {1200, 5, 27};
  r.st.editMode = true;
  QsoRecord zero = decodeQso(std::array<std::uint8_t, kQsoRecordSize>{}.data());
  zero.time = 2460;
  r.t.StepQsoTime(zero, +1);
  EXPECT_EQ(zero.time, 101);
  EXPECT_EQ(r.st.ManualClock.month, 5);
  EXPECT_EQ(r.st.ManualClock.day, 27);
  EXPECT_EQ(r.st.ManualClock.time, 1200);
  zero.time = 2460;
  r.m.pushKey(keys::Enter);  // the box as it opened: 2460, not taken
  r.t.EnterQsoTime(zero, 10);
  EXPECT_EQ(zero.time, 2460);
  EXPECT_EQ(r.st.ManualClock.time, 1200);
}

TEST(QsoTime, ATypedTimeIsTakenWhenItIsAClockTime) {
  struct Case {
    const char* typed;
    int want;
  } cases[] = {{"2359", 2359}, {"2400", 1234}, {"2460", 1234}, {"1260", 1234}, {"2561", 1234},
               {"0961", 1234}, {"", 0},        {"0007", 7},    {"0000", 0}};
  for (const Case& c : cases) {
    TimeRig r;
    r.st.ManualClockMode = true;
    QsoRecord q;
    q.time = 1234;
    // The field starts with the time; Delete four times empties it, then the typed digits.
    for (int i = 0; i < 4; ++i) r.m.pushKey(keys::Delete);
    r.m.typeText(c.typed);
    r.m.pushKey(keys::Enter);
    r.t.EnterQsoTime(q, 21);
    EXPECT_EQ(q.time, c.want) << c.typed;
    EXPECT_EQ(r.st.ManualClock.time, c.want) << c.typed;
    EXPECT_TRUE(r.ui.popups.stack().empty());
  }
}

TEST(QsoTime, CqTogglesTheFlagOrInEditModeTheQso) {
  TimeRig r;
  QsoRecord q;
  r.t.ToggleCq(q);
  EXPECT_TRUE(r.st.CqFlag);
  EXPECT_EQ(q.cq, 1);
  EXPECT_EQ(r.m.text(11, 1, 2), "CQ");
  EXPECT_EQ(r.m.video().attrAt(11, 1), 12);
  r.st.editMode = true;
  r.t.ToggleCq(q);
  EXPECT_TRUE(r.st.CqFlag);
  EXPECT_EQ(q.cq, 0);
  EXPECT_EQ(r.m.text(11, 1, 2), "  ");
}

TEST(ScratchSheet, TypedNotesSplitIntoFrequencyCallAndExchange) {
  struct Case {
    const char* typed;
    const char* line;
  } cases[] = {
      {" 599", "        599                 "},
      {"14025,,JA1ABC  599", " 14025  JA1ABC      599      "},
      {"7001 K1AB 5NN extra", " 7001   K1AB        5NN      "},
      {"123456789 ABCDEFGHIJKLMN 1234567890", " 1234567ABCDEFGHIJKL123456789"},
      {"", "                             "},
  };
  for (const Case& c : cases) {
    std::string want = c.line;
    want.resize(29, ' ');
    EXPECT_EQ(FormatScratchLine(c.typed).view(), want) << c.typed;
  }
}

TEST(ScratchSheet, AnEleventhNoteDropsTheOldest) {
  HeadlessMachine m;
  ScreenLayer ui(m);
  ScratchSheet sheet(ui);
  EXPECT_EQ(sheet.count(), 1);
  for (int i = 1; i <= 11; ++i) sheet.addLine(FormatScratchLine("1 CALL" + std::to_string(i) + " 599"));
  EXPECT_EQ(sheet.count(), 11);
  EXPECT_EQ(sheet.line(1).view(), "          New  data          ");
  EXPECT_EQ(sheet.line(2).view().substr(8, 6), "CALL2 ");
  EXPECT_EQ(sheet.line(11).view().substr(8, 6), "CALL11");
}

TEST(EntryOps, SerialTextClearEntryFieldsAndSameQso) {
  EXPECT_EQ(SerialText(7), "007 ");
  EXPECT_EQ(SerialText(42), "042 ");
  EXPECT_EQ(SerialText(123), "123 ");
  EXPECT_EQ(SerialText(1234), "1234");

  QsoRecord a;
  a.setCall("JA1ABC");
  a.setRcvdNumber("12");
  a.memo = 3;
  a.time = 1200;
  QsoRecord b = a;
  b.mode = kModeCw;
  b.setNewPrefix("JA1");
  b.isNewPrefix = 1;
  EXPECT_TRUE(SameQso(a, b));  // mode and the new-prefix fields are not compared
  for (auto change : std::vector<std::function<void(QsoRecord&)>>{
           [](QsoRecord& q) { q.setCall("JA1ABD"); }, [](QsoRecord& q) { q.setRcvdNumber("13"); },
           [](QsoRecord& q) { q.time = 1201; }, [](QsoRecord& q) { q.rstIndex = 1; }, [](QsoRecord& q) { q.band = 4; },
           [](QsoRecord& q) { q.serial = 9; }, [](QsoRecord& q) { q.day = 9; }, [](QsoRecord& q) { q.month = 9; },
           [](QsoRecord& q) { q.cq = 1; }, [](QsoRecord& q) { q.points = 3; }, [](QsoRecord& q) { q.memo = 0; }}) {
    QsoRecord c = a;
    change(c);
    EXPECT_FALSE(SameQso(a, c));
  }

  ClearEntryFields(a);
  EXPECT_EQ(a.callView(), "          ");
  EXPECT_EQ(a.rcvdView(), "    ");
  EXPECT_EQ(a.memo, 0);
  EXPECT_EQ(a.time, 1200);
}

TEST(TextOps, Conversions) {
  EXPECT_EQ(ByteToText(0).view(), "0");
  EXPECT_EQ(ByteToText(255).view(), "255");
  EXPECT_EQ(IntToText(-42).view(), "-42");
  EXPECT_EQ(RealToText(2.55).view(), "2.5");
  EXPECT_EQ(RealToText(1234.56).view(), "123.5");
  EXPECT_EQ(RealToText(2.3).view(), "2.3");  // 2.3 is stored a little below itself
  EXPECT_EQ(RealToText(0.7).view(), "0.7");
  EXPECT_EQ(OnOffText(true).view(), "On");
  EXPECT_EQ(OnOffText(false).view(), "Off");
  EXPECT_EQ(TextToInt("  42"), 42);
  EXPECT_EQ(TextToInt("-7"), -7);
  EXPECT_EQ(TextToInt(""), 0);
  EXPECT_EQ(TextToInt("12a"), 0);
  EXPECT_EQ(ReplaceChar('0', "T", "1000").view(), "1TTT");
  EXPECT_EQ(ReplaceChar('9', "N", "599").view(), "5NN");
  EXPECT_EQ(ReplaceChar('9', "9", "599").view(), "599");
  EXPECT_EQ(ReplaceChar('9', "99", "9").view(), "99");
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_FALSE(IsDigit('a'));
  QsoRecord q;
  q.setCall("JA1ABC/1");
  EXPECT_EQ(CallOfQso(q).view(), "JA1ABC/1");
  q.setCall("ABCDEFGHIJ");
  EXPECT_EQ(CallOfQso(q).view(), "ABCDEFGHIJ");
  EXPECT_EQ(UpperText("ja1abc/p").view(), "JA1ABC/P");
  EXPECT_EQ(RepeatChar('-', 3).view(), "---");
  EXPECT_EQ(RepeatChar('-', 0).view(), "");
  KeyValue kv = SplitKeyValue("MYCALL \t JA1ZLO  x");
  EXPECT_EQ(kv.key.view(), "MYCALL");
  EXPECT_EQ(kv.value.view(), "JA1ZLO  x");
}

TEST(TextOps, SortsBeforeComparesByteCodesAndPutsATextBeforeItsExtensions) {
  EXPECT_TRUE(SortsBefore("A", "AB"));
  EXPECT_TRUE(SortsBefore("AB", "AB"));
  EXPECT_FALSE(SortsBefore("AB", "A"));
  EXPECT_FALSE(SortsBefore("B", "AB"));
  EXPECT_TRUE(SortsBefore("9", "A"));
}

}  // namespace
}  // namespace zum
