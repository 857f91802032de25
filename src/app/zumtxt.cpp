// zumtxt <log name>: the text listing of a contest log.
#include "converter/zumtxt.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  files.setSharedData(zum::installedDataFolder());  // the installed cqww.dat, when there is none here
  zum::StdConsole console;
  return zum::runZumtxt(args, files, console);
}
