#include "net/net_subsystems.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "logger/program.h"
#include "logger/wpx_prefix.h"

namespace zum {
namespace {

// The link on the status line: row 1, right of the title. Its state and counts take 21
// cells; the notes (serial, clock) may take the rest of the row.
constexpr int kStatusCol = 49, kStatusRow = 1, kStatusLen = 21, kStatusMax = 32;
// The station's line, and how long a notice stays on it.
constexpr int kLineRow = 3;
constexpr std::int64_t kNoticeMicros = 10'000'000;
constexpr std::size_t kTalkLength = 60, kTalkKept = 10;
// Where a position is: sent on a change at most this often (the network thread sends it
// again now and then).
constexpr std::int64_t kWhereMinMicros = 500'000;
// A difference of the clocks worth the operator's eye.
constexpr std::int64_t kClockWarnMs = 2000;
// How long the QSO in hand may wait for the station's counter before it is sent or logged.
constexpr std::int64_t kNumberWaitMs = 1000;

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

// A serial as the log window shows it: three digits at least.
std::string threeDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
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
  const Settings& settings = p_.state().settings;
  std::string text = m.getEnv("ZUM_NET");
  if (text.empty()) text = settings.net;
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
  auto setting_or_env = [&](const char* env, const std::string& value) {
    std::string v = m.getEnv(env);
    return v.empty() ? value : v;
  };
  NetLinkConfig c;
  c.servers = setting.servers;
  c.stream = stream;
  c.position = setting.position;
  c.instance = std::random_device{}() | (static_cast<std::uint64_t>(std::random_device{}()) << 32);
  c.reconnectWaitMs = options_.reconnectWaitMs;
  c.connectTimeoutMs = std::max(200, options_.reconnectWaitMs);
  c.requestTimeoutMs = options_.requestTimeoutMs;
  c.credsFile = setting_or_env("ZUM_NETCREDS", settings.netCreds);
  c.token = setting_or_env("ZUM_NETTOKEN", settings.netToken);
  c.caFile = setting_or_env("ZUM_NETCA", settings.netCa);
  c.counters = settings.netSerial != Settings::NetSerial::Position;
  // File names are taken as the log's folder has them.
  if (!c.credsFile.empty()) c.credsFile = m.files().resolve(c.credsFile).string();
  if (!c.caFile.empty()) c.caFile = m.files().resolve(c.caFile).string();
  std::unique_ptr<NetLink> link = options_.makeLink ? options_.makeLink(c) : m.stationLinks().openLink(c);
  auto engine = std::make_unique<NetEngine>(m.files(), p_.logFile().nameWith(".out"), std::move(link), c);
  // The others' records are judged as this position's own log is.
  engine->setDamageTest([this](const QsoRecord& r) { return p_.logFile().damageOf(r).has_value(); });
  engine->setClock(nowMs());
  if (!engine->start(error)) {
    showMessage("NET: " + error);
    return;
  }
  engine_ = std::move(engine);
  serialMode_ = settings.netSerial;
  // The network thread wakes the key waits when it has news; the hook sleeps till then.
  engine_->setNewsHandler([&m] { m.wakeWaits(); });
  hook_ = m.addIdleHook([this] { return idle(); });
  drawStatus();
}

void NetParts::stop() {
  if (!engine_) return;
  p_.machine().removeIdleHook(hook_);
  // The others forget where this position was.
  engine_->publishNote(NetNote::Where, "W1 " + engine_->position() + " -1 0 S -");
  // A network thread held inside the library by a server that does not answer is left
  // behind with its engine: quitting never waits for it.
  if (!engine_->stop()) {
    (void)engine_.release();
    return;
  }
  engine_.reset();
}

std::int64_t NetParts::nowMs() {
  const DateTime t = p_.machine().now();
  std::optional<std::int64_t> s = secondsOfLocalDateTime(t);
  return s ? *s * 1000 + t.hundredths * 10 : 0;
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

Machine::IdleNext NetParts::idle() {
  if (!engine_) return Machine::IdleNext::whenWoken();
  engine_->setClock(nowMs());
  const bool changed = engine_->sync(p_.log());
  for (const std::string& data : engine_->takeSpots()) {
    std::optional<SpotMessage> s = decodeSpot(data, LineRings::kLineLength);
    if (s && spotReceiver_) spotReceiver_(s->announcement ? LineRings::Announcements : LineRings::Spots, s->line);
  }
  takeNotes();
  takeNumberAnswer();
  // The own QSOs the station holds and the log lacks come back while the entry line waits.
  if (const PositionLog* mine = engine_->restoreWanted())
    if (p_.entryLine().qsoAwaitingKey() && !p_.state().editMode) restoreFromStream(*mine);
  Machine::IdleNext next = publishWhere();
  const bool statusChanged = drawStatus();
  next = next.soonest(drawStationLine());
  // What the others did shows at once on a screen that waits for a key: the open station
  // window, and the SuperCheck2 window beside the QSO in hand.
  if (windowOpen_ && (changed || statusChanged)) drawStationWindow();
  if (changed && !windowOpen_ && p_.subsystems().superCheck2Open())
    if (const QsoRecord* q = p_.entryLine().qsoAwaitingKey()) p_.subsystems().refreshSuperCheck2(*q);
  // A name already running is news of the status line ("NAME USED") and of the station
  // line, never a box: a box here would take the next key typed on the entry line.
  if (engine_->state() == LinkState::NameInUse && !clashShown_) {
    clashShown_ = true;
    notices_.push_back({"NET: position " + engine_->position() + " is already running; this one is off the network",
                        0x4F, 0});
    next = next.soonest(Machine::IdleNext::now());
  }
  if (engine_->state() == LinkState::Refused && !refusalShown_) {
    refusalShown_ = true;
    notices_.push_back({"NET: the server refused " + engine_->position() + " (" + engine_->refusal() +
                            "); this position logs alone",
                        0x4F, 0});
    next = next.soonest(Machine::IdleNext::now());
  }
  return next;
}

void NetParts::restoreFromStream(const PositionLog& mine) {
  ContestState& st = p_.state();
  QsoLog& log = p_.log();
  // What the station holds, then the log's QSOs it does not know (sameQso), which are sent
  // as logged.
  // A damaged record comes back as it stands, and counts no more than it did.
  QsoLog rebuilt;
  for (const LogEntry& e : mine.qsos) rebuilt.append(e.qso, e.frequency, e.damaged);
  const std::size_t fromStream = rebuilt.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    bool known = false;
    for (std::size_t j = 0; j < fromStream && !known; ++j) known = sameQso(rebuilt[j].qso, log[i].qso);
    if (!known) {
      rebuilt.append(log[i].qso, log[i].frequency, log[i].damaged);
      ++kept;
    }
  }
  const std::size_t restored = fromStream + kept - log.size();
  log = rebuilt;
  p_.logFile().rewriteAll(true, false);  // the .bin and the .frq anew, the score recalculated
  engine_->restored(log);
  // The numbers go on after the highest the log holds.
  std::uint16_t highest = 0;
  for (const LogEntry& e : log)
    if (!e.damaged) highest = std::max(highest, e.qso.serial);
  QsoRecord& q = st.current;
  const bool untouched = q.callView().find_first_not_of(' ') == std::string_view::npos;
  if (serialMode_ == Settings::NetSerial::Position && untouched && highest >= q.serial) {
    st.SerialCounter = highest;
    p_.entryOps().StepSerialUp(q);  // stops at 65535
  } else {
    st.SerialCounter = std::max(st.SerialCounter, highest);
  }
  p_.entryLine().drawLastQsos();
  p_.entryLine().drawSerial(q);
  p_.score().showScore();
  std::uint16_t first = 0, last = 0;
  bool any = false;
  for (std::size_t i = 0; i < fromStream; ++i) {
    if (log[i].damaged) continue;
    const std::uint16_t n = log[i].qso.serial;
    if (!any || n < first) first = n;
    if (!any || n > last) last = n;
    any = true;
  }
  std::string text = "NET: " + std::to_string(restored) + (restored == 1 ? " QSO" : " QSOs") + " of " +
                     engine_->position() + " taken back from the station (serials " + threeDigits(first) + "-" +
                     threeDigits(last) + ")";
  if (kept) text += ", " + std::to_string(kept) + " of this log sent";
  notices_.push_front({text, 0x1E, 0});
}

// ---- serial numbers ----

std::string NetParts::serialKey(std::uint8_t band) const {
  return serialMode_ == Settings::NetSerial::Band ? "band" + std::string(kBandTexts[band % kBandCount]) : "station";
}

std::uint32_t NetParts::lastKnownNumber(std::uint8_t band) const {
  const bool perBand = serialMode_ == Settings::NetSerial::Band;
  std::uint32_t n = 0;
  auto look = [&](const QsoLog& log) {
    for (const LogEntry& e : log)
      if ((!perBand || e.qso.band == band) && e.qso.serial > 0) n = std::max(n, static_cast<std::uint32_t>(e.qso.serial));
  };
  look(p_.log());
  for (const auto& [name, pos] : engine_->view().positions())
    if (name != engine_->position()) look(pos.qsos);
  auto it = given_.find(serialKey(band));
  if (it != given_.end()) n = std::max(n, it->second);
  return n;
}

void NetParts::lineOpened(QsoRecord& q) {
  if (!engine_ || serialMode_ == Settings::NetSerial::Position) return;
  claim_ = {};
  engine_->sync(p_.log());
  // Shown until the QSO has its own number: what the station would give next.
  q.serial = static_cast<std::uint16_t>(std::min<std::uint32_t>(lastKnownNumber(q.band) + 1, 65535));
}

void NetParts::giveNumber(QsoRecord& q, std::uint32_t n, bool shared) {
  claim_.have = true;
  notShared_ = !shared;
  q.serial = static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 65535));
  std::uint32_t& last = given_[serialKey(q.band)];
  last = std::max(last, n);
  p_.state().SerialCounter = q.serial;
  if (&q == &p_.state().current && !p_.state().editMode) p_.entryLine().drawSerial(q);
  drawStatus();
}

void NetParts::serialNeeded(QsoRecord& q, bool now) {
  if (!engine_ || serialMode_ == Settings::NetSerial::Position || claim_.have || &q != &p_.state().current) return;
  const bool reachable = engine_->state() == LinkState::Up && !engine_->noAnswer();
  if (!claim_.requested) {
    claim_.requested = true;
    claim_.askedAt = monotonicMs();
    engine_->sync(p_.log());
    if (reachable) engine_->requestNumber(serialKey(q.band), lastKnownNumber(q.band));
  }
  if (!reachable) {
    // Out of reach: on from the last number known, checked against the others later.
    giveNumber(q, lastKnownNumber(q.band) + 1, false);
    return;
  }
  if (!now) return;
  // The number goes on the air or into the log now: a short wait for the counter's answer.
  while (!claim_.have) {
    std::uint32_t n = 0;
    const NetEngine::NumberAnswer a = engine_->takeNumber(n);
    if (a == NetEngine::NumberAnswer::Given) {
      giveNumber(q, n, true);
      return;
    }
    if (a == NetEngine::NumberAnswer::Failed || monotonicMs() - claim_.askedAt >= kNumberWaitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  engine_->sync(p_.log());
  giveNumber(q, lastKnownNumber(q.band) + 1, false);
}

void NetParts::takeNumberAnswer() {
  if (!claim_.requested || claim_.have) return;
  std::uint32_t n = 0;
  const NetEngine::NumberAnswer a = engine_->takeNumber(n);
  QsoRecord& q = p_.state().current;
  if (a == NetEngine::NumberAnswer::Given) giveNumber(q, n, true);
  else if (a == NetEngine::NumberAnswer::Failed) giveNumber(q, lastKnownNumber(q.band) + 1, false);
}

void NetParts::beforeSending(const QsoRecord& q) {
  if (&q == &p_.state().current) serialNeeded(p_.state().current, true);
}

// ---- talk and where each position is ----

void NetParts::talk() {
  Popups& popups = p_.ui().popups;
  Screen& s = p_.ui().screen;
  s.HideCursor();
  popups.OpenPopup(5, 10, 76, 12, "Talk to the station", 4, 4);
  Console& c = s.console();
  c.clearWindow();
  s.ShowCursor();
  std::string text;
  const bool escaped = p_.ui().editors.EditScrollingLine(text, 2, 1, static_cast<int>(kTalkLength),
                                                          static_cast<int>(kTalkLength), "");
  popups.ClosePopup();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (escaped || text.empty() || !engine_) return;
  engine_->publishNote(NetNote::Talk, "T1 " + engine_->position() + " " + text);
  talk_.emplace_back(engine_->position(), text);
  if (talk_.size() > kTalkKept) talk_.pop_front();
}

void NetParts::takeNotes() {
  for (const auto& [kind, data] : engine_->takeNotes()) {
    // "T1 POS text" or "W1 POS band hz R|S clock-ms|-"; anything else is not for us.
    std::vector<std::string> w = splitOn(data, ' ');
    if (w.size() < 2 || !validNetName(w[1]) || w[1] == engine_->position()) continue;
    if (kind == NetNote::Talk && w[0] == "T1") {
      std::string text(std::string_view(data).substr(std::min(data.size(), 4 + w[1].size())));
      for (char& ch : text)
        if (static_cast<unsigned char>(ch) < ' ') ch = ' ';
      if (text.size() > kTalkLength) text.resize(kTalkLength);
      talk_.emplace_back(w[1], text);
      if (talk_.size() > kTalkKept) talk_.pop_front();
      notices_.push_back({w[1] + ": " + text, 0x1F, 0});
    } else if (kind == NetNote::Where && w[0] == "W1" && w.size() == 6) {
      // A position heard from for the first time learns at once where this one is.
      if (auto it = where_.find(w[1]); it == where_.end() || it->second.band < 0) whereSent_.clear();
      Where& at = where_[w[1]];
      char* end = nullptr;
      const long band = std::strtol(w[2].c_str(), &end, 10);
      at.band = (*end == 0 && band >= 0 && band < kBandCount) ? static_cast<int>(band) : -1;
      at.hz = std::strtoull(w[3].c_str(), &end, 10);
      at.cq = w[4] == "R";
      at.clockMs.reset();
      if (w[5] != "-") {
        const long long ms = std::strtoll(w[5].c_str(), &end, 10);
        if (*end == 0) at.clockMs = ms;
      }
      at.heardAt = p_.machine().monotonicMicros();
    }
  }
}

Machine::IdleNext NetParts::publishWhere() {
  const ContestState& st = p_.state();
  const std::uint8_t band = st.current.band;
  // The radio's frequency when it is on the band of the QSO in hand.
  const std::uint64_t hz = std::uint64_t{p_.rig().frequencyFor(band)} * 100;
  std::optional<std::int64_t> clock = engine_->clockOffsetMs();
  const std::string state = std::to_string(band) + " " + std::to_string(hz) + " " + (st.CqFlag ? "R" : "S");
  const std::int64_t now = p_.machine().monotonicMicros();
  if (engine_->state() != LinkState::Up) return Machine::IdleNext::whenWoken();
  const std::string note = "W1 " + engine_->position() + " " + state + " " +
                           (clock ? std::to_string(*clock / 1000 * 1000) : std::string("-"));
  if (note == whereSent_) return Machine::IdleNext::whenWoken();
  // The network's load is a matter of real time, whatever the machine's clock says.
  const std::int64_t sinceMs = monotonicMs() - whereSentAt_;
  if (whereSentAt_ >= 0 && sinceMs < kWhereMinMicros / 1000)
    return Machine::IdleNext::at(now + (kWhereMinMicros / 1000 - sinceMs) * 1000);
  engine_->publishNote(NetNote::Where, note);
  whereSent_ = note;
  whereSentAt_ = monotonicMs();
  return Machine::IdleNext::whenWoken();
}

std::string NetParts::clockText(std::int64_t offsetMs) const {
  const std::int64_t s = (offsetMs >= 0 ? offsetMs + 500 : offsetMs - 500) / 1000;
  return "clock " + std::string(s >= 0 ? "+" : "") + std::to_string(s) + " s";
}

std::string NetParts::stationLineText(std::uint8_t& attr) {
  const std::int64_t now = p_.machine().monotonicMicros();
  while (!notices_.empty() && notices_.front().until != 0 && now >= notices_.front().until) notices_.pop_front();
  if (!notices_.empty()) {
    Notice& n = notices_.front();
    if (n.until == 0) n.until = now + kNoticeMicros;
    attr = n.attr;
    return n.text;
  }
  // Two positions on one band: the others heard from in the last two minutes.
  std::string others;
  for (const auto& [name, at] : where_)
    if (at.band == p_.state().current.band && now - at.heardAt < 120'000'000) others += (others.empty() ? "" : ", ") + name;
  if (!others.empty() && engine_->state() == LinkState::Up) {
    attr = 0xCF;
    return "TWO ON ONE BAND: " + others + " is on " + std::string(kBandTexts[p_.state().current.band % kBandCount]) +
           " MHz too";
  }
  return {};
}

Machine::IdleNext NetParts::drawStationLine() {
  // Only while the entry line waits for a key: never over a window or a menu.
  if (!p_.entryLine().qsoAwaitingKey() || p_.state().editMode) return Machine::IdleNext::whenWoken();
  Screen& s = p_.ui().screen;
  VideoMemory& v = s.video();
  std::uint8_t attr = 0;
  std::string text = stationLineText(attr);
  if (!text.empty()) {
    if (!lineShown_) {
      lineSaved_.clear();
      for (int col = 1; col <= kScreenCols; ++col) {
        lineSaved_.push_back(v.charAt(col, kLineRow));
        lineSaved_.push_back(v.attrAt(col, kLineRow));
      }
      lineShown_ = true;
    }
    if (text.size() > static_cast<std::size_t>(kScreenCols)) text.resize(kScreenCols);
    text.resize(kScreenCols, ' ');
    // Written again when it changed, or when something drew over it (the log window scrolls).
    bool same = text == lineText_;
    for (int col = 1; same && col <= kScreenCols; ++col)
      same = v.charAt(col, kLineRow) == static_cast<std::uint8_t>(text[static_cast<std::size_t>(col - 1)]);
    if (!same) {
      lineText_ = text;
      s.WriteAt(1, kLineRow, attr, text);
    }
  } else if (lineShown_) {
    // What the line covered comes back: the cells as they were, then what changed meanwhile.
    for (int col = 1; col <= kScreenCols; ++col)
      s.PutCharAt(col, kLineRow, lineSaved_[static_cast<std::size_t>(col - 1) * 2 + 1],
                  lineSaved_[static_cast<std::size_t>(col - 1) * 2]);
    lineShown_ = false;
    lineText_.clear();
    const WindowState saved = s.GetWindowState();
    p_.entryLine().drawLastQsos();
    p_.entryLine().drawInsertFlag();
    p_.subsystems().drawKeyerStatus();
    s.SetWindowState(saved);
  }
  if (!notices_.empty() && notices_.front().until) return Machine::IdleNext::at(notices_.front().until);
  return Machine::IdleNext::whenWoken();
}

void NetParts::publishSpot(LineRings::Kind kind, std::string_view line) {
  if (engine_) engine_->publishSpot(encodeSpot({kind == LineRings::Announcements, std::string(line)}));
}

std::string NetParts::statusText() const {
  if (!engine_) return {};
  std::string s = "NET " + engine_->position() + " ";
  switch (engine_->state()) {
    case LinkState::Up: s += engine_->noAnswer() ? "no answer" : "up"; break;
    case LinkState::Down: s += "DOWN"; break;
    case LinkState::NameInUse: s += "NAME USED"; break;
    case LinkState::Failed: s += "FAIL"; break;
    case LinkState::Refused: s += "REFUSED"; break;
  }
  std::string outbox, skipped;
  if (std::size_t n = engine_->outboxCount()) outbox = n > 99 ? ">99" : ">" + std::to_string(n);
  // Events of the stream that did not parse (another program, another version): skipped,
  // and their number stays in sight.
  if (std::size_t n = engine_->skippedEvents()) skipped = n > 99 ? "!99" : "!" + std::to_string(n);
  std::string serial = notShared_ && serialMode_ != Settings::NetSerial::Position ? "serial not shared" : "";
  std::string clock;
  if (std::optional<std::int64_t> ms = engine_->clockOffsetMs(); ms && (*ms > kClockWarnMs || *ms < -kClockWarnMs))
    clock = clockText(*ms);
  // As many as fit, the notes first; shown in this order.
  std::size_t room = kStatusMax - s.size();
  auto take = [&room](std::string& part) {
    if (part.empty()) return;
    if (part.size() + 1 > room) {
      part.clear();
      return;
    }
    room -= part.size() + 1;
  };
  take(serial);
  take(clock);
  take(outbox);
  take(skipped);
  for (const std::string* part : {&outbox, &skipped, &serial, &clock})
    if (!part->empty()) s += " " + *part;
  return s;
}

bool NetParts::drawStatus() {
  std::string text = statusText();
  if (text.empty() || text == shownStatus_) return false;
  const std::size_t width = std::max({text.size(), shownStatus_.size(), static_cast<std::size_t>(kStatusLen)});
  shownStatus_ = text;
  text.resize(width, ' ');
  const LinkState st = engine_->state();
  const std::uint8_t attr = st == LinkState::Up && !engine_->noAnswer() ? 0x0A
                            : st == LinkState::Down                     ? 0x0C
                                                                        : 0x0E;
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
  const StationView& view = engine_->view();
  std::vector<std::string> rows;
  for (const auto& [name, pos] : view.positions()) rows.push_back(name);
  StationScore score = scoreInOrder(p_.countries(), rows, view.inStationOrder());
  // This position has its row before its first QSO too, in its place by name.
  if (view.position(engine_->position()) == nullptr) {
    auto at = std::find_if(score.rows.begin(), score.rows.end(),
                           [&](const StationScore::Row& r) { return r.position > engine_->position(); });
    score.rows.insert(at, {engine_->position(), 0, 0, 0});
  }
  return score;
}

void NetParts::stationWindow() {
  Popups& popups = p_.ui().popups;
  Screen& s = p_.ui().screen;
  s.HideCursor();
  popups.OpenPopup(1, 3, 80, 23, "Station", 4, 4);
  windowAttr_ = s.console().textAttr();
  windowOpen_ = true;
  windowPage_ = 0;
  for (;;) {
    drawStationWindow();
    // Meanwhile the idle hook redraws it as the others log. PgDn and PgUp turn the page.
    // Page Down and Page Up of the cursor block (E0h) and of the keypad (00h).
    const std::uint16_t key = p_.ui().keyboard.WaitKey();
    const std::uint8_t scan = static_cast<std::uint8_t>(key >> 8), ch = static_cast<std::uint8_t>(key);
    if ((scan == 0x51 || scan == 0x49) && (ch == 0x00 || ch == 0xE0)) {
      windowPage_ = scan == 0x51 ? 1 : 0;
      continue;
    }
    break;
  }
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
  auto put = [&](int col, int row, std::uint8_t color, const std::string& text) {
    c.textColor(color);
    c.gotoXY(col, row);
    c.write(text.substr(0, static_cast<std::size_t>(std::max(0, 79 - col))));
  };
  if (windowPage_ == 1) {
    // Where each position is, its clock, the talk, the serial numbers given twice.
    const std::int64_t now = p_.machine().monotonicMicros();
    put(2, 1, 3, "Pos      Band  kHz       R/S  news    clock");
    int row = 2;
    auto whereLine = [&](const std::string& name, int band, std::uint64_t hz, bool cq, std::int64_t ageS,
                         std::optional<std::int64_t> clockMs) {
      char buf[96];
      const std::string khz = hz ? std::to_string(hz / 1000) + "." + std::to_string(hz / 100 % 10) : "-";
      const std::string age = ageS < 0 ? "now" : std::to_string(ageS) + " s";
      const std::string clock = clockMs ? clockText(*clockMs).substr(6) : "-";
      std::snprintf(buf, sizeof buf, "%-8.8s %-5s %-9s %-4s %-7s %s", name.c_str(),
                    band >= 0 ? std::string(kBandTexts[static_cast<std::size_t>(band)]).c_str() : "-", khz.c_str(),
                    cq ? "R" : "S", age.c_str(), clock.c_str());
      put(2, row++, 7, buf);
    };
    const ContestState& st = p_.state();
    whereLine(engine_->position(), st.current.band, std::uint64_t{p_.rig().frequencyFor(st.current.band)} * 100,
              st.CqFlag, -1, engine_->clockOffsetMs());
    for (const auto& [name, at] : where_) {
      if (row > 9) break;
      whereLine(name, at.band, at.hz, at.cq, (now - at.heardAt) / 1000000, at.clockMs);
    }
    put(2, 11, 3, "Talk");
    row = 12;
    for (const auto& [who, text] : talk_) put(2, row++, 7, who + ": " + text);
    std::vector<PositionQsos> logs = {{engine_->position(), &p_.log()}};
    for (const auto& [name, pos] : engine_->view().positions())
      if (name != engine_->position()) logs.push_back({name, &pos.qsos});
    if (serialMode_ != Settings::NetSerial::Position) {
      const std::vector<SerialDouble> doubles = serialDoubles(logs, serialMode_ == Settings::NetSerial::Band);
      put(40, 1, 3, doubles.empty() ? "Serials: none given twice" : "Serials given twice");
      int r = 2;
      for (const SerialDouble& d : doubles) {
        if (r > 9) break;
        put(40, r++, 14, serialDoubleText(d));
      }
    }
    put(2, 19, 3, "PgUp: the score");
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
  put(40, 19, 3, "PgDn: positions, talk");
}

}  // namespace zum
