#include "report/zumreport.h"

#include "converter/contest_log.h"
#include "converter/log_files.h"
#include "report/figures.h"
#include "report/page.h"
#include "tools/program_info.h"

namespace zum {

namespace {

constexpr std::string_view kProgram = "zumreport";

// Each damaged record on the error console in zumcbr's words (the other log's named with
// its file); how many there were.
std::size_t listDamaged(const LogFigures& f, std::string_view binName, LineConsole& con) {
  for (const SkippedRecord& s : f.skipped) con.writeError(damagedRecordLine(kProgram, s.serial, binName, s.damage));
  return f.skipped.size();
}

}  // namespace

std::string reportUsage() {
  return "usage: zumreport [options] <log name> [<other log name>]\n"
         "  writes <log name>.html, a page of charts and tables, from <log name>.bin;\n"
         "  the score of the other log (another year's, a rival's) is drawn beside its own\n"
         "  --call CALL          own call (default: MYCALL of zum.cfg)\n"
         "  --year YYYY          year of the QSOs of both logs (default: from each log file's date)\n"
         "  --mode CW|SSB        the contest (default: the mode of most QSOs)\n"
         "  --cty FILE           country file (default cqww.dat)\n"
         "  --config FILE        configuration file (default zum.cfg)\n"
         "  --help, --version    this text, the version\n";
}

int runZumreport(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& con) {
  if (auto rc = answerInfoOption("zumreport", args, reportUsage(), con)) return *rc;
  LogOptions o;
  std::vector<std::string> logArgs;
  bool help = false;
  std::optional<std::string> err = parseCommandLine(args, logOptions(o), logArgs, help);
  if (!err && logArgs.size() > 2) err = "more than two log names: " + logArgs[2];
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
  const std::string otherBin = logArgs.size() > 1 ? baseLogName(logArgs[1]) + ".bin" : std::string();
  try {
    std::optional<std::string> myCall = ownCall(kProgram, o, fs, con);
    if (!myCall) return 1;
    QsoLog log, otherLog;
    if (!readLogFile(kProgram, fs, binName, log, con)) return 1;
    if (!otherBin.empty() && !readLogFile(kProgram, fs, otherBin, otherLog, con)) return 1;
    CountryTable countries;
    if (!loadCountryFile(kProgram, o, fs, countries, con)) return 1;

    const LogFigures own = logFigures(log, countries, QsoYears(o, fs, binName));
    LogFigures other;
    if (!otherBin.empty()) other = logFigures(otherLog, countries, QsoYears(o, fs, otherBin));
    ReportPage page;
    page.call = *myCall;
    page.mode = contestMode(kProgram, o, log, con);
    page.logName = binName;
    page.own = &own;
    if (!otherBin.empty()) {
      page.otherName = otherBin;
      page.other = &other;
    }
    std::size_t damaged = listDamaged(own, "", con);
    if (!otherBin.empty()) damaged += listDamaged(other, otherBin, con);

    LineWriter out(fs);
    if (!out.create(htmlName)) throw IoError(kAccessDenied, htmlName);
    out.write(reportPage(page));
    out.close();
    con.write(htmlName + ": " + std::to_string(log.size()) + " QSOs, score " + std::to_string(own.score) + "\n");
    const int status = damagedRecordsStatus(kProgram, damaged, htmlName, con);
    con.flush();
    return status;
  } catch (const IoError& e) {
    con.writeError(formatIoErrorReport(e) + "\n");
    con.flush();
    return e.code();
  }
}

}  // namespace zum
