/*
 * Turns the command line, the configuration file and a log file into the checked inputs a
 * converter needs, and holds the rules it applies to records. runLogProgram is the outer frame: it
 * settles usage errors and help before the caller's body runs, and turns an IoError thrown there
 * into an exit status. The body can then find the own call, read the log, load the country file
 * and choose the mode; a helper that fails writes its own message, so the caller just stops. Year
 * comes before damage: QsoYears gives a record's year, recordDamage needs it to check the day, and
 * the count of damaged records becomes the final status.
 */
#include "converter/contest_log.h"

#include <algorithm>
#include <charconv>

#include "converter/log_files.h"
#include "logger/wpx_prefix.h"
#include "platform/machine.h"
#include "tools/text_ops.h"

namespace zum {

namespace {

std::string upper(std::string_view s) { return UpperText(s).str(); }

std::string prefixed(std::string_view program, const std::string& text) { return std::string(program) + ": " + text + "\n"; }

}  // namespace

std::optional<std::string> parseCommandLine(const std::vector<std::string>& args, const std::vector<ValueOption>& options,
                                            std::vector<std::string>& positional, bool& help) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // An empty word counts as positional, which also keeps a[0] from being read on it. A lone "-"
    // goes on as an option and ends as unknown.
    if (optionsEnd || a.empty() || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      help = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    // The split is at the first "=", so a value may hold more of them: "--tx=A=1" gives the name
    // "--tx" and the value "A=1". "--call=" carries an empty value and does not take the next
    // word.
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    auto opt = std::find_if(options.begin(), options.end(), [&](const ValueOption& o) { return o.name == a; });
    if (opt == options.end()) return "unknown option: " + args[i];
    if (!hasValue) {
      if (i + 1 >= args.size()) return a + " needs a value";
      // The next word is taken whatever it looks like, even one that starts with "-", and the
      // index moves on so that it is not read again as an argument.
      value = args[++i];
    }
    if (auto err = opt->take(value)) return err;
  }
  return std::nullopt;
}

int runLogProgram(std::string_view program, const std::optional<std::string>& commandLineError, bool help,
                  const std::string& logArg, const std::string& usage, LineConsole& con,
                  const std::function<int(const std::string& logName)>& body) {
  // The order matters: a wrong command line wins over -h, and -h is answered before the log name
  // is asked for, so help works without one.
  if (commandLineError) {
    con.writeError(std::string(program) + ": " + *commandLineError + "\n" + usage);
    return 2;
  }
  if (help) {
    con.write(usage);
    con.flush();
    return 0;
  }
  if (logArg.empty()) {
    con.writeError(std::string(program) + ": no log name\n" + usage);
    return 2;
  }
  int status = 0;
  try {
    status = body(baseLogName(logArg));
  } catch (const IoError& e) {
    con.writeError(formatIoErrorReport(e) + "\n");
    status = e.code();
  }
  // Reached after a failure too, so output the body wrote before the error is still flushed.
  con.flush();
  return status;
}

// The returned functions write into o through a reference, so o must outlive the list.
std::vector<ValueOption> logOptions(LogOptions& o) {
  return {
      {"--call",
       [&o](const std::string& v) -> std::optional<std::string> {
         o.call = upper(trimmedText(v));
         if (!plausibleCall(o.call)) return "--call: not a call sign: " + v;
         return std::nullopt;
       }},
      {"--year",
       [&o](const std::string& v) -> std::optional<std::string> {
         int y = 0;
         auto res = std::from_chars(v.data(), v.data() + v.size(), y);
         // from_chars stops at the first character that is no digit, so the end pointer is checked
         // as well: "2024x" parses as 2024 but is refused. An empty value fails through ec.
         if (res.ec != std::errc() || res.ptr != v.data() + v.size() || y < 1900 || y > 9999) return "--year: not a year: " + v;
         o.year = y;
         return std::nullopt;
       }},
      {"--mode",
       [&o](const std::string& v) -> std::optional<std::string> {
         std::string m = upper(v);
         if (m != "CW" && m != "SSB") return "--mode: not one of its values: " + v;
         o.mode = m;
         return std::nullopt;
       }},
      {"--cty",
       [&o](const std::string& v) -> std::optional<std::string> {
         o.countryFile = v;
         return std::nullopt;
       }},
      {"--config",
       [&o](const std::string& v) -> std::optional<std::string> {
         o.configFile = v;
         return std::nullopt;
       }},
  };
}

std::string_view trimmedText(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool plausibleCall(std::string_view s) {
  if (s.empty() || s.size() > 13) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

std::optional<std::string> readConfigValue(const FileSystem& fs, std::string_view configFile, std::string_view key) {
  LineReader in(fs);
  if (!in.open(configFile)) return std::nullopt;
  // Stays unset when the key never appears, whereas a key with nothing after it gives an empty
  // text.
  std::optional<std::string> value;
  while (!in.eof()) {
    std::string line = in.readLine();
    if (!line.empty() && line[0] == ';') continue;
    if (auto semi = line.find(';'); semi != std::string::npos) line.erase(semi);
    KeyValue kv = SplitKeyValue(line);
    // The file's key is put in capitals but the argument is not, so a caller passing a lower-case
    // key finds nothing. The loop runs on after a match, which lets a later line replace the
    // value.
    if (UpperText(kv.key).view() != key) continue;
    value = std::string(kv.value.view());
  }
  in.close();
  return value;
}

std::optional<std::string> readMyCall(const FileSystem& fs, std::string_view configFile) {
  std::optional<std::string> call = readConfigValue(fs, configFile, "MYCALL");
  if (call) *call = UpperText(std::string_view(*call).substr(0, 32)).str();
  return call;
}

std::optional<std::string> ownCall(std::string_view program, const LogOptions& o, const FileSystem& fs, LineConsole& con) {
  if (!o.call.empty()) return o.call;
  // A missing file, a missing key and a blank value all become an empty text here and share one
  // message.
  std::string cfg = readMyCall(fs, o.configFile).value_or("");
  std::string call(trimmedText(cfg));
  if (call.empty()) {
    con.writeError(prefixed(program, "no call sign: set MYCALL in " + o.configFile + " or give --call"));
    return std::nullopt;
  }
  if (!plausibleCall(call)) {
    con.writeError(prefixed(program, "MYCALL of " + o.configFile + " is not a call sign: " + call));
    return std::nullopt;
  }
  return call;
}

namespace {

void logNotFound(std::string_view program, const std::string& binName, LineConsole& con) {
  con.writeError(prefixed(program, binName + ": log file not found"));
}

}  // namespace

bool openLogFile(std::string_view program, const std::string& binName, std::string_view frqName, TimeOrderedLog& log,
                 LineConsole& con) {
  if (log.open(binName, frqName)) return true;
  logNotFound(program, binName, con);
  return false;
}

bool readLogFile(std::string_view program, const FileSystem& fs, const std::string& binName, QsoLog& log,
                 LineConsole& con, std::string_view frqName) {
  LogReader reader(fs);
  if (!reader.open(binName)) {
    logNotFound(program, binName, con);
    return false;
  }
  const std::vector<QsoFrequency> freqs = frqName.empty() ? std::vector<QsoFrequency>() : readFrequencies(fs, frqName);
  // The log is cleared after the open has succeeded, so on a failure the caller's log keeps what
  // it held.
  log.clear();
  // A negative size is raised to 0 first, as the cast would turn it into a huge reservation.
  log.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, reader.sizeInRecords())));
  // Frequencies pair with records by position: log.size() before the append is the index of the
  // record at hand. With 3 frequencies and 5 records the last two get 0, meaning unknown.
  QsoRecord r;
  while (reader.next(r)) log.append(r, log.size() < freqs.size() ? freqs[log.size()] : 0);
  reader.close();
  return true;
}

bool loadCountryFile(std::string_view program, const LogOptions& o, const FileSystem& fs, CountryTable& countries,
                     LineConsole& con) {
  CountryLoadReport loaded;
  if (countries.loadFile(fs, o.countryFile, loaded)) return true;
  con.writeError(prefixed(program, "cannot read the country file " + o.countryFile + " (give it with --cty)"));
  return false;
}

bool isPhoneMode(std::uint8_t mode) { return mode == 0 || mode == 2; }

std::string printableWord(std::string_view s, std::string_view empty) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    // A blank inside the text becomes "?" too, so "A B" gives "A?B" and the field stays one word.
    out.push_back(u > 0x20 && u < 0x7F ? c : '?');
  }
  if (out.empty()) out = std::string(empty);
  return out;
}

// The digits are collected from the last to the first and written back in reverse; the sign counts
// towards the width. For v = -5 and width 4 there is one digit, then "-", two zeros and "5":
// "-005". A longer number is not cut.
void appendZeroFilled(std::string& out, long v, int width) {
  char digits[24];
  int n = 0;
  // Negating in unsigned arithmetic keeps the smallest long from overflowing.
  unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out.push_back('-');
  for (int i = n + (v < 0 ? 1 : 0); i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

std::string_view sentReport(const QsoRecord& r) { return isPhoneMode(r.mode) ? "59" : "599"; }

std::string_view receivedReport(const QsoRecord& r) {
  const bool phone = isPhoneMode(r.mode);
  // The index comes straight from the record, so it is checked before it reaches the tables.
  if (r.rstIndex > 8) return phone ? "59" : "599";
  return trimmedText(phone ? kPhoneReports[r.rstIndex] : kCwReports[r.rstIndex]);
}

void ModeCount::add(const QsoRecord& r) {
  cw += isPhoneMode(r.mode) ? 0 : 1;
  ++total;
}

std::string contestMode(std::string_view program, const LogOptions& o, const QsoLog& log, LineConsole& con) {
  std::size_t cw = 0;
  for (const auto& e : log) cw += isPhoneMode(e.qso.mode) ? 0 : 1;
  return contestMode(program, o, cw, log.size(), con);
}

std::string contestMode(std::string_view program, const LogOptions& o, std::size_t cw, std::size_t total,
                        LineConsole& con) {
  if (!o.mode.empty()) return o.mode;
  // Doubling avoids a fraction: 5 CW of 10 gives CW, 4 of 10 gives SSB. An empty log gives CW,
  // without a note.
  std::string mode = cw * 2 >= total ? "CW" : "SSB";
  if (cw != 0 && cw != total) {
    con.writeError(prefixed(program, "the log holds " + std::to_string(cw) + " CW and " + std::to_string(total - cw) +
                                         " phone QSOs; CONTEST is CQ-WPX-" + mode + " (choose with --mode)"));
  }
  return mode;
}

void ClaimedScore::add(const QsoRecord& r) {
  // The logger's points step: a QSO on one of the bands, not with the own country.
  const std::uint16_t ci = countries_.CountryOfCall(r);
  const bool onBand = r.band < kBandCount;
  // The own country brings no points, but its prefix still goes through the step below.
  if (onBand && ci != countries_.table().HomeCountry()) points_ += rules_.pointsOfCountry(ci, r.band);
  // Its multiplier step: the prefix as the logger keeps it (six characters, never one that
  // starts with a blank).
  const ShortString<6> p(wpxPrefix(r).view());
  if (p.empty() || p.view()[0] == ' ') return;
  // The length followed by the bytes packs a prefix into one number: "DL1" becomes 0x03444C31. Six
  // characters and the length take 7 bytes, so 64 bits suffice.
  std::uint64_t id = p.size();
  for (char c : p.view()) id = (id << 8) | static_cast<unsigned char>(c);
  const std::int32_t key = qsoTimeKey(r);
  auto [it, added] = firsts_.try_emplace(id, First{key, onBand});
  // The record with the lowest time key decides whether the prefix counts, so records may come in
  // any order; on equal keys the one added first stays.
  if (!added && key < it->second.key) it->second = First{key, onBand};
}

std::int32_t ClaimedScore::prefixes() const {
  std::int32_t n = 0;
  for (const auto& [id, first] : firsts_) n += first.onBand ? 1 : 0;
  return n;
}

// For a file last written in January 2024, a December QSO gives 2023 and a January one 2024. The
// rule reaches back one year at most.
int qsoYear(int month, int fileYear, int fileMonth) { return month > fileMonth ? fileYear - 1 : fileYear; }

QsoYears::QsoYears(const LogOptions& o, const FileSystem& fs, std::string_view binName,
                   std::optional<DateTime> withoutFile)
    : fixed_(o.year) {
  // With a fixed year the file's date is never looked up.
  if (fixed_) return;
  std::optional<DateTime> d = fileModifiedDate(fs, binName);
  if (!d) d = withoutFile;
  // Without any date the year stays 0 and the month 12, so months 1 to 12 all give year 0.
  if (d) {
    fileYear_ = d->year;
    fileMonth_ = d->month;
  }
}

std::optional<std::string> recordDamage(const QsoRecord& r, int year) {
  // The month must be checked first, since daysInMonth is called with it next. The first fault
  // found is the one reported.
  if (r.month < 1 || r.month > 12) return "month " + std::to_string(r.month);
  if (r.day < 1 || r.day > daysInMonth(year, r.month)) {
    return "day " + std::to_string(r.day) + " of month " + std::to_string(r.month);
  }
  if (!isClockTime(r.time)) return "time " + std::to_string(r.time);
  if (r.band >= kBandCount) return "band " + std::to_string(r.band);
  return std::nullopt;
}

std::string damagedRecordLine(std::string_view program, int serial, std::string_view logName, std::string_view damage) {
  std::string line = std::string(program) + ": damaged record, serial " + std::to_string(serial);
  if (!logName.empty()) line.append(" of ").append(logName);
  line.append(": ").append(damage).append("\n");
  return line;
}

std::string tornRecordLine(std::string_view program, std::size_t wholeRecords, std::string_view logName,
                           std::size_t bytes) {
  std::string line = std::string(program) + ": torn record after record " + std::to_string(wholeRecords);
  if (!logName.empty()) line.append(" of ").append(logName);
  line.append(": ").append(std::to_string(bytes)).append(" of ").append(std::to_string(kQsoRecordSize));
  line.append(" bytes, left out\n");
  return line;
}

// Returns true for a damaged record so that the caller can count it and pass the total to
// damagedRecordsStatus.
bool noteDamagedRecord(std::string_view program, const QsoRecord& r, int year, std::string_view logName,
                       LineConsole& con) {
  std::optional<std::string> damage = recordDamage(r, year);
  if (!damage) return false;
  con.writeError(damagedRecordLine(program, r.serialNumber(), logName, *damage));
  return true;
}

int damagedRecordsStatus(std::string_view program, std::size_t damaged, const std::string& fileName, LineConsole& con) {
  if (damaged == 0) return 0;
  con.writeError(std::string(program) + ": " + std::to_string(damaged) + " damaged records in " + fileName +
                 ": mend them before the log is sent\n");
  return kExitDamagedRecords;
}

}  // namespace zum
