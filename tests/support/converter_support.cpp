/*
 * Makes binary fixtures, runs programs on them in child processes and takes their output apart for
 * checking. Records from qso() or contestWeekend() become bytes in logBytes(), which a test puts
 * in a folder. runProgram() and runOnTerminal() then start a program there and hand back its exit
 * code and output. parseAdif(), crlfLines() and frequenciesIn() turn what it wrote into values a
 * test can compare.
 */
#include "converter_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <fstream>
#include <sstream>

namespace zum::test {

namespace fs = std::filesystem;

// Every record gets the same date, time and points, so tests differ just in the arguments. The
// casts narrow without a check: serial 65536 would be stored as 0.
QsoRecord qso(std::string_view call, int serial, int band, int mode, std::string_view rcvd) {
  QsoRecord r;
  r.month = 5;
  r.day = 30;
  r.time = 1234;
  r.setCall(call);
  r.setRcvdNumber(rcvd);
  r.band = static_cast<std::uint8_t>(band);
  r.mode = static_cast<std::uint8_t>(mode);
  r.serial = static_cast<std::uint16_t>(serial);
  r.points = 1;
  return r;
}

std::string logBytes(const std::vector<QsoRecord>& records) {
  std::string out;
  for (const auto& r : records) {
    QsoBytes b = encodeQso(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

std::string frequencyBytes(const std::vector<QsoFrequency>& frequencies) {
  std::string out;
  for (QsoFrequency f : frequencies) {
    auto b = encodeFrequency(f);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

std::vector<QsoFrequency> frequenciesIn(const TempDir& dir, const std::string& name) {
  std::string bytes = dir.read(name);
  std::vector<QsoFrequency> out;
  // The condition asks for a whole record beyond i, which keeps each decode inside the buffer. A
  // shorter tail is dropped, and a file that is missing or empty gives no frequencies.
  for (std::size_t i = 0; i + kFrequencyRecordSize <= bytes.size(); i += kFrequencyRecordSize)
    out.push_back(decodeFrequency(reinterpret_cast<const std::uint8_t*>(bytes.data() + i)));
  return out;
}

std::vector<AdifRecord> parseAdif(const std::string& text, std::vector<std::string>& faults, AdifRecord* header) {
  std::vector<AdifRecord> records;
  AdifRecord current;
  // In ADIF a first character other than '<' means that a header comes first; a text starting with
  // '<' goes straight to its records.
  bool inHeader = !text.empty() && text[0] != '<';
  std::size_t i = 0;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  while ((i = text.find('<', i)) != std::string::npos) {
    std::size_t close = text.find('>', i);
    if (close == std::string::npos) {
      faults.push_back("a tag without its >");
      break;
    }
    std::string tag = upper(text.substr(i + 1, close - i - 1));
    i = close + 1;
    if (tag == "EOH") {
      if (!inHeader && header != nullptr) faults.push_back("<EOH> without a header");
      if (header != nullptr) *header = current;
      current.clear();
      inHeader = false;
      continue;
    }
    if (tag == "EOR") {
      if (inHeader) faults.push_back("<EOR> in the header");
      records.push_back(current);
      current.clear();
      continue;
    }
    std::size_t colon = tag.find(':');
    if (colon == std::string::npos) {
      faults.push_back("no length: <" + tag + ">");
      continue;
    }
    std::string name = tag.substr(0, colon);
    std::string rest = tag.substr(colon + 1);
    // The length ends at a second colon, if there is one: "CALL:6:S" leaves "6:S" here, and 6 is
    // read. Without a type the search finds nothing and the whole rest is the number.
    std::size_t len = static_cast<std::size_t>(std::stoul(rest.substr(0, rest.find(':'))));
    if (i + len > text.size()) {
      faults.push_back("<" + tag + "> runs past the end");
      break;
    }
    if (current.count(name)) faults.push_back("twice in one record: " + name);
    current[name] = text.substr(i, len);
    // Stepping over the value by its length keeps a '<' inside it from being taken for a tag. In
    // "<CALL:6>JA1ABC<EOR>" the value starts at 8 and the search goes on at 14, on the <EOR>.
    i += len;
  }
  if (!current.empty()) faults.push_back("fields after the last <EOR>");
  return records;
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // A CR LF at the very end adds no empty line after it, and an empty text gives no lines at all.
  // "a\r\n\r\nb" gives "a", an empty line and the marked "b".
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

void setModifiedDate(const std::filesystem::path& file, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // A negative value makes mktime work out whether summer time holds on that day; a fixed 0 could
  // move the hour.
  tm.tm_isdst = -1;
  auto sys = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  // The file clock may count from another epoch than the system clock, so the time point has to be
  // converted.
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(sys));
}

std::string memoBytes(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    MemoBytes b = encodeMemo(t);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// Each minute of the weekend gets a weight, the weights are summed up, and the QSOs are spread
// evenly over that sum, so busy minutes receive more of them. Times therefore never run backwards
// while the serials count up from 1. The order of the random draws is part of the result: an added
// or removed draw changes everything after it for a given seed.
std::vector<QsoRecord> contestWeekend(int count, unsigned seed) {
  std::mt19937 rng(seed);
  // Call areas of all continents; with the area's digit they make some 400 prefixes, the
  // near ones worked most.
  static const std::vector<std::string> kAreas = {
      "JA", "JH", "JR", "JE", "7K", "HL", "DS", "BV", "BY", "VU", "UA9", "YB", "9M", "HS", "4X",
      "W",  "K",  "N",  "AA", "KB", "VE", "XE", "KH", "CO", "DL", "G",  "F",  "I",  "EA", "OK",
      "SP", "OH", "SM", "UA", "9A", "YU", "ON", "PA", "LY", "VK", "ZL", "LU", "PY", "CE", "ZS", "CN"};
  // The operating minutes of the 48 hours, each weighted by its rate.
  std::vector<double> weight(48 * 60);
  std::uniform_real_distribution<double> jitter(0.6, 1.4);
  for (std::size_t m = 0; m < weight.size(); ++m) {
    int hour = static_cast<int>(m / 60) % 24;
    // The long breaks run from 4:00 to 7:30 and from 27:00 to 30:00, counted from the start. The
    // short ones take 31 minutes out of every 300, the first being minutes 120 to 150.
    bool off = (m >= 4 * 60 && m < 7 * 60 + 30) || (m >= 27 * 60 && m < 30 * 60) || (m % 300 >= 120 && m % 300 < 151);
    // The sine peaks at 14 hours with a rate of 1.7 and is lowest at 2 hours with 0.3, so the rate
    // stays above zero.
    double rate = 1.0 + 0.7 * std::sin((hour - 8) * 3.14159 / 12.0);
    if (m < 180) rate *= 1.8;  // the start's pile-up
    weight[m] = off ? 0.0 : rate * jitter(rng);
  }
  std::vector<double> cumulative(weight.size());
  double sum = 0;
  // A minute of a break repeats the sum before it. lower_bound takes the first minute that reaches
  // a value, so it never lands in a break: weights 2, 0, 3 give sums 2, 2, 5, and 2.5 falls on the
  // third minute.
  for (std::size_t m = 0; m < weight.size(); ++m) cumulative[m] = sum += weight[m];
  std::vector<QsoRecord> out;
  std::uniform_int_distribution<int> letter(0, 25), digit(0, 9);
  std::geometric_distribution<int> areaPick(0.08);
  for (int k = 0; k < count; ++k) {
    // The half keeps the value above 0 and below the full sum, so the search always finds a
    // minute. Two QSOs sit at a quarter and three quarters of the sum.
    double at = (k + 0.5) / count * sum;
    auto m = static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin());
    int hour = m / 60 % 24;
    // Night: the low bands; day: 14, 21 and 28 MHz.
    static const int kBandsByHour[24] = {2, 1, 0, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 4, 4, 3, 3, 4, 3, 3, 2, 2, 2, 1};
    int band = kBandsByHour[hour];
    // About one QSO in four strays to a neighbouring band; the clamp keeps it within 0 to 5 at
    // both ends.
    if (rng() % 4 == 0) band = std::clamp(band + (rng() % 2 ? 1 : -1), 0, 5);
    // The geometric pick favours the front of kAreas, so the order of that list matters. The
    // remainder brings the rare large picks back into the list.
    std::string call = kAreas[static_cast<std::size_t>(areaPick(rng)) % kAreas.size()] + std::to_string(digit(rng));
    for (int i = 0, n = 2 + static_cast<int>(rng() % 2); i < n; ++i) call.push_back(static_cast<char>('A' + letter(rng)));
    QsoRecord r = qso(call, k + 1, band, kModeCw, std::to_string(1 + rng() % 1500));
    // Minute 1500 is 1:00 on the second day: day 26 and time 100.
    r.day = static_cast<std::uint8_t>(25 + m / (24 * 60));
    r.time = static_cast<std::int16_t>(hour * 100 + m % 60);
    out.push_back(r);
  }
  return out;
}

Station::Station(const std::string& cfg) {
  fs::copy_file(sourcePath("data/cqww.dat"), dir / "cqww.dat");
  dir.write("zum.cfg", cfg);
}

namespace {

// The pointers lead into `store`, so the caller must keep it alive and unchanged until the exec.
// They are taken after the last string is in, since a growing vector moves its strings. The
// closing null is what execv needs to find the end.
std::vector<char*> argvOf(const std::string& prog, const std::vector<std::string>& args, std::vector<std::string>& store) {
  store.clear();
  store.push_back(prog);
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

ProgramRun runProgram(const std::string& name, const fs::path& dir, const std::vector<std::string>& args,
                      const std::string& input) {
  return runCommand(binaryPath(name), dir, args, input);
}

ProgramRun runCommand(const fs::path& program, const fs::path& dir, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::pair<std::string, std::string>>& environment) {
  // Files carry the three streams instead of pipes, so a child with much output cannot block on a
  // full pipe while the parent waits for it.
  TempDir io;
  io.write("in", input);
  std::string prog = program.string();
  std::vector<std::string> store;
  std::vector<char*> argv = argvOf(prog, args, store);
  fs::path inPath = io / "in", outPath = io / "out", errPath = io / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(inPath.c_str(), O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test process. 126 means the set-up failed, 127 below that the program
    // could not be started.
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(prog.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is told as 128 plus its number, so SIGKILL (9) gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  return run;
}

ProgramRun runOnTerminal(const std::string& name, const fs::path& dir, const std::vector<std::string>& args,
                         const std::string& waitFor, const std::string& keys) {
  std::string prog = binaryPath(name).string();
  std::vector<std::string> store;
  std::vector<char*> argv = argvOf(prog, args, store);
  int master = -1;
  // The terminal takes both standard output and error, so everything ends up in run.out and
  // run.err stays empty.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    ::setenv("LC_ALL", "C", 1);
    ::execv(prog.c_str(), argv.data());
    ::_exit(127);
  }
  ProgramRun run;
  // With no keys to type, the wait for `waitFor` is skipped altogether.
  bool typed = keys.empty();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // The search covers all output so far, so a text split over two reads is still found.
    if (!typed && run.out.find(waitFor) != std::string::npos) {
      // Give the program a moment to switch the terminal before the key arrives.
      ::usleep(100000);
      if (::write(master, keys.data(), keys.size()) < 0) break;
      typed = true;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program ended (EIO on Linux)
      run.out.append(buf, static_cast<std::size_t>(n));
    }
    // The limit covers the whole run, however busy the program is. The kill makes sure that
    // waitpid below returns.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::vector<std::string> fileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no fixed order. Subfolders are listed by name too,
  // but not entered.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zum::test
