#include "keyer/config.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/serial/ports.h"
#include "tools/text_ops.h"

namespace zum {

std::int32_t pttMillisToTicks(std::int32_t ms) {
  if (ms == 0) ms = 1;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(ms) * 1000 / kTickMicros);
}

std::int32_t secondsToTicks(double seconds) {
  double t = std::trunc(seconds * 1000000.0 / kTickMicros);
  if (!(t > 0)) return 0;  // also NaN
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A whole value as a decimal integer: leading blanks skipped, an optional sign, digits, and
// nothing after them. Values beyond 32 bits are not numbers.
std::optional<std::int64_t> parseInteger(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && isBlank(v[i])) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  if (i == v.size()) return std::nullopt;
  std::int64_t n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
    n = n * 10 + (v[i] - '0');
    if (n > 0x7FFFFFFFLL + 1) return std::nullopt;
  }
  n = negative ? -n : n;
  if (n > 0x7FFFFFFFLL) return std::nullopt;
  return n;
}

// A one-byte setting: the number modulo 256, then the range test.
std::optional<std::uint8_t> parseByte(std::string_view v, int lo, int hi) {
  auto n = parseInteger(v);
  if (!n) return std::nullopt;
  int b = static_cast<int>(((*n % 256) + 256) % 256);
  if (b < lo || b > hi) return std::nullopt;
  return static_cast<std::uint8_t>(b);
}

std::optional<std::int64_t> parseRange(std::string_view v, std::int64_t lo, std::int64_t hi) {
  auto n = parseInteger(v);
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

// A real number in decimal or exponent notation: [blanks] [sign] digits [. digits]
// [E [sign] digits], nothing after it.
std::optional<double> parseReal(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && isBlank(v[i])) ++i;
  std::size_t start = i;
  auto digits = [&] {
    std::size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i > from;
  };
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool mantissa = digits();
  if (i < v.size() && v[i] == '.') {
    ++i;
    mantissa = digits() || mantissa;
  }
  if (!mantissa) return std::nullopt;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    if (!digits()) return std::nullopt;
  }
  if (i != v.size()) return std::nullopt;
  double d = std::strtod(std::string(v.substr(start)).c_str(), nullptr);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

bool beginsWith(std::string_view v, std::string_view prefix) { return v.substr(0, prefix.size()) == prefix; }

// "LPT" or "COM" and a digit 1..max as the fourth character: the digit, else 0.
int portNumber(std::string_view v, std::string_view name, int max) {
  if (v.size() < 4 || !beginsWith(v, name)) return 0;
  int d = v[3] - '0';
  return d >= 1 && d <= max ? d : 0;
}

std::string trimRight(std::string_view v) {
  std::size_t n = v.size();
  while (n > 0 && isBlank(v[n - 1])) --n;
  return std::string(v.substr(0, n));
}

std::string withBackslash(std::string_view dir) {
  std::string d(dir);
  if (d.empty() || d.back() != '\\') d += '\\';
  return d;
}

// F<n>_A / VF<n>_B ...: the bank (0/1) and message index (0..8) of a key of that form.
bool messageKey(std::string_view key, std::string_view prefix, int& bank, int& index) {
  if (key.size() != prefix.size() + 3 || !beginsWith(key, prefix)) return false;
  char n = key[prefix.size()];
  if (n < '1' || n > '9' || key[prefix.size() + 1] != '_') return false;
  char b = key[prefix.size() + 2];
  if (b != 'A' && b != 'B') return false;
  bank = b == 'A' ? 0 : 1;
  index = n - '1';
  return true;
}

void setDefaults(Machine& m, Settings& s) {
  const Settings fresh;
  s.packetSpeedCode = 4;
  s.saveEvery = 10;
  s.backupDir.clear();
  std::string bak = m.getEnv("BAK");
  if (!bak.empty()) s.backupDir = withBackslash(bak);
  s.pttControl = false;
  s.pttDelayTicks = pttMillisToTicks(200);
  s.pttHoldTicks = pttMillisToTicks(200);
  s.cwMessages = fresh.cwMessages;
  s.voiceKeys = fresh.voiceKeys;
  s.voiceBank = 1;
  s.cutZero = 'O';
  s.cutOne = 'A';
  s.cutNine = 'N';
  s.sidetoneOn = true;
  s.cwSpeed = 35;
  s.messageBank = 1;
  s.cqRepeatMax = 15;
  s.myCall.clear();
  s.cqMessage2.clear();
  s.cqMessage3.clear();
  s.paddleDotCode = 1;
  s.paddleDashCode = 3;
  s.subFileName = "ZUM.SUB";
  s.spcFileName = "ZUM.SPC";
  s.packetPort = 1;
  s.paddleDevice.clear();
  s.cluster.clear();
  s.spotAgeMinutes = 30;
  s.voiceEnabled = false;
  s.timeLag.reset();
  s.rig.clear();
}

void applyLine(Machine& m, Console& console, Settings& s, const ConfigHooks& hooks, std::string line) {
  if (!line.empty() && line[0] == ';') return;
  if (auto c = line.find(';'); c != std::string::npos) line.resize(c);
  const KeyValue kv = SplitKeyValue(line);
  if (kv.key.empty()) return;
  const std::string key = UpperText(kv.key).str();
  const std::string raw = kv.value.str();
  int bank = 0, index = 0;

  // The message group takes its value as written.
  if (key[0] == '!') {
    console.write(std::string_view(line).substr(1));
    console.writeLine();
    m.readingPause(4000);
    return;
  }
  if (messageKey(key, "VF", bank, index)) {
    const KeyValue lf = SplitKeyValue(raw);
    const std::string label = lf.key.str(), file = lf.value.str();
    VoiceKey& vk = s.voiceKeys[static_cast<std::size_t>(bank)][static_cast<std::size_t>(index)];
    vk.label = label;
    if (!file.empty() && m.files().exists(file)) vk.file = file;
    return;
  }
  if (messageKey(key, "F", bank, index)) {
    s.cwMessages[static_cast<std::size_t>(bank)][static_cast<std::size_t>(index)] = raw;
    return;
  }
  if (key == "CQ2" || key == "CQ3") {
    std::string text = replaceAll(raw, "$M", s.myCall.view());
    (key == "CQ2" ? s.cqMessage2 : s.cqMessage3) = text;
    return;
  }

  if (key == "NET") {
    s.net = raw;  // servers and position: read by the station network (URLs keep their case)
    return;
  }
  // File names and the token keep their case.
  if (key == "NETCREDS" || key == "NETTOKEN" || key == "NETCA") {
    (key == "NETCREDS" ? s.netCreds : key == "NETTOKEN" ? s.netToken : s.netCa) = raw;
    return;
  }
  if (key == "NETSERIAL") {
    const std::string v = UpperText(raw).str();
    if (v == "POSITION") s.netSerial = Settings::NetSerial::Position;
    else if (v == "STATION") s.netSerial = Settings::NetSerial::Station;
    else if (v == "BAND") s.netSerial = Settings::NetSerial::Band;
    return;
  }
  const std::string v = UpperText(raw).str();
  if (key == "BAK") {
    s.backupDir = withBackslash(v);
  } else if (key == "SAVE") {
    if (auto n = parseRange(v, 1, 255)) s.saveEvery = static_cast<std::int16_t>(*n);
  } else if (key == "BAUD") {
    static constexpr std::string_view kSpeeds[] = {"110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
      if (v == kSpeeds[i]) s.packetSpeedCode = static_cast<std::uint8_t>(i);
    }
  } else if (key == "CWPORT") {
    // A port of the table, or a device path (taken as written: device names are case
    // sensitive). A port without a device leaves the setting as it was.
    if (int n = portNumber(v, "LPT", 3)) {
      std::string path = printerPortPath(m, n);
      if (portDeviceExists(path)) {
        s.keyPortKind = static_cast<std::uint16_t>(n);
        s.keyDevice = path;
      }
    } else if (int c = portNumber(v, "COM", 4)) {
      std::string path = serialPortPath(m, c);
      if (portDeviceExists(path)) {
        s.keyPortKind = static_cast<std::uint16_t>(10 + c);
        s.keyDevice = path;
      }
    } else if (!raw.empty() && raw[0] == '/') {
      std::string path = trimRight(raw);
      if (portDeviceExists(path)) {
        s.keyPortKind = isParallelDevicePath(path) ? kPrinterDevice : kSerialDevice;
        s.keyDevice = path;
      }
    }
  } else if (key == "RIG") {
    s.rig = trimRight(raw);  // checked when the radio is opened: device names are case sensitive
  } else if (key == "PADDLE") {
    if (int n = portNumber(v, "LPT", 3)) {
      std::string path = printerPortPath(m, n);
      if (portDeviceExists(path)) s.paddleDevice = path;
    } else if (!raw.empty() && raw[0] == '/') {
      std::string path = trimRight(raw);
      if (portDeviceExists(path)) s.paddleDevice = path;
    }
  } else if (key == "WPM") {
    if (auto b = parseByte(v, 1, 60)) s.cwSpeed = *b;
  } else if (key == "FIXWPM") {
    if (auto b = parseByte(v, 1, 60)) s.fixWpm = *b;
  } else if (key == "CQMAX") {
    if (auto b = parseByte(v, 1, 255)) s.cqRepeatMax = *b;
  } else if (key == "WEIGHT") {
    if (auto b = parseByte(v, 1, 99)) s.cwWeight = *b;
  } else if (key == "PTTDELAY") {
    if (auto n = parseInteger(v)) {
      auto ms = static_cast<std::uint16_t>(*n & 0xFFFF);
      if (ms >= 1) s.pttDelayTicks = pttMillisToTicks(ms);
    }
    s.pttControl = true;
  } else if (key == "PTTHOLD") {
    if (auto n = parseInteger(v)) {
      auto ms = static_cast<std::uint16_t>(*n & 0xFFFF);
      if (ms >= 1) s.pttHoldTicks = pttMillisToTicks(ms);
    }
  } else if (key == "TIMELAG") {
    if (auto n = parseRange(v, -12, 12)) s.timeLag = static_cast<std::int16_t>(*n);
  } else if (key == "PROV" || key == "ZONE") {
    s.myExchange = v;
  } else if (key == "MYCALL") {
    s.myCall = v;
  } else if (key == "CITY") {
    s.city = v;
  } else if (key == "LOOP") {
    if (auto d = parseReal(v)) s.cqRepeatSeconds = *d;
  } else if (key == "VLOOP") {
    if (auto d = parseReal(v)) s.voiceRepeatSeconds = *d;
  } else if (key == "TNC") {
    if (int n = portNumber(v, "COM", 2)) s.packetPort = static_cast<std::uint8_t>(n);
  } else if (key == "CLUSTER") {
    s.cluster = trimRight(raw);  // host names as written
  } else if (key == "SPOTAGE") {
    if (auto n = parseRange(v, 1, 1440)) s.spotAgeMinutes = static_cast<std::int16_t>(*n);
  } else if (key == "TONE") {
    s.sidetoneOn = v != "OFF";
  } else if (key == "ZERO" || key == "ONE" || key == "NINE") {
    if (!v.empty()) (key == "ZERO" ? s.cutZero : key == "ONE" ? s.cutOne : s.cutNine) = v[0];
  } else if (key == "REVERSE") {
    if (beginsWith(v, "ON")) std::swap(s.paddleDotCode, s.paddleDashCode);
  } else if (key == "SOUND") {
    if (beginsWith(v, "ON") && hooks.enableVoiceKeyer) s.voiceEnabled = hooks.enableVoiceKeyer() || s.voiceEnabled;
  } else if (key == "CLOCKX") {
    if (auto b = parseByte(v, 1, 80)) s.clockX = *b;
  } else if (key == "CLOCKY") {
    if (auto b = parseByte(v, 1, 25)) s.clockY = *b;
  } else if (key == "ALLOWDUPE") {
    s.allowDupe = v == "ON";
  } else if (key == "RETCODE") {
    s.retCodeCrLf = v == "CRLF";
  }
}

}  // namespace

std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                       std::size_t maxLen) {
  std::string out(text);
  if (pattern.empty()) return out.substr(0, std::min(out.size(), maxLen));
  std::size_t pos = 0;
  while ((pos = out.find(pattern, pos)) != std::string::npos) {
    out.replace(pos, pattern.size(), replacement);
    pos += replacement.size();
    if (out.size() > maxLen) out.resize(maxLen);
  }
  if (out.size() > maxLen) out.resize(maxLen);
  return out;
}

void readConfigFile(Machine& m, Console& console, Settings& s, const ConfigHooks& hooks) {
  // The record is built apart and stored under the interrupt lock, since the keyer's tick
  // reads some of its switches.
  Settings next;
  {
    InterruptGuard lock(m.interruptLock());
    next = s;
  }
  setDefaults(m, next);
  LineReader in(m.files());
  if (in.open("zum.cfg")) {
    while (!in.eof()) applyLine(m, console, next, hooks, in.readLine());
    in.close();
  }
  ShortString<100>& first = next.cwMessage(1, 1);
  first = replaceAll(first.view(), "$M", next.myCall.view(), 100);
  if (next.cqMessage2.empty()) next.cqMessage2 = first.view();
  if (next.cqMessage3.empty()) next.cqMessage3 = first.view();
  InterruptGuard lock(m.interruptLock());
  s = next;
}

}  // namespace zum
