#include "tools/program_info.h"

namespace zum {

// ZUM_VERSION comes from the project's version in the build files.
#ifndef ZUM_VERSION
#define ZUM_VERSION "0"
#endif

std::string_view zumVersion() { return ZUM_VERSION; }

std::string versionText(std::string_view program) {
  // The converters name the package they come with; zum is the package.
  std::string out(program);
  if (program != "zum") out.append(" (zum)");
  out.append(" ").append(zumVersion()).append("\n");
  out.append("A contest logger for the CQ WPX contest and its converters.\n");
  return out;
}

std::optional<int> answerInfoOption(std::string_view program, const std::vector<std::string>& args, std::string_view usage,
                                    LineConsole& con) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help") {
      con.write(usage);
    } else if (a == "--version") {
      con.write(versionText(program));
    } else {
      continue;
    }
    con.flush();
    return 0;
  }
  return std::nullopt;
}

std::string zumUsage() {
  return "usage: zum [options] [log name]\n"
         "  logs the CQ WPX contest to <log name>.bin (asked for when not given); options\n"
         "  start with / or -, in any letter case, and win over zum.cfg:\n"
         "  /CW          a new log is a CW log (default: phone)\n"
         "  /B- or /B0   no tone when a dupe is refused\n"
         "  /C0 ... /C8  colour of the window frames (default 4)\n"
         "  /CL          the packet terminal shows a clock\n"
         "  /L25         CQ repeat every 2.5 s\n"
         "  /PCmmdd      manual clock from that date, time 0000\n"
         "  /RS96        packet terminal speed (30, 60, 12, 24, 48, 96: 300 ... 9600 bit/s)\n"
         "  /R           keyboard mode in white on red\n"
         "  /S5          the log file is closed and reopened after every 5th QSO\n"
         "  /SBname      sub-screen file (default ZUM.SUB)\n"
         "  /SPname      super check partial file (default ZUM.SPC; /SCname alike)\n"
         "  --keys       show the key code of every key pressed (Esc twice ends)\n"
         "  --help       this text\n"
         "  --version    the version\n"
         "Files: zum.cfg in the working folder; cqww.dat and ZUM.SPC there, else the\n"
         "installed ones (share/zum beside the program's bin/).\n"
         "Exit status: 0 nothing logged (Esc at the log name, no country file), 1 after a quit,\n"
         "2 short of memory for a voice message or no terminal on the standard input, 4 the log\n"
         "is held by another zum.\n";
}

}  // namespace zum
