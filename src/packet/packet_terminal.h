// The packet terminal: the link to the DX cluster above the serial driver. Its idle hook
// (PacketIdleHandler) moves one received byte per idle call into the capture ring, cuts the
// stream into lines for the DX spot and announcement lists, draws the /CL clock and runs
// the paddle poll; the serial driver's receive interrupt wakes the key waits, so an idle
// link costs nothing; its three screens are the terminal (Alt-T), the DX spots list and the
// announcements list (Alt-A), reached also through the packet menu (Alt-P).
//
// Start-up: StartPacketTerminal once, after the log is loaded (the port set up and
// installed, the idle hook in the chain, an exit handler that takes the hook out on every
// way out); StopPacketTerminal at the confirmed quit.
//
// For other stations' spots and for publishing this station's: setOnLineAccepted is called
// for every received line a list keeps, and addLine puts a line from elsewhere into a list
// by the same repeat rule (it is not passed to the callback). Both run on the main flow; the
// callback is called from the idle hook after it has released the interrupt lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "packet/line_rings.h"
#include "packet/spot_line.h"
#include "platform/machine.h"
#include "platform/serial/serial.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

class SerialDriver;
class DxInfo;
struct Settings;

// How the DX spots list marks a spot's call.
enum class SpotMark { None, NewPrefix, Dupe };


class PacketTerminal {
 public:
  static constexpr std::size_t kCaptureSize = 10241;
  static constexpr std::uint8_t kNewPrefixColour = 0x0E;  // as the log window's new-prefix mark
  static constexpr std::uint8_t kDupeColour = 0x0D;       // as the entry line's dupe display

  PacketTerminal(Machine& m, SerialPorts& serial, SerialDriver& driver, DxInfo& dxInfo, const Settings& settings, const bool& showClock,
                 Screen& screen, Keyboard& keyboard, Popups& popups);
  ~PacketTerminal();
  PacketTerminal(const PacketTerminal&) = delete;
  PacketTerminal& operator=(const PacketTerminal&) = delete;

  void StartPacketTerminal();
  void StopPacketTerminal();
  // One run of the idle hook; when it needs the next (at once while bytes came, the /CL
  // clock's next second, the paddle's poll, the terminal screen's link state).
  Machine::IdleNext PacketIdleHandler();
  void OpenTerminal();
  void ShowDxSpots();
  void ShowAnnouncements();
  void PacketMenu(QsoRecord& record);

  // The paddle poll the idle hook runs as its fifth step.
  void setPaddlePoll(std::function<Machine::IdleNext()> poll) { paddlePoll_ = std::move(poll); }
  // How the DX spots list marks a call on a band (-1: no band).
  void setSpotMarks(std::function<SpotMark(std::string_view call, int band)> f) { spotMarks_ = std::move(f); }
  void setOnLineAccepted(std::function<void(LineRings::Kind, std::string_view)> f) { onAccepted_ = std::move(f); }
  bool addLine(LineRings::Kind kind, std::string_view line);
  // Every spot line the spot list keeps, from the link and from elsewhere alike (the band
  // map's feed): on the main flow, with the interrupt lock free.
  void setSpotSink(std::function<void(std::string_view)> f) { spotSink_ = std::move(f); }
  // The link is a telnet cluster: the frame shows its state instead of the bit rate.
  void setTelnet(bool on) { telnet_ = on; }

  bool started() const { return hook_ != 0; }
  LineRings& lines() { return lines_; }
  // The capture ring's positions (for tests).
  std::uint16_t captureWrite() const { return captureWrite_; }
  std::string captured() const;  // from 0 to captureWrite, before the ring wraps

  // The text on the terminal's bottom frame: the bit rate, or the telnet link's state.
  std::string linkText();
  static std::string_view speedText(int speedCode);

 private:
  void terminalLoop(std::string& shown);
  void showDisplay();  // the bytes not shown yet, into the window
  void send(std::string_view bytes);
  void showList(LineRings::Kind kind, std::string_view title);
  void drawLinkText(std::string& shown);
  static void step(std::uint16_t& pos) { pos = pos == kCaptureSize - 1 ? 0 : static_cast<std::uint16_t>(pos + 1); }

  Machine& m_;
  SerialPorts& serial_;
  SerialDriver& driver_;
  DxInfo& dxInfo_;
  const Settings& settings_;
  const bool& showClock_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;

  std::array<std::uint8_t, kCaptureSize> capture_{};
  std::uint16_t captureWrite_ = 0, displayRead_ = 0, parseRead_ = 0;
  LineRings lines_;
  std::string clockShown_;  // the /CL clock's text drawn last
  bool inTerminal_ = false;  // the terminal screen is open
  struct TerminalScreen {
    int cursorX = 1, cursorY = 1;
    std::uint8_t attr = 7;
    std::vector<std::uint8_t> cells;
  };
  std::optional<TerminalScreen> terminalScreen_;
  Machine::HookId hook_ = 0;
  std::shared_ptr<PacketTerminal*> self_;
  bool telnet_ = false;
  std::vector<std::uint8_t> frameCells_;  // the bottom frame under the link text
  std::function<Machine::IdleNext()> paddlePoll_;
  std::function<SpotMark(std::string_view, int)> spotMarks_;
  std::function<void(LineRings::Kind, std::string_view)> onAccepted_;
  std::function<void(std::string_view)> spotSink_;
  std::vector<std::pair<LineRings::Kind, std::string>> accepted_;  // for the callbacks, after the lock
};

}  // namespace zum
