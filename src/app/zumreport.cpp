// zumreport [options] <log name> [<other log name>]: the log's report page, <log name>.html.
#include "report/zumreport.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zum::FileSystem files(".");
  zum::StdConsole console;
  return zum::runZumreport(args, files, console);
}
