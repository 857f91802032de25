// zumadif [options] <log name>: the log as an ADIF file for the QSL services.
#include "converter/adif.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  zum::StdConsole console;
  return zum::runZumadif(args, files, console);
}
