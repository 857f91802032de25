// zumcbr [options] <log name>: the log as a Cabrillo file for submission.
#include "converter/cabrillo.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  files.setSharedData(zum::installedDataFolder());  // the installed cqww.dat, when there is none here
  zum::StdConsole console;
  return zum::runZumcbr(args, files, console);
}
