// cqww.dat made from cty.dat: columns, home mark, overrides, whole calls, and the shipped
// file is what the generator makes of Debian's cty.dat.
#include <gtest/gtest.h>

#include <fstream>

#include "country/country.h"
#include "country/cty_import.h"
#include "harness.h"

namespace zum::test {
namespace {

const std::vector<std::string> kCty = {
    "Japan:                    25:  45:  AS:   36.40:  -138.38:    -9.0:  JA:",
    "    7J,7K,JA,=JA1ZZZ/KH6ABC,=VER20230502,",
    "    JR(26)[44];",
    "United States:            05:  08:  NA:   37.53:    91.67:     5.0:  K:",
    "    K,W,=KH6XX,=KH6,KG4{SA};",
    "Hawaii:                   31:  61:  OC:   21.12:   157.48:    10.0:  KH6:",
    "    KH6,=KH6XX;",
    "European Turkey:          20:  39:  EU:   41.02:   -28.97:    -2.0:  *TA1:",
    "    =TA1C;",
};

TEST(CtyImport, ColumnsHomeMarkAndEntries) {
  CtyConversion c = convertCtyDat(kCty, "ja");
  ASSERT_EQ(c.error, "");
  const std::vector<std::string> expected = {
      "cqww.dat for zum from cty.dat of 20230502 (country-files.com, Jim Reisert AD1C), home JA",
      "Japan                     25   JA     AS *",
      "  7J,7K,JA,JR;",
      "United States             5    K      NA",
      "  K,W,=KH6,KG4;",  // the whole call KH6XX is listed twice: Hawaii, read later, keeps it
      "Hawaii                    31   KH6    OC",
      "  KH6,=KH6XX;",  // the prefix KH6 stays beside the whole call KH6 of the USA
      "European Turkey           20   TA1    EU",
      "  =TA1C;",
      "end of file cqww.dat",
  };
  EXPECT_EQ(c.lines, expected);
  EXPECT_EQ(c.countries, 4);
  EXPECT_EQ(c.tooLong, 1);  // JA1ZZZ/KH6ABC
  EXPECT_EQ(c.duplicates, 1);

  std::string text;
  for (const auto& l : c.lines) text += l + "\r\n";
  CountryTable t;
  CountryLoadReport rep = t.loadText(text);
  EXPECT_TRUE(rep.problems.empty());
  EXPECT_EQ(t.HomeCountry(), 1);
  EXPECT_EQ(t[2].zone, 5);
  EXPECT_EQ(t.CountryOfCall(std::string_view("KH6XX")), 3);
  EXPECT_EQ(t.CountryOfCall(std::string_view("KH6XXA")), 3);  // by the prefix KH6
  EXPECT_EQ(t.CountryOfCall(std::string_view("KH6")), 2);     // the whole call
  EXPECT_EQ(t.CountryOfCall(std::string_view("KH6ABC")), 3);
  EXPECT_EQ(t.CountryOfCall(std::string_view("TA1C")), 4);
  EXPECT_EQ(t.CountryOfCall(std::string_view("TA1CA")), 0);  // a whole call is no prefix
  EXPECT_EQ(t.CountryOfCall(std::string_view("JR1ABC")), 1);

  EXPECT_EQ(convertCtyDat(kCty, "K").lines[3], "United States             5    K      NA *");
  EXPECT_NE(convertCtyDat(kCty, "ZZ").error, "");
  EXPECT_NE(convertCtyDat({"Japan: 25: 45: AS: 0: 0: 0: JA:", "    JA,"}, "JA").error, "");
}

TEST(CtyImport, ShippedFileIsTheGeneratorsOutputOfDebiansCtyDat) {
  std::ifstream cty("/usr/share/hamradio-files/cty.dat", std::ios::binary);
  if (!cty) GTEST_SKIP() << "hamradio-files is not installed";
  std::vector<std::string> lines;
  for (std::string l; std::getline(cty, l);) lines.push_back(l);
  CtyConversion c = convertCtyDat(lines, "JA");
  ASSERT_EQ(c.error, "");
  std::ifstream shipped(sourcePath("data/cqww.dat"), std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(shipped)), {});
  std::string made;
  for (const auto& l : c.lines) made += l + "\r\n";
  // The first line names the date of the cty.dat the file was made from.
  if (expected.compare(0, c.lines[0].size(), c.lines[0]) != 0) GTEST_SKIP() << "data/cqww.dat is from another cty.dat";
  EXPECT_TRUE(made == expected) << "regenerate data/cqww.dat with make_cqww";
  EXPECT_EQ(c.countries, 346);
}

}  // namespace
}  // namespace zum::test
