// The report page of a contest log: one self-contained HTML file (inline CSS and SVG, no
// script, no reference to another file or the network) that prints on A4.
#pragma once

#include <string>

#include "report/figures.h"

namespace zum {

struct ReportPage {
  std::string call;       // the own call
  std::string mode;       // the contest's mode, "CW" or "SSB"
  std::string logName;    // the log file, as named on the page
  const LogFigures* own = nullptr;
  std::string otherName;  // the other log, when one is drawn beside
  const LogFigures* other = nullptr;
};

// The whole page. Every text of the log, the configuration or the command line is escaped.
std::string reportPage(const ReportPage& page);

// A text as HTML character data or attribute value: & < > " ' escaped, control bytes as
// "?", bytes that are not UTF-8 as U+FFFD.
std::string htmlText(std::string_view s);

}  // namespace zum
