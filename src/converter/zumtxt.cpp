#include "converter/zumtxt.h"

#include <array>
#include <charconv>

#include "converter/contest_log.h"
#include "converter/log_files.h"
#include "platform/term/codepage.h"
#include "platform/machine.h"
#include "tools/program_info.h"

namespace zum {

namespace {

constexpr std::array<std::string_view, kBandCount> kTextFileBands = {"160", "80 ", "40 ", "20 ", "15 ", "10 "};

// The decimal text of v.
std::string_view decimal(long v, std::array<char, 24>& buf) {
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string_view(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
}

void appendRight(std::string& out, long v, std::size_t width, char fill) {
  std::array<char, 24> buf;
  std::string_view d = decimal(v, buf);
  if (d.size() < width) out.append(width - d.size(), fill);
  out.append(d);
}

// Mode 0 and 2 are phone; every other mode code is CW.
std::string_view sentReport(std::uint8_t mode) { return mode == 0 || mode == 2 ? " 59" : "599"; }

// Bytes of a stored text as the listing shows them: printable ASCII, half-width katakana and
// whole code page 932 pairs stand as they are, every other byte (NUL, control codes, a lead
// byte without its trail) becomes "?", so a damaged record never puts raw bytes in the file.
void appendPrintable(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(s[i]);
    } else if (b >= 0xA1 && b <= 0xDF) {
      out.push_back(s[i]);
    } else if (isCp932Lead(b) && i + 1 < s.size() && isCp932Trail(static_cast<std::uint8_t>(s[i + 1]))) {
      out.append(s.substr(i, 2));
      ++i;
    } else {
      out.push_back('?');
    }
  }
}

const std::string kRule(50, '=');
constexpr std::string_view kTitle = "Binary to Text Converter for  \x1b[0;21mZUM  Rel. CQWPX\x1b[m";
constexpr std::string_view kVersion = "version 4.1v";
constexpr std::string_view kHeading = "ZUM TXT file for CQWPX contest";

struct Texts {
  std::string usage1 = toCp932("使い方   ZUMTXT <バイナリーファイル名>");
  std::string usage2 = toCp932("拡張子 BIN は省略できます。");
  std::string notFound = toCp932(".BIN がみつかりません");
  std::string overwrite = toCp932(".TXT が存在します。上書きしてよろしいですか？ ");
};

// The 50 "=" line, the title with its console codes, the version and the "=" line again.
void writeTitleBlock(LineConsole& con) {
  con.write(kRule + "\n");
  con.write(std::string(kTitle) + "\n");
  con.write(std::string(kVersion) + "\n");
  con.write(kRule + "\n");
}

void showUsage(LineConsole& con, const Texts& t) {
  con.write("\n");
  writeTitleBlock(con);
  con.writeText(t.usage1);
  con.write("\n");
  con.writeText(t.usage2);
  con.write("\n");
}

void showBanner(LineConsole& con) {
  con.writeClearScreenCode();
  writeTitleBlock(con);
}

int convert(const std::string& logName, const FileSystem& fs, LineConsole& con, const Texts& t) {
  const std::string binName = logName + ".BIN";
  const std::string txtName = logName + ".TXT";
  const std::string memName = logName + ".MEM";

  LogReader log(fs);
  if (!log.open(binName)) {
    con.write(logName);
    con.writeText(t.notFound);
    con.write("\n");
    return 0;
  }
  if (fs.exists(txtName)) {
    con.write(logName);
    con.writeText(t.overwrite);
    con.write("Hit Y or y to continue\n");
    int key = con.readKey();
    if (key != 'y' && key != 'Y') return 1;
  }
  MemoReader memos(fs);
  memos.open(memName);

  con.write("creating ... " + txtName + "\n");
  LineWriter out(fs);
  if (!out.create(txtName)) throw IoError(kAccessDenied, txtName);
  out.writeLine(kHeading);

  std::string line;
  line.reserve(512);
  QsoRecord r;
  int sinceMark = 0;
  // A record the logger cannot have written is listed as it stands (with "?" for its
  // unprintable bytes) and named on stderr, as zumcbr names it.
  const QsoYears years(LogOptions{}, fs, binName);
  std::size_t damaged = 0;
  while (log.next(r)) {
    if (noteDamagedRecord("zumtxt", r, years.of(r), "", con)) ++damaged;
    line.clear();
    appendQsoLine(line, r, memos.text(r.memo));
    line.append("\r\n");
    out.write(line);
    if (++sinceMark == 10) {
      con.write("o");
      sinceMark = 0;
    }
  }
  out.close();
  memos.close();
  log.close();
  con.write("\n");
  con.write("completed  :-)\n");
  return damagedRecordsStatus("zumtxt", damaged, txtName, con);
}

}  // namespace

std::string_view textFileBand(int band) {
  // The logger stores codes 0..5 only; any other code shows as "???" in the band column.
  if (band < 0 || band >= kBandCount) return "???";
  return kTextFileBands[static_cast<std::size_t>(band)];
}

void appendQsoLine(std::string& out, const QsoRecord& r, std::optional<std::string_view> memo) {
  appendRight(out, r.month, 2, ' ');
  out.push_back(' ');
  appendRight(out, r.day, 2, ' ');
  out.append("  ");
  // The time's decimal text (a sign included) zero-filled on the left to four characters.
  appendRight(out, r.time, 4, '0');
  out.append("  ");
  out.append(textFileBand(r.band));
  out.append("  ");
  appendPrintable(out, r.callView());
  out.append(6, ' ');
  out.append(sentReport(r.mode));
  out.append("  ");
  {
    std::array<char, 24> buf;
    std::string_view d = decimal(r.serialNumber(), buf);
    if (d.size() < 3) out.append(3 - d.size(), '0');
    out.append(d);
    if (d.size() <= 3) out.push_back(' ');
  }
  out.append(3, ' ');
  out.append(sentReport(r.mode));  // the report received follows the mode, not rstIndex
  out.append("  ");
  appendPrintable(out, r.rcvdView());
  out.append(4, ' ');
  std::string_view prefix = r.newPrefixView();
  appendPrintable(out, prefix);
  out.append(6 - prefix.size(), ' ');
  out.append("  ");
  // Points are 0..6; any other value shows as "?".
  out.push_back(r.points <= 6 ? static_cast<char>('0' + r.points) : '?');
  if (r.cq != 0) out.append(" #CQ");
  if (memo) {
    out.push_back(' ');
    appendPrintable(out, *memo);
  }
}

int runZumtxt(const std::vector<std::string>& args, const FileSystem& fs, LineConsole& console) {
  Texts texts;
  // --version is the one argument with a "-" that is not answered with the usage.
  if (!args.empty() && args[0] == "--version") {
    console.write(versionText("zumtxt"));
    console.flush();
    return 0;
  }
  console.startTextMode();
  if (args.empty() || args[0].find('-') != std::string::npos) {
    showUsage(console, texts);
    console.flush();
    return 0;
  }
  const std::string logName = baseLogName(args[0]);
  showBanner(console);
  int code = 0;
  try {
    code = convert(logName, fs, console, texts);
  } catch (const IoError& e) {
    console.write("\n");
    console.writeError(formatIoErrorReport(e) + "\n");
    code = e.code();
  }
  console.flush();
  return code;
}

}  // namespace zum
