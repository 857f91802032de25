// The Linux backends behind a UART: a serial device (a COM port's /dev/ttyS*, a USB adapter,
// a pseudo-terminal) in raw mode at the registers' bit rate and line format, and a TCP
// connection to a telnet DX cluster. Each runs a thread that moves bytes between the device
// and the UART: it reads from the device only while the receive side can take a byte (the
// kernel's buffer holds the rest), and delivers the UART's interrupts.
//
// The telnet link connects in the background, answers every option with a refusal and keeps
// the negotiation out of the text, answers the cluster's login prompt with the call once per
// connection, and reconnects after a pause that grows from 1 s to 60 s when it drops. Line
// ends follow the network's conventions: a CR sent goes out as CR LF, a received bare LF
// counts as CR LF, a received CR NUL as CR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial/uart.h"

namespace zum {

// Opens the serial device at `path`; null with `error` set when it cannot be opened.
std::unique_ptr<SerialLine> openSerialDevice(const std::string& path, std::string& error);

// "host:port" ("[v6 address]:port"; the port may be left off for telnet's 23).
struct ClusterAddress {
  std::string host;
  std::string port;
};
bool parseClusterAddress(std::string_view text, ClusterAddress& out);

// The telnet link to `address`; `loginCall` answers the login prompt. `error` is set when
// the resolver refuses the host name at once (within 0.3 s); the link keeps trying all the
// same, with its growing pause. A name the resolver has not answered yet is not waited for.
std::unique_ptr<SerialLine> openTelnetCluster(const ClusterAddress& address, const std::string& loginCall,
                                              std::string& error);

// ---- the telnet stream, without sockets ----

// Received bytes to text: IAC IAC is one FFh, every option offer or request is refused
// (WILL gets DONT, DO gets WONT), subnegotiations (IAC SB ... IAC SE) and the other commands
// (F0h..FEh after an IAC) are dropped. A subnegotiation that meets a CR or an LF, or grows
// past kMaxSubnegotiation bytes, before its IAC SE was none: the bytes after IAC SB and its
// option byte are text, so a stray IAC SB costs no line. An IAC before a byte that is no
// telnet command is data, with that byte.
class TelnetReceiver {
 public:
  static constexpr std::size_t kMaxSubnegotiation = 256;
  // Appends the data bytes of `in` to `text` and the answers to send to `reply`.
  void feed(std::string_view in, std::string& text, std::string& reply);

 private:
  enum State : std::uint8_t { Data, Iac, Option, SubOption, Sub, SubIac, AfterCr };
  State state_ = Data;
  std::uint8_t verb_ = 0;
  std::string sub_;  // the subnegotiation's bytes so far
};

// One byte the program sends, as it goes out on the telnet link.
void telnetEncode(std::uint8_t byte, std::string& out);

// The cluster's login prompt: the text received since the last line end, ending in
// "login:", "call:" or "callsign:" (any case, blanks after it allowed).
class LoginPrompt {
 public:
  void feed(std::string_view text);
  bool showing() const;
  void reset() { line_.clear(); }

 private:
  std::string line_;  // the end of the current line
};

}  // namespace zum
