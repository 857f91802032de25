#include "platform/ports.h"

#include <sys/stat.h>

#include "platform/machine.h"

namespace zum {

namespace {

std::string portPath(Machine& m, const char* name, int n, int max, const char* device) {
  if (n < 1 || n > max) return {};
  std::string over = m.getEnv(std::string("ZUM_") + name + std::to_string(n));
  if (!over.empty()) return over;
  return std::string(device) + std::to_string(n - 1);
}

}  // namespace

std::string serialPortPath(Machine& m, int n) { return portPath(m, "COM", n, 4, "/dev/ttyS"); }
std::string printerPortPath(Machine& m, int n) { return portPath(m, "LPT", n, 3, "/dev/parport"); }

bool portDeviceExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat st{};
  return ::stat(std::string(path).c_str(), &st) == 0;
}

bool isParallelDevicePath(std::string_view path) { return path.find("parport") != std::string_view::npos; }

}  // namespace zum
