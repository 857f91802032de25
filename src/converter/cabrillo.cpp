#include "converter/cabrillo.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

#include "converter/log_files.h"
#include "country/country.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "net/event.h"
#include "net/station_score.h"
#include "net/station_view.h"
#include "platform/link/net_link.h"
#include "platform/machine.h"
#include "tools/program_info.h"
#include "tools/text_ops.h"

namespace zum {

namespace {


std::string upper(std::string_view s) { return UpperText(s).str(); }

struct Choice {
  const char* option;
  std::string CabrilloOptions::*member;
  std::vector<std::string_view> values;
};

const std::vector<Choice>& choices() {
  static const std::vector<Choice> kChoices = {
      {"--operator", &CabrilloOptions::categoryOperator, {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
      {"--assisted", &CabrilloOptions::categoryAssisted, {"ASSISTED", "NON-ASSISTED"}},
      {"--band", &CabrilloOptions::categoryBand, {"ALL", "160M", "80M", "40M", "20M", "15M", "10M"}},
      {"--power", &CabrilloOptions::categoryPower, {"HIGH", "LOW", "QRP"}},
      {"--transmitter", &CabrilloOptions::categoryTransmitter, {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
      {"--overlay", &CabrilloOptions::categoryOverlay, {"CLASSIC", "ROOKIE", "TB-WIRES", "YOUTH", "NOVICE-TECH", "YL", "OVER-50"}},
  };
  return kChoices;
}

}  // namespace

std::string cabrilloUsage() {
  return "usage: zumcbr [options] <log name> [<log name> ...]\n"
         "  writes <log name>.cbr (Cabrillo 3.0) from <log name>.bin; several logs (the\n"
         "  positions of a multi-op station) are merged in time order\n"
         "  --net URL[,URL...]   the station's QSOs from its NATS stream <log name> instead\n"
         "  --call CALL          own call (default: MYCALL of zum.cfg)\n"
         "  --year YYYY          year of the QSOs (default: from the log file's date; --net\n"
         "                       without the file here: the date of the stream's first event)\n"
         "  --mode CW|SSB        the contest (default: the mode of most QSOs)\n"
         "  --operator SINGLE-OP|MULTI-OP|CHECKLOG        (default SINGLE-OP)\n"
         "  --assisted ASSISTED|NON-ASSISTED              (default NON-ASSISTED)\n"
         "  --band ALL|160M|80M|40M|20M|15M|10M           (default ALL)\n"
         "  --power HIGH|LOW|QRP                          (default HIGH)\n"
         "  --transmitter ONE|TWO|LIMITED|UNLIMITED|SWL   (default ONE)\n"
         "  --overlay CLASSIC|ROOKIE|TB-WIRES|YOUTH|NOVICE-TECH|YL|OVER-50\n"
         "  --operators \"CALL CALL ...\"   the operators of a multi-op station\n"
         "  --tx POS=ID,...      transmitter id of each position (TWO: 0 or 1,\n"
         "                       UNLIMITED: 0 to 5); needed for a station's TWO or UNLIMITED\n"
         "  --cty FILE           country file (default cqww.dat)\n"
         "  --config FILE        configuration file (default zum.cfg)\n"
         "  --help, --version    this text, the version\n";
}

std::optional<std::string> parseCabrilloArgs(const std::vector<std::string>& args, CabrilloOptions& o) {
  std::vector<ValueOption> options = logOptions(o);
  for (const Choice& c : choices()) {
    options.push_back({c.option, [&o, &c](const std::string& value) -> std::optional<std::string> {
                         std::string v = upper(value);
                         if (std::find(c.values.begin(), c.values.end(), v) == c.values.end()) {
                           return std::string(c.option) + ": not one of its values: " + value;
                         }
                         o.*c.member = v;
                         if (c.option == std::string_view("--operator")) o.operatorGiven = true;
                         return std::nullopt;
                       }});
  }
  options.push_back({"--operators", [&o](const std::string& value) -> std::optional<std::string> {
                       o.operators = upper(trimmedText(value));
                       if (!std::all_of(o.operators.begin(), o.operators.end(),
                                        [](char c) { return c == ' ' || plausibleCall(std::string_view(&c, 1)); })) {
                         return "--operators: call signs separated by blanks: " + value;
                       }
                       return std::nullopt;
                     }});
  options.push_back({"--tx", [&o](const std::string& value) -> std::optional<std::string> {
                       std::string_view v = value;
                       for (std::size_t at = 0; at <= v.size();) {
                         const std::size_t end = std::min(v.find(',', at), v.size());
                         std::string_view item = trimmedText(v.substr(at, end - at));
                         at = end + 1;
                         if (item.empty()) continue;
                         const std::size_t eq = item.find('=');
                         std::string id(eq == std::string_view::npos ? "" : trimmedText(item.substr(eq + 1)));
                         std::string pos = upper(trimmedText(item.substr(0, eq)));
                         if (pos.empty() || id.empty() || id.size() > 2 ||
                             !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
                           return "--tx: POSITION=ID, ... (an id is a number): " + value;
                         o.transmitterIds.emplace_back(pos, std::stoi(id));
                       }
                       if (o.transmitterIds.empty()) return std::string("--tx: no position");
                       return std::nullopt;
                     }});
  options.push_back({"--net", [&o](const std::string& value) -> std::optional<std::string> {
                       std::string_view v = value;
                       for (std::size_t at = 0; at <= v.size();) {
                         const std::size_t end = std::min(v.find(',', at), v.size());
                         std::string url(trimmedText(v.substr(at, end - at)));
                         if (!url.empty())
                           o.netServers.push_back(url.find("://") == std::string::npos ? "nats://" + url : url);
                         at = end + 1;
                       }
                       if (o.netServers.empty()) return std::string("--net: no server");
                       return std::nullopt;
                     }});
  std::vector<std::string> positional;
  if (auto err = parseCommandLine(args, options, positional, o.help)) return err;
  if (!positional.empty()) o.logArg = positional[0];
  if (positional.size() > 1) o.moreLogs.assign(positional.begin() + 1, positional.end());
  return std::nullopt;
}

int bandEdgeKhz(int band) {
  // The logger stores codes 0..5 only; another code has no frequency and is written as 0.
  if (band < 0 || band >= kBandCount) return 0;
  return kBandRanges[static_cast<std::size_t>(band)].lowKhz;
}

namespace {

// printableWord's text, padded with blanks to `width` (on the left when `right`).
void appendWord(std::string& out, std::string_view s, std::string_view empty, std::size_t width, bool right) {
  const std::size_t len = s.empty() ? empty.size() : s.size();
  if (right && len < width) out.append(width - len, ' ');
  if (s.empty()) {
    out.append(empty);
  } else {
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      out.push_back(u > 0x20 && u < 0x7F ? c : '?');
    }
  }
  if (!right && len < width) out.append(width - len, ' ');
}

}  // namespace

void appendCabrilloQsoLine(std::string& line, const QsoRecord& r, std::string_view myCall, int year, int transmitter,
                           QsoFrequency f) {
  const bool phone = isPhoneMode(r.mode);
  line += "QSO: ";
  // The QSO's frequency in whole kHz when the logger knew it, else the band's edge.
  f = frequencyInBand(f, r.band);
  const long khz = f != 0 ? static_cast<long>(f / 10) : bandEdgeKhz(r.band);
  const std::size_t at = line.size();
  appendZeroFilled(line, khz, 1);
  if (line.size() - at < 5) line.insert(at, 5 - (line.size() - at), ' ');
  line += phone ? " PH " : " CW ";
  appendZeroFilled(line, year, 4);
  line += '-';
  appendZeroFilled(line, r.month, 2);
  line += '-';
  appendZeroFilled(line, r.day, 2);
  line += ' ';
  appendZeroFilled(line, r.time, 4);
  line += ' ';
  appendWord(line, myCall, "?", 13, false);
  line += ' ';
  appendWord(line, sentReport(r), "", 3, true);
  line += ' ';
  const std::size_t serialAt = line.size();
  appendZeroFilled(line, r.serialNumber(), 3);
  if (line.size() - serialAt < 6) line.append(6 - (line.size() - serialAt), ' ');
  line += ' ';
  // The call up to its first blank.
  const std::string_view call = r.callView();
  appendWord(line, call.substr(0, call.find(' ')), "?", 13, false);
  line += ' ';
  appendWord(line, receivedReport(r), "", 3, true);
  line += ' ';
  // The number as typed; a QSO logged without one shows 0.
  appendWord(line, trimmedText(r.rcvdView()), "0", transmitter < 0 ? 0 : 6, false);
  if (transmitter >= 0) {
    line += ' ';
    appendZeroFilled(line, transmitter, 1);
  }
}

std::string cabrilloQsoLine(const QsoRecord& r, std::string_view myCall, int year, int transmitter, QsoFrequency f) {
  std::string line;
  appendCabrilloQsoLine(line, r, myCall, year, transmitter, f);
  return line;
}

namespace {

// What the header says beyond the options: the own call, the contest's mode, the claimed
// score, and whether the QSOs are a station's several logs.
struct CabrilloHeader {
  std::string call;
  std::string mode;
  std::int64_t claimed = 0;
  bool station = false;
};

void writeHeader(LineWriter& out, const CabrilloOptions& o, const CabrilloHeader& h) {
  out.writeLine("START-OF-LOG: 3.0");
  out.writeLine("CALLSIGN: " + h.call);
  out.writeLine("CONTEST: CQ-WPX-" + h.mode);
  out.writeLine("CATEGORY-OPERATOR: " + (h.station && !o.operatorGiven ? std::string("MULTI-OP") : o.categoryOperator));
  out.writeLine("CATEGORY-ASSISTED: " + o.categoryAssisted);
  out.writeLine("CATEGORY-BAND: " + o.categoryBand);
  out.writeLine("CATEGORY-POWER: " + o.categoryPower);
  out.writeLine("CATEGORY-MODE: " + h.mode);
  out.writeLine("CATEGORY-TRANSMITTER: " + o.categoryTransmitter);
  if (!o.categoryOverlay.empty()) out.writeLine("CATEGORY-OVERLAY: " + o.categoryOverlay);
  out.writeLine("CLAIMED-SCORE: " + std::to_string(h.claimed));
  if (!o.operators.empty()) out.writeLine("OPERATORS: " + o.operators);
  out.writeLine("CREATED-BY: zumcbr (ZUM Rel. CQWPX 4.1v)");
}

// The end of a run: the summary line, and the status that says whether records were damaged
// (a torn last record counts among them: a QSO may be missing).
int finish(const std::string& cbrName, std::size_t qsos, std::int64_t claimed, std::size_t damaged, LineConsole& con) {
  con.write(cbrName + ": " + std::to_string(qsos) + " QSOs, claimed score " + std::to_string(claimed) + "\n");
  return damagedRecordsStatus("zumcbr", damaged, cbrName, con);
}

// One log file, streamed: a first read front to back gives the score and the mode for the
// header, a second the QSO lines in time order. Only the runs of the file, the prefixes
// worked and a book of calls of fixed size are kept, whatever the log's length.
int convertLog(const CabrilloOptions& o, const FileSystem& fs, LineConsole& con, const std::string& logName,
               const std::string& myCall) {
  const std::string binName = logName + ".bin";
  const std::string cbrName = logName + ".cbr";
  const QsoYears years(o, fs, binName);
  TimeOrderedLog log(fs, years);
  if (!openLogFile("zumcbr", binName, logName + ".frq", log, con)) return 1;
  CountryTable countries;
  if (!loadCountryFile("zumcbr", o, fs, countries, con)) return 1;
  CallBook calls(countries, kRememberedCalls);
  ClaimedScore score(calls, countries);
  ModeCount modes;
  log.scan([&](const QsoRecord& r, std::size_t) {
    score.add(r, years.of(r));
    modes.add(r);
  });
  CabrilloHeader header{myCall, contestMode("zumcbr", o, modes.cw, modes.total, con), score.score(), false};

  LineWriter out(fs);
  if (!out.create(cbrName)) throw IoError(kAccessDenied, cbrName);
  writeHeader(out, o, header);
  // A record the logger cannot have written is written as it stands (the file can still
  // be mended by hand) and named on stderr; the exit status then says the file is not clean.
  std::size_t damaged = 0;
  std::string line;
  log.inTimeOrder([&](const QsoRecord& q, QsoFrequency f) {
    const int year = years.of(q);
    if (noteDamagedRecord("zumcbr", q, year, "", con)) ++damaged;
    line.clear();
    appendCabrilloQsoLine(line, q, myCall, year, -1, f);
    out.writeLine(line);
  });
  out.writeLine("END-OF-LOG:");
  out.close();
  damaged += noteTornRecord("zumcbr", log, "", con);
  return finish(cbrName, log.size(), header.claimed, damaged, con);
}

// A station's several logs, or its stream on the network: merged in time order in memory.
int convertStation(const CabrilloOptions& o, const FileSystem& fs, LineConsole& con, const std::string& logName,
                   const std::string& myCall) {
  const std::string binName = logName + ".bin";
  const std::string cbrName = logName + ".cbr";
  // The logs: one file, several files (the positions of a station), or the station's stream.
  std::vector<std::string> names;
  std::vector<QsoLog> logs;
  // The year of a station's stream without a log file here: the day its first event was
  // stored, else this year (a stream without events has no QSOs to date).
  std::optional<DateTime> streamDate;
  std::vector<std::pair<std::size_t, const LogEntry*>> streamOrder;
  std::size_t torn = 0;  // the log files' torn last records
  if (!o.netServers.empty()) {
    const std::string stream = upper(logName);
    std::vector<std::string> events;
    std::string error;
    if (!validNetName(stream)) error = "not a log name of the network";
    std::int64_t firstStored = 0;
    // The station's credentials as the positions have them (zum.cfg, or the environment).
    NetLinkConfig link;
    link.servers = o.netServers;
    link.stream = stream;
    auto setting = [&](const char* env, const char* key) {
      const char* e = std::getenv(env);
      return e && *e ? std::string(e) : std::string(trimmedText(readConfigValue(fs, o.configFile, key).value_or("")));
    };
    link.credsFile = setting("ZUM_NETCREDS", "NETCREDS");
    link.token = setting("ZUM_NETTOKEN", "NETTOKEN");
    link.caFile = setting("ZUM_NETCA", "NETCA");
    if (!link.credsFile.empty()) link.credsFile = fs.resolve(link.credsFile).string();
    if (!link.caFile.empty()) link.caFile = fs.resolve(link.caFile).string();
    if (!error.empty() || !readNatsStream(link, events, error, &firstStored)) {
      con.writeError("zumcbr: the station's stream " + stream + ": " + error + "\n");
      return 1;
    }
    using std::chrono::system_clock;
    streamDate = localDateTime(firstStored ? firstStored : system_clock::to_time_t(system_clock::now()));
    StationView view("");
    std::size_t skipped = 0;
    for (const std::string& d : events) {
      if (auto e = decodeEvent(d)) view.apply(*e);
      else ++skipped;
    }
    if (skipped) con.writeError("zumcbr: " + std::to_string(skipped) + " events of the stream do not parse; skipped\n");
    for (const auto& [name, p] : view.positions()) {
      names.push_back(name);
      logs.push_back(p.qsos);
    }
    // The station's score counts in the stream's order, as the positions count it.
    for (const auto& [index, entry] : view.inStationOrder()) {
      const PositionLog* p = nullptr;
      std::size_t at = 0;
      for (const auto& [name, pos] : view.positions())
        if (at++ == index) p = &pos;
      streamOrder.emplace_back(index, &logs[index][static_cast<std::size_t>(entry - &p->qsos[0])]);
    }
    // A station that numbered its QSOs from its counter: the numbers given twice.
    const std::string serialMode = upper(trimmedText(readConfigValue(fs, o.configFile, "NETSERIAL").value_or("")));
    if (serialMode == "STATION" || serialMode == "BAND") {
      std::vector<PositionQsos> all;
      for (std::size_t i = 0; i < logs.size(); ++i) all.push_back({names[i], &logs[i]});
      for (const SerialDouble& d : serialDoubles(all, serialMode == "BAND"))
        con.writeError("zumcbr: " + serialDoubleText(d) + "\n");
    }
  } else {
    std::vector<std::string> args = {o.logArg};
    args.insert(args.end(), o.moreLogs.begin(), o.moreLogs.end());
    // The QSOs' years are the first log's, as the lines give them.
    const QsoYears years(o, fs, binName);
    for (const std::string& arg : args) {
      logs.emplace_back();
      names.push_back(baseLogName(arg));
      const std::string base = baseLogName(arg);
      if (!readLogFile("zumcbr", fs, base + ".bin", logs.back(), con, base + ".frq", years, base, torn)) return 1;
    }
  }
  const bool station = logs.size() > 1 || !o.netServers.empty();
  std::vector<PositionQsos> positions;
  for (std::size_t i = 0; i < logs.size(); ++i) positions.push_back({names[i], &logs[i]});
  // Multi-two and multi-multi: which transmitter made the QSO, from --tx.
  const bool txColumn = station && (o.categoryTransmitter == "TWO" || o.categoryTransmitter == "UNLIMITED");
  std::vector<int> txOfLog(logs.size(), 0);
  if (txColumn) {
    const int highest = o.categoryTransmitter == "TWO" ? 1 : 5;
    if (o.transmitterIds.empty()) {
      con.writeError("zumcbr: --transmitter " + o.categoryTransmitter +
                     " needs each position's transmitter id: --tx POS=ID,...\n");
      return 2;
    }
    for (const auto& [pos, id] : o.transmitterIds)
      if (id > highest) {
        con.writeError("zumcbr: --tx " + pos + "=" + std::to_string(id) + ": " + o.categoryTransmitter +
                       " has transmitter ids 0 to " + std::to_string(highest) + "\n");
        return 2;
      }
    for (std::size_t i = 0; i < logs.size(); ++i) {
      // A log file's position is its folder (RUN1/TEST), else its name.
      std::string key = upper(names[i]);
      if (o.netServers.empty()) {
        const std::size_t slash = key.find_last_of("/\\");
        if (slash != std::string::npos) {
          std::string folder = key.substr(0, slash);
          const std::size_t up = folder.find_last_of("/\\");
          key = up == std::string::npos ? folder : folder.substr(up + 1);
        }
      }
      auto it = std::find_if(o.transmitterIds.begin(), o.transmitterIds.end(),
                             [&](const auto& t) { return t.first == key; });
      if (it == o.transmitterIds.end()) {
        con.writeError("zumcbr: --tx gives no transmitter id for position " + key + "\n");
        return 2;
      }
      txOfLog[i] = it->second;
    }
  }
  // Every QSO in time order, with the number of the log (the transmitter) it came from.
  QsoLog log;
  std::vector<int> transmitters;
  for (const auto& [index, entry] : inTimeOrder(positions)) {
    log.append(entry->qso, entry->frequency);
    transmitters.push_back(static_cast<int>(index));
  }
  CountryTable countries;
  if (!loadCountryFile("zumcbr", o, fs, countries, con)) return 1;
  // A station's score: each call once a band and each prefix once, for the station (from the
  // stream, in the order the positions counted it).
  std::int64_t claimed = 0;
  if (!o.netServers.empty()) {
    claimed = scoreInOrder(countries, names, streamOrder).score();
  } else {
    claimed = scoreStation(countries, positions).score();
  }
  const std::string mode = contestMode("zumcbr", o, log, con);
  const QsoYears years(o, fs, binName, streamDate);

  LineWriter out(fs);
  if (!out.create(cbrName)) throw IoError(kAccessDenied, cbrName);
  writeHeader(out, o, CabrilloHeader{myCall, mode, claimed, station});
  // A record the logger cannot have written is written as it stands (the file can still
  // be mended by hand) and named on stderr; the exit status then says the file is not clean.
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const QsoRecord& q = log[i].qso;
    const int year = years.of(q);
    if (noteDamagedRecord("zumcbr", q, year, station ? names[static_cast<std::size_t>(transmitters[i])] : "", con))
      ++damaged;
    out.writeLine(cabrilloQsoLine(q, myCall, year, txColumn ? txOfLog[static_cast<std::size_t>(transmitters[i])] : -1,
                                  log[i].frequency));
  }
  out.writeLine("END-OF-LOG:");
  out.close();
  return finish(cbrName, log.size(), claimed, damaged + torn, con);
}

}  // namespace

int runZumcbr(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& con) {
  if (auto rc = answerInfoOption("zumcbr", args, cabrilloUsage(), con)) return *rc;
  CabrilloOptions o;
  std::optional<std::string> err = parseCabrilloArgs(args, o);
  return runLogProgram("zumcbr", err, o.help, o.logArg, cabrilloUsage(), con, [&](const std::string& logName) {
    std::optional<std::string> myCall = ownCall("zumcbr", o, fs, con);
    if (!myCall) return 1;
    if (o.netServers.empty() && o.moreLogs.empty()) return convertLog(o, fs, con, logName, *myCall);
    return convertStation(o, fs, con, logName, *myCall);
  });
}

}  // namespace zum
