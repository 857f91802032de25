// The real zum in a terminal, following hamlib's rigctld (its dummy radio) that rigctl
// tunes: the band and the status line follow, the QSOs carry the radio's frequencies into
// the .frq, zumcbr and zumadif write them, and a rigctld that stops is reported while the
// logging goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_support.h"
#include "rigctld.h"
#include "zum_tmux.h"

namespace zum::test {
namespace {

TEST(Rigctld, ZumFollowsTheRadioLogsItsFrequenciesAndGoesOnWhenTheRadioGoesAway) {
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  Rigctld& radio = Rigctld::shared();
  if (!radio.running()) GTEST_SKIP() << "rigctld did not start";
  ASSERT_TRUE(radio.tune(14025300));
  ZumInTmux zum(80, 25, {"RIG"}, {{"ZUM_RIG", radio.rigSetting()}});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  const TempDir& dir = zum.dir();

  // The band column (screen columns 31-34) of the entry line, behind the frame's 3-byte "│".
  auto band = [&] { return zum.line(23).substr(32, 4); };
  ASSERT_TRUE(zum.waitForLine(3, "RIG 14025.3 kHz")) << zum.line(3);
  EXPECT_EQ(band(), "14  ");
  auto logQso = [&](const std::string& call, const std::string& number, long size) {
    zum.keys("-l " + call);
    zum.keys("Space");
    zum.keys("-l " + number);
    zum.keys("Enter");
    return waitUntil([&] { return zum.fileSize("RIG.bin") == size; });
  };
  ASSERT_TRUE(logQso("JA1ABC", "001", 35));

  ASSERT_TRUE(radio.tune(21012500));
  ASSERT_TRUE(zum.waitForLine(3, "RIG 21012.5 kHz")) << zum.line(3);
  EXPECT_TRUE(zum.waitForLine(23, "002")) << zum.line(23);
  EXPECT_EQ(band(), "21  ");  // the band of the QSO in hand followed
  ASSERT_TRUE(logQso("K1AB", "2", 70));

  radio.stop();
  ASSERT_TRUE(zum.waitForLine(3, "RIG: ")) << zum.line(3);
  ASSERT_TRUE(logQso("DL1ABC", "3", 105));  // the logging goes on, on the band it had

  ASSERT_TRUE(radio.start());
  ASSERT_TRUE(radio.tune(7012000));
  ASSERT_TRUE(zum.waitForLine(3, "RIG 7012.0 kHz")) << zum.line(3);  // tried again, and back
  ASSERT_TRUE(logQso("W1AW", "4", 140));
  zum.keys("M-x");
  zum.keys("y");
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_EQ(frequenciesIn(dir, "RIG.frq"), (std::vector<QsoFrequency>{140253, 210125, 0, 70120}));

  // zumcbr: the frequencies in kHz, the band's edge where the radio was away.
  ProgramRun cbr = runProgram("zumcbr", dir.path(), {"--year", "2026", "--call", "JR1ZZZ", "RIG"});
  ASSERT_EQ(cbr.exitCode, 0) << cbr.err;
  std::vector<std::string> freqs;
  for (const std::string& l : crlfLines(dir.read("RIG.cbr"))) {
    if (l.rfind("QSO: ", 0) == 0) freqs.push_back(l.substr(5, 5));
  }
  EXPECT_EQ(freqs, (std::vector<std::string>{"14025", "21012", "21000", " 7012"}));

  // zumadif, read back field by field.
  ProgramRun adi = runProgram("zumadif", dir.path(), {"--year", "2026", "RIG"});
  ASSERT_EQ(adi.exitCode, 0) << adi.err;
  std::vector<std::string> faults;
  std::vector<AdifRecord> recs = parseAdif(dir.read("RIG.adi"), faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  ASSERT_EQ(recs.size(), 4u);
  const char* calls[] = {"JA1ABC", "K1AB", "DL1ABC", "W1AW"};
  const char* bands[] = {"20m", "15m", "15m", "40m"};
  const char* mhz[] = {"14.0253", "21.0125", nullptr, "7.0120"};
  const char* rcvd[] = {"001", "2", "3", "4"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    AdifRecord& r = recs[i];
    EXPECT_EQ(r["CALL"], calls[i]);
    EXPECT_EQ(r["BAND"], bands[i]);
    if (mhz[i]) {
      EXPECT_EQ(r["FREQ"], mhz[i]);
    } else {
      EXPECT_EQ(r.count("FREQ"), 0u);
    }
    EXPECT_EQ(r["MODE"], "SSB");
    EXPECT_EQ(r["RST_SENT"], "59");
    EXPECT_EQ(r["RST_RCVD"], "59");
    EXPECT_EQ(r["STX"], std::to_string(i + 1));
    EXPECT_EQ(r["SRX_STRING"], rcvd[i]);
    EXPECT_EQ(r["CONTEST_ID"], "CQ-WPX-SSB");
    EXPECT_EQ(r["STATION_CALLSIGN"], "JA1ZZZ");  // MYCALL of zum.cfg
    EXPECT_EQ(r["QSO_DATE"].substr(0, 4), "2026");
    EXPECT_EQ(r["TIME_ON"].size(), 4u);
  }
}

TEST(Rigctld, ADupeIsRefusedWhenTheRadioOrTheBandKeyMovesTheNumberFieldBackToItsBand) {
  if (shell("tmux -V >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "no tmux";
  Rigctld& radio = Rigctld::shared();
  if (!radio.running()) GTEST_SKIP() << "rigctld did not start";
  ASSERT_TRUE(radio.tune(14025300));
  ZumInTmux zum(80, 25, {"DUPE"}, {{"ZUM_RIG", radio.rigSetting()}});
  if (!zum.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  ASSERT_TRUE(zum.waitForLine(3, "RIG 14025.3 kHz")) << zum.line(3);
  auto entry = [&] { return zum.line(23); };
  zum.keys("-l JA1ABC");
  zum.keys("Space");
  zum.keys("-l 001");
  zum.keys("Enter");
  ASSERT_TRUE(waitUntil([&] { return zum.fileSize("DUPE.bin") == 35; }));
  ASSERT_TRUE(zum.waitForLine(23, "002")) << entry();

  // The radio: on 7 MHz the call is no dupe, its number is typed; the radio goes back to
  // 14 MHz. The key after that only dismisses DUPE: the line is cleared, serial 002 stays.
  ASSERT_TRUE(radio.tune(7012000));
  ASSERT_TRUE(zum.waitForLine(3, "RIG 7012.0 kHz")) << zum.line(3);
  zum.keys("-l JA1ABC");
  zum.keys("Space");
  zum.keys("-l 002");
  ASSERT_TRUE(zum.waitForLine(23, "JA1ABC")) << entry();
  ASSERT_TRUE(radio.tune(14025300));
  ASSERT_TRUE(zum.waitForLine(3, "RIG 14025.3 kHz")) << zum.line(3);
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return entry().find("JA1ABC") == std::string::npos; })) << entry();
  EXPECT_NE(entry().find("002"), std::string::npos) << entry();
  EXPECT_EQ(zum.fileSize("DUPE.bin"), 35);

  // The band key: up to 21 MHz for the call and its number, five more back round to 14.
  zum.keys("b");
  zum.keys("-l JA1ABC");
  zum.keys("Space");
  zum.keys("-l 003");
  ASSERT_TRUE(zum.waitForLine(23, "JA1ABC")) << entry();
  zum.keys("b b b b b");
  zum.keys("Enter");
  EXPECT_TRUE(waitUntil([&] { return entry().find("JA1ABC") == std::string::npos; })) << entry();
  EXPECT_NE(entry().find("002"), std::string::npos) << entry();
  zum.keys("M-x");
  zum.keys("y");
  EXPECT_EQ(zum.exitCode(), 1);
  EXPECT_EQ(zum.fileSize("DUPE.bin"), 35);
}

}  // namespace
}  // namespace zum::test
