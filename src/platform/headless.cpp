#include "platform/headless.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/term/key_decoder.h"
#include "platform/sound/pc_sound_card.h"
#include "platform/sound/sound_card.h"

namespace zum {


// The serial room of the tests: a keying port is a recorder the test reads (a path made to
// fail fails as a missing device does), a serial line is the stand-in of its path (or the
// real device when the test allows it).
class HeadlessMachine::Serial : public PcSerialPorts {
 public:
  explicit Serial(HeadlessMachine& m) : PcSerialPorts(m, m.bus()), m_(m) {}
  std::unique_ptr<PortDevice> openPort(const std::string& path, bool parallel, std::string& error) override;
  std::unique_ptr<SerialLine> openSerialLine(const std::string& path, std::string& error) override;

 private:
  HeadlessMachine& m_;
};

// The sound card of the tests: the backend the test gave (else the sample files, else none),
// its blocks run as the clock advances (or in real time, when the test asks).
class HeadlessMachine::Sound : public PcSoundCard {
 public:
  explicit Sound(HeadlessMachine& m) : PcSoundCard(m, m.bus()), m_(m) {}

 protected:
  std::unique_ptr<SoundBackend> makeBackend() override {
    if (m_.soundBackend_) return std::move(m_.soundBackend_);
    return PcSoundCard::makeBackend();
  }
  bool inRealTime() override { return m_.soundRealTime_; }

 private:
  HeadlessMachine& m_;
};

HeadlessMachine::HeadlessMachine(std::vector<std::string> args, const std::filesystem::path& base)
    : Machine(std::move(args), base),
      serial_(std::make_unique<Serial>(*this)),
      sound_(std::make_unique<Sound>(*this)),
      rigPort_(std::make_unique<Rig>(*this)) {
  seedRandom(12345);
  DateTime t;
  t.year = 2026;
  t.month = 5;
  t.day = 30;
  t.hour = 9;
  setNow(t);
}

HeadlessMachine::~HeadlessMachine() = default;

void HeadlessMachine::pushKey(std::uint16_t code, bool shift) { script_.push_back({false, code, shift, 0}); }

void HeadlessMachine::pushKeys(const std::vector<std::uint16_t>& codes) {
  for (auto c : codes) pushKey(c);
}

void HeadlessMachine::typeText(std::string_view text) {
  for (char c : text) {
    std::uint16_t code = keyCodeForChar(static_cast<std::uint8_t>(c));
    if (code == 0) code = static_cast<std::uint8_t>(c);  // bytes without a key: character only
    pushKey(code);
  }
}

void HeadlessMachine::pushPause(int ms) { script_.push_back({true, 0, false, static_cast<std::int64_t>(ms) * 1000}); }

void HeadlessMachine::pushAction(std::function<void()> action) {
  script_.push_back({true, 0, false, 0, std::move(action)});
}

void HeadlessMachine::pushSignal(int signal) { script_.push_back({true, 0, false, 0, {}, signal}); }

void HeadlessMachine::serviceScript() {
  while (!script_.empty() && (script_.front().action || script_.front().signal != 0)) {
    Scripted s = std::move(script_.front());
    script_.pop_front();
    if (s.signal != 0) exitProgram(128 + s.signal);
    s.action();
  }
}

std::size_t HeadlessMachine::keysLeft() const {
  std::size_t n = 0;
  for (const auto& s : script_) n += s.pause ? 0 : 1;
  return n;
}

void HeadlessMachine::setNow(const DateTime& t) { epochSeconds_ = clockSeconds(t) - micros_ / 1000000; }

DateTime HeadlessMachine::now() {
  std::int64_t total = epochSeconds_ * 100 + micros_ / 10000;
  DateTime t = clockDateTime(total / 100);
  t.hundredths = static_cast<int>(total % 100);
  t.utcOffsetMinutes = utcOffsetMinutes_;
  return t;
}

std::int64_t HeadlessMachine::dueOfTick(std::uint64_t n) const {
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(n) * 1e6 / kTimerTickHz)) + timerStartMicros_;
}

void HeadlessMachine::advanceMicros(std::int64_t us) {
  if (us > 0) advanceTo(micros_ + us, false);
}

void HeadlessMachine::catchUpGrid(std::int64_t until) {
  // The last tick of the grid due by `until`: the ticks a parked timer let pass.
  auto n = static_cast<std::uint64_t>(
      std::max<double>(0.0, std::floor(static_cast<double>(until - timerStartMicros_) * kTimerTickHz / 1e6)));
  while (n > gridTicks_ && dueOfTick(n) > until) --n;
  while (dueOfTick(n + 1) <= until) ++n;
  gridTicks_ = std::max(gridTicks_, n);
}

void HeadlessMachine::advanceTo(std::int64_t target, bool untilWoken) {
  // Run the timer ticks, the sound card's blocks and the polls that fall due, each at its own
  // moment; a parked timer lets its grid pass and goes on at the next tick after its resume.
  PcSound* card = soundRealTime_ ? nullptr : sound_->pcSoundIfBuilt();
  for (;;) {
    constexpr std::int64_t kNever = INT64_MAX;
    std::int64_t tickDue = kNever;
    if (timer_ && timerParked_.load()) {
      gridLeftBehind_ = true;
    } else if (timer_) {
      if (gridLeftBehind_) catchUpGrid(micros_);
      gridLeftBehind_ = false;
      tickDue = dueOfTick(gridTicks_ + 1);
    }
    std::int64_t blockDue = kNever;
    if (card) {
      card->service();
      if (auto due = card->nextBlockDue()) blockDue = std::max(*due, micros_);
    }
    const std::int64_t pollDue = poll_ ? std::max(nextPollMicros_, micros_) : kNever;
    if (std::min({tickDue, blockDue, pollDue}) > target) break;
    if (pollDue < tickDue && pollDue <= blockDue) {
      micros_ = pollDue;
      nextPollMicros_ += pollPeriodMicros_;
      auto poll = poll_;
      poll();
      if (untilWoken && woken_.load()) return;
      continue;
    }
    if (blockDue < tickDue) {
      micros_ = blockDue;
      card->runBlock();
      if (untilWoken && woken_.load()) return;
      continue;
    }
    micros_ = tickDue;
    ++gridTicks_;
    ++ticksRun_;
    {
      InterruptGuard lock(interruptLock());
      if (!timer_()) timerParked_.store(true);
    }
    if (untilWoken && woken_.load()) return;
  }
  micros_ = std::max(micros_, target);
  if (gridLeftBehind_) catchUpGrid(micros_);
  if (card) card->service();
}

void HeadlessMachine::setSoundBackend(std::unique_ptr<SoundBackend> backend, bool realTime) {
  soundBackend_ = std::move(backend);
  soundRealTime_ = realTime;
}

SoundCard& HeadlessMachine::soundCard() { return *sound_; }

bool HeadlessMachine::keyAvailable() {
  serviceScript();
  return !script_.empty() && !script_.front().pause;
}

std::uint16_t HeadlessMachine::readKey() {
  for (;;) {
    serviceScript();
    if (script_.empty()) throw KeysExhausted();
    Scripted s = script_.front();
    script_.pop_front();
    if (s.pause) {
      advanceMicros(s.micros);
      continue;
    }
    idleSpins_ = 0;
    lastShift_ = s.shift;
    return s.code;
  }
}

void HeadlessMachine::waitUntil(std::int64_t deadlineMicros) {
  // Hooks that ask for more work at once, without end, would keep a test turning for ever.
  constexpr std::uint64_t kMaxSpins = 1000000;
  if (keyAvailable()) return;
  pumpSerialStandIns();  // what the far ends sent arrives; its interrupts wake the waits
  if (woken_.exchange(false) || deadlineMicros <= micros_) {
    if (++idleSpins_ > kMaxSpins) throw std::logic_error("headless key wait: idle hooks have work at once without end");
    return;
  }
  idleSpins_ = 0;
  if (script_.empty()) throw KeysExhausted();
  Scripted& s = script_.front();
  std::int64_t before = micros_;
  advanceTo(std::min(deadlineMicros, micros_ + s.micros), true);
  woken_.store(false);
  s.micros -= micros_ - before;
  if (s.micros <= 0) script_.pop_front();
}

void HeadlessMachine::wakeWaits() {
  woken_.store(true);
  ++wakes_;
}

void HeadlessMachine::setMouseButtons(int buttons) {
  if (buttons != mouseButtons_) wakeWaits();
  mouseButtons_ = buttons;
}

void HeadlessMachine::delay(int ms) { advanceMicros(static_cast<std::int64_t>(std::max(ms, 0)) * 1000); }

void HeadlessMachine::startTimer(std::function<bool()> tick) {
  timer_ = std::move(tick);
  timerStartMicros_ = micros_;
  gridTicks_ = ticksRun_ = 0;
  timerParked_.store(false);
  gridLeftBehind_ = false;
}

void HeadlessMachine::resumeTimer() { timerParked_.store(false); }

void HeadlessMachine::stopTimer() {
  timer_ = nullptr;
  timerParked_.store(false);
}

std::string HeadlessMachine::getEnv(std::string_view name) {
  auto it = env_.find(name);
  return it == env_.end() ? std::string() : it->second;
}

void HeadlessMachine::sound(int hz) { tones_.push_back({micros_, hz}); }
void HeadlessMachine::noSound() { tones_.push_back({micros_, 0}); }

namespace {

// The program's handle on a recorder the machine keeps for the test.
class RecorderHandle : public PortDevice {
 public:
  explicit RecorderHandle(std::shared_ptr<PortRecorder> r) : r_(std::move(r)) {}
  void writeControl(std::uint8_t v) override { r_->writeControl(v); }
  std::uint8_t readControl() override { return r_->readControl(); }
  void writeData(std::uint8_t v) override { r_->writeData(v); }
  std::uint8_t readData() override { return r_->readData(); }
  std::uint8_t readStatus() override { return r_->readStatus(); }

 private:
  std::shared_ptr<PortRecorder> r_;
};

}  // namespace

SerialPorts& HeadlessMachine::serialPorts() { return *serial_; }

std::unique_ptr<PortDevice> HeadlessMachine::Serial::openPort(const std::string& path, bool /*parallel*/, std::string& error) {
  if (std::find(m_.failingPorts_.begin(), m_.failingPorts_.end(), path) != m_.failingPorts_.end()) {
    error = "No such device";
    return nullptr;
  }
  auto& r = m_.ports_[path];
  if (!r) r = std::make_shared<PortRecorder>([this] { return m_.micros_; });
  return std::make_unique<RecorderHandle>(r);
}

namespace {

// The program's handle on the radio the machine keeps for the test.
class RigHandle : public RigDevice {
 public:
  explicit RigHandle(std::shared_ptr<RigDevice> r) : r_(std::move(r)) {}
  bool open() override { return r_->open(); }
  void close() override { r_->close(); }
  bool readFrequency(double& hz) override { return r_->readFrequency(hz); }
  bool setFrequency(double hz) override { return r_->setFrequency(hz); }
  std::string lastError() const override { return r_->lastError(); }

 private:
  std::shared_ptr<RigDevice> r_;
};

}  // namespace

class HeadlessMachine::Rig : public RigPort {
 public:
  explicit Rig(HeadlessMachine& m) : m_(m) {}
  std::unique_ptr<RigDevice> openRig(const RigSpec& spec, std::string& error) override {
    if (!m_.rig_) {
      std::unique_ptr<RigDevice> made = makeHamlibRig(spec, error);
      if (!made) return nullptr;
      m_.rig_ = std::move(made);
    }
    return std::make_unique<RigHandle>(m_.rig_);
  }
  void startPolling(std::function<void()> poll, int periodMs) override {
    m_.poll_ = std::move(poll);
    m_.pollPeriodMicros_ = static_cast<std::int64_t>(std::max(periodMs, 1)) * 1000;
    m_.nextPollMicros_ = m_.micros_;
  }
  void stopPolling() override { m_.poll_ = nullptr; }
  void wakePolling() override {}

 private:
  HeadlessMachine& m_;
};

RigPort& HeadlessMachine::rigPort() { return *rigPort_; }

std::shared_ptr<LineStandIn> HeadlessMachine::serialStandIn(const std::string& path) {
  auto& s = standIns_[path];
  if (!s) s = std::make_shared<LineStandIn>();
  return s;
}

void HeadlessMachine::pumpSerialStandIns() {
  for (auto& [path, s] : standIns_) s->pump();
}

bool HeadlessMachine::waitForDevice(const std::function<bool()>& ready, std::int64_t deadlineMicros) {
  // The clock runs towards the deadline in steps of 10 ms while the stand-ins are pumped;
  // each step also gives a far end on a thread of the test's own a moment of real time.
  for (;;) {
    pumpSerialStandIns();
    if (ready()) return true;
    if (micros_ >= deadlineMicros) return false;
    advanceTo(std::min(deadlineMicros, micros_ + 10000), false);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::unique_ptr<SerialLine> HeadlessMachine::Serial::openSerialLine(const std::string& path, std::string& error) {
  if (auto it = m_.standIns_.find(path); it != m_.standIns_.end()) return standInHandle(it->second);
  if (m_.realSerial_) return PcSerialPorts::openSerialLine(path, error);
  error = "No such device";
  return nullptr;
}

PortRecorder* HeadlessMachine::portRecorder(const std::string& path) {
  auto it = ports_.find(path);
  return it == ports_.end() ? nullptr : it->second.get();
}

std::string HeadlessMachine::row(int r) const { return text(1, r, kScreenCols); }

namespace {
std::string cellsOf(const VideoMemory& v, int col, int r, int len) {
  std::string s;
  for (int i = 0; i < len && col + i <= kScreenCols; ++i) s.push_back(static_cast<char>(v.charAt(col + i, r)));
  return s;
}
}  // namespace

std::string HeadlessMachine::text(int col, int r, int len) const { return cellsOf(video(), col, r, len); }

std::string HeadlessMachine::shownText(int col, int r, int len) const { return cellsOf(shown_, col, r, len); }

}  // namespace zum
