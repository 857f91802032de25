#include "platform/term/terminal.h"
#include "platform/sound/tone.h"

#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/link/net_link.h"
#include "platform/rig.h"
#include "platform/serial/pc_serial_ports.h"
#include "platform/sound/pc_sound_card.h"
#include "platform/sound/sound_backends.h"
#include "platform/term/term_caps.h"
#include "platform/term/term_display.h"
#include "platform/term/term_input.h"
#include "platform/term/term_modes.h"
#include "platform/term/term_signals.h"
#include "platform/timer.h"

namespace zum {

namespace {

// Refresh calls closer together than this are drawn together: a burst of single-cell writes
// costs one terminal update. Every wait for a key (and every delay) draws at once.
constexpr std::int64_t kRefreshIntervalMicros = 20000;

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";    // button reports, SGR form
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";

TermCaps capsOfTerminal(const char* term) {
  if (term != nullptr) {
    if (auto c = TermCaps::load(term)) return *c;
  }
  if (auto c = TermCaps::load("xterm")) return *c;
  return TermCaps::ansi();
}

// The sound card on the sound device: sample files when asked for, else the sound device
// (ZUM_SOUND_DEVICE, "default") when it can be opened. Its blocks run in real time.
class TerminalSound : public PcSoundCard {
 public:
  using PcSoundCard::PcSoundCard;

 protected:
  std::unique_ptr<SoundBackend> makeBackend() override {
    if (auto files = PcSoundCard::makeBackend()) return files;
    std::string device = machine().getEnv("ZUM_SOUND_DEVICE");
    if (device.empty()) device = "default";
    if (!alsaDeviceUsable(device)) return nullptr;
    return std::make_unique<AlsaSoundBackend>(device);
  }
  bool inRealTime() override { return true; }
};

}  // namespace

struct TerminalMachine::Impl {
  explicit Impl(Machine& m) : serial(m, m.bus()), sound(m, m.bus()), timer(m.interruptLock()) {}

  int inFd = -1;
  int outFd = -1;
  TerminalSignals signals;  // first: installed before the terminal changes
  PcSerialPorts serial;
  TerminalSound sound;
  HamlibRigPort rig;
  NatsStationLinks links;
  std::unique_ptr<RawMode> raw;
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<TerminalInput> input;
  ToneOutput tone;  // before the timer: the timer's tick may sound it until it stops
  KeyerTimer timer;
  bool active = false;
  bool virtualConsole = false;
  bool mouseOn = false;
  bool keypadMode = false;
  bool refreshPending = false;
  std::int64_t pendingSince = 0;
  bool lastShift = false;
  std::atomic<int> bells{0};
  std::atomic<bool> sounding{false};

  void querySize() {
    winsize ws{};
    if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) display->setSize(ws.ws_row, ws.ws_col);
  }

  std::string resetBytes() const {
    return (mouseOn ? std::string(kMouseOff) : std::string()) + (keypadMode ? kKeypadOff : "") + kAltEscOff + display->end();
  }
};

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

TerminalMachine::TerminalMachine(std::vector<std::string> args, int inFd, int outFd)
    : Machine(std::move(args)), impl_(std::make_unique<Impl>(*this)) {
  // The files zum ships with: the working folder's first, then the installed ones.
  files().setSharedData(installedDataFolder());
  // The quit deadline releases the keying lines and puts the terminal back as the crash
  // handler does (the state armed below), from its own thread.
  Impl& d = *impl_;
  enableQuitDeadline(d.serial.keyingLinesRelease(), [] { TerminalSignals::restoreNow(); });
  d.signals.setDeadlineFd(quitSignalFd());
  d.inFd = inFd;
  d.outFd = outFd;
  const char* term = std::getenv("TERM");
  d.display = std::make_unique<TerminalDisplay>(capsOfTerminal(term), codePage());
  const char* soundDevice = std::getenv("ZUM_SOUND_DEVICE");
  // The tone's device is opened on its thread: the start-up never waits on a sound server.
  d.tone.open(soundDevice && *soundDevice ? soundDevice : "default");

  d.raw = std::make_unique<RawMode>(d.inFd);
  char leds = 0;
  d.virtualConsole = ioctl(d.inFd, KDGKBLED, &leds) == 0;
  d.querySize();
  d.keypadMode = wantsKeypadMode();
  d.signals.arm(d.outFd, d.raw->saved(), d.resetBytes());
  d.active = true;
  writeAll(d.outFd, d.display->start() + (d.keypadMode ? kKeypadOn : "") + kAltEscOn);
  d.input = std::make_unique<TerminalInput>(d.inFd, d.signals.readFd(), flavorOfTerm(term != nullptr ? term : ""),
                                            [this] { beginEnd(128 + SIGHUP); });
  d.input->start();
}

TerminalMachine::~TerminalMachine() { restoreTerminal(); }

void TerminalMachine::restoreTerminal() {
  Impl& d = *impl_;
  d.timer.stop();
  if (!d.active) return;
  d.active = false;
  d.input->stop();
  writeAll(d.outFd, d.resetBytes());
  d.raw->restore();
  d.signals.disarm();
}

void TerminalMachine::writeErrorReport(const std::string& text) { writeAll(STDERR_FILENO, text + "\n"); }

// ---- display ----

void TerminalMachine::refreshCells(int firstCell, int count) {
  Terminal::refreshCells(firstCell, count);
  Impl& d = *impl_;
  if (!d.active) return;
  std::int64_t now = monotonicMicros();
  if (!d.refreshPending) {
    d.refreshPending = true;
    d.pendingSince = now;
  } else if (now - d.pendingSince >= kRefreshIntervalMicros) {
    updateDisplay();
  }
}

void TerminalMachine::setCursorVisible(bool visible) {
  Terminal::setCursorVisible(visible);
  impl_->refreshPending = true;
}

void TerminalMachine::updateDisplay() {
  Impl& d = *impl_;
  if (!d.active) return;
  if (d.input->takeResize()) d.querySize();
  std::string out = d.display->update(video(), console().cursorScreenCol(), console().cursorScreenRow(), cursorVisible());
  if (d.bells.exchange(0) > 0) out += d.display->caps().bel;
  if (!out.empty()) writeAll(d.outFd, out);
  d.refreshPending = false;
}

// ---- keyboard ----

void TerminalMachine::service() {
  Impl& d = *impl_;
  if (!d.active) exitProgram(0);
  int sig = d.input->takeEndSignal();
  if (sig != 0) exitProgram(128 + sig);
  if (d.input->takeEndOfInput()) exitProgram(128 + SIGHUP);
  if (d.input->takeResize()) {
    d.querySize();
    updateDisplay();
  }
  // While the terminal is too small the program waits: what is typed then is not taken.
  if (!d.display->fits()) d.input->dropKeys();
}

bool TerminalMachine::keyAvailable() {
  service();
  return impl_->input->keyWaiting();
}

std::uint16_t TerminalMachine::readKey() {
  updateDisplay();
  Impl& d = *impl_;
  for (;;) {
    service();
    if (auto key = d.input->takeKey()) {
      d.lastShift = key->shift;
      return key->code;
    }
    d.input->wait(TerminalInput::Clock::now() + std::chrono::hours(1), d.display->fits(), false);
  }
}

void TerminalMachine::waitUntil(std::int64_t deadlineMicros) {
  service();
  Impl& d = *impl_;
  if (d.input->keyWaiting()) return;
  // A deadline passed (IdleNext::now() asks with the lowest one) returns before it is turned
  // into a time point, whose nanoseconds it would overflow.
  if (deadlineMicros <= monotonicMicros()) return;
  auto deadline = deadlineMicros == kNoDeadline
                      ? TerminalInput::Clock::time_point::max()
                      : TerminalInput::Clock::time_point(std::chrono::microseconds(deadlineMicros));
  if (deadline <= TerminalInput::Clock::now()) return;
  d.input->wait(deadline, d.display->fits(), true);
  service();
}

void TerminalMachine::wakeWaits() { impl_->input->wake(); }

bool TerminalMachine::endRequested() { return impl_->input->endPending(); }

bool TerminalMachine::shiftPressed() { return impl_->lastShift; }

bool TerminalMachine::capsLockOn() {
  // The keyboard's lock flags exist on a Linux virtual console only; elsewhere Caps Lock
  // counts as off.
  char flags = 0;
  if (!impl_->virtualConsole || ioctl(impl_->inFd, KDGKBLED, &flags) != 0) return false;
  return (flags & K_CAPSLOCK) != 0;
}

// ---- clock ----

DateTime TerminalMachine::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return localDateTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 10000000)).value_or(DateTime{});
}

std::int64_t TerminalMachine::monotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(TerminalInput::Clock::now().time_since_epoch()).count();
}

void TerminalMachine::delay(int ms) {
  updateDisplay();
  auto deadline = TerminalInput::Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  while (TerminalInput::Clock::now() < deadline) {
    service();
    impl_->input->wait(deadline, false, false);
  }
}

void TerminalMachine::startTimer(std::function<bool()> tick) { impl_->timer.start(std::move(tick)); }

void TerminalMachine::resumeTimer() { impl_->timer.resume(); }

void TerminalMachine::stopTimer() { impl_->timer.stop(); }

// ---- environment, heap ----

std::string TerminalMachine::getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v != nullptr ? v : "";
}

std::uint64_t TerminalMachine::freeHeapBytes() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream fields(line.substr(13));
      std::uint64_t kb = 0;
      fields >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

// ---- devices ----

SerialPorts& TerminalMachine::serialPorts() { return impl_->serial; }

SoundCard& TerminalMachine::soundCard() { return impl_->sound; }

RigPort& TerminalMachine::rigPort() { return impl_->rig; }

StationLinks& TerminalMachine::stationLinks() { return impl_->links; }

// ---- mouse ----

void TerminalMachine::enableMouse(bool on) {
  Impl& d = *impl_;
  if (!d.active || on == d.mouseOn) return;
  d.mouseOn = on;
  writeAll(d.outFd, on ? kMouseOn : kMouseOff);
  d.signals.arm(d.outFd, d.raw->saved(), d.resetBytes());
}

std::uint8_t TerminalMachine::mouseButtons() { return impl_->input->mouseButtons(); }

// ---- speaker ----
// The tones sound on the sound device. Without one, a tone (the dupe tone) rings the
// terminal bell once when it starts and the keyer's sidetone is silent. These may be called
// from the timer thread: they only mark the bell, the main flow rings it.

void TerminalMachine::sound(int hz) {
  if (hz <= 0) {
    noSound();
    return;
  }
  if (impl_->tone.available()) {
    impl_->tone.start(hz);
    return;
  }
  if (!impl_->sounding.exchange(true)) ++impl_->bells;
}

void TerminalMachine::noSound() {
  impl_->tone.stop();
  impl_->sounding.store(false);
}

void TerminalMachine::sidetone(int hz) {
  if (!impl_->tone.available()) return;
  if (hz > 0) impl_->tone.start(hz);
  else impl_->tone.stop();
}

void TerminalMachine::bell() { ++impl_->bells; }

}  // namespace zum
