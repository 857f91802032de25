#include "packet/packet_subsystems.h"

#include "logger/dupe_check.h"
#include "logger/program.h"
#include "logger/wpx_prefix.h"

namespace zum {

PacketParts::PacketParts(ZumProgram& p)
    : p_(p),
      driver_(p.machine()),
      dxInfo_(driver_, p.state().settings, p.ui().screen, p.ui().keyboard, p.ui().popups),
      terminal_(p.machine(), driver_, dxInfo_, p.state().settings, p.state().showClock, p.ui().screen,
                p.ui().keyboard, p.ui().popups) {
  // The frequency field of DX info opens with the radio's frequency while the rig link is up.
  dxInfo_.setFrequencyProvider([this] { return p_.rig().frequencyKhzText(); });
  // A spot's call by the logger's own tests: a dupe on the spot's band, else a prefix not
  // worked yet.
  terminal_.setSpotMarks([this](std::string_view call, int band) {
    QsoRecord r;
    r.setCall(call);
    if (band >= 0) {
      r.band = static_cast<std::uint8_t>(band);
      if (isDupe(p_.log(), r)) return SpotMark::Dupe;
    }
    ShortString<6> prefix(wpxPrefix(r).view());
    return p_.score().prefixIsNew(prefix.view()) ? SpotMark::NewPrefix : SpotMark::None;
  });
}

PacketParts::~PacketParts() {
  terminal_.StopPacketTerminal();
  driver_.ComExitHandler();
  if (Uart* u = p_.machine().pc().com(linkPort_)) u->disconnect();
}

void PacketParts::openLink() {
  Machine& m = p_.machine();
  const Settings& s = p_.state().settings;
  pendingLine_.reset();
  std::string cluster = m.getEnv("ZUM_CLUSTER");
  if (cluster.empty()) cluster = s.cluster;
  std::string error, what;
  std::unique_ptr<SerialLine> line;
  if (!cluster.empty()) {
    terminal_.setTelnet(true);
    what = "Cluster " + cluster;
    line = m.openClusterLine(cluster, s.myCall.str(), error);
  } else {
    terminal_.setTelnet(false);
    std::string path = serialPortPath(m, s.packetPort);
    what = "TNC COM" + std::to_string(s.packetPort) + " (" + path + ")";
    line = m.openSerialLine(path, error);
  }
  if (!error.empty()) {
    Console& c = m.console();
    c.write(what + ": " + error + (line ? ", trying on" : ""));
    c.writeLine();
    m.readingPause(2000);
  }
  pendingLine_ = std::move(line);
}

void PacketParts::start() {
  terminal_.StartPacketTerminal();
  // The line starts once the port is installed, so that nothing it receives is cleared
  // away by the installation.
  if (pendingLine_) {
    linkPort_ = p_.state().settings.packetPort;
    p_.machine().pc().com(linkPort_)->connect(std::move(pendingLine_));
  }
}

std::unique_ptr<Subsystems> makePacketSubsystems(ZumProgram& p) { return std::make_unique<PacketSubsystems>(p); }

}  // namespace zum
