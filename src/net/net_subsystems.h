// A multi-operator station behind the program's subsystem seam. With the NET setting
// ("NET nats://host:4222 A" in zum.cfg, or ZUM_NET in the environment, which wins) the
// position publishes every change of its log, keeps the other positions' QSOs for the dupe
// check, the partial lists and a station score (Alt-O), and shows its link on the status
// line. It takes its own QSOs back from the stream when its log lacks them, numbers its
// QSOs from the station's counter where NETSERIAL says so, passes the operators' messages
// (Alt-G), tells the others where it is and compares its clock with the server's. Without
// NET nothing here does anything. `WithNet<Base>` adds it to any other implementation of
// the seam, as WithTools does.
//
// Row 3 is the station's line while it has something to say: a message of another
// position for 10 s, what was taken back from the stream, a refused server, two positions
// on one band. It is drawn only while the entry line waits for a key, and what it covered is
// drawn again when it goes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "keyer/config.h"
#include "logger/subsystems.h"
#include "net/net_engine.h"
#include "net/station_score.h"
#include "packet/line_rings.h"
#include "platform/machine.h"

namespace zum {

class ZumProgram;

// How the position reaches the network: the machine's station link unless a test brings its
// own.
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

  // The serial number of the QSO in hand from the station's counter (NETSERIAL station or
  // band; nothing for position).
  void lineOpened(QsoRecord& qso);
  void serialNeeded(QsoRecord& qso, bool now);
  // A CW message is about to go out for `qso`: the QSO in hand has its number first.
  void beforeSending(const QsoRecord& qso);
  // Alt-G: one line to every position.
  void talk();
  // The last messages, oldest first (sender, text).
  const std::deque<std::pair<std::string, std::string>>& talkHistory() const { return talk_; }

  void queue(EventOp op, std::size_t index, const QsoRecord& qso);
  std::string stationDupe(const QsoRecord& qso);
  std::vector<Subsystems::StationMatch> stationPartials(const QsoRecord& qso, bool allBands, bool byPosition);
  // The positions by name, counted in the stream's order: the same at every position.
  StationScore stationScore();
  void stationWindow();
  // The status line's text of the link (empty without NET): the link's state, the outbox
  // and skipped counts, "serial not shared", the clock's difference, as many as fit.
  std::string statusText() const;

  // Spots: a line this position's cluster link gave one of its lists goes to the others;
  // the lines they sent go to `receive` (into the lists, by their repeat rule).
  void publishSpot(LineRings::Kind kind, std::string_view line);
  void setSpotReceiver(std::function<void(LineRings::Kind, std::string_view)> receive) {
    spotReceiver_ = std::move(receive);
  }

 private:
  Machine::IdleNext idle();
  bool drawStatus();  // true when the text changed
  void drawStationWindow();
  void showMessage(const std::string& text);
  // The log rebuilt from what the station holds of this position, at a moment the entry
  // line waits for a key.
  void restoreFromStream(const PositionLog& mine);
  void takeNotes();
  // Where this position is, for the others: on a change (at most twice a second) and now and then.
  Machine::IdleNext publishWhere();
  // The station's line on row 3: what it should say now (empty: nothing).
  std::string stationLineText(std::uint8_t& attr);
  Machine::IdleNext drawStationLine();
  void takeNumberAnswer();
  void giveNumber(QsoRecord& q, std::uint32_t n, bool shared);
  std::string serialKey(std::uint8_t band) const;
  std::uint32_t lastKnownNumber(std::uint8_t band) const;
  std::string clockText(std::int64_t offsetMs) const;
  std::int64_t nowMs();  // this position's clock, ms since 1970

  ZumProgram& p_;
  NetOptions options_;
  std::unique_ptr<NetEngine> engine_;
  Machine::HookId hook_ = 0;
  std::string shownStatus_;
  std::string startError_;
  bool clashShown_ = false;
  bool refusalShown_ = false;
  bool windowOpen_ = false;  // the station window waits for its key
  int windowPage_ = 0;
  std::uint8_t windowAttr_ = 7;
  std::function<void(LineRings::Kind, std::string_view)> spotReceiver_;

  // ---- serial numbers ----
  Settings::NetSerial serialMode_ = Settings::NetSerial::Position;
  struct Claim {
    bool requested = false, have = false;
    std::int64_t askedAt = 0;  // monotonic ms
  } claim_;
  bool notShared_ = false;  // the last number was given without the station's counter
  std::map<std::string, std::uint32_t> given_;  // the last number given here, per counter

  // ---- the station's line ----
  struct Notice {
    std::string text;
    std::uint8_t attr = 0x1F;
    std::int64_t until = 0;  // monotonic micros; 0: not shown yet
  };
  std::deque<Notice> notices_;  // talk and notes, each for 10 s
  std::deque<std::pair<std::string, std::string>> talk_;  // the last 10 (sender, text)
  bool lineShown_ = false;
  std::string lineText_;
  std::vector<std::uint8_t> lineSaved_;  // the cells of row 3 it covers

  // ---- who is where ----
  struct Where {
    int band = -1;
    std::uint64_t hz = 0;
    bool cq = false;
    std::optional<std::int64_t> clockMs;
    std::int64_t heardAt = 0;  // monotonic micros
  };
  std::map<std::string, Where> where_;
  std::string whereSent_;
  std::int64_t whereSentAt_ = -1;  // monotonic ms (real time)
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
  void lineOpened(QsoRecord& q) override {
    Base::lineOpened(q);
    net_.lineOpened(q);
  }
  void serialNeeded(QsoRecord& q, bool now) override {
    Base::serialNeeded(q, now);
    net_.serialNeeded(q, now);
  }
  void sendCwMessage(int bank, int n, const QsoRecord& q) override {
    net_.beforeSending(q);
    Base::sendCwMessage(bank, n, q);
  }
  void talk() override { net_.talk(); }
  std::vector<Subsystems::StationMatch> stationPartials(const QsoRecord& q, bool allBands, bool byPosition) override {
    return net_.stationPartials(q, allBands, byPosition);
  }
  void stationWindow() override { net_.stationWindow(); }

  NetParts& net() { return net_; }

 private:
  NetParts net_;
};

}  // namespace zum
