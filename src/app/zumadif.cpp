// zumadif [options] <log name>: the log as an ADIF file for the QSL services.
#include "converter/adif.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  files.setSharedData(zum::installedDataFolder());  // the installed cqww.dat, when there is none here
  zum::StdConsole console;
  return zum::runZumadif(args, files, console);
}
