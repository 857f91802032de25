// zumadif: a contest log (<logName>.bin with its .frq) as an ADIF 3.1 file <logName>.adi for
// the QSL services (LoTW, Club Log) after the contest: one record per QSO with the call,
// date and time, band, the frequency when the logger knew it, mode, reports, the serials,
// the contest and the own call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/contest_log.h"
#include "logger/qso_record.h"
#include "platform/term/console_program.h"
#include "platform/files.h"

namespace zum {

struct AdifOptions : LogOptions {
  std::string logArg;  // the log name as given
  bool help = false;
};

// The command line (--call, --year, --mode, --config and the log name); an error text when
// it is wrong.
std::optional<std::string> parseAdifArgs(const std::vector<std::string>& args, AdifOptions& o);
std::string adifUsage();

// One field: "<NAME:length>value".
std::string adifField(std::string_view name, std::string_view value);

// One QSO's record, "<EOR>" at its end; `contest` is "CW" or "SSB".
std::string adifRecord(const QsoRecord& r, QsoFrequency f, std::string_view myCall, int year, std::string_view contest);
// The same record appended to `out`.
void appendAdifRecord(std::string& out, const QsoRecord& r, QsoFrequency f, std::string_view myCall, int year,
                      std::string_view contest);

// The whole program; returns its exit status: 0 written (or the usage asked for), 1 the
// log or the call missing, 2 a wrong command line, 3 written with damaged records, the I/O
// error code when a file fails after it was opened.
int runZumadif(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& console);

}  // namespace zum
