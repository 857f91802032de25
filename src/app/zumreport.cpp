// zumreport [options] <log name> [<other log name>]: the log's report page, <log name>.html.
#include "report/zumreport.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  files.setSharedData(zum::installedDataFolder());  // the installed cqww.dat, when there is none here
  zum::StdConsole console;
  return zum::runZumreport(args, files, console);
}
