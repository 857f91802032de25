#include "net/net_subsystems.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "logger/program.h"
#include "logger/wpx_prefix.h"

namespace zum {
namespace {

// The link on the status line: row 1, between the title and the clock.
constexpr int kStatusCol = 49, kStatusRow = 1, kStatusLen = 21;

std::vector<std::string> splitOn(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A server as the library takes it: nats://host:port (host:port alone gets the scheme).
bool validServer(const std::string& url) {
  if (url.empty() || url.size() > 255) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',') return false;
  return true;
}

}  // namespace

bool parseNetSetting(std::string_view text, NetSetting& out, std::string& error) {
  std::vector<std::string> words;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) words.push_back(std::move(w));
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  if (words.size() != 2) {
    error = "NET needs the server(s) and the position's name";
    return false;
  }
  out.servers.clear();
  for (std::string s : splitOn(words[0], ',')) {
    if (s.find("://") == std::string::npos) s = "nats://" + s;
    if (!validServer(s)) {
      error = "NET: a server is not a URL";
      return false;
    }
    out.servers.push_back(s);
  }
  out.position = upper(words[1]);
  if (out.servers.empty()) {
    error = "NET: no server";
    return false;
  }
  if (!validNetName(out.position)) {
    error = "NET: the position's name is 1 to 8 letters and digits";
    return false;
  }
  return true;
}

NetParts::NetParts(ZumProgram& p, NetOptions options) : p_(p), options_(std::move(options)) {}

NetParts::~NetParts() { stop(); }

void NetParts::start() {
  Machine& m = p_.machine();
  std::string text = m.getEnv("ZUM_NET");
  if (text.empty()) text = p_.state().settings.net;
  if (text.empty()) return;
  NetSetting setting;
  std::string error;
  const std::string stream = upper(p_.state().logName);
  if (!parseNetSetting(text, setting, error)) {
    showMessage(error);
    return;
  }
  if (!validNetName(stream)) {
    showMessage("NET: the log name must be 1 to 8 letters and digits");
    return;
  }
  NetLinkConfig c;
  c.servers = setting.servers;
  c.stream = stream;
  c.position = setting.position;
  c.instance = std::random_device{}() | (static_cast<std::uint64_t>(std::random_device{}()) << 32);
  c.reconnectWaitMs = options_.reconnectWaitMs;
  c.connectTimeoutMs = std::max(200, options_.reconnectWaitMs);
  c.requestTimeoutMs = options_.requestTimeoutMs;
  std::unique_ptr<NetLink> link = options_.makeLink ? options_.makeLink(c) : makeNatsLink(c);
  auto engine = std::make_unique<NetEngine>(m.files(), p_.logFile().nameWith(".out"), std::move(link), c);
  if (!engine->start(error)) {
    showMessage("NET: " + error);
    return;
  }
  engine_ = std::move(engine);
  // The network thread wakes the key waits when it has news; the hook sleeps till then.
  engine_->setNewsHandler([&m] { m.wakeWaits(); });
  hook_ = m.addIdleHook([this] {
    idle();
    return Machine::IdleNext::whenWoken();
  });
  drawStatus();
}

void NetParts::stop() {
  if (!engine_) return;
  p_.machine().removeIdleHook(hook_);
  engine_->stop();
  engine_.reset();
}

void NetParts::showMessage(const std::string& text) {
  Popups& popups = p_.ui().popups;
  Console& c = p_.ui().screen.console();
  popups.OpenPopup(15, 8, 65, 13, "NET", 4, 4);
  c.clearWindow();
  for (std::size_t at = 0, row = 1; at < text.size() && row <= 2; at += 47, ++row) {
    c.gotoXY(2, static_cast<int>(row));
    c.write(text.substr(at, 47));
  }
  c.gotoXY(2, 4);
  c.write("Hit any key");
  // Shown at start-up only: the key that closes it is one pressed after it appeared, never
  // one typed ahead for the first QSO.
  p_.ui().keyboard.DiscardTypedAhead();
  p_.ui().keyboard.WaitKey();
  popups.ClosePopup();
}

void NetParts::queue(EventOp op, std::size_t index, const QsoRecord& qso) {
  if (!engine_) return;
  // The event carries the QSO's frequency in Hz (the log keeps it in 100 Hz steps).
  const QsoLog& log = p_.log();
  const std::uint64_t hz = op != EventOp::Deleted && index < log.size() ? std::uint64_t{log.frequency(index)} * 100 : 0;
  engine_->queue(op, index, qso, hz);
  drawStatus();
}

void NetParts::idle() {
  if (!engine_) return;
  const bool changed = engine_->sync(p_.log());
  for (const std::string& data : engine_->takeSpots()) {
    std::optional<SpotMessage> s = decodeSpot(data, LineRings::kLineLength);
    if (s && spotReceiver_) spotReceiver_(s->announcement ? LineRings::Announcements : LineRings::Spots, s->line);
  }
  const bool statusChanged = drawStatus();
  // What the others did shows at once on a screen that waits for a key: the open station
  // window, and the SuperCheck2 window beside the QSO in hand.
  if (windowOpen_ && (changed || statusChanged)) drawStationWindow();
  if (changed && !windowOpen_ && p_.subsystems().superCheck2Open())
    if (const QsoRecord* q = p_.entryLine().qsoAwaitingKey()) p_.subsystems().refreshSuperCheck2(*q);
  // A name already running is news of the status line ("NAME USED"), never a box: a box
  // here would take the next key typed on the entry line.
}

void NetParts::publishSpot(LineRings::Kind kind, std::string_view line) {
  if (engine_) engine_->publishSpot(encodeSpot({kind == LineRings::Announcements, std::string(line)}));
}

std::string NetParts::statusText() const {
  if (!engine_) return {};
  std::string s = "NET " + engine_->position() + " ";
  switch (engine_->state()) {
    case LinkState::Up: s += "up"; break;
    case LinkState::Down: s += "DOWN"; break;
    case LinkState::NameInUse: s += "NAME USED"; break;
    case LinkState::Failed: s += "FAIL"; break;
  }
  if (std::size_t n = engine_->outboxCount()) s += n > 99 ? " >99" : " >" + std::to_string(n);
  // Events of the stream that did not parse (another program, another version): skipped,
  // and their number stays in sight.
  if (std::size_t n = engine_->skippedEvents()) s += n > 99 ? " !99" : " !" + std::to_string(n);
  return s;
}

bool NetParts::drawStatus() {
  std::string text = statusText();
  if (text.empty() || text == shownStatus_) return false;
  shownStatus_ = text;
  text.resize(kStatusLen, ' ');
  const LinkState st = engine_->state();
  const std::uint8_t attr = st == LinkState::Up ? 0x0A : st == LinkState::Down ? 0x0C : 0x0E;
  p_.ui().screen.WriteAt(kStatusCol, kStatusRow, attr, text);
  return true;
}

std::string NetParts::stationDupe(const QsoRecord& qso) {
  if (!engine_) return {};
  engine_->sync(p_.log());
  return engine_->view().dupeAt(qso);
}

std::vector<Subsystems::StationMatch> NetParts::stationPartials(const QsoRecord& qso, bool allBands, bool byPosition) {
  std::vector<Subsystems::StationMatch> out;
  if (!engine_) return out;
  engine_->sync(p_.log());
  for (const StationView::Match& m : engine_->view().partialMatches(qso, allBands, byPosition))
    out.push_back({*m.position, m.entry->qso});
  return out;
}

StationScore NetParts::stationScore() {
  if (!engine_) return {};
  engine_->sync(p_.log());
  std::vector<PositionQsos> logs = {{engine_->position(), &p_.log()}};
  for (const auto& [name, pos] : engine_->view().positions())
    if (name != engine_->position()) logs.push_back({name, &pos.qsos});
  return scoreStation(p_.countries(), logs);
}

void NetParts::stationWindow() {
  Popups& popups = p_.ui().popups;
  Screen& s = p_.ui().screen;
  s.HideCursor();
  popups.OpenPopup(1, 3, 80, 23, "Station", 4, 4);
  windowAttr_ = s.console().textAttr();
  windowOpen_ = true;
  drawStationWindow();
  p_.ui().keyboard.WaitKey();  // meanwhile the idle hook redraws it as the others log
  windowOpen_ = false;
  popups.ClosePopup();
  s.ShowCursor();
}

void NetParts::drawStationWindow() {
  Console& c = p_.ui().screen.console();
  c.setTextAttr(windowAttr_);
  c.clearWindow();
  if (!engine_) {
    c.gotoXY(2, 2);
    c.write("No NET setting: this position logs alone.");
    return;
  }
  const StationScore score = stationScore();
  auto line = [&](int row, const std::string& name, std::int32_t q, std::int32_t pts, std::int32_t px) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-8.8s %6d %6d %5d", name.c_str(), static_cast<int>(q), static_cast<int>(pts),
                  static_cast<int>(px));
    c.gotoXY(2, row);
    c.write(buf);
  };
  c.textColor(3);
  c.gotoXY(2, 1);
  c.write("Pos         QSO    Pts    PX");
  c.textColor(7);
  int row = 2;
  for (const StationScore::Row& r : score.rows) {
    if (row > 13) break;
    line(row++, r.position, r.qsos, r.points, r.prefixes);
  }
  c.textColor(3);
  line(15, "Total:", score.qsos, score.points, score.prefixes);
  c.gotoXY(2, 16);
  c.write("Score:");
  c.textColor(14);
  c.gotoXY(12, 16);
  c.writeInt(static_cast<long>(score.score()), 16);
  c.textColor(7);
  c.gotoXY(2, 18);
  c.write(statusText());
  if (engine_->skippedEvents()) {
    c.gotoXY(2, 19);
    c.write(std::to_string(engine_->skippedEvents()) + " events skipped");
  }
  c.textColor(3);
  c.gotoXY(40, 1);
  c.write("Last QSOs of the others");
  c.textColor(7);
  int r = 2;
  for (const StationQso& q : engine_->view().recent()) {
    PartialListLine l = partialListLine(q.qso);
    std::string pos = q.position;
    pos.resize(9, ' ');
    c.gotoXY(40, r++);
    c.write(pos + l.head + l.report + " " + l.tail);
  }
}

}  // namespace zum
