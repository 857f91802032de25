// The command line over the settings: options at fixed character positions, the log name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logger/program.h"

namespace zum {
namespace {

const DateTime kToday{1999, 11, 27};

struct Case {
  std::vector<std::string> args;
  std::function<bool(const ContestState&)> holds;
  const char* what;
};

TEST(CommandLine, OptionsAndTheLogName) {
  const std::vector<Case> cases = {
      {{"test"}, [](const ContestState& s) { return s.logName == "TEST"; }, "log name in capitals"},
      {{"one", "Two"}, [](const ContestState& s) { return s.logName == "TWO"; }, "the last name wins"},
      {{"my.log"}, [](const ContestState& s) { return s.logName == "MY.LOG"; }, "a name with its extension"},
      {{"/cw", "test"}, [](const ContestState& s) { return s.contestMode == kModeCw && s.logName == "TEST"; }, "/cw"},
      {{"/CL"}, [](const ContestState& s) { return s.showClock && s.frameAttr == 4; }, "/CL"},
      {{"/c9"}, [](const ContestState& s) { return s.frameAttr == 4; }, "/c9 leaves the frame colour"},
      {{"/cx"}, [](const ContestState& s) { return s.frameAttr == 0; }, "/cx reads as 0"},
      {{"/c2"}, [](const ContestState& s) { return s.frameAttr == 2; }, "/c2"},
      {{"/c"}, [](const ContestState& s) { return s.frameAttr == 4; }, "/c alone"},
      {{"/b-"}, [](const ContestState& s) { return !s.dupeBeep; }, "/b-"},
      {{"/B0"}, [](const ContestState& s) { return !s.dupeBeep; }, "/B0"},
      {{"/b1"}, [](const ContestState& s) { return s.dupeBeep; }, "/b1"},
      {{"/l25"}, [](const ContestState& s) { return s.settings.cqRepeatSeconds == 2.5; }, "/l25"},
      {{"/l5"}, [](const ContestState& s) { return s.settings.cqRepeatSeconds == 2.0; }, "/l5: one digit"},
      {{"-s5"}, [](const ContestState& s) { return s.flushInterval == 5; }, "-s5"},
      {{"-s5", "-s3"}, [](const ContestState& s) { return s.flushInterval == 5; }, "-s3 changes nothing"},
      {{"-s5", "/s1"}, [](const ContestState& s) { return s.flushInterval == 1; }, "/s1"},
      {{"/sbpage"}, [](const ContestState& s) { return s.settings.subFileName.view() == "PAGE.SUB"; }, "/sb"},
      {{"/SPcalls.txt"}, [](const ContestState& s) { return s.settings.spcFileName.view() == "CALLS.TXT"; }, "/sp"},
      {{"/scabcdefghijklmnop"}, [](const ContestState& s) { return s.settings.spcFileName.view() == "ABCDEFGHIJKL.SPC"; },
       "/sc keeps 12 characters"},
      {{"/rs96"}, [](const ContestState& s) { return s.settings.packetSpeedCode == 7; }, "/rs96"},
      {{"/rs3"}, [](const ContestState& s) { return s.settings.packetSpeedCode == 2; }, "/rs3"},
      {{"/rs6"}, [](const ContestState& s) { return s.settings.packetSpeedCode == 3; }, "/rs6"},
      {{"/rs11"}, [](const ContestState& s) { return s.settings.packetSpeedCode == 4 && !s.keyboardModeRed; }, "/rs11"},
      {{"/r"}, [](const ContestState& s) { return s.keyboardModeRed; }, "/r"},
      {{"/rx"}, [](const ContestState& s) { return s.keyboardModeRed; }, "/rx"},
      {{"/pc"}, [](const ContestState& s) { return s.ManualClockMode && s.ManualClock.month == 11; }, "/pc alone"},
      {{"/", "-", "/z", "/9", ""},
       [](const ContestState& s) { return s.logName.empty() && s.frameAttr == 4 && s.dupeBeep && s.flushInterval == 1; },
       "ignored"},
  };
  for (const Case& c : cases) {
    ContestState st;
    parseCommandLine(c.args, st, kToday);
    EXPECT_TRUE(c.holds(st)) << c.what;
  }
}

// The manual clock's date is always one the calendar has: a day outside 1..31 (or a month
// outside 1..12) is today's, a day beyond the month's end is its last day, by the calendar of
// the year the date belongs to (a month after today's lies in the year before).
TEST(CommandLine, TheContestDateIsADayOfItsMonth) {
  struct DateCase {
    DateTime today;
    const char* arg;
    int month, day;
  } cases[] = {
      {{1999, 11, 27}, "/pc0315", 3, 15}, {{1999, 11, 27}, "/pc1340", 11, 27}, {{1999, 11, 27}, "/pc0230", 2, 28},
      {{2000, 3, 5}, "/pc0230", 2, 29},   {{2000, 3, 5}, "/pc0229", 2, 29},    {{2000, 1, 5}, "/pc0229", 2, 28},
      {{2100, 3, 5}, "/pc0229", 2, 28},   {{1999, 11, 27}, "/pc0431", 4, 30},  {{1999, 3, 31}, "/pc0200", 2, 28},
      {{1999, 3, 31}, "/pc1300", 3, 31},  {{1999, 3, 31}, "/pc0431", 4, 30},
  };
  for (const DateCase& c : cases) {
    ContestState st;
    parseCommandLine({c.arg}, st, c.today);
    EXPECT_TRUE(st.ManualClockMode) << c.arg;
    EXPECT_EQ(st.ManualClock.time, 0) << c.arg;
    EXPECT_EQ(st.ManualClock.month, c.month) << c.arg << " in " << c.today.year;
    EXPECT_EQ(st.ManualClock.day, c.day) << c.arg << " in " << c.today.year;
  }
}

TEST(CommandLine, CwSwitchesTheVoiceKeyerOff) {
  ContestState st;
  st.settings.voiceEnabled = true;
  parseCommandLine({"/cw"}, st, kToday);
  EXPECT_FALSE(st.settings.voiceEnabled);
}

}  // namespace
}  // namespace zum
