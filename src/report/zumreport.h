// zumreport: the report page of a contest log (<logName>.bin) as <logName>.html: the
// summary, QSOs per hour by band, the best rates, new prefixes per hour, the score over time
// (beside another log's, when one is given), the bands. The figures come from the logger's
// own recalculation with the country file, as zumcbr claims the score.
#pragma once

#include <string>
#include <vector>

#include "platform/term/console_program.h"
#include "platform/files.h"

namespace zum {

std::string reportUsage();

// The whole program; returns its exit status: 0 written (or the usage asked for), 1 a log,
// the call or the country file missing, 2 a wrong command line, 3 written but a log holds
// damaged records (each listed on the error console), the I/O error code when a file fails
// after it was opened.
int runZumreport(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& console);

}  // namespace zum
