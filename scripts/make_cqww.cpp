// make_cqww: writes zum's country file "cqww.dat" from the public country file cty.dat
// (country-files.com, Jim Reisert AD1C; Debian package hamradio-files).
//
//   make_cqww [--home PREFIX] [CTY.DAT [CQWW.DAT]]
//
// Defaults: /usr/share/hamradio-files/cty.dat, data/cqww.dat, home JA (Japan). PREFIX is the
// main prefix of the operator's own country as cty.dat writes it (JA, K, DL, ...); that
// country's line gets the "*" home mark. What is taken from cty.dat: src/country/cty_import.h.
#include <cstdio>
#include <string>
#include <vector>

#include "country/cty_import.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  std::string home = "JA";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: make_cqww [--home PREFIX] [CTY.DAT [CQWW.DAT]]\n");
      return 0;
    } else {
      files.push_back(a);
    }
  }
  std::string in = files.size() > 0 ? files[0] : "/usr/share/hamradio-files/cty.dat";
  std::string out = files.size() > 1 ? files[1] : "data/cqww.dat";

  zum::FileSystem fs(".");
  zum::LineReader reader(fs);
  if (!reader.open(in)) {
    std::fprintf(stderr, "make_cqww: cannot read %s\n", in.c_str());
    return 1;
  }
  std::vector<std::string> lines;
  while (!reader.eof()) lines.push_back(reader.readLine());
  reader.close();

  zum::CtyConversion c = zum::convertCtyDat(lines, home);
  if (!c.error.empty()) {
    std::fprintf(stderr, "make_cqww: %s: %s\n", in.c_str(), c.error.c_str());
    return 1;
  }
  zum::LineWriter writer(fs);
  if (!writer.create(out)) {
    std::fprintf(stderr, "make_cqww: cannot write %s\n", out.c_str());
    return 1;
  }
  for (const std::string& line : c.lines) writer.writeLine(line);
  writer.close();
  std::fprintf(stderr,
               "make_cqww: %d countries, %d prefixes written to %s (%d entries over 10 characters left out, "
               "%d listed twice)\n",
               c.countries, c.prefixes, out.c_str(), c.tooLong, c.duplicates);
  return 0;
}
