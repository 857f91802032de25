// Whole-program runs of the logger with the shipped country file in their folder, and the
// key sequences an operator types.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "logger/program.h"
#include "logger/qso_record.h"
#include "screen/keyboard.h"

namespace zum::test {

inline void copyCountryFile(const std::filesystem::path& dir) {
  std::filesystem::copy_file(sourcePath("data/cqww.dat"), dir / "cqww.dat",
                             std::filesystem::copy_options::overwrite_existing);
}

// The bytes of a log file holding the records.
inline std::string recordBytes(const std::vector<QsoRecord>& records) {
  std::string out;
  for (const QsoRecord& r : records) {
    QsoBytes b = encodeQso(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// A run in a folder that holds cqww.dat; the clock stands at 1999-11-27 12:00 local time.
struct LoggerRun : ZumRun {
  explicit LoggerRun(std::vector<std::string> args = {}) : ZumRun(std::move(args)) {
    copyCountryFile(dir.path());
    DateTime t;
    t.year = 1999;
    t.month = 11;
    t.day = 27;
    t.hour = 12;
    machine.setNow(t);
  }
  // Types a call, Space, the number, Enter: one QSO.
  void logQso(const std::string& call, const std::string& number) {
    machine.typeText(call);
    machine.pushKey(0x3920);  // Space
    machine.typeText(number);
    machine.pushKey(keys::Enter);
  }
  // Alt-X and a key: the confirmed quit.
  void quit() {
    machine.pushKey(keys::AltX);
    machine.pushKey(keys::Enter);
  }
  // Runs zum with the subsystems the factory makes.
  void runWith(const SubsystemsFactory& make) {
    try {
      exitCode = runZum(machine, make);
    } catch (const KeysExhausted&) {
      keysRanOut = true;
    }
  }
  // The log file's records.
  std::vector<QsoRecord> records(const std::string& name) const {
    std::string bytes = dir.read(name);
    std::vector<QsoRecord> out;
    for (std::size_t i = 0; i + kQsoRecordSize <= bytes.size(); i += kQsoRecordSize)
      out.push_back(decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data() + i)));
    return out;
  }
};

}  // namespace zum::test
