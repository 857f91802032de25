// The country file: its columns, the order of the prefix lists, whole calls, portable
// suffixes, the unknown country, faulty files, and the shipped data/cqww.dat.
#include <gtest/gtest.h>

#include <fstream>

#include "country/country.h"
#include "harness.h"

namespace zum::test {
namespace {

// A country line: name in columns 1-26, zone from 27, main prefix from 32, continent in 39-40.
std::string countryLine(std::string name, std::string zone, std::string main, std::string cont, bool home = false) {
  name.resize(26, ' ');
  zone.resize(5, ' ');
  main.resize(7, ' ');
  return name + zone + main + cont + (home ? " *" : "") + "\r\n";
}

const std::string kFixture = "fixture\r\n" +
                             countryLine("Alpha", "5 ", "K", "NA") + "  K,\r\n  W;\r\n" +
                             countryLine("Bravo", "31", "KH6", "OC") + "  KH6,KH7;\r\n" +
                             countryLine("Charlie", "25", "JA", "AS", true) + "  JA,K1XYZ,KH7;\r\n" +
                             countryLine("Delta", "5:", "D", "") + "  D;\r\n" +
                             countryLine("Echo", "40", "E", "NA") + "  E;\r\n" +
                             countryLine("Foxtrot", "14", "F", "  ") + "  F,FG/;\r\n" +
                             "end of file cqww.dat\r\n";

TEST(CountryFile, ColumnsZonesAndContinents) {
  CountryTable t;
  CountryLoadReport rep = t.loadText(kFixture);
  EXPECT_EQ(rep.countries, 6);
  EXPECT_EQ(rep.prefixes, 11);
  EXPECT_TRUE(rep.endLineFound);
  EXPECT_TRUE(rep.problems.empty());
  EXPECT_EQ(t[1].name.str(), "Alpha                     ");
  EXPECT_EQ(t[1].zone, 5);
  EXPECT_EQ(t[2].mainPrefix.str(), "KH6");
  EXPECT_EQ(t[2].continent, kOceania);
  EXPECT_EQ(t.HomeCountry(), 3);
  EXPECT_EQ(t.HomeContinent(), kAsia);
  EXPECT_EQ(t[4].zone, 5);  // "5:" is one digit
  EXPECT_EQ(t[4].continent, kNorthAmerica);  // from the zone
  EXPECT_EQ(t[5].continent, kNorthAmerica);  // zone 40 is Europe, but the code says NA
  EXPECT_EQ(t[6].continent, kEurope);
  EXPECT_EQ(t[7].mainPrefix.str(), "***");
  EXPECT_EQ(t[0].mainPrefix.str(), "???");
  EXPECT_EQ(t[0].name.str(), "Unknown" + std::string(16, ' '));
  EXPECT_EQ(t[0].continent, kAsia);  // the home continent
  EXPECT_EQ(CountryTable::ContinentNames()[kSouthAmerica], "South America");
  CountryTable blankFirst;
  blankFirst.loadText("x\r\n" + countryLine("Golf", " 7", "G", "") + "  G;\r\nend of file cqww.dat\r\n");
  EXPECT_EQ(blankFirst[1].zone, 7);
  EXPECT_EQ(blankFirst[1].continent, kNorthAmerica);
}

TEST(CountryFile, CountryOfCall) {
  CountryTable t;
  t.loadText(kFixture);
  struct Case {
    const char* call;
    int country;
  };
  const Case cases[] = {
      {"KH6ABC", 2},      // the longest prefix
      {"K1ABC", 1},       {"W1AW", 1},
      {"K1XYZ", 3},       // a whole call beats a shorter prefix
      {"KH7AB", 3},       // listed twice: the country read later wins
      {"K1ABC/KH6", 2},   // a country suffix after the call
      {"K1ABC/7", 1},     // a call area
      {"K1ABC/MM", 1},    {"K1ABC/QRP", 1}, {"K1ABC/P", 1}, {"K1ABC/T", 1}, {"K1ABC/", 1},
      {"KH6/K1ABC", 2},   // "/" at position 4: the plain match
      {"K1ABC/XYZ", 0},   // a suffix that matches nothing
      {"K1AB/JA1", 3},
      {"FG/K1ABC", 6},    // a whole entry that covers the call stops the suffix step
      {"QA1ABC", 0},      // no prefix starts with Q
      {"", 0},
      {"JA1ABC    ", 3},  // the call ends at its first blank
  };
  for (const Case& c : cases) EXPECT_EQ(t.CountryOfCall(std::string_view(c.call)), c.country) << c.call;
  QsoRecord r;
  r.setCall("KH6XX");
  EXPECT_EQ(t.CountryOfCall(r), 2);
}

TEST(CountryFile, FaultyFilesLoadWhatCanBeLoaded) {
  struct Case {
    std::string name, text, problem;
    int countries;
  };
  std::string many = "many\r\n";
  for (int i = 0; i < 352; ++i) {
    std::string n = std::to_string(i);
    many += countryLine(std::string("C").append(n), "14", std::string("P").append(n), "EU");
    many.append("  P").append(n).append("Z;\r\n");
  }
  many += "end of file cqww.dat\r\n";
  const Case cases[] = {
      {"no end line", "x\r\n" + countryLine("Alpha", "5", "K", "NA") + "  K;\r\n", "end line", 1},
      {"end line inside a list", "x\r\n" + countryLine("Alpha", "5", "K", "NA") + "  K,\r\nend of file cqww.dat\r\n",
       "without", 1},
      {"no separator", "x\r\n" + countryLine("Alpha", "5", "K", "NA") + "  K,W\r\n" + countryLine("Bravo", "31", "KH6", "OC") +
           "  KH6;\r\nend of file cqww.dat\r\n", "\"W\" skipped", 2},
      {"zone 77", "x\r\n" + countryLine("Alpha", "77", "K", "") + "  K;\r\nend of file cqww.dat\r\n", "zone", 1},
      {"too many", many, "3 countries beyond 349", 349},
      {"empty", "", "empty", 0},
  };
  for (const Case& c : cases) {
    CountryTable t;
    CountryLoadReport rep = t.loadText(c.text);
    EXPECT_EQ(rep.countries, c.countries) << c.name;
    bool found = false;
    for (const auto& p : rep.problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.name;
    EXPECT_EQ(t[static_cast<std::size_t>(c.countries) + 1].mainPrefix.str(), "***") << c.name;
  }
  CountryTable t;
  t.loadText(many);
  EXPECT_EQ(t.CountryOfCall(std::string_view("P348ZA")), 349);
  EXPECT_EQ(t.CountryOfCall(std::string_view("P349ZA")), 0);  // the 350th country was left out
}

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CountryFile, StartUpCountsAndMissingFile) {
  TempDir dir;
  dir.write("CQWW.DAT", kFixture);  // found case-insensitively
  HeadlessMachine m({}, dir.path());
  CountryTable t;
  std::int64_t t0 = m.monotonicMicros();
  EXPECT_EQ(m.runProgram([&] { t.LoadCountryFile(m, m.console()); }), 0);
  EXPECT_EQ(m.text(1, 1, 20), "    6 countries read");
  EXPECT_EQ(m.text(1, 2, 19), "   11 prefixes read");
  EXPECT_GE(m.monotonicMicros() - t0, 1000000);

  TempDir empty;
  HeadlessMachine m2({}, empty.path());
  bool cleanedUp = false;
  m2.addExitHandler([&] { cleanedUp = true; });
  CountryTable t2;
  EXPECT_EQ(m2.runProgram([&] {
    t2.LoadCountryFile(m2, m2.console());
    FAIL() << "the program goes on without its country file";
  }), 0);
  EXPECT_TRUE(cleanedUp);
  std::string message = sj("CQWW.DAT が読めません");
  EXPECT_EQ(m2.text(1, 1, static_cast<int>(message.size())), message);
}

TEST(CountryFile, FaultsAreNamedOnTheStartUpScreen) {
  TempDir dir;
  dir.write("cqww.dat", "x\r\n" + countryLine("Alpha", "5", "K", "NA") + "  K,W\r\n");
  HeadlessMachine m({}, dir.path());
  CountryTable t;
  m.runProgram([&] { t.LoadCountryFile(m, m.console()); });
  EXPECT_EQ(m.text(1, 1, 20), "    1 countries read");
  EXPECT_NE(m.row(3).find("end line"), std::string::npos);
  EXPECT_NE(m.row(4).find("no country is marked"), std::string::npos);
  EXPECT_NE(m.row(5).find("line 3"), std::string::npos);
}

TEST(ShippedCountryFile, LoadsWithItsCountsAndKnowsTheWorld) {
  std::string text = fileText(sourcePath("data/cqww.dat"));
  ASSERT_FALSE(text.empty());
  TempDir dir;
  dir.write("cqww.dat", text);
  HeadlessMachine m({}, dir.path());
  CountryTable t;
  m.runProgram([&] { t.LoadCountryFile(m, m.console()); });
  EXPECT_EQ(m.text(1, 1, 20), "  346 countries read");
  EXPECT_EQ(m.text(6, 2, 14), " prefixes read");
  EXPECT_EQ(m.row(3).find("cqww.dat"), std::string::npos);  // no fault to report
  EXPECT_EQ(t.countryCount(), 346);
  struct Case {
    const char* call;
    const char* name;
    std::uint8_t continent;
  };
  const Case cases[] = {
      {"JA1ABC", "Japan", kAsia},       {"K1ABC", "United States", kNorthAmerica},
      {"DL1ABC", "Fed. Rep. of Germany", kEurope}, {"VK2ABC", "Australia", kOceania},
      {"K1ABC/KH6", "Hawaii", kOceania}, {"JA1ABC/MM", "Japan", kAsia},
      // Whole calls of cty.dat match those calls alone, not the longer ones they begin.
      {"KL7AA", "Alaska", kNorthAmerica}, {"NH7PE", "Hawaii", kOceania},
      {"K4WO", "United States", kNorthAmerica}, {"GM4SLY", "Scotland", kEurope},
      {"KL7A", "United States", kNorthAmerica},  // exactly a whole-call entry
      {"K4W", "Puerto Rico", kNorthAmerica},    {"GM4S", "Shetland Islands", kEurope},
      // A whole call of one country and a prefix of another: the prefix counts.
      {"EF6ABC", "Balearic Islands", kEurope}, {"WH7KAA", "Kure Island", kOceania},
      {"N3XQX/AM", "United States", kNorthAmerica},  // aeronautical mobile, as /MM
  };
  for (const Case& c : cases) {
    const CountryRecord& r = t[t.CountryOfCall(std::string_view(c.call))];
    EXPECT_EQ(r.name.str().substr(0, std::string_view(c.name).size()), c.name) << c.call;
    EXPECT_EQ(r.continent, c.continent) << c.call;
  }
  EXPECT_EQ(t[t.HomeCountry()].name.str().substr(0, 5), "Japan");
  EXPECT_EQ(t.CountryOfCall(std::string_view("QZ1ABC")), 0);
  EXPECT_EQ(t[0].name.str().substr(0, 7), "Unknown");
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end - pos, 100u);
    pos = end + 2;
  }
}

}  // namespace
}  // namespace zum::test
