#include "platform/rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <mutex>
#include <string_view>

#include "platform/serial/ports.h"

namespace zum {

namespace {

// hamlib writes its diagnostics to standard error, which is the operator's screen: off, and
// what it would still write goes nowhere.
int dropHamlibMessage(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

void quietHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_NONE);
    rig_set_debug_callback(dropHamlibMessage, nullptr);
  });
}

// A few words for a hamlib error code, short enough for the status line.
std::string errorText(int rc) {
  switch (rc < 0 ? -rc : rc) {
    case RIG_ETIMEOUT:
      return "not answering";
    case RIG_EIO:
      return "I/O error";
    case RIG_EPROTO:
      return "bad answer";
    case RIG_ERJCTED:
      return "refused";
    default: {
      std::string s = rigerror2(rc);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
      return s.empty() ? "error " + std::to_string(rc) : s;
    }
  }
}

constexpr std::array<int, 12> kBitRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};

bool isPortNumber(std::string_view s) {
  int p = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), p);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && p >= 1 && p <= 65535;
}

// host, host:port, an IPv6 address, or [IPv6 address]:port.
bool plausibleNetworkAddress(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == '[') {
    std::size_t close = s.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    return close + 1 == s.size() || (s[close + 1] == ':' && isPortNumber(s.substr(close + 2)));
  }
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) return true;
  return colon > 0 && isPortNumber(s.substr(colon + 1));
}

class HamlibRig : public RigDevice {
 public:
  explicit HamlibRig(RIG* rig) : rig_(rig) {}
  ~HamlibRig() override {
    close();
    rig_cleanup(rig_);
  }
  bool open() override {
    int rc = rig_open(rig_);
    if (rc != RIG_OK) return fail(rc);
    open_ = true;
    return true;
  }
  void close() override {
    if (open_) rig_close(rig_);
    open_ = false;
  }
  bool readFrequency(double& hz) override {
    freq_t f = 0;
    int rc = rig_get_freq(rig_, RIG_VFO_CURR, &f);
    if (rc != RIG_OK) return fail(rc);
    hz = static_cast<double>(f);
    return true;
  }
  bool setFrequency(double hz) override {
    int rc = rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz));
    return rc == RIG_OK || fail(rc);
  }
  std::string lastError() const override { return error_; }

 private:
  bool fail(int rc) {
    error_ = errorText(rc);
    return false;
  }
  RIG* rig_;
  bool open_ = false;
  std::string error_;
};

bool setConf(RIG* rig, const char* name, const std::string& value) {
  token_t tok = rig_token_lookup(rig, name);
  return tok != RIG_CONF_END && rig_set_conf(rig, tok, value.c_str()) == RIG_OK;
}

}  // namespace

std::unique_ptr<RigDevice> makeHamlibRig(const RigSpec& spec, std::string& error) {
  quietHamlib();
  RIG* rig = spec.model > 0 ? rig_init(static_cast<rig_model_t>(spec.model)) : nullptr;
  if (rig == nullptr) {
    error = "unknown model " + std::to_string(spec.model);
    return nullptr;
  }
  auto refuse = [&](std::string why) -> std::unique_ptr<RigDevice> {
    rig_cleanup(rig);
    error = std::move(why);
    return nullptr;
  };
  const struct rig_caps* caps = rig->caps;
  const auto port = static_cast<rig_port_t>(caps->port_type);
  if (port == RIG_PORT_SERIAL) {
    if (spec.device.empty()) return refuse("no device for model " + std::to_string(spec.model));
    if (!portDeviceExists(spec.device)) return refuse(spec.device + " not found");
    if (spec.baud != 0) {
      bool standard = std::find(kBitRates.begin(), kBitRates.end(), spec.baud) != kBitRates.end();
      if (!standard || spec.baud < caps->serial_rate_min || spec.baud > caps->serial_rate_max) {
        return refuse("wrong speed " + std::to_string(spec.baud) + " (" + std::to_string(caps->serial_rate_min) + "-" +
                      std::to_string(caps->serial_rate_max) + ")");
      }
      if (!setConf(rig, "serial_speed", std::to_string(spec.baud))) return refuse("wrong speed " + std::to_string(spec.baud));
    }
  } else if (port == RIG_PORT_NETWORK || port == RIG_PORT_UDP_NETWORK) {
    if (!spec.device.empty() && !plausibleNetworkAddress(spec.device)) return refuse("not host:port: " + spec.device);
    if (spec.baud != 0) return refuse("wrong speed " + std::to_string(spec.baud) + " (a network radio has none)");
  }
  if (port != RIG_PORT_NONE && !spec.device.empty() && !setConf(rig, "rig_pathname", spec.device)) {
    return refuse("wrong device " + spec.device);
  }
  // The link polls at its own pace: hamlib's cache would hold an old frequency for half a
  // second.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  // Each command waits for the radio's answer kRigTimeoutMs and is not tried again: a poll
  // of a radio that does not answer ends well within the second after which the status line
  // says so (and the next poll tries anew).
  setConf(rig, "timeout", std::to_string(kRigTimeoutMs));
  setConf(rig, "retry", "0");
  return std::make_unique<HamlibRig>(rig);
}

// ---------------------------------------------------------------- the test backend

void ScriptedRig::setRadioFrequency(double hz) {
  std::lock_guard<std::mutex> g(mu_);
  hz_ = hz;
}

void ScriptedRig::setAnswering(bool on, std::string error) {
  std::lock_guard<std::mutex> g(mu_);
  answering_ = on;
  if (!on) error_ = std::move(error);
}

void ScriptedRig::setHanging(bool on) {
  // Notified under the lock: a call let go may end with the radio's destruction.
  std::lock_guard<std::mutex> g(mu_);
  hanging_ = on;
  cv_.notify_all();
}

void ScriptedRig::waitWhileHanging(std::unique_lock<std::mutex>& lock) {
  cv_.wait(lock, [this] { return !hanging_; });
}

int ScriptedRig::opens() const {
  std::lock_guard<std::mutex> g(mu_);
  return opens_;
}

int ScriptedRig::reads() const {
  std::lock_guard<std::mutex> g(mu_);
  return reads_;
}

int ScriptedRig::tunes() const {
  std::lock_guard<std::mutex> g(mu_);
  return tunes_;
}

bool ScriptedRig::open() {
  std::unique_lock<std::mutex> g(mu_);
  ++opens_;
  waitWhileHanging(g);
  open_ = answering_;
  return open_;
}

void ScriptedRig::close() {
  std::lock_guard<std::mutex> g(mu_);
  open_ = false;
}

bool ScriptedRig::readFrequency(double& hz) {
  std::unique_lock<std::mutex> g(mu_);
  ++reads_;
  waitWhileHanging(g);
  if (!open_ || !answering_) return false;
  hz = hz_;
  return true;
}

bool ScriptedRig::setFrequency(double hz) {
  std::unique_lock<std::mutex> g(mu_);
  ++tunes_;
  waitWhileHanging(g);
  if (!answering_) return false;
  hz_ = hz;
  return true;
}

std::string ScriptedRig::lastError() const {
  std::lock_guard<std::mutex> g(mu_);
  return error_;
}

// ---------------------------------------------------------------- the link

namespace {
std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RigLink::RigLink(std::unique_ptr<RigDevice> device) : device_(std::move(device)) {}

RigLink::~RigLink() {
  if (open_) device_->close();
}

void RigLink::tune(double hz) {
  std::lock_guard<std::mutex> g(mu_);
  tuneTo_ = hz;
}

std::int64_t RigLink::pollRunningFor(std::int64_t now) const {
  const std::int64_t start = pollStart_.load(std::memory_order_acquire);
  return start == 0 ? 0 : std::max<std::int64_t>(now - start, 1);
}

bool RigLink::poll() {
  // The start is never 0, which means "no poll".
  pollStart_.store(std::max<std::int64_t>(steadyMicros(), 1), std::memory_order_release);
  struct Done {
    std::atomic<std::int64_t>& start;
    ~Done() { start.store(0, std::memory_order_release); }
  } done{pollStart_};
  std::optional<double> tuneTo;
  {
    std::lock_guard<std::mutex> g(mu_);
    tuneTo.swap(tuneTo_);
  }
  if (!open_) {
    if (wait_ > 0) {
      --wait_;
      return false;
    }
    if (!device_->open()) {
      wait_ = kRetryPolls - 1;
      return update(false, 0, device_->lastError());
    }
    open_ = true;
  }
  // A radio that refuses the frequency goes on with the one it has; the read tells.
  if (tuneTo) device_->setFrequency(*tuneTo);
  double hz = 0;
  if (!device_->readFrequency(hz)) {
    // A radio that went away (a cable, a stopped rigctld) is opened anew.
    std::string why = device_->lastError();
    device_->close();
    open_ = false;
    wait_ = kRetryPolls - 1;
    return update(false, 0, why);
  }
  return update(true, hz, "");
}

bool RigLink::update(bool up, double hz, const std::string& error) {
  const std::string why = up || !error.empty() ? error : "not answering";
  std::lock_guard<std::mutex> g(mu_);
  const bool sameHz = status_.hz == hz || (std::isnan(status_.hz) && std::isnan(hz));
  if (status_.up == up && sameHz && status_.error == why) return false;
  status_.up = up;
  status_.hz = hz;
  status_.error = why;
  status_.version = version_.load(std::memory_order_relaxed) + 1;
  version_.store(status_.version, std::memory_order_release);
  return true;
}

RigStatus RigLink::status() const {
  std::lock_guard<std::mutex> g(mu_);
  return status_;
}

// ---------------------------------------------------------------- the poll thread

PollThread::PollThread(std::function<void()> poll, int periodMs) : shared_(std::make_shared<Shared>()) {
  thread_ = std::thread([shared = shared_, poll = std::move(poll), periodMs]() mutable {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(shared->mu);
    while (!shared->stop) {
      shared->woken = false;
      lock.unlock();
      poll();
      lock.lock();
      next += std::chrono::milliseconds(periodMs);
      // A poll that took longer than the period (a radio's timeout) is not caught up.
      next = std::max(next, std::chrono::steady_clock::now());
      shared->cv.wait_until(lock, next, [&] { return shared->stop || shared->woken; });
      if (shared->woken) next = std::chrono::steady_clock::now();
    }
    // What the poll holds (the radio's link) goes here, on this thread, however long its
    // closing takes.
    lock.unlock();
    poll = nullptr;
    lock.lock();
    shared->done = true;
    shared->cv.notify_all();
  });
}

PollThread::~PollThread() {
  std::unique_lock<std::mutex> lock(shared_->mu);
  shared_->stop = true;
  shared_->cv.notify_all();
  const bool done = shared_->cv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return shared_->done; });
  lock.unlock();
  // A thread still inside its poll is left behind; it ends by itself when the call returns.
  if (done) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void PollThread::wake() {
  {
    std::lock_guard<std::mutex> g(shared_->mu);
    shared_->woken = true;
  }
  shared_->cv.notify_all();
}

HamlibRigPort::~HamlibRigPort() { poller_.reset(); }

void HamlibRigPort::startPolling(std::function<void()> poll, int periodMs) {
  poller_.reset();
  poller_ = std::make_unique<PollThread>(std::move(poll), periodMs);
}

void HamlibRigPort::stopPolling() { poller_.reset(); }

void HamlibRigPort::wakePolling() {
  if (poller_) poller_->wake();
}

}  // namespace zum
