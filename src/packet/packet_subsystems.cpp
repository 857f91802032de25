/*
 * Joins the serial driver, packet terminal, band map and its window to the logger through
 * callbacks. A spot line the terminal keeps goes to takeSpot, which puts it in the map and the
 * spot file; the spot marks and the radio's hint ask back here about a call or a frequency.
 * openLink leaves the opened line in pendingLine_, and start connects it after the saved spots are
 * loaded and the terminal runs, so openLink has to come first.
 */
#include "packet/packet_subsystems.h"

#include "logger/dupe_check.h"
#include "logger/program.h"
#include "logger/wpx_prefix.h"

namespace zum {

PacketParts::PacketParts(ZumProgram& p)
    : p_(p),
      driver_(p.machine(), p.machine().bus(), p.machine().serialPorts()),
      dxInfo_(driver_, p.state().settings, p.ui().screen, p.ui().keyboard, p.ui().popups),
      terminal_(p.machine(), p.machine().serialPorts(), driver_, dxInfo_, p.state().settings, p.state().showClock, p.ui().screen,
                p.ui().keyboard, p.ui().popups),
      window_(p.machine(), p.ui().screen, p.ui().keyboard, p.ui().popups, map_) {
  // The frequency field of DX info opens with the radio's frequency while the rig link is up.
  dxInfo_.setFrequencyProvider([this] { return p_.rig().frequencyKhzText(); });
  // A spot's call by the logger's own tests: a dupe on the spot's band, else a prefix not
  // worked yet.
  terminal_.setSpotMarks([this](std::string_view call, int band) {
    // Only call and band are filled in. Without a band (-1) the dupe test is skipped, as a dupe
    // counts per band, but the prefix can still be new.
    QsoRecord r;
    r.setCall(call);
    if (band >= 0) {
      r.band = static_cast<std::uint8_t>(band);
      if (isDupe(p_.log(), r)) return SpotMark::Dupe;
    }
    ShortString<6> prefix(wpxPrefix(r).view());
    return p_.score().prefixIsNew(prefix.view()) ? SpotMark::NewPrefix : SpotMark::None;
  });
  terminal_.setSpotSink([this](std::string_view line) { takeSpot(line); });
  self_ = std::make_shared<PacketParts*>(this);
  // The hint holds a weak pointer to a pointer that the destructor nulls, so a late call gives an
  // empty string instead of reaching a dead object.
  p_.rig().setSpotHint([self = std::weak_ptr<PacketParts*>(self_)](double hz) {
    auto parts = self.lock();
    return parts && *parts ? (*parts)->spotNear(hz) : std::string();
  });
}

std::int64_t PacketParts::maxAge() const { return static_cast<std::int64_t>(p_.state().settings.spotAgeMinutes) * 60; }

// A line the map refuses is not written to the file either. Until start() has created spotFile_,
// an accepted spot goes to the map alone.
void PacketParts::takeSpot(std::string_view line) {
  MapSpot added;
  if (!map_.addLine(line, clockSeconds(p_.machine().now()), &added)) return;
  if (spotFile_) spotFile_->append({added});
}

// The first test that matches decides: a dupe in the own log hides one at another station, and
// either hides a new prefix.
SpotMarkOfCall PacketParts::markOf(const MapSpot& s) {
  QsoRecord r;
  r.setCall(s.call);
  r.band = s.band;
  if (isDupe(p_.log(), r)) return {SpotMarkOfCall::Dupe, {}};
  if (std::string at = p_.subsystems().stationDupe(r); !at.empty()) return {SpotMarkOfCall::OtherPosition, at};
  ShortString<6> prefix(wpxPrefix(r).view());
  if (p_.score().prefixIsNew(prefix.view())) return {SpotMarkOfCall::NewPrefix, {}};
  return {};
}

std::string PacketParts::spotNear(double hz) {
  // Within 0.3 kHz on CW, 1 kHz on phone: where the operator hears the spotted station.
  const double tolerance = p_.state().current.mode == kModeCw ? 300.0 : 1000.0;
  const MapSpot* s = map_.nearest(hz, tolerance, clockSeconds(p_.machine().now()), maxAge());
  return s ? s->call : std::string();
}

std::optional<Subsystems::PickedSpot> PacketParts::showBandMap(const QsoRecord& qso) {
  const std::int64_t now = clockSeconds(p_.machine().now());
  map_.age(now, maxAge());
  BandMapWindow::Marks marks = [this](const MapSpot& s) { return markOf(s); };
  std::optional<MapSpot> s = window_.run(qso.band, maxAge(), marks, [this] { return p_.rig().radioHz(); });
  if (!s) return std::nullopt;
  return Subsystems::PickedSpot{s->call, s->band, s->frequency};
}

// Clearing *self_ first silences the radio's hint before the parts go. linkPort_ is still 0 when
// start() connected nothing.
PacketParts::~PacketParts() {
  *self_ = nullptr;
  terminal_.StopPacketTerminal();
  driver_.ComExitHandler();
  if (Uart* u = p_.machine().serialPorts().com(linkPort_)) u->disconnect();
}

// ZUM_CLUSTER wins over the configured cluster; with both empty the TNC's serial port is opened.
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
    line = m.serialPorts().openClusterLine(cluster, s.myCall.str(), error);
  } else {
    terminal_.setTelnet(false);
    std::string path = serialPortPath(m, s.packetPort);
    what = "TNC COM" + std::to_string(s.packetPort) + " (" + path + ")";
    line = m.serialPorts().openSerialLine(path, error);
  }
  // An error does not rule out a line: when one came back as well, the message ends in "trying on"
  // and the line is kept for start().
  if (!error.empty()) {
    Console& c = p_.ui().screen.console();
    c.write(what + ": " + error + (line ? ", trying on" : ""));
    c.writeLine();
    m.readingPause(2000);
  }
  pendingLine_ = std::move(line);
}

void PacketParts::start() {
  // The spots of the last run that are still young enough.
  spotFile_.emplace(p_.machine().files(), p_.logFile().nameWith(".spt"));
  spotFile_->load(map_, clockSeconds(p_.machine().now()), maxAge());
  terminal_.StartPacketTerminal();
  // The line starts once the port is installed, so that nothing it receives is cleared
  // away by the installation.
  if (pendingLine_) {
    // Remembered so that the destructor disconnects the port that was connected, whatever the
    // setting says by then.
    linkPort_ = p_.state().settings.packetPort;
    p_.machine().serialPorts().com(linkPort_)->connect(std::move(pendingLine_));
  }
}

std::unique_ptr<Subsystems> makePacketSubsystems(ZumProgram& p) { return std::make_unique<PacketSubsystems>(p); }

}  // namespace zum
