// The settings of "zum.cfg": the station, the stored messages, the keying and paddle ports,
// keyer speed and weight, PTT timing, the CQ repeat, the packet terminal's port, the backup
// folder and a few switches. readConfigFile gives every setting its default, applies the
// file line by line and prepares the CQ texts; the command line may then override it.
//
// Start-up order (the program body):
//   Keyer keyer(machine, settings, ...);  keyer.startKeyer();
//   readConfigFile(machine, console, settings, hooks);
//   keyer.applyConfig();        // CQ texts into send buffers 1 and 2, timing, key line up
//   ... command line ...
//
// Concurrency: the keyer's tick reads `sidetoneOn`, `pttControl`, `cqRepeatMax` and
// `voiceEnabled` from this record under the interrupt lock, so any later change of those
// four is made while holding Machine::interruptLock() (the keyer's own operations do).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace zum {

class Console;
class Machine;

// The keyer's tick length in microseconds, used for every conversion to ticks.
constexpr int kTickMicros = 859;

// Milliseconds to keyer ticks for the PTT lead and hold (0 counts as 1): 200 ms -> 232.
std::int32_t pttMillisToTicks(std::int32_t ms);
// Seconds to keyer ticks for the repeat pauses, limited to 0 .. INT32_MAX.
std::int32_t secondsToTicks(double seconds);

// Kinds of keying port: printer port n is n (1..3), serial port n is 10 + n (11..14). A
// device named by its path is kPrinterDevice or kSerialDevice. kNoPort: nothing is keyed.
enum : std::uint16_t {
  kNoPort = 0,
  kPrinterDevice = 9,
  kSerialDevice = 19,
};
constexpr bool isPrinterPortKind(std::uint16_t kind) { return kind >= 1 && kind <= 9; }
constexpr bool isSerialPortKind(std::uint16_t kind) { return kind >= 11 && kind <= 19; }

struct VoiceKey {
  ShortString<7> label{"       "};
  ShortString<32> file;
};

struct Settings {
  // ---- station and messages ----
  ShortString<32> myCall;        // MYCALL; macro $M
  ShortString<255> myExchange;   // PROV, ZONE; macro $Q
  // F1_A .. F9_B: [bank 0/1 = A/B][message 0..8 = 1..9]; use cwMessage() for 1-based access.
  std::array<std::array<ShortString<100>, 9>, 2> cwMessages{};
  std::array<std::array<VoiceKey, 9>, 2> voiceKeys{};  // VF1_A .. VF9_B
  ShortString<70> cqMessage2, cqMessage3;               // CQ2, CQ3
  std::uint8_t messageBank = 1;  // current CW bank, 1 or 2 (the f key)
  std::uint8_t voiceBank = 1;

  // ---- keyer ----
  std::uint8_t cwSpeed = 35;   // WPM, 1..60
  std::uint8_t cwWeight = 50;  // WEIGHT, percent
  std::uint8_t fixWpm = 20;    // FIXWPM (read, not used elsewhere)
  std::uint8_t cqRepeatMax = 15;     // CQMAX
  double cqRepeatSeconds = 2.0;      // LOOP
  double voiceRepeatSeconds = 8.0;   // VLOOP
  bool sidetoneOn = true;            // TONE
  bool pttControl = false;           // set by any PTTDELAY line
  std::int32_t pttDelayTicks = 232;  // PTTDELAY, from milliseconds
  std::int32_t pttHoldTicks = 232;   // PTTHOLD, from milliseconds
  // CWPORT: the kind of port (see above) and the device that stands for it. Without a
  // CWPORT line nothing is keyed (kNoPort).
  std::uint16_t keyPortKind = kNoPort;
  std::string keyDevice;
  // PADDLE: the printer port device whose status lines are the paddle; empty = the mouse.
  std::string paddleDevice;
  std::uint8_t paddleDotCode = 1;   // REVERSE swaps these two
  std::uint8_t paddleDashCode = 3;
  char cutZero = 'O', cutOne = 'A', cutNine = 'N';  // ZERO, ONE, NINE

  // ---- logger ----
  // TIMELAG, hours added to the PC clock for UTC; without it the lag is the machine's own
  // offset from UTC at the moment of each stamp.
  std::optional<std::int16_t> timeLag;
  std::int16_t saveEvery = 10;   // SAVE
  ShortString<255> backupDir;    // BAK (environment, then file); ends in "\" when set
  ShortString<25> subFileName{"ZUM.SUB"};
  ShortString<25> spcFileName{"ZUM.SPC"};
  ShortString<255> city;         // CITY (read, not used elsewhere)
  std::uint8_t clockX = 71, clockY = 1;  // CLOCKX, CLOCKY
  bool allowDupe = false;        // ALLOWDUPE
  bool retCodeCrLf = false;      // RETCODE CRLF

  // ---- the radio's CAT port ----
  std::string rig;  // RIG "model device [bit rate]" as written; empty: no radio

  // ---- station network ----
  std::string net;  // NET: "url[,url...] position" (ZUM_NET in the environment wins)
  // NETSERIAL: whose count numbers the QSOs: the position's own (multi-multi of old), one
  // counter of the station (multi-single) or one per band (multi-two, multi-multi).
  enum class NetSerial : std::uint8_t { Position, Station, Band };
  NetSerial netSerial = NetSerial::Position;
  // A locked server: NETCREDS (a NATS credentials file), NETTOKEN, NETCA (the CA of a
  // tls:// server); ZUM_NETCREDS, ZUM_NETTOKEN and ZUM_NETCA in the environment win.
  std::string netCreds, netToken, netCa;

  // ---- packet terminal, voice ----
  std::uint8_t packetPort = 1;       // TNC COM1/COM2
  std::uint8_t packetSpeedCode = 4;  // BAUD, 0..9 (4 = 1200 bit/s)
  // CLUSTER host:port: the packet link is a telnet connection to a DX cluster instead of
  // the TNC's serial port (the environment's ZUM_CLUSTER wins over it).
  std::string cluster;
  std::int16_t spotAgeMinutes = 30;  // SPOTAGE: how long a spot stays on the band map, 1..1440
  bool voiceEnabled = false;         // SOUND ON with a usable sound card

  ShortString<100>& cwMessage(int bank, int n) { return cwMessages[static_cast<std::size_t>(bank - 1)][static_cast<std::size_t>(n - 1)]; }
  const ShortString<100>& cwMessage(int bank, int n) const {
    return cwMessages[static_cast<std::size_t>(bank - 1)][static_cast<std::size_t>(n - 1)];
  }
};

// What the reader needs from other subsystems.
struct ConfigHooks {
  // SOUND ON: start the voice keyer; true when a sound card is usable (it reports a
  // failure itself). Without a hook SOUND is ignored.
  std::function<bool()> enableVoiceKeyer;
};

// Reads "zum.cfg" from the current folder into `s` (defaults first, then the lines, then
// the closing steps on the messages). A line starting with "!" is shown on the console and
// waited on for 4 seconds. The record is written under the interrupt lock.
void readConfigFile(Machine& m, Console& console, Settings& s, const ConfigHooks& hooks = {});

// The reader's text helper.
// Every occurrence of `pattern` replaced by `replacement`, searching on after each
// insertion; the result is cut to `maxLen`.
std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                       std::size_t maxLen = 255);

}  // namespace zum
