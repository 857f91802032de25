// The WPX prefix of calls: plain calls, portable designators before and after the "/",
// dropped suffixes, and calls without the digit the rules look for.
#include <gtest/gtest.h>

#include "logger/wpx_prefix.h"

namespace zum {
namespace {

TEST(WpxPrefix, TableOfCalls) {
  struct Case {
    const char* call;
    const char* prefix;
  };
  const Case cases[] = {
      // plain calls: up to and including the last digit
      {"JA1ABC", "JA1"}, {"4X4AB", "4X4"}, {"DL100ABC", "DL100"}, {"9A100A", "9A100"},
      // a call-area digit after the call
      {"JA1ABC/1", "JA1"}, {"JA1ABC/3", "JA3"}, {"W1AW/4", "W4"},
      // dropped suffixes, only when the "/" stands at position 5 or later
      {"JA1ABC/QRP", "JA1"}, {"JA1ABC/MM", "JA1"}, {"JA1ABC/P", "JA1"}, {"K1AB/P", "K1"}, {"JA1ABC/KT", "JA1"},
      {"K1A/P", "K1"}, {"AB1/P", "AB1"},
      // aeronautical mobile and the licence-class identifiers E and J are no prefix either;
      // a longer suffix that starts like them still is one
      {"N3XQX/AM", "N3"}, {"JA1ABC/E", "JA1"}, {"W1AW/J", "W1"}, {"JA1ABC/EA", "EA0"}, {"JA1ABC/AMX", "AMX0"},
      // a designator after the call
      {"JA1ABC/KH6", "KH6"}, {"JA1ABC/VE", "VE0"}, {"JA1ABC/V5A", "V5"},
      // a designator before the call
      {"W1/JA1ABC", "W1"}, {"KH6/JA1ABC", "KH6"}, {"VE/JA1ABC", "VE0"}, {"K1A/3", "K1"}, {"/JA1ABC", "0"},
      // calls without a digit: the first two characters and "0"
      {"RAEM", "RA0"}, {"RAEM/3", "RA3"}, {"RAEM/QRP", "RA0"}, {"X", "X0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wpxPrefix(std::string_view(c.call)).str(), c.prefix) << c.call;
}

TEST(WpxPrefix, RecordCallEndsAtTheFirstBlank) {
  QsoRecord r;
  r.setCall("JA1ABC/3");
  EXPECT_EQ(wpxPrefix(r).str(), "JA3");
  r.setCall("DL1ABC/MM");
  EXPECT_EQ(wpxPrefix(r).str(), "DL1");
}

}  // namespace
}  // namespace zum
