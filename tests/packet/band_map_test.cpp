// The band map's spots on their own: one line per call and band by frequency, the limit of a
// band, the nearest spot to the radio, ageing; the lines of "<log>.spt" and the file read
// back after the damage a crash leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "packet/band_map.h"
#include "packet_support.h"

namespace zum::test {
namespace {

std::vector<std::string> callsOf(const BandMap& map, int band, std::int64_t now = 1000, std::int64_t age = 1800) {
  std::vector<std::string> out;
  for (const MapSpot* s : map.spots(band, now, age)) out.push_back(s->call + "@" + frequencyText(s->frequency));
  return out;
}

TEST(BandMap, OneLinePerCallAndBandByFrequency) {
  BandMap map;
  EXPECT_TRUE(map.addLine(nodeLine("W3LPL", 14025.0, "JA1ABC", "cq", "1200"), 100));
  EXPECT_TRUE(map.addLine(nodeLine("K1TTT", 14010.5, "DL1AB", "cq", "1201"), 110));
  EXPECT_TRUE(map.addLine(nodeLine("N1MM", 21025.0, "JA1ABC", "cq", "1202"), 120));  // another band, another line
  EXPECT_TRUE(map.addLine(nodeLine("DL8WPX", 14031.2, "DL1AB", "qsy", "1203"), 130));  // spotted again: it moves
  EXPECT_EQ(callsOf(map, 3), (std::vector<std::string>{"JA1ABC@14025.0", "DL1AB@14031.2"}));
  EXPECT_EQ(callsOf(map, 4), (std::vector<std::string>{"JA1ABC@21025.0"}));
  EXPECT_EQ(callsOf(map, -1), (std::vector<std::string>{"JA1ABC@14025.0", "DL1AB@14031.2", "JA1ABC@21025.0"}));
  EXPECT_EQ(map.spots(3, 1000, 1800)[1]->spotter, "DL8WPX");

  // Bad input stays out: no frequency, out of every band, a call of 20 characters, control
  // bytes in the call, no spot at all.
  const std::uint64_t version = map.version();
  for (const std::string& bad :
       {std::string("DX de W3LPL:     JA1ABC       cq                             1200Z"),
        nodeLine("W3LPL", 10105.0, "JA1ABC", "cq", "1200"), nodeLine("W3LPL", 14025.0, "ABCDEFGHIJ1LMNOPQRST", "cq", "1200"),
        nodeLine("W3LPL", 14025.0, "JA1\x01" "BC", "cq", "1200"), std::string("To ALL de K1AR: 14025 JA1ABC")}) {
    EXPECT_FALSE(map.addLine(bad, 140)) << bad;
  }
  EXPECT_EQ(map.version(), version);
}

TEST(BandMap, ABandKeepsItsLastThousandSpots) {
  BandMap map;
  for (int i = 0; i < 1005; ++i)
    map.add({std::string("K").append(std::to_string(i)).append("AA"), "W3LPL", static_cast<QsoFrequency>(140000 + i % 3000), 3, 100 + i});
  ASSERT_EQ(map.count(3), BandMap::kPerBand);
  const auto spots = map.spots(3, 2000, 5000);
  for (const MapSpot* s : spots) EXPECT_GE(s->seenAt, 105) << s->call;  // the five oldest went
  map.add({"K1004AA", "N1MM", 140500, 3, 3000});  // spotted again: no new line
  EXPECT_EQ(map.count(3), BandMap::kPerBand);
}

TEST(BandMap, TheNearestSpotWithinTheToleranceAndYoungEnough) {
  BandMap map;
  map.add({"K1AA", "W3LPL", 140250, 3, 0});      // 14025.0, old
  map.add({"K2BB", "W3LPL", 140253, 3, 1000});   // 14025.3
  map.add({"K3CC", "W3LPL", 140300, 3, 1000});   // 14030.0
  map.add({"K4DD", "W3LPL", 210253, 4, 1000});   // 21025.3
  struct Case {
    double hz, tolerance;
    std::int64_t maxAge;
    const char* call;
  } cases[] = {
      {14025300, 300, 1800, "K2BB"},  {14025550, 300, 1800, "K2BB"}, {14025650, 300, 1800, ""},
      {14025000, 300, 1800, "K2BB"},  // the older K1AA is as near, and aged out
      {14025000, 300, 5000, "K1AA"},  {14029000, 1000, 1800, "K3CC"}, {14028900, 1000, 1800, ""},
      {21025300, 300, 1800, "K4DD"},  {10105000, 300, 1800, ""},      {145000000, 1000, 1800, ""},
  };
  for (const Case& c : cases) {
    const MapSpot* s = map.nearest(c.hz, c.tolerance, 2000, c.maxAge);
    EXPECT_EQ(s ? s->call : std::string(), c.call) << c.hz << " within " << c.tolerance;
  }
  map.age(2000, 1800);
  EXPECT_EQ(map.count(3), 2u);
}

TEST(SpotFile, TheLinesOfTheFile) {
  MapSpot s{"JA1ABC", "W3LPL-#", 140253, 3, clockSeconds(DateTime{1999, 11, 27, 12, 4, 5, 0, 6})};
  EXPECT_EQ(spotFileLine(s), "19991127 120405 14025.3 JA1ABC W3LPL-#");
  auto back = parseSpotFileLine(spotFileLine(s) + "\r");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->call, "JA1ABC");
  EXPECT_EQ(back->spotter, "W3LPL-#");
  EXPECT_EQ(back->frequency, 140253u);
  EXPECT_EQ(back->band, 3);
  EXPECT_EQ(back->seenAt, s.seenAt);
  for (const char* bad : {"", "19991127 120405 14025.3 JA1ABC", "19991127 120405 14025.3 JA1ABC W3LPL x",
                          "19991327 120405 14025.3 JA1ABC W3LPL", "19991127 126405 14025.3 JA1ABC W3LPL",
                          "1999112 120405 14025.3 JA1ABC W3LPL", "19991127 120405 14025 JA1ABC W3LPL",
                          "19991127 120405 10105.0 JA1ABC W3LPL", "19991127 120405 14025.3 ja1abc W3LPL",
                          "19991127 120405 14025.3 JA1ABC W3\x01LPL", "19991127  120405 14025.3 JA1ABC W3LPL",
                          "\x00\x00\x00\x00\x00\x00\x00\x00"}) {
    EXPECT_FALSE(parseSpotFileLine(bad).has_value()) << bad;
  }
}

TEST(SpotFile, ATornLastLineAndDamagedLinesAreSkippedAndTheFileIsWrittenAnew) {
  TempDir dir;
  FileSystem fs(dir.path());
  const std::int64_t now = clockSeconds(DateTime{1999, 11, 27, 12, 30, 0, 0, 6});
  // A power cut: a line of zeros where a write was lost, and the last line cut short.
  dir.write("TEST.spt",
            "19991127 115000 14010.0 K1OLD W3LPL\r\n"     // 40 minutes old
            "19991127 122000 14025.0 JA1ABC W3LPL\r\n" + std::string(30, '\0') + "\r\n"
            "19991127 122100 21030.0 VK2ZZ K1TTT\r\n"
            "19991127 122200 14025.5 JA1ABC N1MM\r\n"      // spotted again
            "19991127 1223");
  SpotFile file(fs, "TEST.spt");
  BandMap map;
  SpotFile::Loaded got = file.load(map, now, 1800);
  EXPECT_EQ(got.kept, 2u);
  EXPECT_EQ(got.aged, 1u);
  EXPECT_EQ(got.damaged, 2u);
  EXPECT_EQ(callsOf(map, -1, now), (std::vector<std::string>{"JA1ABC@14025.5", "VK2ZZ@21030.0"}));
  // Written anew in the order the spots came, so the next spot starts a line of its own.
  EXPECT_EQ(dir.read("TEST.spt"), "19991127 122100 21030.0 VK2ZZ K1TTT\r\n19991127 122200 14025.5 JA1ABC N1MM\r\n");
  EXPECT_TRUE(file.append({{"DL1AB", "W3LPL", 140300, 3, now}}));
  BandMap again;
  EXPECT_EQ(SpotFile(fs, "TEST.spt").load(again, now, 1800).kept, 3u);
  EXPECT_FALSE(dir.exists("TEST.spt.$$$"));
}

TEST(SpotFile, AFileThatCannotBeWrittenIsGivenUpAndNothingElse) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "TEST.spt");  // where the file should be
  FileSystem fs(dir.path());
  SpotFile file(fs, "TEST.spt");
  BandMap map;
  EXPECT_EQ(file.load(map, 1000, 1800).kept, 0u);
  EXPECT_FALSE(file.append({{"DL1AB", "W3LPL", 140300, 3, 1000}}));
  EXPECT_TRUE(file.failed());
}

}  // namespace
}  // namespace zum::test
