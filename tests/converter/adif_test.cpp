// zumadif: the log and its frequencies as an ADIF file, read back field by field as a QSL
// service reads it; its options and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_support.h"

namespace zum::test {
namespace {

// Stamps date, time and report onto a record passed by value, so a `qso(...)` temporary can be
// built and dated in one expression. The time is hours and minutes read as one number: 5 comes out
// as "0005", 2359 as "2359". The report is an index, not the report itself: on CW 8 reads back as
// "599", 7 as "589" and 0 as "519".
QsoRecord at(QsoRecord r, int month, int day, int time, int rst) {
  r.month = static_cast<std::uint8_t>(month);
  r.day = static_cast<std::uint8_t>(day);
  r.time = static_cast<std::int16_t>(time);
  r.rstIndex = static_cast<std::uint8_t>(rst);
  return r;
}

// Five QSOs each carry a different edge: a portable call, a short received number, nothing
// received, a serial of four digits and one above 32767. The band is an index too: 0 reads back as
// 160m, 2 as 40m and 5 as 10m.
TEST(Zumadif, EveryQsoIsARecordWithItsFieldsAndTheFrequencyWhenKnown) {
  Station st;
  st.log({at(qso("JA1ABC/1", 1, 2, kModeCw, "001"), 5, 30, 5, 8), at(qso("W1AW", 2, 3, kModeCw, "12"), 5, 30, 45, 7),
          at(qso("DL1ABC", 3, 4, kModeCw, ""), 5, 31, 2359, 0), at(qso("VK2AB", 1234, 0, kModeCw, "T7"), 5, 31, 1200, 8),
          at(qso("K1AB", 40000, 5, kModeCw, "005"), 5, 31, 1201, 8)});
  // QSO 3's frequency is not on its band, QSO 5 has none (the file ends before it).
  st.dir.write("log.frq", frequencyBytes({70253, 140000, 140010, 18255}));
  // The log is named in capitals with its extension here, and the output keeps that spelling:
  // LOG.adi.
  ProgramRun run = runProgram("zumadif", st.dir.path(), {"--year", "2026", "LOG.BIN"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "LOG.adi: 5 QSOs\n");
  std::vector<std::string> faults;
  AdifRecord header;
  std::vector<AdifRecord> recs = parseAdif(st.dir.read("LOG.adi"), faults, &header);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_EQ(header["ADIF_VER"], "3.1.0");
  EXPECT_EQ(header["PROGRAMID"], "zumadif");
  ASSERT_EQ(recs.size(), 5u);
  // The frequencies are stored in units of 100 Hz, so 70253 must come out as 7.0253 MHz. Comparing
  // the whole record also catches a field too many, which the single look-ups below would miss.
  const AdifRecord first = {{"CALL", "JA1ABC/1"},     {"QSO_DATE", "20260530"},  {"TIME_ON", "0005"},
                            {"BAND", "40m"},          {"FREQ", "7.0253"},        {"MODE", "CW"},
                            {"RST_SENT", "599"},      {"RST_RCVD", "599"},       {"STX", "1"},
                            {"SRX_STRING", "001"},    {"CONTEST_ID", "CQ-WPX-CW"}, {"STATION_CALLSIGN", "JR1ZZZ"}};
  EXPECT_EQ(recs[0], first);
  EXPECT_EQ(recs[1]["FREQ"], "14.0000");
  EXPECT_EQ(recs[1]["RST_RCVD"], "589");
  EXPECT_EQ(recs[1]["SRX_STRING"], "12");
  // Absence is tested with `count`, since `[]` would insert an empty field and return it.
  EXPECT_EQ(recs[2].count("FREQ"), 0u);
  EXPECT_EQ(recs[2].count("SRX_STRING"), 0u);  // nothing received: no field
  EXPECT_EQ(recs[2]["RST_RCVD"], "519");
  EXPECT_EQ(recs[2]["QSO_DATE"], "20260531");
  EXPECT_EQ(recs[2]["TIME_ON"], "2359");
  EXPECT_EQ(recs[3]["BAND"], "160m");
  EXPECT_EQ(recs[3]["FREQ"], "1.8255");
  EXPECT_EQ(recs[3]["STX"], "1234");
  EXPECT_EQ(recs[4]["BAND"], "10m");
  // Taken as signed, 40000 would come out as -25536.
  EXPECT_EQ(recs[4]["STX"], "40000");  // the stored 16 bits read unsigned
  EXPECT_EQ(recs[4].count("FREQ"), 0u);
}

TEST(Zumadif, PhoneContestTheYearRuleAndTheOwnCall) {
  Station st("MYCALL JA1AAA\n");
  st.log({at(qso("W1AW", 1, 3, kModePhone, "001"), 12, 31, 2359, 6), at(qso("K1AB", 2, 3, kModePhone, "002"), 1, 1, 0, 8)});
  // The call is given in lower case and must be written in capitals, ahead of the MYCALL of the
  // station's settings.
  ProgramRun run = runProgram("zumadif", st.dir.path(), {"--year=2027", "--call", "jr1zzz", "log"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> faults;
  std::vector<AdifRecord> recs = parseAdif(st.dir.read("log.adi"), faults);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]["MODE"], "SSB");
  EXPECT_EQ(recs[0]["RST_SENT"], "59");
  EXPECT_EQ(recs[0]["RST_RCVD"], "57");
  EXPECT_EQ(recs[0]["CONTEST_ID"], "CQ-WPX-SSB");
  EXPECT_EQ(recs[0]["STATION_CALLSIGN"], "JR1ZZZ");
  EXPECT_EQ(recs[0]["QSO_DATE"], "20271231");  // --year stands for every QSO
  // Without --year, the log file's date decides: a month after it lies in the year before.
  setModifiedDate(st.dir / "log.bin", 2027, 1, 3);
  // With the file dated 3 January 2027, the December QSO falls in 2026 and the January one in
  // 2027. The date is set after the log is written, as writing would renew it.
  run = runProgram("zumadif", st.dir.path(), {"log"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  recs = parseAdif(st.dir.read("log.adi"), faults);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]["STATION_CALLSIGN"], "JA1AAA");
  EXPECT_EQ(recs[0]["QSO_DATE"], "20261231");
  EXPECT_EQ(recs[1]["QSO_DATE"], "20270101");
  EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST(Zumadif, ADamagedRecordIsWrittenAsItStandsNamedAndEndsWithStatus3) {
  Station st;
  // Month 13 makes the record damaged; both records must still reach the file.
  QsoRecord bad = at(qso("K1AB", 7, 3), 13, 30, 1200, 8);
  st.log({qso("W1AW", 6, 3), bad});
  ProgramRun run = runProgram("zumadif", st.dir.path(), {"--year", "2026", "log"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("zumadif: damaged record, serial 7"), std::string::npos) << run.err;
  std::vector<std::string> faults;
  EXPECT_EQ(parseAdif(st.dir.read("log.adi"), faults).size(), 2u);
}

TEST(Zumadif, UsageWrongCommandLinesAndMissingFiles) {
  Station st;
  ProgramRun run = runProgram("zumadif", st.dir.path(), {"-h"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("usage: zumadif"), std::string::npos);
  // No log exists yet, so status 2 rather than 1 shows that the command line is judged before the
  // file is looked for.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--cty", "cqww.dat", "log"}, {"--year", "99", "log"}, {"--mode", "RTTY", "log"}, {"log", "other"}, {}}) {
    run = runProgram("zumadif", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_NE(run.err.find("usage: zumadif"), std::string::npos);
  }
  run = runProgram("zumadif", st.dir.path(), {"log"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("log.bin: log file not found"), std::string::npos);
  // This station has a log but no call in its settings, so the missing call alone stops the run,
  // and no output file may be left behind.
  Station bare("; no call\n");
  bare.log({qso("W1AW", 1, 3)});
  run = runProgram("zumadif", bare.dir.path(), {"log"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("MYCALL"), std::string::npos);
  EXPECT_FALSE(bare.dir.exists("log.adi"));
}

}  // namespace
}  // namespace zum::test
