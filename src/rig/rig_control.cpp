#include "rig/rig_control.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/serial/ports.h"
#include "screen/screen.h"
#include "tools/text_ops.h"

namespace zum {

namespace {

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::optional<int> number(std::string_view s) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v <= 0) return std::nullopt;
  return v;
}

// The attributes of the status line: the frequency in white, a radio that is down in red,
// the spot the radio stands on in light cyan.
constexpr std::uint8_t kUpAttr = 0x0F, kDownAttr = 0x0C, kSpotAttr = 0x0B;

}  // namespace

std::optional<std::string> parseRigSetting(Machine& m, std::string_view text, RigSpec& spec) {
  const std::vector<std::string_view> w = words(text);
  if (w.empty() || w.size() > 3) return "model device [bit rate]: " + std::string(text);
  auto model = number(w[0]);
  if (!model) return "not a model number: " + std::string(w[0]);
  spec.model = *model;
  spec.device = w.size() > 1 ? std::string(w[1]) : std::string();
  std::string upper = UpperText(spec.device).str();
  if (upper.size() == 4 && upper.compare(0, 3, "COM") == 0 && upper[3] >= '1' && upper[3] <= '4')
    spec.device = serialPortPath(m, upper[3] - '0');
  spec.baud = 0;
  if (w.size() > 2) {
    auto baud = number(w[2]);
    if (!baud) return "wrong speed " + std::string(w[2]);
    spec.baud = *baud;
  }
  return std::nullopt;
}

bool plausibleRadioHz(double hz) { return hz > 0.0 && hz <= 500e9; }

namespace {
std::string kilohertzText(double hz) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", hz / 1000.0);
  return buf;
}
}  // namespace

std::string rigStatusText(const RigStatus& s) {
  if (s.version == 0) return "";
  if (!s.up) return "RIG: " + s.error;
  if (!plausibleRadioHz(s.hz)) return "RIG: no frequency";
  return "RIG " + kilohertzText(s.hz) + " kHz";
}

RigControl::RigControl(Machine& m, RigPort& port, Screen& screen) : m_(m), port_(port), screen_(screen) {}

RigControl::~RigControl() { stop(); }

void RigControl::start(std::string_view setting) {
  if (words(setting).empty()) return;
  RigSpec spec;
  std::optional<std::string> error = parseRigSetting(m_, setting, spec);
  std::unique_ptr<RigDevice> device;
  if (!error) {
    std::string why;
    device = port_.openRig(spec, why);
    if (!device) error = why;
  }
  if (error) {
    // Said once, on the start-up screen; the log goes on without the radio.
    Console& c = screen_.console();
    c.gotoXY(2, c.whereY());
    c.write("RIG: " + *error + " - logging without the radio");
    c.writeLine();
    m_.readingPause(3000);
    return;
  }
  link_ = std::make_shared<RigLink>(std::move(device));
  waker_ = std::make_shared<Waker>();
  waker_->machine = &m_;
  // A poll with news (a new frequency, the radio down or back) wakes the key waits, whose
  // idle hook takes it up. The poll owns what it uses: a poll stuck in hamlib at the quit is
  // left behind with it.
  port_.startPolling([link = link_, waker = waker_] {
    if (link->poll()) waker->wake();
  }, RigLink::kPollMs);
}

void RigControl::stop() {
  if (!link_) return;
  {
    std::lock_guard<std::mutex> g(waker_->mu);
    waker_->machine = nullptr;
  }
  link_.reset();  // the poll keeps the last reference: the radio is closed on its thread
  port_.stopPolling();
}

const RigStatus& RigControl::current() {
  if (!link_) return status_;
  if (link_->version() != status_.version) status_ = link_->status();
  hanging_ = link_->pollRunningFor(m_.monotonicMicros()) >= RigLink::kNoAnswerMicros;
  if (!hanging_) return status_;
  notAnswering_.up = false;
  notAnswering_.hz = 0;
  notAnswering_.error = "not answering";
  notAnswering_.version = status_.version + 1;
  return notAnswering_;
}

std::optional<std::uint8_t> RigControl::takeBandChange() {
  const RigStatus& s = current();
  if (!s.up) return std::nullopt;
  auto band = bandOfFrequency(qsoFrequencyFromHz(s.hz));
  if (!band || band == radioBand_) return std::nullopt;
  radioBand_ = band;
  return band;
}

void RigControl::drawStatus() {
  if (!link_) return;
  const RigStatus& s = current();
  std::string text = rigStatusText(s);
  std::uint8_t attr = s.up ? kUpAttr : kDownAttr;
  if (std::string call = spotHint(); !call.empty()) {
    // The spot's call first; the frequency after it where the field has room.
    text = std::string("spot: ").append(call);
    const std::string khz = std::string(" ").append(kilohertzText(s.hz));
    if (text.size() + khz.size() <= static_cast<std::size_t>(kStatusWidth)) text += khz;
    attr = kSpotAttr;
  }
  if (text == drawn_) return;
  drawn_ = text;
  text.resize(kStatusWidth, ' ');
  screen_.WriteAt(kStatusColumn, kStatusRow, attr, text);
}

QsoFrequency RigControl::frequencyFor(std::uint8_t band) {
  const RigStatus& s = current();
  return s.up ? frequencyInBand(qsoFrequencyFromHz(s.hz), band) : 0;
}

std::string RigControl::frequencyKhzText() {
  auto hz = radioHz();
  return hz ? kilohertzText(*hz) : std::string();
}

std::optional<double> RigControl::radioHz() {
  const RigStatus& s = current();
  if (!s.up || !plausibleRadioHz(s.hz)) return std::nullopt;
  return s.hz;
}

bool RigControl::tune(double hz) {
  if (!link_) return false;
  link_->tune(hz);
  port_.wakePolling();
  return true;
}

Machine::IdleNext RigControl::nextCheck() {
  if (!link_) return Machine::IdleNext::whenWoken();
  const std::int64_t now = m_.monotonicMicros();
  const std::int64_t running = link_->pollRunningFor(now);
  if (running > 0 && running < RigLink::kNoAnswerMicros) return Machine::IdleNext::at(now + RigLink::kNoAnswerMicros - running);
  // A poll that begins after this turn is looked at within the second.
  return m_.atNextSecond();
}

std::string RigControl::spotHint() {
  if (!spotNear_) return {};
  auto hz = radioHz();
  return hz ? spotNear_(*hz) : std::string();
}

}  // namespace zum
