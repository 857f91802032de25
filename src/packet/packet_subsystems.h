// The packet cluster behind the program's subsystem seam: the serial driver, the packet
// terminal with its lists and screens, and the DX info dialogue. `WithPacket<Base>` adds them
// to any other implementation of the seam (WithPacket<WithTools<KeyerSubsystems>> is the
// whole zum); with a keyer in Base the paddle poll runs from the packet terminal's idle hook.
//
// Start-up (through the seam): applyConfig() opens the link behind the TNC port -- the
// serial device of the TNC setting (COM1/COM2 through ZUM_COM1/ZUM_COM2), or the telnet
// cluster of ZUM_CLUSTER or CLUSTER -- and reports on the start-up screen, once, a link
// that cannot be opened (the terminal then sends nowhere); startPacketTerminal() installs
// the port, hooks the idle call and starts the link; stopPacketTerminal() at the quit.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "logger/subsystems.h"
#include "packet/band_map.h"
#include "packet/band_map_window.h"
#include "packet/dx_info.h"
#include "packet/packet_terminal.h"
#include "packet/serial_driver.h"

namespace zum {

class ZumProgram;

class PacketParts {
 public:
  explicit PacketParts(ZumProgram& p);
  ~PacketParts();
  PacketParts(const PacketParts&) = delete;
  PacketParts& operator=(const PacketParts&) = delete;

  // The link behind the TNC port, opened (and any failure reported) after the
  // configuration was read; it starts with start().
  void openLink();
  void start();  // the packet terminal, then the link
  SerialDriver& driver() { return driver_; }
  DxInfo& dxInfo() { return dxInfo_; }
  PacketTerminal& terminal() { return terminal_; }
  BandMap& bandMap() { return map_; }
  BandMapWindow& bandMapWindow() { return window_; }

  // Alt-D: the band map over the QSO in hand; the spot Enter picked.
  std::optional<Subsystems::PickedSpot> showBandMap(const QsoRecord& qso);
  // How the band map marks a spot's call.
  SpotMarkOfCall markOf(const MapSpot& s);
  // The spot within 0.3 kHz (CW) or 1 kHz (phone) of `hz`; empty: none.
  std::string spotNear(double hz);
  // SPOTAGE in seconds.
  std::int64_t maxAge() const;

 private:
  void takeSpot(std::string_view line);

  ZumProgram& p_;
  SerialDriver driver_;
  DxInfo dxInfo_;
  PacketTerminal terminal_;
  BandMap map_;
  BandMapWindow window_;
  std::optional<SpotFile> spotFile_;
  // For the radio's hint, which the program may ask for after these parts are gone.
  std::shared_ptr<PacketParts*> self_;
  std::unique_ptr<SerialLine> pendingLine_;
  int linkPort_ = 0;  // the port the link was put behind
};

template <typename Base = Subsystems>
class WithPacket : public Base {
  static_assert(std::is_base_of_v<Subsystems, Base>);
  static constexpr bool kHasPaddle = requires(Base& b) { b.paddle().pollFromIdleHandler(); };

 public:
  explicit WithPacket(ZumProgram& p)
    requires std::is_constructible_v<Base, ZumProgram&>
      : Base(p), packet_(p) {
    hookPaddle();
  }
  explicit WithPacket(ZumProgram& p)
    requires(!std::is_constructible_v<Base, ZumProgram&>)
      : packet_(p) {}

  void applyConfig() override {
    Base::applyConfig();
    packet_.openLink();
  }
  void startPacketTerminal() override {
    Base::startPacketTerminal();
    packet_.start();
    if constexpr (kHasPaddle) this->paddle().setPolledExternally(true);
  }
  void stopPacketTerminal() override {
    Base::stopPacketTerminal();
    packet_.terminal().StopPacketTerminal();
    if constexpr (kHasPaddle) this->paddle().setPolledExternally(false);
  }
  void openTerminal() override { packet_.terminal().OpenTerminal(); }
  void showAnnouncements() override { packet_.terminal().ShowAnnouncements(); }
  void packetMenu(QsoRecord& qso) override { packet_.terminal().PacketMenu(qso); }
  void sendDxInfo(const QsoRecord& qso) override { packet_.dxInfo().SendDxInfo(qso); }
  std::optional<Subsystems::PickedSpot> bandMap(const QsoRecord& qso) override { return packet_.showBandMap(qso); }

  PacketParts& packet() { return packet_; }

 private:
  void hookPaddle() {
    if constexpr (kHasPaddle) packet_.terminal().setPaddlePoll([this] { return this->paddle().pollFromIdleHandler(); });
  }
  PacketParts packet_;
};

using PacketSubsystems = WithPacket<Subsystems>;

// The factory for runZum: the packet cluster alone.
std::unique_ptr<Subsystems> makePacketSubsystems(ZumProgram& p);

}  // namespace zum
