#include "converter/adif.h"


#include "converter/log_files.h"
#include "logger/qso_log.h"
#include "platform/machine.h"
#include "tools/program_info.h"

namespace zum {

namespace {

constexpr std::array<std::string_view, kBandCount> kAdifBands = {"160m", "80m", "40m", "20m", "15m", "10m"};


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

namespace {

// The decimal digits of v, zero-filled to `width`.
std::string_view digitsOf(unsigned long v, int width, char (&buf)[24]) {
  int n = 0;
  do {
    buf[23 - n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < width && n < 24) buf[23 - n++] = '0';
  return std::string_view(buf + 24 - n, static_cast<std::size_t>(n));
}

void appendField(std::string& out, std::string_view name, std::string_view value) {
  char buf[24];
  out.push_back('<');
  out.append(name);
  out.push_back(':');
  out.append(digitsOf(value.size(), 1, buf));
  out.push_back('>');
  out.append(value);
}

}  // namespace

std::string adifField(std::string_view name, std::string_view value) {
  std::string out;
  appendField(out, name, value);
  return out;
}

void appendAdifRecord(std::string& out, const QsoRecord& r, QsoFrequency f, std::string_view myCall, int year,
                      std::string_view contest) {
  auto add = [&](std::string_view name, std::string_view value) {
    appendField(out, name, value);
    out.push_back(' ');
  };
  const std::string_view call = r.callView();
  add("CALL", printableWord(call.substr(0, call.find(' ')), "?"));
  // Dates and times as the record holds them; a damaged one may be negative.
  std::string text;
  appendZeroFilled(text, year, 4);
  appendZeroFilled(text, r.month, 2);
  appendZeroFilled(text, r.day, 2);
  add("QSO_DATE", text);
  text.clear();
  appendZeroFilled(text, r.time, 4);
  add("TIME_ON", text);
  if (r.band < kBandCount) add("BAND", kAdifBands[r.band]);
  // The frequency in MHz, to the 100 Hz the logger keeps, when it is known.
  if (QsoFrequency known = frequencyInBand(f, r.band)) {
    char a[24], b[24];
    std::string mhz(digitsOf(known / 10000, 1, a));
    mhz.push_back('.');
    mhz.append(digitsOf(known % 10000, 4, b));
    add("FREQ", mhz);
  }
  add("MODE", isPhoneMode(r.mode) ? "SSB" : "CW");
  add("RST_SENT", sentReport(r));
  add("RST_RCVD", receivedReport(r));
  char serial[24];
  add("STX", digitsOf(r.serialNumber(), 1, serial));
  std::string_view rcvd = trimmedText(r.rcvdView());
  if (!rcvd.empty()) add("SRX_STRING", printableWord(rcvd, ""));
  std::string id = "CQ-WPX-";
  id.append(contest);
  add("CONTEST_ID", id);
  add("STATION_CALLSIGN", printableWord(myCall, "?"));
  out += "<EOR>";
}

std::string adifRecord(const QsoRecord& r, QsoFrequency f, std::string_view myCall, int year, std::string_view contest) {
  std::string out;
  appendAdifRecord(out, r, f, myCall, year, contest);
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
    // Read twice, front to back: the contest's mode goes into every record.
    const QsoYears years(o, fs, binName);
    TimeOrderedLog log(fs, years);
    if (!openLogFile("zumadif", binName, logName + ".frq", log, con)) return 1;
    ModeCount modes;
    log.scan([&](const QsoRecord& r, std::size_t) { modes.add(r); });
    const std::string contest = contestMode("zumadif", o, modes.cw, modes.total, con);

    LineWriter out(fs);
    if (!out.create(adiName)) throw IoError(kAccessDenied, adiName);
    out.writeLine("ADIF export of " + binName + " by zumadif");
    out.writeLine(adifField("ADIF_VER", "3.1.0") + " " + adifField("PROGRAMID", "zumadif") + " <EOH>");
    std::size_t damaged = 0;  // written as they stand, named on stderr (as zumcbr does)
    std::string record;
    log.inFileOrder([&](const QsoRecord& q, QsoFrequency f) {
      const int year = years.of(q);
      if (noteDamagedRecord("zumadif", q, year, "", con)) ++damaged;
      record.clear();
      appendAdifRecord(record, q, f, *myCall, year, contest);
      out.writeLine(record);
    });
    out.close();
    damaged += noteTornRecord("zumadif", log, "", con);
    con.write(adiName + ": " + std::to_string(log.size()) + " QSOs\n");
    return damagedRecordsStatus("zumadif", damaged, adiName, con);
  });
}

}  // namespace zum
