#include "converter/adif.h"

#include <cstdio>

#include "converter/log_files.h"
#include "logger/qso_log.h"
#include "platform/machine.h"
#include "tools/program_info.h"

namespace zum {

namespace {

constexpr std::array<std::string_view, kBandCount> kAdifBands = {"160m", "80m", "40m", "20m", "15m", "10m"};

std::string digits(long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

}  // namespace

std::string adifUsage() {
  return "usage: zumadif [options] <log name>\n"
         "  writes <log name>.adi (ADIF 3.1) from <log name>.bin and its .frq\n"
         "  --call CALL          own call (default: MYCALL of zum.cfg)\n"
         "  --year YYYY          year of the QSOs (default: from the log file's date)\n"
         "  --mode CW|SSB        the contest (default: the mode of most QSOs)\n"
         "  --config FILE        configuration file (default zum.cfg)\n"
         "  --help, --version    this text, the version\n";
}

std::optional<std::string> parseAdifArgs(const std::vector<std::string>& args, AdifOptions& o) {
  std::vector<ValueOption> options;
  for (ValueOption& v : logOptions(o)) {
    if (v.name != "--cty") options.push_back(std::move(v));  // no score, no country file
  }
  std::vector<std::string> positional;
  if (auto err = parseCommandLine(args, options, positional, o.help)) return err;
  if (positional.size() > 1) return "more than one log name: " + positional[1];
  if (!positional.empty()) o.logArg = positional[0];
  return std::nullopt;
}

std::string adifField(std::string_view name, std::string_view value) {
  // Appended piece by piece: GCC 12's -Wrestrict misreads a chain of + at -O3.
  std::string out(1, '<');
  out.append(name).append(1, ':').append(std::to_string(value.size())).append(1, '>').append(value);
  return out;
}

std::string adifRecord(const QsoRecord& r, QsoFrequency f, std::string_view myCall, int year, std::string_view contest) {
  std::string out;
  auto add = [&](std::string_view name, std::string_view value) {
    out += adifField(name, value);
    out += ' ';
  };
  add("CALL", printableWord(makeEntry(r).callText.view(), "?"));
  add("QSO_DATE", digits(year, 4) + digits(r.month, 2) + digits(r.day, 2));
  add("TIME_ON", digits(r.time, 4));
  if (r.band < kBandCount) add("BAND", kAdifBands[r.band]);
  // The frequency in MHz, to the 100 Hz the logger keeps, when it is known.
  if (QsoFrequency known = frequencyInBand(f, r.band)) {
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "%u.%04u", known / 10000, known % 10000);
    add("FREQ", mhz);
  }
  add("MODE", isPhoneMode(r.mode) ? "SSB" : "CW");
  add("RST_SENT", sentReport(r));
  add("RST_RCVD", receivedReport(r));
  add("STX", std::to_string(r.serialNumber()));
  std::string_view rcvd = trimmedText(r.rcvdView());
  if (!rcvd.empty()) add("SRX_STRING", printableWord(rcvd, ""));
  add("CONTEST_ID", "CQ-WPX-" + std::string(contest));
  add("STATION_CALLSIGN", printableWord(myCall, "?"));
  out += "<EOR>";
  return out;
}

int runZumadif(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& con) {
  if (auto rc = answerInfoOption("zumadif", args, adifUsage(), con)) return *rc;
  AdifOptions o;
  std::optional<std::string> err = parseAdifArgs(args, o);
  return runLogProgram("zumadif", err, o.help, o.logArg, adifUsage(), con, [&](const std::string& logName) {
    const std::string binName = logName + ".bin";
    const std::string adiName = logName + ".adi";
    std::optional<std::string> myCall = ownCall("zumadif", o, fs, con);
    if (!myCall) return 1;
    QsoLog log;
    if (!readLogFile("zumadif", fs, binName, log, con, logName + ".frq")) return 1;
    const std::string contest = contestMode("zumadif", o, log, con);
    const QsoYears years(o, fs, binName);

    LineWriter out(fs);
    if (!out.create(adiName)) throw IoError(kAccessDenied, adiName);
    out.writeLine("ADIF export of " + binName + " by zumadif");
    out.writeLine(adifField("ADIF_VER", "3.1.0") + " " + adifField("PROGRAMID", "zumadif") + " <EOH>");
    std::size_t damaged = 0;  // written as they stand, named on stderr (as zumcbr does)
    for (const LogEntry& e : log) {
      const int year = years.of(e.qso);
      if (noteDamagedRecord("zumadif", e.qso, year, "", con)) ++damaged;
      out.writeLine(adifRecord(e.qso, e.frequency, *myCall, year, contest));
    }
    out.close();
    con.write(adiName + ": " + std::to_string(log.size()) + " QSOs\n");
    return damagedRecordsStatus("zumadif", damaged, adiName, con);
  });
}

}  // namespace zum
