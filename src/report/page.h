// The report page of a contest log: one self-contained HTML file (inline CSS and SVG, no
// script, no reference to another file or the network). Printed on A4, the first sheet
// holds the summary, the notes and the charts; the tables follow, each from a new sheet.
#pragma once

#include <string>

#include "country/country.h"
#include "report/figures.h"

namespace zum {

struct ReportPage {
  std::string call;       // the own call
  std::string mode;       // the contest's mode, "CW" or "SSB"
  std::string logName;    // the log file, as named on the page
  const LogFigures* own = nullptr;
  const CountryTable* countries = nullptr;  // the own station's view of the country file
  std::string otherName;  // the other log, when one is compared
  const LogFigures* other = nullptr;
  std::string otherMode;  // the mode of most of its QSOs
  const CountryTable* otherCountries = nullptr;
};

// The whole page. Every text of the log, the configuration or the command line is escaped.
std::string reportPage(const ReportPage& page);

// A text as HTML character data or attribute value: & < > " ' escaped, control bytes as
// "?", bytes that are not UTF-8 as U+FFFD.
std::string htmlText(std::string_view s);

}  // namespace zum
