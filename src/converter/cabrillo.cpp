#include "converter/cabrillo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "converter/log_files.h"
#include "country/country.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "net/event.h"
#include "net/station_score.h"
#include "net/station_view.h"
#include "platform/net_link.h"
#include "platform/machine.h"
#include "tools/text_ops.h"

namespace zum {

namespace {

constexpr std::array<int, kBandCount> kBandEdges = {1800, 3500, 7000, 14000, 21000, 28000};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string_view s) { return UpperText(s).str(); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isPhone(std::uint8_t mode) { return mode == 0 || mode == 2; }

// A field of a QSO line is one word of printable ASCII: other bytes become "?", and an
// empty field is written as `empty` so that the columns stay in place.
std::string field(std::string_view s, std::string_view empty) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    out.push_back(u > 0x20 && u < 0x7F ? c : '?');
  }
  if (out.empty()) out = empty;
  return out;
}

void pad(std::string& out, std::string_view s, std::size_t width, bool right) {
  if (right && s.size() < width) out.append(width - s.size(), ' ');
  out.append(s);
  if (!right && s.size() < width) out.append(width - s.size(), ' ');
}

std::string zeroFilled(long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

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
      {"--mode", &CabrilloOptions::mode, {"CW", "SSB"}},
  };
  return kChoices;
}

// A call sign as the header and the QSO lines take it: one word of printable ASCII.
bool plausibleCall(std::string_view s) {
  if (s.empty() || s.size() > 13) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

}  // namespace

std::string cabrilloUsage() {
  return "usage: zumcbr [options] <log name> [<log name> ...]\n"
         "  writes <log name>.cbr (Cabrillo 3.0) from <log name>.bin; several logs (the\n"
         "  positions of a multi-op station) are merged in time order\n"
         "  --net URL[,URL...]   the station's QSOs from its NATS stream <log name> instead\n"
         "  --call CALL          own call (default: MYCALL of zum.cfg)\n"
         "  --year YYYY          year of the QSOs (default: from the log file's date)\n"
         "  --mode CW|SSB        the contest (default: the mode of most QSOs)\n"
         "  --operator SINGLE-OP|MULTI-OP|CHECKLOG        (default SINGLE-OP)\n"
         "  --assisted ASSISTED|NON-ASSISTED              (default NON-ASSISTED)\n"
         "  --band ALL|160M|80M|40M|20M|15M|10M           (default ALL)\n"
         "  --power HIGH|LOW|QRP                          (default HIGH)\n"
         "  --transmitter ONE|TWO|LIMITED|UNLIMITED|SWL   (default ONE)\n"
         "  --overlay CLASSIC|ROOKIE|TB-WIRES|YOUTH|NOVICE-TECH|YL|OVER-50\n"
         "  --operators \"CALL CALL ...\"   the operators of a multi-op station\n"
         "  --cty FILE           country file (default cqww.dat)\n"
         "  --config FILE        configuration file (default zum.cfg)\n";
}

std::optional<std::string> parseCabrilloArgs(const std::vector<std::string>& args, CabrilloOptions& o) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (optionsEnd || a.empty() || a[0] != '-') {
      if (o.logArg.empty()) o.logArg = a;
      else o.moreLogs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    bool known = false;
    for (const Choice& c : choices()) {
      if (a != c.option) continue;
      known = true;
      if (!takeValue()) return a + " needs a value";
      std::string v = upper(value);
      if (std::find(c.values.begin(), c.values.end(), v) == c.values.end()) return a + ": not one of its values: " + value;
      o.*c.member = v;
      if (c.option == std::string_view("--operator")) o.operatorGiven = true;
    }
    if (known) continue;
    if (a == "--net") {
      if (!takeValue()) return a + " needs a value";
      for (std::size_t at = 0; at <= value.size();) {
        std::size_t end = std::min(value.find(',', at), value.size());
        std::string url(trimmed(std::string_view(value).substr(at, end - at)));
        if (!url.empty()) o.netServers.push_back(url.find("://") == std::string::npos ? "nats://" + url : url);
        at = end + 1;
      }
      if (o.netServers.empty()) return "--net: no server";
      continue;
    }
    if (a == "--call" || a == "--operators" || a == "--cty" || a == "--config" || a == "--year") {
      if (!takeValue()) return a + " needs a value";
      if (a == "--call") {
        o.call = upper(trimmed(value));
        if (!plausibleCall(o.call)) return "--call: not a call sign: " + value;
      } else if (a == "--operators") {
        o.operators = upper(trimmed(value));
        if (!std::all_of(o.operators.begin(), o.operators.end(), [](char c) { return c == ' ' || plausibleCall(std::string_view(&c, 1)); })) {
          return "--operators: call signs separated by blanks: " + value;
        }
      } else if (a == "--cty") {
        o.countryFile = value;
      } else if (a == "--config") {
        o.configFile = value;
      } else {
        int y = 0;
        auto res = std::from_chars(value.data(), value.data() + value.size(), y);
        if (res.ec != std::errc() || res.ptr != value.data() + value.size() || y < 1900 || y > 9999) {
          return "--year: not a year: " + value;
        }
        o.year = y;
      }
      continue;
    }
    return "unknown option: " + args[i];
  }
  return std::nullopt;
}

std::optional<std::string> readMyCall(const FileSystem& fs, std::string_view configFile) {
  LineReader in(fs);
  if (!in.open(configFile)) return std::nullopt;
  std::optional<std::string> call;
  while (!in.eof()) {
    std::string line = in.readLine();
    if (!line.empty() && line[0] == ';') continue;
    if (auto semi = line.find(';'); semi != std::string::npos) line.erase(semi);
    KeyValue kv = SplitKeyValue(line);
    if (UpperText(kv.key).view() != "MYCALL") continue;
    call = UpperText(kv.value.view().substr(0, 32)).str();
  }
  in.close();
  return call;
}

int bandEdgeKhz(int band) {
  // The logger stores codes 0..5 only; another code has no frequency and is written as 0.
  if (band < 0 || band >= kBandCount) return 0;
  return kBandEdges[static_cast<std::size_t>(band)];
}

int qsoYear(int month, int fileYear, int fileMonth) { return month > fileMonth ? fileYear - 1 : fileYear; }

std::string cabrilloQsoLine(const QsoRecord& r, std::string_view myCall, int year, int transmitter) {
  const bool phone = isPhone(r.mode);
  std::string line = "QSO: ";
  pad(line, std::to_string(bandEdgeKhz(r.band)), 5, true);
  line += phone ? " PH " : " CW ";
  line += zeroFilled(year, 4) + "-" + zeroFilled(r.month, 2) + "-" + zeroFilled(r.day, 2) + " ";
  line += zeroFilled(r.time, 4) + " ";
  pad(line, field(myCall, "?"), 13, false);
  line += ' ';
  pad(line, phone ? "59" : "599", 3, true);
  line += ' ';
  pad(line, zeroFilled(r.serial, 3), 6, false);
  line += ' ';
  LogEntry e = makeEntry(r);
  pad(line, field(e.callText.view(), "?"), 13, false);
  line += ' ';
  // The report received from its index; an index outside the table counts as 599 / 59.
  std::string_view rst = r.rstIndex <= 8 ? (phone ? kPhoneReports[r.rstIndex] : kCwReports[r.rstIndex]) : (phone ? "59" : "599");
  pad(line, trimmed(rst), 3, true);
  line += ' ';
  // The number as typed; a QSO logged without one shows 0.
  const auto rcvd = field(trimmed(r.rcvdView()), "0");
  if (transmitter < 0) {
    line += rcvd;
  } else {
    pad(line, rcvd, 6, false);
    line += " " + std::to_string(transmitter);
  }
  return line;
}

int runZumcbr(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& con) {
  CabrilloOptions o;
  if (auto err = parseCabrilloArgs(args, o)) {
    con.writeError("zumcbr: " + *err + "\n" + cabrilloUsage());
    return 2;
  }
  if (o.help || o.logArg.empty()) {
    con.write(cabrilloUsage());
    con.flush();
    return 0;
  }
  const std::string logName = baseLogName(o.logArg);
  const std::string binName = logName + ".bin";
  const std::string cbrName = logName + ".cbr";
  try {
    std::string myCall = o.call;
    if (myCall.empty()) {
      std::string cfg = readMyCall(fs, o.configFile).value_or("");
      myCall = std::string(trimmed(cfg));
      if (myCall.empty()) {
        con.writeError("zumcbr: no call sign: set MYCALL in " + o.configFile + " or give --call\n");
        return 1;
      }
      if (!plausibleCall(myCall)) {
        con.writeError("zumcbr: MYCALL of " + o.configFile + " is not a call sign: " + myCall + "\n");
        return 1;
      }
    }

    // The logs: one file, several files, or the station's stream.
    std::vector<std::string> names;
    std::vector<QsoLog> logs;
    if (!o.netServers.empty()) {
      std::string stream = upper(baseLogName(o.logArg));
      std::vector<std::string> events;
      std::string error;
      if (!validNetName(stream) || !readNatsStream(o.netServers, stream, events, error)) {
        con.writeError("zumcbr: the station's stream " + stream + ": " + (error.empty() ? "not a log name" : error) + "\n");
        return 1;
      }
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
    } else {
      std::vector<std::string> args = {o.logArg};
      args.insert(args.end(), o.moreLogs.begin(), o.moreLogs.end());
      for (const std::string& arg : args) {
        const std::string name = baseLogName(arg) + ".bin";
        LogReader reader(fs);
        if (!reader.open(name)) {
          con.writeError("zumcbr: " + name + ": log file not found\n");
          return 1;
        }
        QsoLog one;
        one.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, reader.sizeInRecords())));
        QsoRecord r;
        while (reader.next(r)) one.append(r);
        reader.close();
        names.push_back(baseLogName(arg));
        logs.push_back(std::move(one));
      }
    }
    const bool station = logs.size() > 1 || !o.netServers.empty();
    std::vector<PositionQsos> positions;
    for (std::size_t i = 0; i < logs.size(); ++i) positions.push_back({names[i], &logs[i]});
    // Every QSO in time order, with the number of the log (the transmitter) it came from.
    QsoLog log;
    std::vector<int> transmitters;
    for (const auto& [index, entry] : inTimeOrder(positions)) {
      log.append(entry->qso);
      transmitters.push_back(static_cast<int>(index));
    }

    CountryTable countries;
    CountryLoadReport loaded;
    if (!countries.loadFile(fs, o.countryFile, loaded)) {
      con.writeError("zumcbr: cannot read the country file " + o.countryFile + " (give it with --cty)\n");
      return 1;
    }
    // The score as the logger's recalculation gives it: points and new prefixes from the
    // country file, in log order.
    // A station's several logs: each call once a band, each prefix once, for the station.
    std::int64_t claimed = 0;
    if (station) {
      claimed = scoreStation(countries, positions).score();
    } else {
      ScoreTables score(countries);
      score.recalculate(log);
      claimed = static_cast<std::int64_t>(score.totalPoints()) * score.totalPrefixes();
    }

    std::size_t cw = 0;
    for (const auto& e : log) cw += isPhone(e.qso.mode) ? 0 : 1;
    std::string mode = o.mode;
    if (mode.empty()) mode = cw * 2 >= log.size() ? "CW" : "SSB";
    if (o.mode.empty() && cw != 0 && cw != log.size()) {
      con.writeError("zumcbr: the log holds " + std::to_string(cw) + " CW and " + std::to_string(log.size() - cw) +
                     " phone QSOs; CONTEST is CQ-WPX-" + mode + " (choose with --mode)\n");
    }

    int fileYear = 0, fileMonth = 12;
    if (o.year) {
      fileYear = *o.year;
    } else if (auto d = fileModifiedDate(fs, o.netServers.empty() ? binName : std::string())) {
      fileYear = d->year;
      fileMonth = d->month;
    }

    LineWriter out(fs);
    if (!out.create(cbrName)) throw IoError(kAccessDenied, cbrName);
    out.writeLine("START-OF-LOG: 3.0");
    out.writeLine("CALLSIGN: " + myCall);
    out.writeLine("CONTEST: CQ-WPX-" + mode);
    out.writeLine("CATEGORY-OPERATOR: " + (station && !o.operatorGiven ? std::string("MULTI-OP") : o.categoryOperator));
    out.writeLine("CATEGORY-ASSISTED: " + o.categoryAssisted);
    out.writeLine("CATEGORY-BAND: " + o.categoryBand);
    out.writeLine("CATEGORY-POWER: " + o.categoryPower);
    out.writeLine("CATEGORY-MODE: " + mode);
    out.writeLine("CATEGORY-TRANSMITTER: " + o.categoryTransmitter);
    if (!o.categoryOverlay.empty()) out.writeLine("CATEGORY-OVERLAY: " + o.categoryOverlay);
    out.writeLine("CLAIMED-SCORE: " + std::to_string(claimed));
    if (!o.operators.empty()) out.writeLine("OPERATORS: " + o.operators);
    out.writeLine("CREATED-BY: zumcbr (ZUM Rel. CQWPX 4.1v)");
    // Multi-two and multi-multi: which transmitter made the QSO (the log's number).
    const bool txColumn = station && (o.categoryTransmitter == "TWO" || o.categoryTransmitter == "UNLIMITED");
    for (std::size_t i = 0; i < log.size(); ++i) {
      const QsoRecord& q = log[i].qso;
      int year = o.year ? *o.year : qsoYear(q.month, fileYear, fileMonth);
      out.writeLine(cabrilloQsoLine(q, myCall, year, txColumn ? transmitters[i] : -1));
    }
    out.writeLine("END-OF-LOG:");
    out.close();
    con.write(cbrName + ": " + std::to_string(log.size()) + " QSOs, claimed score " + std::to_string(claimed) + "\n");
  } catch (const IoError& e) {
    con.writeError(formatIoErrorReport(e) + "\n");
    con.flush();
    return e.code();
  }
  con.flush();
  return 0;
}

}  // namespace zum
