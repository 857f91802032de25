// What the programs that work on a finished contest log (zumcbr, zumreport) do alike before
// they write anything: the command line's common options, the own call (the option, else
// MYCALL of the configuration file), the log file read whole, the country file, the
// contest's mode, the year of each QSO and the test of a damaged record. A failure writes
// "<program>: ..." to the error console; the caller ends with exit status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/call_book.h"
#include "converter/log_files.h"
#include "country/country.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "logger/qso_record.h"
#include "platform/term/console_program.h"
#include "platform/files.h"

namespace zum {

// The options the programs share.
struct LogOptions {
  std::string call;               // --call; empty: MYCALL of the configuration file
  std::optional<int> year;        // --year; none: from the log file's date
  std::string mode;               // --mode CW or SSB; empty: from the QSOs
  std::string countryFile = "cqww.dat";
  std::string configFile = "zum.cfg";
};

// A command-line option taking a value: its name ("--call") and what takes the value, which
// returns an error text when the value is wrong.
struct ValueOption {
  std::string_view name;
  std::function<std::optional<std::string>(const std::string& value)> take;
};

// Splits a command line: "--name value" and "--name=value" for the options of `options`,
// "-h" and "--help" set `help`, "--" ends the options, every other word is a positional
// argument, in order. An error text for an unknown option, a missing or a wrong value.
std::optional<std::string> parseCommandLine(const std::vector<std::string>& args, const std::vector<ValueOption>& options,
                                            std::vector<std::string>& positional, bool& help);

// The frame of a program that writes a file from a log: a wrong command line or no log name
// writes the error and the usage on stderr (exit status 2); -h writes the usage (0); otherwise
// `body` runs with the log's base name, and a file that fails after it was opened ends it
// with the run-time I/O error report and that error's code.
int runLogProgram(std::string_view program, const std::optional<std::string>& commandLineError, bool help,
                  const std::string& logArg, const std::string& usage, LineConsole& con,
                  const std::function<int(const std::string& logName)>& body);

// The options of LogOptions: --call, --year, --mode, --cty, --config.
std::vector<ValueOption> logOptions(LogOptions& o);

// Blanks and tabs removed at both ends.
std::string_view trimmedText(std::string_view s);

// A call sign as the programs take it: one word of printable ASCII, at most 13 characters.
bool plausibleCall(std::string_view s);

// MYCALL of a configuration file read as the logger reads it: ";" at the start skips a
// line and elsewhere starts a comment, the key is the upper-cased first word, the value the
// upper-cased rest (cut to 32); a later MYCALL line wins. None when the file or the key is
// missing.
std::optional<std::string> readMyCall(const FileSystem& fs, std::string_view configFile);
// The value of a key (in capitals) of the configuration file as written (the last line of
// it); none when the file or the key is missing.
std::optional<std::string> readConfigValue(const FileSystem& fs, std::string_view configFile, std::string_view key);

// The own call: --call, else MYCALL of the configuration file; none, with the message
// written, when it is missing or no call sign.
std::optional<std::string> ownCall(std::string_view program, const LogOptions& o, const FileSystem& fs, LineConsole& con);

class QsoYears;

// The log file `binName`, read whole in file order, with the QSOs' frequencies from the side
// file `frqName` when one is named (unknown where it is missing or short): false, with the
// message written, when the log cannot be opened. A damaged record (recordDamage, its QSO of
// the year `years` gives) is marked as the logger marks it; a torn last record is left out,
// named on the error console by tornRecordLine (with `logName`) and counted in `torn`.
bool readLogFile(std::string_view program, const FileSystem& fs, const std::string& binName, QsoLog& log,
                 LineConsole& con, std::string_view frqName, const QsoYears& years, std::string_view logName,
                 std::size_t& torn);

// The log file `binName` with its side file `frqName`, opened to be read in time order:
// false, with the message written, when the log cannot be opened.
bool openLogFile(std::string_view program, const std::string& binName, std::string_view frqName, TimeOrderedLog& log,
                 LineConsole& con);

// The country file of the options: false, with the message written, when it cannot be read.
bool loadCountryFile(std::string_view program, const LogOptions& o, const FileSystem& fs, CountryTable& countries,
                     LineConsole& con);

// The QSOs of each mode, counted record by record (for contestMode's counts).
struct ModeCount {
  std::size_t cw = 0, total = 0;
  void add(const QsoRecord& r);
};

// The contest's mode, "CW" or "SSB": --mode, else the mode of most QSOs (half and half is
// CW). A log that holds both gets a note on the error console, unless --mode chose.
std::string contestMode(std::string_view program, const LogOptions& o, const QsoLog& log, LineConsole& con);
// The same from the counts of a log read once: `cw` of its `total` QSOs are CW.
std::string contestMode(std::string_view program, const LogOptions& o, std::size_t cw, std::size_t total,
                        LineConsole& con);

// The calls a converter keeps when it needs a call's number only for the record at hand (a
// book of fixed size: a real log's calls all fit).
constexpr std::size_t kRememberedCalls = std::size_t{1} << 16;

// QSOs, points and prefixes, and the score they make.
struct Tally {
  std::int32_t qsos = 0, points = 0, prefixes = 0;
  std::int64_t score = 0;
};

// The claimed score as the logger counts it (its recalculation, the data window): every
// record that is not damaged (recordDamage), its points from the country file, each prefix
// once, whatever the order of the records. Memory grows with the prefixes worked.
class ClaimedScore {
 public:
  // `calls` looks the calls up in the same country file as `station`, whose home country
  // the points are counted from.
  ClaimedScore(CallBook& calls, const CountryTable& station) : calls_(calls), rules_(station) {}
  // One record of the log, its QSO in `year`: what is wrong with it when it is damaged,
  // and then it counts nowhere.
  std::optional<std::string> add(const QsoRecord& r, int year);
  const Tally& tally() const { return tally_; }
  std::int64_t score() const { return tally_.score; }

 private:
  CallBook& calls_;
  const ScoreTables rules_;
  std::vector<std::uint8_t> seen_;  // by prefix number
  Tally tally_;
};

// Mode 0 and 2 are phone, every other code CW.
bool isPhoneMode(std::uint8_t mode);

// One word of printable ASCII for a field of an output file: other bytes become "?", and an
// empty text is written as `empty`.
std::string printableWord(std::string_view s, std::string_view empty);
// printf's "%0*ld": the sign, then the digits of v zero-filled to `width` characters in all.
void appendZeroFilled(std::string& out, long v, int width);

// The report sent ("599", or "59" on phone) and the report received from its index (an
// index outside the table counts as 599 / 59), without blanks.
std::string_view sentReport(const QsoRecord& r);
std::string_view receivedReport(const QsoRecord& r);

// The year of a QSO of `month` in a log last written in `fileYear`/`fileMonth`: a month after
// the file's month lies in the year before.
int qsoYear(int month, int fileYear, int fileMonth);

// The year of each QSO of one log: --year, else the year rule on the log file's date.
class QsoYears {
 public:
  // --year, else the date of the log file; `withoutFile` stands in when there is no such
  // file (a station's stream read from the network).
  QsoYears(const LogOptions& o, const FileSystem& fs, std::string_view binName,
           std::optional<DateTime> withoutFile = std::nullopt);
  explicit QsoYears(int fixedYear) : fixed_(fixedYear) {}
  int of(const QsoRecord& r) const { return fixed_ ? *fixed_ : qsoYear(r.month, fileYear_, fileMonth_); }

 private:
  std::optional<int> fixed_;
  int fileYear_ = 0, fileMonth_ = 12;
};

// What is wrong with a record the logger cannot have written: a month outside 1..12, a day
// outside the month (of `year`), a time that is no clock time of 0000..2359, a band code
// outside 0..5. None for a sound record.
std::optional<std::string> recordDamage(const QsoRecord& r, int year);

// The exit status of a program that wrote its file but met damaged records; each is named
// on stderr with its serial.
constexpr int kExitDamagedRecords = 3;
// The line that names a damaged record: "<program>: damaged record, serial N[ of LOG]: what".
std::string damagedRecordLine(std::string_view program, int serial, std::string_view logName, std::string_view damage);
// The line that names a torn last record (a write cut short, left out):
// "<program>: torn record after record N[ of LOG]: B of 35 bytes, left out".
std::string tornRecordLine(std::string_view program, std::size_t wholeRecords, std::string_view logName,
                           std::size_t bytes);
// After the log's scan: its torn last record named on stderr by tornRecordLine; 1 when there
// was one (it counts with the damaged records for the exit status: a QSO may be missing),
// else 0.
std::size_t noteTornRecord(std::string_view program, const TimeOrderedLog& log, std::string_view logName,
                           LineConsole& con);
// A damaged record (recordDamage) named on stderr by damagedRecordLine, written as it stands
// by the caller (the file can still be mended by hand); true when the record is one.
bool noteDamagedRecord(std::string_view program, const QsoRecord& r, int year, std::string_view logName,
                       LineConsole& con);
// After the file: 0, or the count of damaged records in `fileName` on stderr and
// kExitDamagedRecords.
int damagedRecordsStatus(std::string_view program, std::size_t damaged, const std::string& fileName, LineConsole& con);

}  // namespace zum
