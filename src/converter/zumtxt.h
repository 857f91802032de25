// zumtxt: turns a contest log (<logName>.BIN with its memo file <logName>.MEM) into the
// text listing <logName>.TXT, one fixed-column line per QSO, lines ended by CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "platform/term/console_program.h"
#include "platform/files.h"

namespace zum {

// The band column of the text file: "160", "80 ", "40 ", "20 ", "15 ", "10 ".
std::string_view textFileBand(int band);

// Appends the QSO line of one record (without its CR LF) to `out`. `memo` is the text of
// the record's memo when it has one in the memo file. Bytes of the call, the number, the
// prefix and the memo that are not printable (in code page 932) are written as "?".
void appendQsoLine(std::string& out, const QsoRecord& r, std::optional<std::string_view> memo);

// The whole program: `args` without the program name; files are found through `fs`, the
// texts go to `console` and the one key comes from it. Returns the exit status: 0 after the
// usage text, a log file not found or a finished conversion, 1 when an existing text file
// is not to be overwritten, 3 when the listing was written but the log holds damaged
// records (each named on stderr), the I/O error code when a file fails after it was opened.
int runZumtxt(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& console);

}  // namespace zum
