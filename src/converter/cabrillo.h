// zumcbr: a contest log (<logName>.bin) as a Cabrillo 3.0 file <logName>.cbr, the form the
// CQ WPX log-checking robot takes: the header tags, one QSO line per record in the WPX
// form, the claimed score as the logger computes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/contest_log.h"
#include "logger/qso_record.h"
#include "platform/term/console_program.h"
#include "platform/files.h"

namespace zum {

struct CabrilloOptions : LogOptions {
  std::string logArg;             // the log name as given
  // A multi-operator station: the other positions' log files, or (--net) the station's
  // stream at these servers instead of any file. Their QSOs are merged in time order.
  std::vector<std::string> moreLogs;
  std::vector<std::string> netServers;
  bool operatorGiven = false;
  std::string categoryOperator = "SINGLE-OP";
  std::string categoryAssisted = "NON-ASSISTED";
  std::string categoryBand = "ALL";
  std::string categoryPower = "HIGH";
  std::string categoryTransmitter = "ONE";
  std::string categoryOverlay;    // no line unless given
  std::string operators;          // OPERATORS line, unless empty
  // --tx POS=ID,...: the transmitter id of each position (a station's multi-two or
  // multi-multi log); a file's position is the folder it is in, else its name.
  std::vector<std::pair<std::string, int>> transmitterIds;
  bool help = false;
};

// The command line; an error text when it is wrong.
std::optional<std::string> parseCabrilloArgs(const std::vector<std::string>& args, CabrilloOptions& o);
std::string cabrilloUsage();

// The lower edge of a band in kHz (1800 ... 28000); 0 for a code outside 0..5.
int bandEdgeKhz(int band);

// One QSO line: "QSO: freq mo yyyy-mm-dd hhmm mycall rst exch call rst exch"; freq is the
// QSO's frequency in kHz when it is known (`f`, on its band), else the band's lower edge.
// The transmitter column of the multi-two and multi-multi categories, when transmitter >= 0.
std::string cabrilloQsoLine(const QsoRecord& r, std::string_view myCall, int year, int transmitter = -1,
                            QsoFrequency f = 0);

// The whole program; returns its exit status: 0 written (or the usage asked for), 1 the
// log, the call or the country file missing, 2 a wrong command line, 3 written with damaged
// records, the I/O error code when a file fails after it was opened.
int runZumcbr(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& console);

}  // namespace zum
