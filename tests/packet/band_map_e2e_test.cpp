// The band map in the whole program on the headless machine: cluster lines from a TNC
// stand-in, hamlib's dummy radio in-process, the clock moved by the test. Order and marks,
// ageing, the highlight on the radio, Enter with and without a radio, the spot: hint and
// Ctrl-G, the spot file across a restart, bad input, and the station's other positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../net/station_run.h"
#include "converter_support.h"
#include "net/event.h"
#include "packet_support.h"

namespace zum::test {
namespace {

// Trailing spaces and NULs go first, then leading spaces; blanks inside the text stay. Every
// screen field here is compared through this, so expected values need no padding.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  // After the loop a blank string is empty, so npos comes up just there; substr(npos) would throw,
  // hence the test below.
  std::size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

// One row of the band map as the screen shows it.
struct MapRow {
  std::string khz, call, age, spotter, mark;
  // Colour attributes as on a PC text screen: background in the high four bits, foreground in the
  // low four.
  std::uint8_t callAttr = 0, rowAttr = 0;
  bool highlighted = false;
  // Compares the five texts and leaves out the attributes and the highlight, so an expected row
  // can be written as five strings. Colours need expectations of their own.
  bool operator==(const MapRow& o) const {
    return khz == o.khz && call == o.call && age == o.age && spotter == o.spotter && mark == o.mark;
  }
};
// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails; without
// it a row would print as raw bytes.
void PrintTo(const MapRow& r, std::ostream* os) { *os << r.khz << "|" << r.call << "|" << r.age << "|" << r.spotter << "|" << r.mark; }

// Reads the list back from fixed screen columns, from the top until a row without a frequency or
// until kRows rows are read. It must run inside a pushed action while the map is open, since it
// sees just what the screen holds at that moment.
std::vector<MapRow> mapRows(const ZumRun& r) {
  std::vector<MapRow> rows;
  for (int row = BandMapWindow::kListRow; row < BandMapWindow::kListRow + BandMapWindow::kRows; ++row) {
    // The initializers follow the order in which MapRow declares its fields. Column 13 lies in the
    // call and column 3 in the frequency, so the two attributes can differ when just the call is
    // coloured. Background 1 marks the highlighted row.
    MapRow m{trim(r.text(2, row, 9)), trim(r.text(13, row, 10)), trim(r.text(24, row, 4)), trim(r.text(30, row, 15)),
             trim(r.text(47, row, 30)), r.attr(13, row), r.attr(3, row), (r.attr(3, row) & 0xF0) == 0x10};
    if (m.khz.empty()) break;
    rows.push_back(m);
  }
  return rows;
}

// The index counts from 0 at the top of the list; -1 means that no row is highlighted.
int highlightedRow(const std::vector<MapRow>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].highlighted) return static_cast<int>(i);
  return -1;
}

// Cuts the bottom line at the blank before the \x06 character. If that pair is not within the 22
// columns, find gives npos and the whole text is kept.
std::string footer(const ZumRun& r) {
  std::string f = r.text(4, BandMapWindow::kBottom, 22);
  return trim(f.substr(0, f.find(" \x06")));
}

// A CW QSO with just call, band and mode set, enough for the dupe and prefix marks. Band 3 is 14
// MHz and band 4 is 21 MHz in these tests.
QsoRecord logged(const std::string& call, std::uint8_t band) {
  QsoRecord q;
  q.setCall(call);
  q.band = band;
  q.mode = kModeCw;
  return q;
}

// The keys, pauses and actions pushed here are a script that runs inside go(). The actions fill
// the locals by reference, so the locals are declared before go() and checked after it.
TEST(BandMapE2e, TheSpotsOfTheBandByFrequencyWithAgeSpotterAndMarks) {
  PacketRun r({"TEST"});
  // K1ABC is a dupe on 14 MHz; JA1 is a prefix worked; DL is not.
  r.dir.write("TEST.bin", recordBytes({logged("K1ABC", 3), logged("JA1AAA", 3)}));
  r.receive({nodeLine("W3LPL", 14025.0, "JA1XYZ", "cq", "1200"), nodeLine("K1TTT", 14010.0, "K1ABC", "599", "1200"),
             nodeLine("N1MM", 14030.0, "DL1AB", "cq", "1200"), nodeLine("N1MM", 21025.0, "K1ABC", "cq", "1200")});
  // Three minutes on the machine's clock, so the 1200 spots show age 3 while the re-spot stamped
  // 1203 shows 0.
  r.machine.pushPause(180000);
  r.machine.pushAction([&] { r.tnc->send(nodeLine("DL8WPX", 14031.5, "DL1AB", "qsy", "1203") + "\r\n"); });
  r.machine.pushPause(2000);
  std::vector<MapRow> band, all;
  std::string bandFooter, allFooter, title;
  r.machine.pushKey(keys::AltD);
  r.machine.pushAction([&] {
    band = mapRows(r);
    bandFooter = footer(r);
    title = r.machine.row(3);
  });
  // Tab switches the open map from the current band to all bands, which brings in the 21 MHz spot
  // as a fourth row.
  r.machine.pushKey(keys::Tab);
  r.machine.pushAction([&] {
    all = mapRows(r);
    allFooter = footer(r);
  });
  r.machine.pushKey(keys::Esc);
  r.quit();
  r.go();
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_NE(title.find("Band map"), std::string::npos) << title;
  // The re-spot moved DL1AB; the 21 MHz spot is not on 14 MHz's map.
  ASSERT_EQ(band, (std::vector<MapRow>{{"14010.0", "K1ABC", "3", "K1TTT", "dupe"},
                                       {"14025.0", "JA1XYZ", "3", "W3LPL", ""},
                                       {"14031.5", "DL1AB", "0", "DL8WPX", "new prefix"}}));
  EXPECT_EQ(bandFooter, "14 MHz: 3 spots");
  // The mask drops the highlight's background, so just the foreground is compared with the dupe
  // colour.
  EXPECT_EQ(band[0].rowAttr & 0x0F, BandMapWindow::kDupeAttr);  // dim, and highlighted (no radio: the first)
  EXPECT_TRUE(band[0].highlighted);
  // JA1XYZ is a new call, but JA1AAA in the log has its prefix, so it gets no mark and the plain
  // colour.
  EXPECT_EQ(band[1].callAttr, BandMapWindow::kPlainAttr);
  EXPECT_EQ(band[2].callAttr, BandMapWindow::kNewAttr);
  EXPECT_EQ(band[2].rowAttr, BandMapWindow::kPlainAttr);  // only the call and the mark are yellow
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3], (MapRow{"21025.0", "K1ABC", "3", "N1MM", ""}));  // no dupe on 21 MHz
  EXPECT_EQ(allFooter, "all bands: 4 spots");
  // Looking at the map logs nothing: the file still holds the two records it began with.
  EXPECT_EQ(r.records("TEST.bin").size(), 2u);
}

// With SPOTAGE 5 the map opens at 12:06: K1AA from 12:00 is six minutes old and gone, K2BB from
// 12:03 is three. The two later looks come without a key in between, so the open map has to age
// its rows by itself.
TEST(BandMapE2e, SpotsOlderThanSpotAgeLeaveTheMapAlsoWhileItIsOpen) {
  PacketRun r({"TEST"}, "MYCALL JA1ZZZ\nSPOTAGE 5\n");
  r.receive({nodeLine("W3LPL", 3525.0, "K1AA", "cq", "1200")});
  r.machine.pushPause(180000);
  r.machine.pushAction([&] { r.tnc->send(nodeLine("W3LPL", 3530.0, "K2BB", "cq", "1203") + "\r\n"); });
  r.machine.pushPause(180000);
  std::vector<MapRow> opened, later;
  std::string empty;
  r.machine.pushKey(keys::AltD);
  r.machine.pushAction([&] { opened = mapRows(r); });
  r.machine.pushPause(90000);  // K2BB is 4.5 minutes old
  r.machine.pushAction([&] { later = mapRows(r); });
  // One more minute makes K2BB 5.5 minutes old, past the limit, and the list is empty.
  r.machine.pushPause(60000);
  // Read as plain text and not with mapRows, which would cut the message up into the columns of a
  // spot.
  r.machine.pushAction([&] { empty = trim(r.text(2, BandMapWindow::kListRow, 40)); });
  r.go();
  EXPECT_EQ(opened, (std::vector<MapRow>{{"3530.0", "K2BB", "3", "W3LPL", "new prefix"}}));
  EXPECT_EQ(later, (std::vector<MapRow>{{"3530.0", "K2BB", "4", "W3LPL", "new prefix"}}));
  EXPECT_EQ(empty, "no spots on 3.5 MHz");
}

// A run with hamlib's dummy radio in-process (RIG 1), tuned by the test.
struct MapRadioRun : PacketRun {
  explicit MapRadioRun(std::vector<std::string> args = {"/CW", "TEST"}) : PacketRun(std::move(args), "MYCALL JA1ZZZ\nRIG 1\n") {
    // Queued in the constructor, so it comes before whatever a test pushes. One millisecond more
    // than the poll interval makes sure that a poll falls inside the pause.
    machine.pushPause(RigLink::kPollMs + 1);  // the first poll opens the radio
  }
  // Queues the change of frequency and does not make it at once, so tune() keeps its place among
  // the keys around it. The null test comes first in the condition because the radio exists only
  // once the program has opened it.
  void tune(double hz) {
    machine.pushAction([this, hz] { ASSERT_TRUE(machine.rig() != nullptr && machine.rig()->setFrequency(hz)); });
    // The program learns the new frequency when it polls, so a key pushed next would otherwise
    // still meet the old one.
    machine.pushPause(RigLink::kPollMs + 1);
  }
  // Unlike tune(), this acts at once and uses the radio without a null test: call it from an
  // action, after the first poll.
  double radioHz() {
    double hz = 0;
    EXPECT_TRUE(machine.rig()->readFrequency(hz));
    return hz;
  }
};

TEST(BandMapE2e, TheHighlightFollowsTheRadioAndEnterTunesItAndTakesTheCall) {
  MapRadioRun r;
  r.tune(14025000);
  r.receive({nodeLine("W3LPL", 14010.0, "AA1AA", "cq", "1200"), nodeLine("W3LPL", 14025.3, "BB2BB", "cq", "1200"),
             nodeLine("W3LPL", 14040.0, "CC3CC", "cq", "1200"), nodeLine("W3LPL", 21025.0, "DD4DD", "cq", "1200")});
  r.machine.pushPause(2000);
  std::vector<int> highlight;
  std::size_t shown = 0;
  // Each call queues one look at the map, so the entries in highlight follow the order of the
  // note() calls, while shown keeps the last count.
  auto note = [&] {
    r.machine.pushAction([&] {
      auto rows = mapRows(r);
      shown = rows.size();
      highlight.push_back(highlightedRow(rows));
    });
  };
  r.machine.pushKey(keys::AltD);
  note();                 // 0: nearest 14025.0 is BB2BB
  // 14039.5 is 0.5 kHz from CC3CC at 14040.0 and 14.2 kHz from BB2BB, so the highlight moves from
  // index 1 to 2.
  r.tune(14039500);
  note();                 // 1: the radio moved: CC3CC
  r.machine.pushKey(keys::Up);
  note();                 // 2: the operator's choice
  r.machine.pushKey(keys::Enter);
  // Gives the program a poll after Enter, so that the QSO logged below gets the new frequency.
  r.machine.pushPause(RigLink::kPollMs + 1);
  double tuned = 0;
  std::string call, band;
  r.machine.pushAction([&] {
    tuned = r.radioHz();
    call = r.text(12, 23, 10);
    band = r.text(31, 23, 4);
  });
  // 0x3920 is the space bar, which moves from the call field to the number field.
  r.machine.pushKey(0x3920);
  r.machine.typeText("5");
  r.machine.pushKey(keys::Enter);
  r.quit();
  r.go();
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_EQ(shown, 3u);  // the radio's band only
  EXPECT_EQ(highlight, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(tuned, 14025300);
  EXPECT_EQ(call, "BB2BB     ");
  EXPECT_EQ(band, "14  ");
  std::vector<QsoRecord> log = r.records("TEST.bin");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].callView(), "BB2BB     ");
  EXPECT_EQ(log[0].band, 3);
  // The frequency file counts in units of 100 Hz: 14025300 Hz is stored as 140253.
  EXPECT_EQ(frequenciesIn(r.dir, "TEST.frq"), (std::vector<QsoFrequency>{140253}));
}

// The spot is at 14025.0. The cases stand on both sides of the limit, 0.3 kHz on CW and 1 kHz on
// phone, and one lies below the spot. The hint shows the radio's frequency, not the spot's.
TEST(BandMapE2e, TheSpotHintOnRowThreeAndCtrlG) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    double hz;
    std::string status;  // columns 57-79 of row 3
  } cases[] = {
      {"CW, 0.3 kHz off", {"/CW", "TEST"}, 14025300, "spot: K1AA 14025.3"},
      {"CW, 0.4 kHz off", {"/CW", "TEST"}, 14025400, "RIG 14025.4 kHz"},
      {"CW, below", {"/CW", "TEST"}, 14024700, "spot: K1AA 14024.7"},
      {"phone, 1 kHz off", {"TEST"}, 14026000, "spot: K1AA 14026.0"},
      {"phone, 1.1 kHz off", {"TEST"}, 14026100, "RIG 14026.1 kHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new run for each case, so that no spot, typed call or frequency is carried over from the
    // case before.
    MapRadioRun r(c.args);
    r.receive({nodeLine("W3LPL", 14025.0, "K1AA", "cq", "1200")});
    r.machine.pushPause(2000);
    r.tune(c.hz);
    std::string status, afterCtrlG, typedFirst;
    std::uint8_t attr = 0;
    r.machine.pushAction([&] {
      status = trim(r.text(57, 3, 23));
      attr = r.attr(57, 3);
    });
    r.machine.pushKey(keys::CtrlG);
    r.machine.pushAction([&] { afterCtrlG = r.text(12, 23, 10); });
    // Where the first Ctrl-G took the call, Ctrl-W clears it, so the X stands alone in the field
    // in all the cases.
    r.machine.pushKey(keys::CtrlW);
    r.machine.typeText("X");
    r.machine.pushKey(keys::CtrlG);  // the call field is not empty: nothing
    r.machine.pushAction([&] { typedFirst = r.text(12, 23, 10); });
    r.go();
    EXPECT_EQ(status, c.status);
    const bool hint = c.status.starts_with("spot:");
    EXPECT_EQ(attr, hint ? 0x0B : 0x0F);
    // Without a hint Ctrl-G has nothing to take, and the call field stays blank.
    EXPECT_EQ(afterCtrlG, hint ? "K1AA      " : "          ");
    EXPECT_EQ(typedFirst, "X         ");
  }
}

TEST(BandMapE2e, WithoutARadioEnterSetsTheBandAndTakesTheCallFromEitherField) {
  PacketRun r({"/CW", "TEST"});
  r.receive({nodeLine("W3LPL", 21025.0, "VK2ZZ", "cq", "1200"), nodeLine("W3LPL", 14025.0, "JA1ABC", "cq", "1200")});
  r.machine.pushPause(2000);
  std::string empty, call1, band1, call2, number2, band2;
  r.machine.pushKey(keys::AltD);
  r.machine.pushAction([&] { empty = trim(r.text(2, BandMapWindow::kListRow, 40)); });
  // The all-bands list runs by frequency, JA1ABC on 14025.0 and then VK2ZZ on 21025.0, so one Down
  // reaches VK2ZZ.
  r.machine.pushKeys({keys::Tab, keys::Down, keys::Enter});
  r.machine.pushAction([&] {
    call1 = r.text(12, 23, 10);
    band1 = r.text(31, 23, 4);
  });
  r.machine.pushKey(0x3920);
  r.machine.typeText("1");
  r.machine.pushKey(keys::Enter);
  // From the number field: the call is replaced, the number cleared, the call field opens.
  r.machine.typeText("K1XX");
  // Space puts the cursor in the number field, so the map is opened from there with both fields
  // filled.
  r.machine.pushKey(0x3920);
  r.machine.typeText("12");
  r.machine.pushKeys({keys::AltD, keys::Enter});  // all bands still: JA1ABC first
  r.machine.pushAction([&] {
    call2 = r.text(12, 23, 10);
    number2 = r.text(26, 23, 4);
    band2 = r.text(31, 23, 4);
  });
  r.machine.typeText("/P");  // the cursor stands after the call
  r.machine.pushKey(0x3920);
  r.machine.typeText("2");
  r.machine.pushKey(keys::Enter);
  r.quit();
  r.go();
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_EQ(empty, "no spots on 3.5 MHz");
  EXPECT_EQ(call1, "VK2ZZ     ");
  EXPECT_EQ(band1, "21  ");
  EXPECT_EQ(call2, "JA1ABC    ");
  EXPECT_EQ(number2, "    ");
  EXPECT_EQ(band2, "14  ");
  std::vector<QsoRecord> log = r.records("TEST.bin");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].callView(), "VK2ZZ     ");
  EXPECT_EQ(log[0].band, 4);
  EXPECT_EQ(log[0].rcvdView(), "1   ");
  EXPECT_EQ(log[1].callView(), "JA1ABC/P  ");
  EXPECT_EQ(log[1].band, 3);
  EXPECT_EQ(log[1].rcvdView(), "2   ");
  // Without a radio there is no frequency to keep, so each of the two QSOs has 0 in the file.
  EXPECT_EQ(frequenciesIn(r.dir, "TEST.frq"), (std::vector<QsoFrequency>{0, 0}));
}

TEST(BandMapE2e, TheSpotsSurviveARestartAndATornLastLineInTheSpotFile) {
  TempDir keep;
  std::string spt;
  {
    PacketRun first({"TEST"});
    first.receive({nodeLine("W3LPL", 14025.0, "JA1ABC", "cq", "1200"), nodeLine("K1TTT", 14030.0, "DL1AB", "cq", "1200"),
                   nodeLine("N1MM", 7012.0, "VK2ZZ", "cq", "1200")});
    first.machine.pushPause(2000);
    first.quit();
    first.go();
    ASSERT_EQ(first.exitCode, 1);
    // Read before the block ends: the first run and its folder go away there, and just this text
    // passes to the second run.
    spt = first.dir.read("TEST.spt");
  }
  const std::vector<std::string> lines = crlfLines(spt);
  ASSERT_EQ(lines.size(), 3u) << spt;
  EXPECT_TRUE(lines[0].starts_with("19991127 1200") && lines[0].ends_with(" 14025.0 JA1ABC W3LPL")) << lines[0];
  // The power went while the next spot was written.
  PacketRun second({"TEST"});
  // The torn line has no line end. If the new spot were simply appended, the two would run
  // together into one bad line.
  second.dir.write("TEST.spt", spt + "19991127 120012 1403");
  // Two minutes after the first run's spots, so those read back show age 2 and the new one shows
  // 0.
  second.machine.setNow(DateTime{1999, 11, 27, 12, 2, 0, 0, 6});
  second.receive({nodeLine("OH2BH", 14040.0, "K1AA", "cq", "1202")});
  second.machine.pushPause(2000);
  std::vector<MapRow> rows;
  second.machine.pushKeys({keys::AltD, keys::Tab});
  second.machine.pushAction([&] { rows = mapRows(second); });
  second.machine.pushKey(keys::Esc);
  second.quit();
  second.go();
  ASSERT_EQ(second.exitCode, 1);
  EXPECT_EQ(rows, (std::vector<MapRow>{{"7012.0", "VK2ZZ", "2", "N1MM", "new prefix"},
                                       {"14025.0", "JA1ABC", "2", "W3LPL", "new prefix"},
                                       {"14030.0", "DL1AB", "2", "K1TTT", "new prefix"},
                                       {"14040.0", "K1AA", "0", "OH2BH", "new prefix"}}));
  // The torn line is gone and the new spot stands on a line of its own.
  const std::vector<std::string> now = crlfLines(second.dir.read("TEST.spt"));
  // Three lines from the first run and one from the second; a torn line left in place would make
  // five.
  ASSERT_EQ(now.size(), 4u);
  EXPECT_TRUE(now[3].starts_with("19991127 1202") && now[3].ends_with(" 14040.0 K1AA OH2BH")) << now[3];
  for (const std::string& l : now) EXPECT_TRUE(parseSpotFileLine(l).has_value()) << l;
}

TEST(BandMapE2e, BadInputStaysInTheListAsItCameButNotOnTheMap) {
  PacketRun r({"TEST"});
  // Four lines that must not give a spot, then a good one. The control-byte literal is split after
  // \x01 because B and C are hex digits and would be taken into the escape.
  const std::vector<std::string> lines = {
      "DX de W3LPL:     JA1ABC       no frequency                   1200Z",
      nodeLine("W3LPL", 10105.0, "JA1ABD", "30 m", "1200"),
      nodeLine("W3LPL", 14025.0, "ABCDEFGHIJ1LMNOPQRST", "long", "1200"),
      "DX de W3LPL:     14025.0  JA1\x01" "BC       control byte                   1200Z",
      nodeLine("W3LPL", 14030.0, "JA1ABE", "good", "1200"),
  };
  r.receive(lines);
  r.machine.pushPause(3000);
  std::vector<std::string> list;
  std::vector<MapRow> rows;
  r.menu(2);
  r.machine.pushAction([&] {
    // Screen rows 4 to 9: five for the lines sent and a sixth that must be empty, so that nothing
    // extra slipped in.
    for (int n = 1; n <= 6; ++n) list.push_back(trim(r.text(2, 3 + n, 78)));
  });
  // Tab shows all bands, so a bad spot cannot stay unnoticed just because it is on another band.
  r.machine.pushKeys({keys::Esc, keys::AltD, keys::Tab});
  r.machine.pushAction([&] { rows = mapRows(r); });
  r.go();
  ASSERT_EQ(list.size(), 6u);
  // The list is compared up to 75 characters of each line, with the blanks at the ends taken off
  // both sides.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(list[i], trim(lines[i].substr(0, 75))) << i;
  EXPECT_EQ(list[5], "");
  EXPECT_EQ(rows, (std::vector<MapRow>{{"14030.0", "JA1ABE", "0", "W3LPL", "new prefix"}}));
}

TEST(BandMapE2e, TheStationsOtherPositionsSpotsAndQsosOnTheMap) {
  MemoryNetHub hub;
  // B worked W9XX on 14 MHz before A started.
  NetEvent e;
  e.position = "B";
  e.number = 1;
  e.index = 0;
  e.qso = logged("W9XX", 3);
  // Stored in the hub before A is built, so A has to get this QSO from the stream's history and
  // not as live news.
  hub.append("TEST", e.messageId(), eventData(e));
  PositionRun a("A");
  a.onHub(hub);
  a.withCluster();
  a.dir.write("TEST.bin", recordBytes({logged("JA1AAA", 3)}));
  NetLinkConfig bConfig;
  bConfig.stream = "TEST";
  bConfig.position = "B";
  // B is just a link on the same stream, with no program behind it; the test publishes in its
  // name.
  std::unique_ptr<NetLink> b = makeMemoryLink(hub, bConfig);
  a.action([&] {
    // Waits until A has B's earlier QSO; the mark on W9XX depends on it.
    EXPECT_TRUE(a.waitCaughtUp());
    // B's cluster spots, and A's own.
    b->publishSpot(encodeSpot({false, nodeLine("K1TTT", 14025.0, "W9XX", "cq", "1200")}));
    b->publishSpot(encodeSpot({false, nodeLine("K1TTT", 14020.0, "K7ZZ", "cq", "1200")}));
    a.tnc->send(nodeLine("W3LPL", 14030.0, "JA1BBB", "cq", "1200") + "\r\n");
  });
  // Time for A to take in B's two spots and its own cluster line before the map is opened.
  a.machine.pushPause(2000);
  std::vector<MapRow> rows;
  a.machine.pushKey(keys::AltD);
  a.action([&] { rows = mapRows(a); });
  a.machine.pushKey(keys::Esc);
  a.quit();
  a.go();
  ASSERT_EQ(a.exitCode, 1);
  // Spots from both sources stand in one list by frequency. W9XX is marked as B's QSO and not as a
  // dupe, since A's own log lacks it; JA1BBB is plain because A has worked JA1AAA.
  ASSERT_EQ(rows, (std::vector<MapRow>{{"14020.0", "K7ZZ", "0", "K1TTT", "new prefix"},
                                       {"14025.0", "W9XX", "0", "K1TTT", "worked by B"},
                                       {"14030.0", "JA1BBB", "0", "W3LPL", ""}}));
  EXPECT_EQ(rows[1].rowAttr & 0x0F, BandMapWindow::kOtherAttr);
}

}  // namespace
}  // namespace zum::test
