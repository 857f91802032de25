// Test support: temporary folders, whole-program runs on the headless machine, and screen
// inspection helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless.h"

namespace zum::test {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The text of a source-tree file, e.g. data/cqww.dat.
std::filesystem::path sourcePath(const std::string& relative);
std::filesystem::path binaryPath(const std::string& relative);

// A TCP socket on 127.0.0.1 at an ephemeral port (set in `port`), listening unless told
// otherwise (a bound port that never listens refuses every connection); -1 on failure.
int loopbackSocket(int& port, bool listening = true);
// A port of 127.0.0.1 nobody listens on now (the kernel's pick; 0 when none), and whether a
// server accepts connections at one (a server started by a test is ready).
int freePort();
bool portAccepts(int port);

// How a test starts the real zum. Quick: /Q goes first on its command line, so the start-up
// texts (Caps Lock reminder, country count, log message, device notes) are drawn but not
// waited on. Full: the command line exactly as given, the start with every pause; for the
// tests about the start-up itself (its texts, pauses, the log-name prompt), and for a
// command line that must stand alone (zum --keys, another program in zum's place).
enum class Startup { Quick, Full };

// Pseudo-terminals standing in for COM1 and COM2 of a real zum that a test starts, so the
// test never opens the host's own serial ports (on some hosts /dev/ttyS0 is the console).
// Nothing answers on them; they stay open as long as this object.
class QuietSerialPorts {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  QuietSerialPorts();
  ~QuietSerialPorts();
  QuietSerialPorts(const QuietSerialPorts&) = delete;
  QuietSerialPorts& operator=(const QuietSerialPorts&) = delete;
  // `env` with ZUM_COM1 and ZUM_COM2 added where it does not name them itself.
  Env around(Env env) const;

 private:
  int masters_[2] = {-1, -1};
  std::string paths_[2];
};

// Code page 932 bytes of a UTF-8 literal, for comparisons with screen cells.
std::string sj(const std::string& utf8);

// A whole-program run of zum on the headless machine, in its own temporary folder.
struct ZumRun {
  explicit ZumRun(std::vector<std::string> args = {});
  TempDir dir;
  HeadlessMachine machine;
  int exitCode = -1;
  bool keysRanOut = false;  // the run ended because the key queue was empty
  // Runs zum until it ends or waits for a key when none is left.
  void run();
  std::string row(int r) const { return machine.row(r); }
  std::string text(int col, int row, int len) const { return machine.text(col, row, len); }
  std::uint8_t attr(int col, int row) const { return machine.video().attrAt(col, row); }
};

}  // namespace zum::test
