#include "platform/sound/sound_card.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <utility>

namespace zum {

// ---------------------------------------------------------------- port log

void PortLog::out(std::uint16_t port, std::uint8_t value) {
  {
    std::lock_guard lock(mu_);
    log_.push_back({port, value, true});
  }
  inner_.out(port, value);
}

std::uint8_t PortLog::in(std::uint16_t port) {
  std::uint8_t v = inner_.in(port);
  std::lock_guard lock(mu_);
  log_.push_back({port, v, false});
  return v;
}

std::vector<PortLog::Access> PortLog::accesses() const {
  std::lock_guard lock(mu_);
  return log_;
}

std::vector<std::uint8_t> PortLog::writesTo(std::uint16_t port) const {
  std::lock_guard lock(mu_);
  std::vector<std::uint8_t> out;
  for (const Access& a : log_)
    if (a.write && a.port == port) out.push_back(a.value);
  return out;
}

void PortLog::clear() {
  std::lock_guard lock(mu_);
  log_.clear();
}

// ---------------------------------------------------------------- the device's thread

// The backend's calls, run inline (the test's clock runs the blocks) or, once threaded, on
// a thread of their own, each waited for up to its deadline. A call that overstays it is
// Late: it goes on inside the backend, and every further call is Late at once until it
// has come back. The thread and the backend live in a shared state, so that a call that
// never comes back keeps them after the worker is gone.
class PcSound::DeviceWorker {
 public:
  enum class Result { Done, Failed, Late };

  explicit DeviceWorker(std::unique_ptr<SoundBackend> backend) : st_(std::make_shared<State>()) {
    st_->backend = std::move(backend);
  }
  ~DeviceWorker() {
    if (!thread_.joinable()) return;
    bool stuck = false;
    {
      std::lock_guard lock(st_->mu);
      st_->quit = true;
      stuck = st_->running || st_->hasJob;
      st_->cv.notify_all();
    }
    if (stuck) thread_.detach();  // left behind inside the device; the process does not wait
    else thread_.join();
  }
  DeviceWorker(const DeviceWorker&) = delete;
  DeviceWorker& operator=(const DeviceWorker&) = delete;

  // The trouble a call's result means (`failed`: what a call that failed means).
  static DeviceTrouble trouble(Result r, DeviceTrouble failed) {
    return r == Result::Done ? DeviceTrouble::None : r == Result::Late ? DeviceTrouble::NotAnswering : failed;
  }

  bool present() const { return st_->backend != nullptr; }
  bool pacesItself() const { return st_->backend->pacesItself(); }

  void threaded() {
    if (thread_.joinable()) return;
    thread_ = std::thread([st = st_] { loop(*st); });
  }

  Result open(SoundDirection dir, int rate, int ms) {
    return run([dir, rate](SoundBackend& b, std::vector<std::int16_t>&) { return b.open(dir, rate); }, ms);
  }
  Result close(bool finished, int ms) {
    return run([finished](SoundBackend& b, std::vector<std::int16_t>&) {
      b.close(finished);
      return true;
    }, ms);
  }
  Result play(const std::int16_t* samples, int n, int ms) {
    std::vector<std::int16_t> copy(samples, samples + n);
    return run([copy = std::move(copy)](SoundBackend& b, std::vector<std::int16_t>&) {
      return b.play(copy.data(), static_cast<int>(copy.size()));
    }, ms);
  }
  Result record(std::int16_t* samples, int n, int ms) {
    std::vector<std::int16_t> got;
    Result r = run([n](SoundBackend& b, std::vector<std::int16_t>& out) {
      out.assign(static_cast<std::size_t>(n), 0);
      return b.record(out.data(), n);
    }, ms, &got);
    if (r == Result::Done && got.size() == static_cast<std::size_t>(n)) std::copy(got.begin(), got.end(), samples);
    return r;
  }

 private:
  using Job = std::function<bool(SoundBackend&, std::vector<std::int16_t>&)>;
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::unique_ptr<SoundBackend> backend;
    Job job;
    bool hasJob = false, running = false, result = false, quit = false;
    std::uint64_t posted = 0, done = 0;
    std::vector<std::int16_t> samples;  // what a recording call read
  };

  static void loop(State& st) {
    std::unique_lock lock(st.mu);
    for (;;) {
      st.cv.wait(lock, [&] { return st.quit || st.hasJob; });
      if (!st.hasJob) return;
      Job job = std::move(st.job);
      st.hasJob = false;
      st.running = true;
      std::vector<std::int16_t> samples;
      lock.unlock();
      const bool ok = job(*st.backend, samples);
      lock.lock();
      st.samples = std::move(samples);
      st.running = false;
      st.result = ok;
      ++st.done;
      st.cv.notify_all();
    }
  }

  Result run(Job job, int ms, std::vector<std::int16_t>* out = nullptr) {
    if (!thread_.joinable()) {
      std::vector<std::int16_t> samples;
      const bool ok = job(*st_->backend, samples);
      if (out) *out = std::move(samples);
      return ok ? Result::Done : Result::Failed;
    }
    std::unique_lock lock(st_->mu);
    if (st_->running || st_->hasJob) return Result::Late;
    st_->job = std::move(job);
    st_->hasJob = true;
    const std::uint64_t mine = ++st_->posted;
    st_->cv.notify_all();
    if (!st_->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return st_->done >= mine; })) return Result::Late;
    if (out) *out = std::move(st_->samples);
    return st_->result ? Result::Done : Result::Failed;
  }

  std::shared_ptr<State> st_;
  std::thread thread_;
};

// ---------------------------------------------------------------- the card's parts

bool SoundCardJumpers::valid() const {
  bool baseOk = base == 0x220 || base == 0x240 || base == 0x260 || base == 0x280;
  return baseOk && (irq == 5 || irq == 7 || irq == 10) && dma16 >= 5 && dma16 <= 7;
}

namespace {
constexpr int kDefaultRate = 22050;
// The argument bytes that follow a DSP command.
int argumentsOf(std::uint8_t command) {
  if (command >= 0xB0 && command <= 0xCF) return 3;
  switch (command) {
    case 0x10: case 0x40: case 0xE0: case 0xE4: return 1;
    case 0x14: case 0x41: case 0x42: case 0x48: return 2;
    default: return 0;
  }
}
}  // namespace

struct PcSound::Dsp {
  bool resetting = false;
  std::deque<std::uint8_t> readBuffer;
  std::uint8_t command = 0;
  int argumentsNeeded = 0;
  std::array<std::uint8_t, 3> arguments{};
  int argumentCount = 0;
  int outputRate = kDefaultRate, inputRate = kDefaultRate;
  // The 16-bit transfer.
  bool active = false, paused = false, exitAfterBlock = false, autoInit = true;
  SoundDirection dir = SoundDirection::Playback;
  int blockLength = 256;
  bool lastDelivered = true;
  std::int64_t startMicros = 0;
  std::uint64_t blocksDone = 0;
  int rate() const { return std::clamp(dir == SoundDirection::Playback ? outputRate : inputRate, 1000, 96000); }
};

// The second 8237: channels 4-7 (16-bit words), registers at C0h-DEh, pages at 89h-8Fh.
struct PcSound::Dma {
  struct Channel {
    std::uint16_t baseAddress = 0, baseCount = 0, address = 0, count = 0;
    std::uint8_t page = 0, mode = 0;
    bool masked = true;
  };
  std::array<Channel, 4> channels{};
  bool flipFlop = false;  // false: the next byte is the low one
};

namespace {
int pageChannel(std::uint16_t port) {
  switch (port) {
    case 0x8F: return 0;
    case 0x8B: return 1;
    case 0x89: return 2;
    case 0x8A: return 3;
    default: return -1;
  }
}
}  // namespace

PcSound::PcSound(InterruptLock& lock, PcBus& pcBus, ConventionalMemory& memory, Clock clock, std::unique_ptr<SoundBackend> backend,
                 SoundCardJumpers jumpers)
    : lock_(lock),
      pcBus_(pcBus),
      bus_(pcBus.io.lock()),
      memory_(memory),
      clock_(std::move(clock)),
      jumpers_(jumpers),
      present_(backend != nullptr && jumpers.valid()),
      dsp_(std::make_unique<Dsp>()),
      dma_(std::make_unique<Dma>()),
      device_(std::make_unique<DeviceWorker>(std::move(backend))) {
  dspPorts_.card = dmaPorts_.card = pagePorts_.card = this;
  dmaPorts_.first = 0xC0;
  pagePorts_.first = 0x89;
  pcBus_.io.attach(0xC0, 0x20, &dmaPorts_);
  pcBus_.io.attach(0x89, 7, &pagePorts_);
  if (present_) pcBus_.io.attach(jumpers_.base, 0x10, &dspPorts_);
}

PcSound::~PcSound() {
  {
    std::lock_guard lock(bus_);
    quit_ = true;
    wake_.notify_all();
  }
  if (pump_.joinable()) pump_.join();
  {
    std::lock_guard device(deviceMu_);
    if (backendOpen_) device_->close(false, kDeviceAnswerMs);
    device_.reset();  // a call stuck in the device stays behind with its thread
  }
  pcBus_.io.detach(&dspPorts_);
  pcBus_.io.detach(&dmaPorts_);
  pcBus_.io.detach(&pagePorts_);
  std::lock_guard lock(bus_);
  setLineLocked(false);
}

// ---------------------------------------------------------------- ports

void PcSound::dspPortWrite(int offset, std::uint8_t value) {
  if (offset == 0x06) {
    if (value & 1) {
      dsp_->resetting = true;
      dsp_->active = false;
      ++generation_;
    } else if (dsp_->resetting) {
      *dsp_ = Dsp{};
      openedAhead_ = false;  // a device opened for the transfer that was to come closes
      dsp_->readBuffer.push_back(0xAA);
      setLineLocked(false);
    }
    changed();
  } else if (offset == 0x0C) {
    dspCommand(value);
  }
}

std::uint8_t PcSound::dspRead(int offset) {
  Dsp& d = *dsp_;
  switch (offset) {
    case 0x0A: {
      if (d.readBuffer.empty()) return 0xFF;
      std::uint8_t v = d.readBuffer.front();
      d.readBuffer.pop_front();
      return v;
    }
    case 0x0C: return 0x7F;  // ready for the next byte
    case 0x0E: return d.readBuffer.empty() ? 0x7F : 0xFF;
    case 0x0F:  // the 16-bit transfer's interrupt acknowledged
      setLineLocked(false);
      return 0xFF;
    default: return 0xFF;
  }
}

void PcSound::dmaWrite(std::uint16_t port, std::uint8_t value) {
  Dma& d = *dma_;
  if (int c = pageChannel(port); c >= 0) {
    d.channels[static_cast<std::size_t>(c)].page = value;
    return;
  }
  if (port < 0xD0) {
    if (port & 1) return;
    Dma::Channel& ch = d.channels[static_cast<std::size_t>((port - 0xC0) / 4)];
    bool count = ((port - 0xC0) / 2) % 2 == 1;
    std::uint16_t& reg = count ? ch.baseCount : ch.baseAddress;
    reg = d.flipFlop ? static_cast<std::uint16_t>((reg & 0x00FF) | value << 8) : static_cast<std::uint16_t>((reg & 0xFF00) | value);
    (count ? ch.count : ch.address) = reg;
    d.flipFlop = !d.flipFlop;
    return;
  }
  switch (port) {
    case 0xD4: d.channels[value & 3].masked = (value & 4) != 0; break;
    case 0xD6: d.channels[value & 3].mode = value; break;
    case 0xD8: d.flipFlop = false; break;
    case 0xDA:
      for (auto& ch : d.channels) ch.masked = true;
      d.flipFlop = false;
      break;
    case 0xDC:
      for (auto& ch : d.channels) ch.masked = false;
      break;
    case 0xDE:
      for (std::size_t i = 0; i < 4; ++i) d.channels[i].masked = (value >> i & 1) != 0;
      break;
    default: break;
  }
}

std::uint8_t PcSound::dmaRead(std::uint16_t port) {
  Dma& d = *dma_;
  if (int c = pageChannel(port); c >= 0) return d.channels[static_cast<std::size_t>(c)].page;
  if (port >= 0xD0 || (port & 1)) return 0xFF;
  const Dma::Channel& ch = d.channels[static_cast<std::size_t>((port - 0xC0) / 4)];
  std::uint16_t reg = ((port - 0xC0) / 2) % 2 == 1 ? ch.count : ch.address;
  std::uint8_t v = d.flipFlop ? static_cast<std::uint8_t>(reg >> 8) : static_cast<std::uint8_t>(reg);
  d.flipFlop = !d.flipFlop;
  return v;
}

void PcSound::dspCommand(std::uint8_t v) {
  Dsp& d = *dsp_;
  if (d.argumentsNeeded > 0) {
    d.arguments[static_cast<std::size_t>(d.argumentCount++)] = v;
    if (d.argumentCount < d.argumentsNeeded) return;
    d.argumentsNeeded = 0;
  } else {
    d.command = v;
    d.argumentCount = 0;
    d.argumentsNeeded = argumentsOf(v);
    if (d.argumentsNeeded > 0) return;
  }
  const auto& a = d.arguments;
  const std::uint8_t c = d.command;
  if (c == 0x41 || c == 0x42) {
    (c == 0x41 ? d.outputRate : d.inputRate) = a[0] << 8 | a[1];
  } else if (c >= 0xB0 && c <= 0xBF) {
    startTransferLocked(c, a[1] | a[2] << 8);
  } else if (c == 0xD5 && d.active) {
    d.paused = true;
    changed();
  } else if (c == 0xD6 && d.active) {
    d.paused = false;
    changed();
  } else if (c == 0xD9 && d.active) {
    d.exitAfterBlock = true;
  } else if (c == 0xE1) {
    d.readBuffer.push_back(4);
    d.readBuffer.push_back(5);
  }
}

void PcSound::startTransferLocked(std::uint8_t command, int length) {
  Dsp& d = *dsp_;
  d.active = true;
  d.paused = false;
  d.exitAfterBlock = false;
  d.autoInit = (command & 0x04) != 0;
  d.dir = (command & 0x08) != 0 ? SoundDirection::Recording : SoundDirection::Playback;
  d.blockLength = length + 1;
  d.lastDelivered = true;
  d.startMicros = clock_();
  d.blocksDone = 0;
  ++generation_;
  changed();
}

void PcSound::setLineLocked(bool high) {
  lineHigh_ = high;
  pcBus_.pic.setLine(jumpers_.irq, high);
}

void PcSound::changed() {
  ++changes_;
  wake_.notify_all();
}

// ---------------------------------------------------------------- transfers

bool PcSound::dmaMoveLocked(std::int16_t* samples, int n, bool toMemory) {
  Dma::Channel& ch = dma_->channels[static_cast<std::size_t>(jumpers_.dma16 - 4)];
  // Transfer type in mode bits 2-3: 01 writes memory (recording), 10 reads it (playback).
  const int type = ch.mode >> 2 & 3;
  bool moved = true;
  for (int i = 0; i < n; ++i) {
    if (ch.masked || type != (toMemory ? 1 : 2)) {
      if (!toMemory) samples[i] = 0;
      moved = false;
      continue;
    }
    // A 16-bit channel counts words inside a 128 KB page: the address wraps there.
    const std::uint32_t linear = static_cast<std::uint32_t>(ch.page & 0xFE) << 16 | static_cast<std::uint32_t>(ch.address) << 1;
    std::uint8_t bytes[2];
    if (toMemory) {
      auto u = static_cast<std::uint16_t>(samples[i]);
      bytes[0] = static_cast<std::uint8_t>(u);
      bytes[1] = static_cast<std::uint8_t>(u >> 8);
      memory_.write(linear, bytes, 2);
    } else {
      if (!memory_.read(linear, bytes, 2)) bytes[0] = bytes[1] = 0;
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    }
    ch.address = static_cast<std::uint16_t>((ch.mode & 0x20) ? ch.address - 1 : ch.address + 1);
    if (ch.count-- == 0) {
      if (ch.mode & 0x10) {
        ch.address = ch.baseAddress;
        ch.count = ch.baseCount;
      } else {
        ch.masked = true;
      }
    }
  }
  return moved;
}

std::optional<std::int64_t> PcSound::nextBlockDueLocked() const {
  const Dsp& d = *dsp_;
  if (!present_ || !d.active || d.paused) return std::nullopt;
  // A lost device: the rest of the transfer runs at once, as long as its handler answers.
  if (lost_ && d.lastDelivered) return clock_();
  if (!lost_ && device_->pacesItself()) return clock_();
  const auto samples = static_cast<std::int64_t>(d.blocksDone + 1) * d.blockLength;
  const std::int64_t rate = d.rate();
  return d.startMicros + (samples * 1000000 + rate - 1) / rate;
}

std::optional<std::int64_t> PcSound::nextBlockDue() {
  std::lock_guard lock(bus_);
  return nextBlockDueLocked();
}

bool PcSound::runBlock() {
  std::lock_guard device(deviceMu_);
  std::uint64_t gen = 0;
  SoundDirection dir{};
  int n = 0, rate = 0;
  {
    std::lock_guard lock(bus_);
    const Dsp& d = *dsp_;
    if (!present_ || !d.active || d.paused) return false;
    gen = generation_;
    dir = d.dir;
    n = d.blockLength;
    rate = d.rate();
  }
  using Result = DeviceWorker::Result;
  if (openGeneration_ != gen) {
    // A device opened ahead for this transfer is taken as it is; otherwise it opens now.
    DeviceTrouble opened = DeviceTrouble::None;
    if (!(backendOpen_ && openedAhead_ && openDir_ == dir && openRate_ == rate)) {
      if (backendOpen_) device_->close(false, kDeviceAnswerMs);
      const Result r = device_->open(dir, rate, kDeviceOpenMs);
      backendOpen_ = r == Result::Done;
      opened = DeviceWorker::trouble(r, DeviceTrouble::CannotOpen);
      openDir_ = dir;
      openRate_ = rate;
    }
    openedAhead_ = false;
    openGeneration_ = gen;
    std::lock_guard lock(bus_);
    lost_ = !backendOpen_;
    if (trouble_ == DeviceTrouble::None) trouble_ = opened;
  }
  block_.assign(static_cast<std::size_t>(n), 0);
  Result r = Result::Done;
  bool lost = false;
  if (dir == SoundDirection::Playback) {
    {
      std::lock_guard lock(bus_);
      if (gen != generation_) return true;
      dmaMoveLocked(block_.data(), n, false);
      lost = lost_;
    }
    if (!lost) r = device_->play(block_.data(), n, kDeviceAnswerMs);
  } else {
    {
      std::lock_guard lock(bus_);
      lost = lost_;
    }
    if (!lost) r = device_->record(block_.data(), n, kDeviceAnswerMs);
    if (r != Result::Done) std::fill(block_.begin(), block_.end(), std::int16_t{0});
  }
  if (r != Result::Done) {
    std::lock_guard lock(bus_);
    lost_ = true;
    if (trouble_ == DeviceTrouble::None) trouble_ = DeviceWorker::trouble(r, DeviceTrouble::Gone);
  }
  bool last = false;
  {
    // The block's end and the handler it raises are one step for the main flow.
    InterruptGuard interrupts(lock_);
    {
      std::lock_guard lock(bus_);
      Dsp& d = *dsp_;
      if (gen != generation_ || !d.active) return true;  // stopped or started anew meanwhile
      if (dir == SoundDirection::Recording) dmaMoveLocked(block_.data(), n, true);
      ++d.blocksDone;
      last = d.exitAfterBlock || !d.autoInit;
      // A line still up (the last one not acknowledged) makes no new interrupt.
      d.lastDelivered = false;
      if (!lineHigh_) {
        ++interrupts_;
        setLineLocked(true);
      }
      if (last) {
        d.active = false;
        changed();
      }
    }
    pcBus_.pic.deliver();
    std::lock_guard lock(bus_);
    dsp_->lastDelivered = !lineHigh_;  // the handler answered
  }
  if (last && backendOpen_ && openGeneration_ == gen) {
    device_->close(true, kDeviceAnswerMs);
    backendOpen_ = false;
  }
  return true;
}

void PcSound::service() {
  if (!backendOpen_ || openedAhead_) return;
  std::lock_guard device(deviceMu_);
  if (!backendOpen_ || openedAhead_) return;
  bool over = false;
  {
    std::lock_guard lock(bus_);
    over = !dsp_->active || dsp_->paused || generation_ != openGeneration_;
  }
  if (over) {
    device_->close(false, kDeviceAnswerMs);
    backendOpen_ = false;
  }
}

DeviceTrouble PcSound::openDevice(SoundDirection dir, int rate) {
  if (!present_) return DeviceTrouble::CannotOpen;
  std::lock_guard device(deviceMu_);
  if (backendOpen_) device_->close(false, kDeviceAnswerMs);
  const DeviceWorker::Result r = device_->open(dir, rate, kDeviceOpenMs);
  openDir_ = dir;
  openRate_ = rate;
  backendOpen_ = r == DeviceWorker::Result::Done;
  openedAhead_ = backendOpen_.load();
  return DeviceWorker::trouble(r, DeviceTrouble::CannotOpen);
}

DeviceTrouble PcSound::takeDeviceTrouble() {
  std::lock_guard lock(bus_);
  return std::exchange(trouble_, DeviceTrouble::None);
}

void PcSound::startPump() {
  {
    std::lock_guard device(deviceMu_);
    if (present_) device_->threaded();
  }
  std::lock_guard lock(bus_);
  if (pump_.joinable() || !present_) return;
  pump_ = std::thread([this] { pumpLoop(); });
}

void PcSound::pumpLoop() {
  // Real-time priority where the system allows it, just under the keyer's timer.
  sched_param sp{};
  sp.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 5);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);

  std::unique_lock lock(bus_);
  while (!quit_) {
    std::optional<std::int64_t> due = nextBlockDueLocked();
    const std::uint64_t seen = changes_;
    auto news = [&] { return quit_ || changes_ != seen; };
    if (!due) {
      if (backendOpen_ && !openedAhead_) {
        lock.unlock();
        service();
        lock.lock();
        continue;
      }
      wake_.wait(lock, news);
      continue;
    }
    if (*due > clock_()) {
      wake_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(*due)), news);
      continue;
    }
    lock.unlock();
    runBlock();
    lock.lock();
  }
}

bool PcSound::transferRunning() {
  std::lock_guard lock(bus_);
  return dsp_->active;
}

bool PcSound::deviceLost() {
  std::lock_guard lock(bus_);
  return lost_;
}

std::uint64_t PcSound::interruptsRaised() {
  std::lock_guard lock(bus_);
  return interrupts_;
}

}  // namespace zum
