// zumcbr [options] <log name>: the log as a Cabrillo file for submission.
#include "converter/cabrillo.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  zum::StdConsole console;
  return zum::runZumcbr(args, files, console);
}
