/*
 * Turns a command line into an HTML page: the options fill one ReportOptions, which the later
 * steps read. The own log, and a second one if named, are opened before the country file is
 * loaded, then each is read through into a LogFigures. ReportPage gathers pointers to those
 * figures and to the country tables, and reportPage renders it into the file. Missing input ends
 * the run with status 1 before the page file is created, while an IoError from any step ends in
 * one catch that returns its code. Damaged records do not stop the run but count towards the exit
 * status.
 */
#include "report/zumreport.h"

#include <algorithm>
#include <charconv>

#include "converter/call_book.h"
#include "converter/contest_log.h"
#include "converter/log_files.h"
#include "report/figures.h"
#include "report/page.h"
#include "tools/program_info.h"
#include "tools/text_ops.h"

namespace zum {

namespace {

constexpr std::string_view kProgram = "zumreport";

// Derives from LogOptions so that the shared helpers (logOptions, ownCall, loadCountryFile,
// contestMode) can take it directly.
struct ReportOptions : LogOptions {
  ReportRules rules;
  std::string otherCall;  // --other-call
};

// The whole text must be a decimal int: "36" gives 36, while "", "36h", "+36" and a value too
// large for int give nullopt. A minus sign is accepted, so callers check the lower bound
// themselves.
std::optional<int> wholeNumber(std::string_view v) {
  int n = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), n);
  if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return std::nullopt;
  return n;
}

// Adds this program's options to the shared ones. Each handler returns an error text, or nullopt
// when the value is taken. The handlers keep a reference to o, so o must outlive the returned
// vector.
std::vector<ValueOption> reportOptions(ReportOptions& o) {
  std::vector<ValueOption> options = logOptions(o);
  options.push_back({"--hours", [&o](const std::string& v) -> std::optional<std::string> {
                       std::optional<int> n = wholeNumber(v);
                       // The message spells out 48 as text; it has to follow kPeriodHours if that
                       // changes.
                       if (!n || *n < 1 || *n > kPeriodHours) return "--hours: not a number of hours of 1 to 48: " + v;
                       o.rules.limitHours = *n;
                       return std::nullopt;
                     }});
  options.push_back({"--start", [&o](const std::string& v) -> std::optional<std::string> {
                       std::optional<int> y, m, d;
                       // The fixed length and dash positions make the three substr calls valid and
                       // force leading zeros: "2023-1-5" leaves all three numbers unset and is
                       // refused below.
                       if (v.size() == 10 && v[4] == '-' && v[7] == '-') {
                         y = wholeNumber(std::string_view(v).substr(0, 4));
                         m = wholeNumber(std::string_view(v).substr(5, 2));
                         d = wholeNumber(std::string_view(v).substr(8, 2));
                       }
                       // Month and day are checked for at least 1 before they are cast to
                       // unsigned, so a negative number cannot turn into a large one.
                       if (!y || !m || !d || *y < 1900 || *m < 1 || *d < 1) return "--start: not a date YYYY-MM-DD: " + v;
                       std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                                        std::chrono::day(static_cast<unsigned>(*d))};
                       // Catches what the lower bounds let through, such as month 13 or
                       // 2023-02-29.
                       if (!date.ok()) return "--start: not a date YYYY-MM-DD: " + v;
                       o.rules.start = std::chrono::sys_days(date);
                       return std::nullopt;
                     }});
  // The category's operator setting, as zumcbr takes it: the limit is a single operator's.
  options.push_back({"--operator", [&o](const std::string& v) -> std::optional<std::string> {
                       const std::string u = UpperText(v).str();
                       if (u != "SINGLE-OP" && u != "MULTI-OP" && u != "CHECKLOG") return "--operator: not one of its values: " + v;
                       // MULTI-OP and CHECKLOG have the same effect here: both switch the single
                       // operator's rule off.
                       o.rules.singleOperator = u == "SINGLE-OP";
                       return std::nullopt;
                     }});
  options.push_back({"--other-call", [&o](const std::string& v) -> std::optional<std::string> {
                       o.otherCall = UpperText(trimmedText(v)).str();
                       if (!plausibleCall(o.otherCall)) return "--other-call: not a call sign: " + v;
                       return std::nullopt;
                     }});
  return options;
}

// The folder part of a log name ("../rival/" of "../rival/OLD"), empty for none.
std::string folderOf(const std::string& name) {
  // Either slash counts as a separator, and the last one stays in the result so that a file name
  // can be appended as it is. "OLD" gives an empty folder.
  const std::size_t sep = name.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}

// The other log's call: --other-call, else MYCALL of the configuration file beside it.
std::optional<std::string> otherCall(const ReportOptions& o, const std::string& otherBase, const std::string& otherBin,
                                     const FileSystem& fs, LineConsole& con) {
  // The option wins without the configuration file being read.
  if (!o.otherCall.empty()) return o.otherCall;
  const std::string folder = folderOf(otherBase);
  // A log named without a folder shares the own log's configuration file, --config included;
  // otherwise zum.cfg is looked for in the log's folder.
  const std::string cfg = folder.empty() ? o.configFile : folder + "zum.cfg";
  std::string call(trimmedText(readMyCall(fs, cfg).value_or("")));
  if (!call.empty() && plausibleCall(call)) return call;
  con.writeError(std::string(kProgram) + ": no call sign for " + otherBin + ": set MYCALL in " + cfg +
                 " or give --other-call\n");
  return std::nullopt;
}

// Reads one log through: its figures, each damaged record and a torn last record named on
// the error console in zumcbr's words (the other log's with its file name).
LogFigures readFigures(TimeOrderedLog& log, const std::string& logName, CallBook& calls, const ScoredStation& station,
                       const QsoYears& years, const ReportRules& rules, LineConsole& con) {
  LogFigures f = logFigures(log, calls, station, years, rules, [&](const DamagedRecord& d) {
    con.writeError(damagedRecordLine(kProgram, d.serial, logName, d.damage));
  });
  // Comes after the read, so the torn record is named below the damaged ones.
  noteTornRecord(kProgram, log, logName, con);
  return f;
}

// A torn last record counts as a damaged one for the exit status: a QSO may be missing.
std::size_t faultsOf(const LogFigures& f) { return static_cast<std::size_t>(f.damagedCount) + (f.tornBytes > 0 ? 1 : 0); }

}  // namespace

// The defaults and limits are plain text here and must be kept in step with ReportRules and
// kPeriodHours by hand.
std::string reportUsage() {
  return "usage: zumreport [options] <log name> [<other log name>]\n"
         "  writes <log name>.html, a page of charts and tables, from <log name>.bin,\n"
         "  checked as the contest's log checker checks it; the other log (another year's,\n"
         "  a rival's) is scored as its own station and compared hour by hour\n"
         "  --call CALL          own call (default: MYCALL of zum.cfg)\n"
         "  --other-call CALL    the other log's call (default: MYCALL of the zum.cfg beside it)\n"
         "  --start YYYY-MM-DD   first day of the contest's 48 hours (default: the Saturday of\n"
         "                       the weekend that holds most QSOs)\n"
         "  --operator SINGLE-OP|MULTI-OP|CHECKLOG   the entry (default SINGLE-OP: the limit applies)\n"
         "  --hours N            a single operator's limit of operating hours (default 36)\n"
         "  --year YYYY          year of the QSOs of both logs (default: from each log file's date)\n"
         "  --mode CW|SSB        the contest (default: the mode of most QSOs)\n"
         "  --cty FILE           country file (default cqww.dat)\n"
         "  --config FILE        configuration file (default zum.cfg)\n"
         "  --help, --version    this text, the version\n";
}

int runZumreport(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& con) {
  if (auto rc = answerInfoOption("zumreport", args, reportUsage(), con)) return *rc;
  ReportOptions o;
  std::vector<std::string> logArgs;
  bool help = false;
  // The handlers write into o while this call runs, so o is complete only afterwards.
  std::optional<std::string> err = parseCommandLine(args, reportOptions(o), logArgs, help);
  if (!err && logArgs.size() > 2) err = "more than two log names: " + logArgs[2];
  // Tested before help, so a wrong command line returns 2 even when help was also asked for.
  if (err) {
    con.writeError(std::string(kProgram) + ": " + *err + "\n" + reportUsage());
    return 2;
  }
  if (help) {
    con.write(reportUsage());
    con.flush();
    return 0;
  }
  if (logArgs.empty()) {
    con.writeError(std::string(kProgram) + ": no log name\n" + reportUsage());
    return 2;
  }
  const std::string logName = baseLogName(logArgs[0]);
  const std::string binName = logName + ".bin";
  const std::string htmlName = logName + ".html";
  const bool withOther = logArgs.size() > 1;
  const std::string otherBase = withOther ? baseLogName(logArgs[1]) : std::string();
  const std::string otherBin = withOther ? otherBase + ".bin" : std::string();
  try {
    std::optional<std::string> myCall = ownCall(kProgram, o, fs, con);
    if (!myCall) return 1;
    const QsoYears ownYears(o, fs, binName), otherYears(o, fs, otherBin);
    TimeOrderedLog own(fs, ownYears), other(fs, otherYears);
    // Without a second log its name is empty and it is skipped. The pairs hold pointers, so the
    // loop opens the very objects declared above.
    for (auto [log, name] : {std::pair{&own, &binName}, std::pair{&other, &otherBin}}) {
      if (!name->empty() && !openLogFile(kProgram, *name, {}, *log, con)) return 1;
    }
    CountryTable countries;
    if (!loadCountryFile(kProgram, o, fs, countries, con)) return 1;
    std::optional<std::string> call;
    if (withOther && !(call = otherCall(o, otherBase, otherBin, fs, con))) return 1;
    CallBook calls(countries);

    const LogFigures ownFigures =
        readFigures(own, "", calls, {*myCall, &countries}, ownYears, o.rules, con);
    LogFigures otherFigures;
    // A copy, because the home country may be changed below while the own log's page data still
    // points to the first table.
    CountryTable otherCountries = countries;
    if (withOther) {
      // Scored as its own station: its call's country is its home country.
      if (std::uint16_t home = countries.CountryOfCall(*call)) otherCountries.setHomeCountry(home);
      // Checked by the same rules as the own log (the entry's limit too), in its own contest
      // weekend: another year's log has another.
      ReportRules rules = o.rules;
      // --start therefore applies to the own log alone.
      rules.start.reset();
      otherFigures = readFigures(other, otherBin, calls, {*call, &otherCountries}, otherYears, rules, con);
    }

    // Holds pointers to the local figures and tables, which must live until reportPage has
    // returned.
    ReportPage page;
    page.call = *myCall;
    page.mode = contestMode(kProgram, o, ownFigures.cwRecords, ownFigures.cwRecords + ownFigures.phoneRecords, con);
    page.logName = binName;
    page.own = &ownFigures;
    page.countries = &countries;
    if (withOther) {
      page.otherName = otherBin;
      page.other = &otherFigures;
      // A tie, an empty log included, counts as CW. --mode has no influence on this value.
      page.otherMode = otherFigures.cwRecords >= otherFigures.phoneRecords ? "CW" : "SSB";
      page.otherCountries = &otherCountries;
    }

    LineWriter out(fs);
    // Thrown so that a failed create is reported and returned by the same catch as other I/O
    // errors.
    if (!out.create(htmlName)) throw IoError(kAccessDenied, htmlName);
    out.write(reportPage(page));
    // Closed before the success line is printed, so an error thrown while closing is not preceded
    // by a claim that the page was written.
    out.close();
    con.write(htmlName + ": " + std::to_string(ownFigures.records) + " QSOs, claimed score " +
              std::to_string(ownFigures.claimed.score) + ", counted " + std::to_string(ownFigures.counted.score) + "\n");
    const std::size_t faults = faultsOf(ownFigures) + (withOther ? faultsOf(otherFigures) : 0);
    const int status = damagedRecordsStatus(kProgram, faults, htmlName, con);
    con.flush();
    return status;
  } catch (const IoError& e) {
    con.writeError(formatIoErrorReport(e) + "\n");
    con.flush();
    return e.code();
  }
}

}  // namespace zum
