// make_spc: writes zum's super check partial file from a MASTER.SCP call list.
//
//   make_spc [MASTER.SCP [ZUM.SPC]]
//
// Defaults: /usr/share/hamradio-files/MASTER.SCP (Debian's hamradio-files) and data/ZUM.SPC.
// MASTER.SCP holds one call a line and "#" comment lines (its release notice among them);
// ZUM.SPC holds one call a line and ";" comment lines, lines ended with CR LF. The "#"
// lines become ";" lines, so the list's notice travels with it; blank lines are dropped and
// blanks around a call removed. Everything else is copied as it stands, in file order.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kDefaultInput = "/usr/share/hamradio-files/MASTER.SCP";
constexpr std::string_view kDefaultOutput = "data/ZUM.SPC";

constexpr std::string_view kHeader[] = {
    "; ZUM.SPC: calls active in contests, for zum's super check partial.",
    "; Made by scripts/make_spc from MASTER.SCP of supercheckpartial.com,",
    "; as packaged in Debian's hamradio-files. See ZUM.SPC.NOTICE.",
    "; The lines below that begin with \";\" are the comments of MASTER.SCP.",
};

std::string_view trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  std::size_t b = s.find_first_not_of(kBlank);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kBlank);
  return s.substr(b, e - b + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::cerr << "usage: make_spc [MASTER.SCP [ZUM.SPC]]\n";
    return 2;
  }
  const std::string inName(argc > 1 ? std::string_view(argv[1]) : kDefaultInput);
  const std::string outName(argc > 2 ? std::string_view(argv[2]) : kDefaultOutput);
  std::ifstream in(inName, std::ios::binary);
  if (!in) {
    std::cerr << "make_spc: cannot read " << inName << "\n";
    return 1;
  }
  const std::string tmpName = outName + ".tmp";
  std::ofstream out(tmpName, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "make_spc: cannot write " << tmpName << "\n";
    return 1;
  }
  for (std::string_view h : kHeader) out << h << "\r\n";
  std::string line;
  long calls = 0;
  while (std::getline(in, line)) {
    std::string_view s = trim(line);
    if (s.empty()) continue;
    if (s[0] == '#') {
      out << ';' << s.substr(1) << "\r\n";
    } else {
      out << s << "\r\n";
      ++calls;
    }
  }
  out.close();
  if (!out || in.bad()) {
    std::cerr << "make_spc: write failed: " << tmpName << "\n";
    std::remove(tmpName.c_str());
    return 1;
  }
  if (std::rename(tmpName.c_str(), outName.c_str()) != 0) {
    std::cerr << "make_spc: cannot rename " << tmpName << " to " << outName << "\n";
    return 1;
  }
  std::cout << "make_spc: " << calls << " calls written to " << outName << "\n";
  return 0;
}
