// Test support of the converters: fixture logs and runs of the real programs.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "logger/qso_record.h"

namespace zum::test {

// A QSO record with the fields the tests vary.
QsoRecord qso(std::string_view call, int serial, int band = 2, int mode = kModeCw, std::string_view rcvd = "001");

// The bytes of a log file holding `records`.
std::string logBytes(const std::vector<QsoRecord>& records);
// The bytes of a .frq side file holding `frequencies` (kHz x 10), and the frequencies of
// such a file in `dir` (whole records).
std::string frequencyBytes(const std::vector<QsoFrequency>& frequencies);
std::vector<QsoFrequency> frequenciesIn(const TempDir& dir, const std::string& name);
// The bytes of a memo file holding `texts`, record after record.
std::string memoBytes(const std::vector<std::string>& texts);

// A contest weekend of `count` QSOs, CW, 25 and 26 May: the rate rises and falls with the
// hour, the band follows the time of day, two long breaks and a few short ones; the calls
// come from some fifty prefixes of all continents. The same seed gives the same log.
std::vector<QsoRecord> contestWeekend(int count, unsigned seed = 1);

// A folder with the country file (home country Japan) and a configuration file.
struct Station {
  TempDir dir;
  explicit Station(const std::string& cfg = "MYCALL jr1zzz ; my call\n");
  void log(const std::vector<QsoRecord>& recs, const std::string& name = "log.bin") const {
    dir.write(name, logBytes(recs));
  }
};

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built program `name` in `dir` with `args`, `input` as its standard input, and
// standard output and error collected.
ProgramRun runProgram(const std::string& name, const std::filesystem::path& dir, const std::vector<std::string>& args,
                      const std::string& input = {});
// The same for any program, named by its path, with `environment` set on top of the test's.
ProgramRun runCommand(const std::filesystem::path& program, const std::filesystem::path& dir,
                      const std::vector<std::string>& args, const std::string& input = {},
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

// Runs it on a pseudo-terminal (TERM=xterm), typing `keys` once `waitFor` has appeared in
// its output; returns everything the terminal received.
ProgramRun runOnTerminal(const std::string& name, const std::filesystem::path& dir,
                         const std::vector<std::string>& args, const std::string& waitFor = {},
                         const std::string& keys = {});

// An ADIF file read back as a reader of the format reads it: the header up to <EOH>, then
// "<NAME:length[:type]>value" fields, each record ended by <EOR>; names in capitals. The
// faults found (a length past the end, a field outside a record) go to `faults`.
using AdifRecord = std::map<std::string, std::string>;
std::vector<AdifRecord> parseAdif(const std::string& text, std::vector<std::string>& faults, AdifRecord* header = nullptr);

// The lines of a text whose lines end in CR LF; a last line without one is marked
// "<no CR LF>".
std::vector<std::string> crlfLines(const std::string& text);

// The file was last written at noon (local time) of that day.
void setModifiedDate(const std::filesystem::path& file, int year, int month, int day);

// The names of the files in dir, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& dir);

}  // namespace zum::test
