// zumcbr: the Cabrillo file of a log, driven as the real program in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <functional>
#include <set>
#include <sstream>

#include "converter/cabrillo.h"
#include "converter_support.h"
#include "harness.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;


bool allOf(std::string_view s, std::string_view chars) {
  return !s.empty() && s.find_first_not_of(chars) == std::string_view::npos;
}
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kCallChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/";

// A left-aligned word of `chars` filling its column with blanks.
bool column(std::string_view col, std::string_view chars) {
  std::size_t end = col.find(' ');
  std::string_view word = col.substr(0, end);
  return allOf(word, chars) && (end == std::string_view::npos || allOf(col.substr(end), " "));
}

// The fields of a WPX QSO line in their columns:
// QSO: freq mo yyyy-mm-dd hhmm call(13) rst(3) exch(6) call(13) rst(3) exch
bool qsoLineFits(std::string_view l) {
  if (l.size() < 74 || l.substr(0, 5) != "QSO: ") return false;
  // The frequency in kHz, right-aligned in 5, on one of the six bands.
  std::string_view freq = l.substr(5, 5);
  while (!freq.empty() && freq.front() == ' ') freq.remove_prefix(1);
  if (freq.empty() || !allOf(freq, kDigits) || !bandOfFrequency(static_cast<QsoFrequency>(std::stoi(std::string(freq)) * 10)))
    return false;
  for (std::size_t blank : {10, 13, 24, 29, 43, 47, 54, 68, 72}) {
    if (l[blank] != ' ') return false;
  }
  std::string_view mode = l.substr(11, 2);
  if (mode != "CW" && mode != "PH") return false;
  std::string_view date = l.substr(14, 10);
  if (!allOf(date.substr(0, 4), kDigits) || date[4] != '-' || !allOf(date.substr(5, 2), kDigits) || date[7] != '-' ||
      !allOf(date.substr(8, 2), kDigits)) {
    return false;
  }
  std::string_view time = l.substr(25, 4);
  if (!allOf(time, kDigits) || time.substr(0, 2) > "23" || time.substr(2, 2) > "59") return false;
  std::string_view sentRst = l.substr(44, 3), rcvdRst = l.substr(69, 3);
  bool cw = mode == "CW";
  auto rstFits = [&](std::string_view r) {
    return cw ? r[0] == '5' && r[1] >= '1' && r[1] <= '9' && r[2] == '9' : r[0] == ' ' && r[1] == '5' && r[2] >= '1' && r[2] <= '9';
  };
  std::string_view sentExch = l.substr(48, 6);
  return column(l.substr(30, 13), kCallChars) && rstFits(sentRst) && sentRst == (cw ? "599" : " 59") &&
         column(sentExch, kDigits) && sentExch.find(' ') >= 3 && column(l.substr(55, 13), kCallChars) &&
         rstFits(rcvdRst) && l.size() <= 77 && l.substr(73).find(' ') == std::string_view::npos;
}

// Every line of a Cabrillo 3.0 file of the WPX contest: the start and end tags, the header
// tags in their order with the values the contest takes, and each QSO line's fields in
// their columns. Returns the faults found, one per line.
std::vector<std::string> cabrilloFaults(const std::string& text) {
  std::vector<std::string> faults;
  std::vector<std::string> lines = crlfLines(text);
  if (lines.empty() || lines.front() != "START-OF-LOG: 3.0") faults.push_back("no START-OF-LOG: 3.0 first");
  if (lines.empty() || lines.back() != "END-OF-LOG:") faults.push_back("no END-OF-LOG: last");
  using Check = std::function<bool(const std::string&)>;
  auto oneOf = [](std::set<std::string> values) -> Check { return [values](const std::string& v) { return values.count(v) > 0; }; };
  const std::vector<std::pair<std::string, Check>> header = {
      {"CALLSIGN", [](const std::string& v) { return allOf(v, kCallChars); }},
      {"CONTEST", oneOf({"CQ-WPX-CW", "CQ-WPX-SSB"})},
      {"CATEGORY-OPERATOR", oneOf({"SINGLE-OP", "MULTI-OP", "CHECKLOG"})},
      {"CATEGORY-ASSISTED", oneOf({"ASSISTED", "NON-ASSISTED"})},
      {"CATEGORY-BAND", oneOf({"ALL", "160M", "80M", "40M", "20M", "15M", "10M"})},
      {"CATEGORY-POWER", oneOf({"HIGH", "LOW", "QRP"})},
      {"CATEGORY-MODE", oneOf({"CW", "SSB"})},
      {"CATEGORY-TRANSMITTER", oneOf({"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"})},
      {"CATEGORY-OVERLAY", oneOf({"CLASSIC", "ROOKIE", "TB-WIRES", "YOUTH", "NOVICE-TECH", "YL", "OVER-50"})},
      {"CLAIMED-SCORE", [](const std::string& v) { return allOf(v, kDigits); }},
      {"OPERATORS", [](const std::string& v) { return allOf(v, std::string(kCallChars) + " "); }},
      {"CREATED-BY", [](const std::string& v) { return !v.empty(); }},
  };
  std::size_t h = 0;
  bool inQsos = false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("QSO: ", 0) == 0) {
      inQsos = true;
      if (!qsoLineFits(l)) faults.push_back("QSO line " + std::to_string(i + 1) + ": " + l);
      continue;
    }
    if (inQsos) {
      faults.push_back("header tag after the QSO lines: " + l);
      continue;
    }
    auto colon = l.find(": ");
    std::string tag = colon == std::string::npos ? l : l.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : l.substr(colon + 2);
    while (h < header.size() && header[h].first != tag) ++h;
    if (h == header.size()) {
      faults.push_back("unknown or misplaced tag: " + l);
      h = 0;
      continue;
    }
    if (!header[h].second(value)) faults.push_back("bad value: " + l);
    ++h;
  }
  return faults;
}

std::string tagValue(const std::string& text, const std::string& tag) {
  for (const auto& l : crlfLines(text)) {
    if (l.rfind(tag + ": ", 0) == 0) return l.substr(tag.size() + 2);
  }
  return "<none>";
}

std::vector<std::string> qsoLines(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& l : crlfLines(text)) {
    if (l.rfind("QSO: ", 0) == 0) out.push_back(l);
  }
  return out;
}

QsoRecord at(QsoRecord r, int rst, int time) {
  r.rstIndex = static_cast<std::uint8_t>(rst);
  r.time = static_cast<std::int16_t>(time);
  return r;
}

TEST(Zumcbr, FixtureLogPassesTheStructuralCheckWithTheLoggersScore) {
  Station st;
  // Home Japan (Asia). Points: Japan 0 (it shows 1 but adds nothing), North America 3 on a
  // high band and 6 on a low one, Europe 6 on 3.5 MHz, another Asian country 1 on 21 MHz.
  // Prefixes JA1, W1, DL1, HL1: 4. Score (0 + 3 + 6 + 1 + 0 + 6) * 4 = 64.
  st.log({at(qso("JA1ABC", 1, 2), 8, 5), at(qso("W1AW", 2, 3, kModeCw, "12"), 7, 45),
          at(qso("DL1ABC", 3, 1, kModeCw, "5"), 0, 945), at(qso("HL1ABC/P", 4, 4, kModeCw, "1234"), 8, 1200),
          at(qso("JA1XYZ", 5, 3), 8, 1201), at(qso("W1AW", 40000, 2, kModeCw, "T7"), 8, 2359)});
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"--year", "2026", "LOG"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "LOG.cbr: 6 QSOs, claimed score 64\n");
  std::string cbr = st.dir.read("LOG.cbr");
  EXPECT_EQ(cabrilloFaults(cbr), std::vector<std::string>{}) << cbr;
  // The check itself sees a field out of its column, a wrong tag order and a lost end tag.
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"JR1ZZZ        599 002", "JR1ZZZ       599 002 "},
                                                                       {"CATEGORY-BAND: ALL\r\nCATEGORY-POWER: HIGH",
                                                                        "CATEGORY-POWER: HIGH\r\nCATEGORY-BAND: ALL"},
                                                                       {"END-OF-LOG:\r\n", ""}}) {
    std::string broken = cbr;
    ASSERT_NE(broken.find(from), std::string::npos) << from;
    broken.replace(broken.find(from), from.size(), to);
    EXPECT_NE(cabrilloFaults(broken), std::vector<std::string>{}) << from;
  }
  EXPECT_EQ(tagValue(cbr, "CLAIMED-SCORE"), "64");
  EXPECT_EQ(tagValue(cbr, "CALLSIGN"), "JR1ZZZ");
  EXPECT_EQ(tagValue(cbr, "CONTEST"), "CQ-WPX-CW");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-MODE"), "CW");
  EXPECT_EQ(qsoLines(cbr), (std::vector<std::string>{
                               "QSO:  7000 CW 2026-05-30 0005 JR1ZZZ        599 001    JA1ABC        599 001",
                               "QSO: 14000 CW 2026-05-30 0045 JR1ZZZ        599 002    W1AW          589 12",
                               "QSO:  3500 CW 2026-05-30 0945 JR1ZZZ        599 003    DL1ABC        519 5",
                               "QSO: 21000 CW 2026-05-30 1200 JR1ZZZ        599 004    HL1ABC/P      599 1234",
                               "QSO: 14000 CW 2026-05-30 1201 JR1ZZZ        599 005    JA1XYZ        599 001",
                               "QSO:  7000 CW 2026-05-30 2359 JR1ZZZ        599 40000  W1AW          599 T7",
                           }));
}

TEST(Zumcbr, TheQsosFrequencyWhenTheLoggerKnewItTheBandsEdgeWhenNot) {
  Station st;
  st.log({qso("JA1ABC", 1, 2), qso("W1AW", 2, 3), qso("DL1ABC", 3, 4), qso("K1AB", 4, 3), qso("OH2BH", 5, 1)});
  // QSO 3's 14 MHz frequency does not belong to its 21 MHz; the file ends before QSO 5.
  st.dir.write("log.frq", frequencyBytes({70253, 143499, 140250, 0}));
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"--year", "2026", "LOG"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string cbr = st.dir.read("LOG.cbr");
  EXPECT_EQ(cabrilloFaults(cbr), std::vector<std::string>{}) << cbr;
  std::vector<std::string> freqs;
  for (const std::string& l : qsoLines(cbr)) freqs.push_back(l.substr(5, 5));
  EXPECT_EQ(freqs, (std::vector<std::string>{" 7025", "14349", "21000", "14000", " 3500"}));
}

TEST(Zumcbr, ContestAndReportsFollowTheMode) {
  struct Case {
    std::vector<int> modes;
    std::vector<std::string> args;
    std::string contest;
  };
  for (const Case& c : std::vector<Case>{{{0, 0}, {}, "SSB"},
                                         {{1, 1}, {}, "CW"},
                                         {{0, 0, 1}, {}, "SSB"},
                                         {{0, 1}, {}, "CW"},
                                         {{1, 1}, {"--mode", "ssb"}, "SSB"},
                                         {{}, {}, "CW"}}) {
    Station st;
    std::vector<QsoRecord> recs;
    for (int m : c.modes) recs.push_back(at(qso("W1AW", 1, 3, m, "7"), 6, 1000));
    st.log(recs);
    std::vector<std::string> args = c.args;
    args.push_back("log.bin");
    ProgramRun run = runProgram("zumcbr", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string cbr = st.dir.read("log.cbr");
    EXPECT_EQ(cabrilloFaults(cbr), std::vector<std::string>{}) << cbr;
    EXPECT_EQ(tagValue(cbr, "CONTEST"), "CQ-WPX-" + c.contest);
    EXPECT_EQ(tagValue(cbr, "CATEGORY-MODE"), c.contest);
    std::vector<std::string> lines = qsoLines(cbr);
    ASSERT_EQ(lines.size(), c.modes.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string expect = c.modes[i] == 0 ? "QSO: 14000 PH 2026-05-30 1000 JR1ZZZ         59 001    W1AW           57 7"
                                           : "QSO: 14000 CW 2026-05-30 1000 JR1ZZZ        599 001    W1AW          579 7";
      EXPECT_EQ(lines[i].substr(0, 14) + lines[i].substr(18), expect.substr(0, 14) + expect.substr(18));
    }
    // A mixed log says which contest it chose.
    bool mixed = std::set<int>(c.modes.begin(), c.modes.end()).size() > 1 && c.args.empty();
    EXPECT_EQ(run.err.find("choose with --mode") != std::string::npos, mixed);
  }
}

TEST(Zumcbr, MyCallAsTheLoggerReadsIt) {
  struct Case {
    std::string cfg;
    std::optional<std::string> call;
  };
  const std::vector<Case> cases = {
      {"MYCALL jr1zzz\n", "JR1ZZZ"},
      {"mycall\tJA1ZZZ/1;comment\r\n", "JA1ZZZ/1"},
      {"MYCALL JA1AAA\nMYCALL JA1BBB\n", "JA1BBB"},
      {";MYCALL JA1AAA\n", std::nullopt},
      {"MYCALLS JA1AAA\n MYCALL JA1AAA\n", std::nullopt},
      {"MYCALL JA1AAA ;trailing blank kept\n", "JA1AAA "},
      {"MYCALL\n", ""},
      {"MYCALL " + std::string(40, 'A') + "\n", std::string(32, 'A')},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("ZUM.CFG", c.cfg);
    EXPECT_EQ(readMyCall(FileSystem(dir.path()), "zum.cfg"), c.call) << c.cfg;
  }
  TempDir none;
  EXPECT_EQ(readMyCall(FileSystem(none.path()), "zum.cfg"), std::nullopt);
}

TEST(Zumcbr, CallSignFromTheOptionOrMissing) {
  Station st("MYCALL JA1AAA\n");
  st.log({qso("W1AW", 1, 3)});
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"--call=jr1zzz", "log"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(tagValue(st.dir.read("log.cbr"), "CALLSIGN"), "JR1ZZZ");
  EXPECT_NE(qsoLines(st.dir.read("log.cbr"))[0].find(" JR1ZZZ "), std::string::npos);

  for (const std::string& cfg : {std::string("; no call\n"), std::string("MYCALL JA1 AAA\n")}) {
    Station bare(cfg);
    bare.log({qso("W1AW", 1, 3)});
    run = runProgram("zumcbr", bare.dir.path(), {"log"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("MYCALL"), std::string::npos);
    EXPECT_FALSE(bare.dir.exists("log.cbr"));
  }
}

TEST(Zumcbr, CategoryDefaultsAndOptions) {
  Station st;
  st.log({qso("W1AW", 1, 3)});
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"log"});
  std::string cbr = st.dir.read("log.cbr");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-OPERATOR"), "SINGLE-OP");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-ASSISTED"), "NON-ASSISTED");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-BAND"), "ALL");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-POWER"), "HIGH");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-TRANSMITTER"), "ONE");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-OVERLAY"), "<none>");
  EXPECT_EQ(tagValue(cbr, "OPERATORS"), "<none>");

  run = runProgram("zumcbr", st.dir.path(),
                   {"--operator", "multi-op", "--assisted=ASSISTED", "--band", "20m", "--power", "low", "--transmitter",
                    "two", "--overlay", "tb-wires", "--operators", "jr1zzz ja1aaa", "log"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  cbr = st.dir.read("log.cbr");
  EXPECT_EQ(cabrilloFaults(cbr), std::vector<std::string>{}) << cbr;
  EXPECT_EQ(tagValue(cbr, "CATEGORY-OPERATOR"), "MULTI-OP");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-ASSISTED"), "ASSISTED");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-BAND"), "20M");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-POWER"), "LOW");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-TRANSMITTER"), "TWO");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-OVERLAY"), "TB-WIRES");
  EXPECT_EQ(tagValue(cbr, "OPERATORS"), "JR1ZZZ JA1AAA");
}

TEST(Zumcbr, WrongCommandLines) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--power", "kilowatt", "log"},
                                                               {"--bogus", "log"},
                                                               {"--net", ",", "log"},
                                                               {"--year", "26x", "log"},
                                                               {"--call", "JA1 A", "log"},
                                                               {"--operators", "JA1A\nEND-OF-LOG:", "log"},
                                                               {"log", "--band"}}) {
    Station st;
    st.log({qso("W1AW", 1, 3)});
    ProgramRun run = runProgram("zumcbr", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find("usage: zumcbr"), std::string::npos);
    EXPECT_FALSE(st.dir.exists("log.cbr"));
  }
  Station st;
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"--help", "log"}}) {
    ProgramRun run = runProgram("zumcbr", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: zumcbr", 0), 0u);
  }
}

TEST(Zumcbr, YearFromTheOptionOrTheLogFilesDate) {
  Station st;
  QsoRecord may = qso("W1AW", 1, 3);
  QsoRecord dec = qso("W1AW", 2, 2);
  dec.month = 12;
  dec.day = 31;
  st.log({may, dec});
  // The log was last written on 1 June 2024: its May QSO is of 2024, a December one of 2023,
  // and the lines stand in the order of those dates.
  setModifiedDate(st.dir / "log.bin", 2024, 6, 1);
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"log"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> lines = qsoLines(st.dir.read("log.cbr"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(14, 10), "2023-12-31");
  EXPECT_EQ(lines[1].substr(14, 10), "2024-05-30");
  run = runProgram("zumcbr", st.dir.path(), {"--year", "1999", "log"});
  lines = qsoLines(st.dir.read("log.cbr"));
  EXPECT_EQ(lines[0].substr(14, 10), "1999-05-30");
  EXPECT_EQ(lines[1].substr(14, 10), "1999-12-31");
}

TEST(Zumcbr, MissingLogOrCountryFile) {
  Station st;
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("LOG.bin"), std::string::npos);
  st.log({qso("W1AW", 1, 3)});
  fs::rename(st.dir / "cqww.dat", st.dir / "other.dat");
  run = runProgram("zumcbr", st.dir.path(), {"LOG"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cqww.dat"), std::string::npos);
  EXPECT_FALSE(st.dir.exists("LOG.cbr"));
  run = runProgram("zumcbr", st.dir.path(), {"--cty", "OTHER.DAT", "LOG"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(st.dir.exists("LOG.cbr"));
}

// Records the logger never writes are written as they stand, each named on stderr with its
// serial, and the exit status says the file is not clean.
TEST(Zumcbr, DamagedRecordsAreWrittenNamedAndEndWithStatus3) {
  auto with = [](QsoRecord r, const std::function<void(QsoRecord&)>& damage) {
    damage(r);
    return r;
  };
  Station st;
  st.log({
      qso("JA1ABC", 1),
      with(qso("W1AW", 2), [](QsoRecord& r) { r.month = 13; }),
      with(qso("W2AW", 3), [](QsoRecord& r) { r.month = 0; }),
      with(qso("W3AW", 4), [](QsoRecord& r) { r.month = 4, r.day = 31; }),
      with(qso("W4AW", 5), [](QsoRecord& r) { r.month = 2, r.day = 29; }),  // 2026 is no leap year
      with(qso("W5AW", 6), [](QsoRecord& r) { r.day = 0; }),
      with(qso("W6AW", 7), [](QsoRecord& r) { r.time = 2400; }),
      with(qso("W7AW", 8), [](QsoRecord& r) { r.time = 1260; }),
      with(qso("W8AW", 9), [](QsoRecord& r) { r.time = -1; }),
      with(qso("W9AW", 10), [](QsoRecord& r) { r.band = 6; }),
      with(qso("K1AB", 11), [](QsoRecord& r) { r.time = 2359, r.band = 5, r.month = 12, r.day = 31; }),  // sound
  });
  ProgramRun run = runProgram("zumcbr", st.dir.path(), {"--year", "2026", "LOG"});
  EXPECT_EQ(run.exitCode, 3);
  // One line per damaged record, in the order of the file's QSO lines, then the sum.
  std::vector<std::string> err;
  std::istringstream in(run.err);
  for (std::string l; std::getline(in, l);) err.push_back(l);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "zumcbr: 9 damaged records in LOG.cbr: mend them before the log is sent");
  err.pop_back();
  std::sort(err.begin(), err.end());
  EXPECT_EQ(err, (std::vector<std::string>{
                     "zumcbr: damaged record, serial 10: band 6",
                     "zumcbr: damaged record, serial 2: month 13",
                     "zumcbr: damaged record, serial 3: month 0",
                     "zumcbr: damaged record, serial 4: day 31 of month 4",
                     "zumcbr: damaged record, serial 5: day 29 of month 2",
                     "zumcbr: damaged record, serial 6: day 0 of month 5",
                     "zumcbr: damaged record, serial 7: time 2400",
                     "zumcbr: damaged record, serial 8: time 1260",
                     "zumcbr: damaged record, serial 9: time -1",
                 }));
  EXPECT_EQ(qsoLines(st.dir.read("LOG.cbr")).size(), 11u);  // every record is written
  // In a leap year 29 February is a day; a clean log ends with 0.
  st.log({with(qso("W4AW", 5), [](QsoRecord& r) { r.month = 2, r.day = 29; })});
  ProgramRun leap = runProgram("zumcbr", st.dir.path(), {"--year", "2024", "LOG"});
  EXPECT_EQ(leap.exitCode, 0) << leap.err;
  EXPECT_EQ(leap.err, "");
}

// Random records and a torn last record: one QSO line per whole record, never a crash,
// nothing written but the Cabrillo file.
TEST(Zumcbr, AbsurdRecordsAndATornRecord) {
  Station st;
  std::mt19937 rng(99);
  std::string log(35 * 500 + 20, '\0');
  for (char& ch : log) ch = static_cast<char>(rng());
  st.dir.write("log.bin", log);
  FileSystem files(st.dir.path());
  BufferConsole con;
  EXPECT_EQ(runZumcbr({"--year", "2026", "log"}, files, con), kExitDamagedRecords) << con.err;
  std::string cbr = st.dir.read("log.cbr");
  std::vector<std::string> lines = crlfLines(cbr);
  EXPECT_EQ(lines.front(), "START-OF-LOG: 3.0");
  EXPECT_EQ(lines.back(), "END-OF-LOG:");
  std::vector<std::string> q = qsoLines(cbr);
  EXPECT_EQ(q.size(), 500u);
  // Each QSO line keeps its eleven fields, whatever the record held.
  for (const auto& l : q) {
    std::istringstream in(l);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    EXPECT_EQ(words.size(), 11u) << l;
  }
  EXPECT_EQ(fileNames(st.dir.path()), (std::vector<std::string>{"cqww.dat", "log.bin", "log.cbr", "zum.cfg"}));
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Zumcbr, SeveralPositionsLogsAreMergedInTimeOrderWithTheStationScore) {
  Station st;
  // Position 0 worked W1AW on 14 MHz at 1200; position 1 worked it again there at 1205 (a
  // dupe for the station) and DL1ABC at 1100. Home Japan: W1AW 3 points, DL1ABC 3; prefixes
  // W1 and DL1. Station score (3 + 3) * 2 = 12.
  st.log({at(qso("W1AW", 1, 3), 8, 1200)}, "RUN.bin");
  st.log({at(qso("DL1ABC", 1, 3), 8, 1100), at(qso("W1AW", 2, 3), 8, 1205)}, "MULT.bin");
  // The map gives RUN transmitter 1 and MULT 0, against the order of the logs.
  ProgramRun run = runProgram("zumcbr", st.dir.path(),
                              {"--year", "2026", "--transmitter", "TWO", "--tx", "mult=0, RUN=1", "RUN", "MULT"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "RUN.cbr: 3 QSOs, claimed score 12\n");
  const std::string cbr = st.dir.read("RUN.cbr");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-OPERATOR"), "MULTI-OP");
  EXPECT_EQ(tagValue(cbr, "CATEGORY-TRANSMITTER"), "TWO");
  EXPECT_EQ(tagValue(cbr, "CLAIMED-SCORE"), "12");
  std::vector<std::string> lines = qsoLines(cbr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("1100 JR1ZZZ        599 001    DL1ABC        599 001    0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("1200 JR1ZZZ        599 001    W1AW          599 001    1"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("1205 JR1ZZZ        599 002    W1AW          599 001    0"), std::string::npos) << lines[2];
  // A map that is missing, leaves a position out, gives an id out of the category's range
  // or does not parse: named, exit 2, and the file written before stays as it was.
  const std::string before = st.dir.read("RUN.cbr");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--transmitter", "TWO"}, "needs each position's transmitter id"},
      {{"--transmitter", "TWO", "--tx", "RUN=0"}, "no transmitter id for position MULT"},
      {{"--transmitter", "TWO", "--tx", "RUN=0,MULT=2"}, "MULT=2: TWO has transmitter ids 0 to 1"},
      {{"--transmitter", "UNLIMITED", "--tx", "RUN=0,MULT=6"}, "MULT=6: UNLIMITED has transmitter ids 0 to 5"},
      {{"--transmitter", "TWO", "--tx", "RUN"}, "--tx: POSITION=ID"},
      {{"--transmitter", "TWO", "--tx", "RUN=x,MULT=1"}, "--tx: POSITION=ID"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--year", "2026"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"RUN", "MULT"});
    run = runProgram("zumcbr", st.dir.path(), args);
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(st.dir.read("RUN.cbr"), before) << c.says;
  }
  // One transmitter: no column; a missing position's log is an error.
  run = runProgram("zumcbr", st.dir.path(), {"--year", "2026", "RUN", "MULT"});
  EXPECT_EQ(qsoLines(st.dir.read("RUN.cbr"))[0].substr(qsoLines(st.dir.read("RUN.cbr"))[0].size() - 3), "001");
  run = runProgram("zumcbr", st.dir.path(), {"RUN", "NONE"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("NONE.bin: log file not found"), std::string::npos);
}

}  // namespace
}  // namespace zum::test
