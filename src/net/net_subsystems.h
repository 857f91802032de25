// A multi-operator station behind the program's subsystem seam. With the NET setting
// ("NET nats://host:4222 A" in zum.cfg, or ZUM_NET in the environment, which wins) the
// position publishes every change of its log, keeps the other positions' QSOs for the dupe
// check, the partial lists and a station score (Alt-O), and shows its link on the status
// line. Without it nothing here does anything. `WithNet<Base>` adds it to any other
// implementation of the seam, as WithTools does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "logger/subsystems.h"
#include "net/net_engine.h"
#include "net/station_score.h"
#include "packet/line_rings.h"
#include "platform/machine.h"

namespace zum {

class ZumProgram;

// How the position reaches the network: the NATS link unless a test brings its own.
struct NetOptions {
  std::function<std::unique_ptr<NetLink>(const NetLinkConfig&)> makeLink;
  int reconnectWaitMs = 1000;
  int requestTimeoutMs = 1000;
};

// The NET setting: the servers and this position's name. False with a message when it does
// not parse.
struct NetSetting {
  std::vector<std::string> servers;
  std::string position;
};
bool parseNetSetting(std::string_view text, NetSetting& out, std::string& error);

class NetParts {
 public:
  NetParts(ZumProgram& p, NetOptions options = {});
  ~NetParts();
  NetParts(const NetParts&) = delete;
  NetParts& operator=(const NetParts&) = delete;

  void start();
  void stop();
  bool active() const { return engine_ != nullptr; }
  NetEngine* engine() { return engine_.get(); }

  void queue(EventOp op, std::size_t index, const QsoRecord& qso);
  std::string stationDupe(const QsoRecord& qso);
  std::vector<Subsystems::StationMatch> stationPartials(const QsoRecord& qso, bool allBands, bool byPosition);
  // This position first, then the others by name.
  StationScore stationScore();
  void stationWindow();
  // The status line's text of the link (empty without NET).
  std::string statusText() const;

  // Spots: a line this position's cluster link gave one of its lists goes to the others;
  // the lines they sent go to `receive` (into the lists, by their repeat rule).
  void publishSpot(LineRings::Kind kind, std::string_view line);
  void setSpotReceiver(std::function<void(LineRings::Kind, std::string_view)> receive) {
    spotReceiver_ = std::move(receive);
  }

 private:
  void idle();
  bool drawStatus();  // true when the text changed
  void drawStationWindow();
  void showMessage(const std::string& text);

  ZumProgram& p_;
  NetOptions options_;
  std::unique_ptr<NetEngine> engine_;
  Machine::HookId hook_ = 0;
  std::string shownStatus_;
  std::string startError_;
  bool windowOpen_ = false;  // the station window waits for its key
  std::uint8_t windowAttr_ = 7;
  std::function<void(LineRings::Kind, std::string_view)> spotReceiver_;
};

template <typename Base = Subsystems>
class WithNet : public Base {
  static_assert(std::is_base_of_v<Subsystems, Base>);
  // With the packet cluster in Base the spot lists are the station's.
  static constexpr bool kHasPacket = requires(Base& b) { b.packet().terminal().addLine(LineRings::Spots, ""); };

 public:
  explicit WithNet(ZumProgram& p, NetOptions options = {})
    requires std::is_constructible_v<Base, ZumProgram&>
      : Base(p), net_(p, std::move(options)) {}
  explicit WithNet(ZumProgram& p, NetOptions options = {})
    requires(!std::is_constructible_v<Base, ZumProgram&>)
      : net_(p, std::move(options)) {}

  void startNetwork() override {
    Base::startNetwork();
    net_.start();
    if constexpr (kHasPacket) {
      if (!net_.active()) return;
      auto& terminal = this->packet().terminal();
      // A line from the network joins the lists without being reported again: no loops.
      terminal.setOnLineAccepted([this](LineRings::Kind k, std::string_view line) { net_.publishSpot(k, line); });
      net_.setSpotReceiver([&terminal](LineRings::Kind k, std::string_view line) { terminal.addLine(k, line); });
    }
  }
  void stopNetwork() override {
    if constexpr (kHasPacket) {
      this->packet().terminal().setOnLineAccepted({});
      net_.setSpotReceiver({});
    }
    net_.stop();
    Base::stopNetwork();
  }
  void qsoLogged(std::size_t i, const QsoRecord& q) override { net_.queue(EventOp::Logged, i, q); }
  void qsoChanged(std::size_t i, const QsoRecord& q) override { net_.queue(EventOp::Changed, i, q); }
  void qsoInserted(std::size_t i, const QsoRecord& q) override { net_.queue(EventOp::Inserted, i, q); }
  void qsoDeleted(std::size_t i, const QsoRecord& q) override { net_.queue(EventOp::Deleted, i, q); }
  std::string stationDupe(const QsoRecord& q) override { return net_.stationDupe(q); }
  std::vector<Subsystems::StationMatch> stationPartials(const QsoRecord& q, bool allBands, bool byPosition) override {
    return net_.stationPartials(q, allBands, byPosition);
  }
  void stationWindow() override { net_.stationWindow(); }

  NetParts& net() { return net_; }

 private:
  NetParts net_;
};

}  // namespace zum
