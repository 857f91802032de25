#include "keyer/keyer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/machine.h"
#include "screen/screen.h"

namespace zum {

using namespace element;

namespace {

// The keying port with nothing behind it: the registers are kept, nothing is keyed.
class NoPort : public PortDevice {
 public:
  void writeControl(std::uint8_t v) override { control_ = v; }
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override { data_ = v; }
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override { return 0xFF; }

 private:
  std::uint8_t control_ = 0, data_ = 0;
};

// A CQ message between the PTT marks, ended by the repeat mark. Built by appending: GCC 12
// reports a false -Wrestrict overlap for "(" + std::string at -O2.
std::string pttWrapped(std::string_view message) {
  std::string text = "(";
  text += message;
  text += ")@";
  return text;
}

// The two characters after a leading ">" as a number; 0 when they are not one.
int speedPrefix(std::string_view text) {
  std::string_view digits = text.substr(1, 2);
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  if (i == digits.size()) return 0;
  int n = 0;
  for (; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    n = n * 10 + (digits[i] - '0');
  }
  return n;
}

}  // namespace

Keyer::Keyer(Machine& m, SerialPorts& serial, Speaker& speaker, Console& console, Settings& s)
    : m_(m), serial_(serial), speaker_(speaker), console_(console), s_(s), device_(std::make_unique<NoPort>()), sh_(std::make_unique<Shared>()) {
  rng_.seed(static_cast<std::uint32_t>(m.random(0x7FFFFFFF)) + 1);
  morse_.readCodeFile(m.files());
  for (auto& b : buffers_) b.fill(End);
  self_ = std::make_shared<Keyer*>(this);
}

Keyer::~Keyer() {
  if (installed_) stopKeyer();
  *self_ = nullptr;
}

void Keyer::setKeyingDevice(std::unique_ptr<PortDevice> device) {
  InterruptGuard lock(m_.interruptLock());
  device_ = device ? std::move(device) : std::make_unique<NoPort>();
}

// ---------------------------------------------------------------- life cycle

void Keyer::startKeyer() {
  {
    InterruptGuard lock(m_.interruptLock());
    speakerOff();
    Shared& k = *sh_;
    k.readPos = 1;
    k.sending = false;
    k.callSlot = 0;
    s_.cwWeight = 50;
    s_.cqRepeatSeconds = 2.0;
    s_.voiceRepeatSeconds = 8.0;
    s_.sidetoneOn = true;
    k.paddleWritePos = 1;
    k.paddleReady = true;
    k.paddleCaptureOn = false;
    k.paddleCapture.fill(0xFF);
  }
  setSpeed(30);
  if (!installed_) {
    installed_ = true;
    m_.startTimer([this] {
      tick();
      return needsTicks();
    });
    std::weak_ptr<Keyer*> self = self_;
    m_.addExitHandler([self] {
      if (auto p = self.lock(); p && *p && (*p)->installed_) (*p)->stopKeyer();
    });
  }
}

void Keyer::stopKeyer() {
  if (installed_) {
    m_.stopTimer();
    installed_ = false;
  }
  {
    // A program that ends leaves the transmitter unkeyed.
    InterruptGuard lock(m_.interruptLock());
    sh_->sending = false;
    tuneKey_ = false;
    tunePtt_ = TunePtt::Off;
    voicePtt_ = VoicePtt::Off;
    writeKeyRegister(0);
    setPttLine(false);
    speakerOff();
  }
  if (s_.voiceEnabled && voice_.stopVoice) voice_.stopVoice();
}

bool Keyer::applyConfig() {
  bool ok = true;
  if (s_.keyPortKind != kNoPort && !s_.keyDevice.empty()) {
    std::string error;
    auto dev = serial_.openPort(s_.keyDevice, isPrinterPortKind(s_.keyPortKind), error);
    if (!dev) {
      ok = false;
      Console& c = console_;
      c.write("Keying port " + s_.keyDevice + ": " + error + " - no keying");
      c.writeLine();
      m_.readingPause(2000);
      InterruptGuard lock(m_.interruptLock());
      s_.keyPortKind = kNoPort;
    }
    setKeyingDevice(std::move(dev));
  }
  int speed = s_.cwSpeed;
  if (s_.pttControl) {
    renderMessage(1, pttWrapped(s_.cqMessage2.str()));
    renderMessage(2, pttWrapped(s_.cqMessage3.str()));
  } else {
    renderMessage(1, s_.cqMessage2.str() + "@");
    renderMessage(2, s_.cqMessage3.str() + "@");
  }
  setSpeed(speed);
  InterruptGuard lock(m_.interruptLock());
  sh_->repeatCount = 0;
  sh_->bufferIndex = 0;
  writeKeyRegister(0);
  return ok;
}

// ---------------------------------------------------------------- timing

void Keyer::setSpeed(int w) {
  if (w <= 0 || w > 60) return;
  InterruptGuard lock(m_.interruptLock());
  double weight = s_.cwWeight;
  double unit = 1200000.0 / (w * static_cast<double>(kTickMicros));
  dotTicks_ = static_cast<int>(std::trunc((2.0 * weight / 100.0) * unit));
  spaceTicks_ = static_cast<int>(std::trunc(2.0 * (1.0 - weight / 100.0) * unit));
  dashTicks_ = 3 * dotTicks_;
  charSpaceTicks_ = 3 * spaceTicks_;
  s_.cwSpeed = static_cast<std::uint8_t>(w);
}

void Keyer::setPttDelay(int ms) {
  InterruptGuard lock(m_.interruptLock());
  s_.pttDelayTicks = pttMillisToTicks(ms);
}

void Keyer::setPttHold(int ms) {
  InterruptGuard lock(m_.interruptLock());
  s_.pttHoldTicks = pttMillisToTicks(ms);
}

void Keyer::setCqRepeatTicks(int ticks) {
  InterruptGuard lock(m_.interruptLock());
  cqRepeatTicks_ = ticks;
}

void Keyer::speedUp(int col, int row) {
  setSpeed(s_.cwSpeed + 1);
  if (screen_) screen_->WriteAt(col, row, 15, std::to_string(s_.cwSpeed) + " ");
}

void Keyer::speedDown(int col, int row) {
  setSpeed(s_.cwSpeed - 1);
  if (screen_) screen_->WriteAt(col, row, 15, std::to_string(s_.cwSpeed) + " ");
}

// ---------------------------------------------------------------- sending

void Keyer::renderLocked(int b, std::string_view text, int* callSlot) {
  if (!text.empty() && text[0] == '>') {
    setSpeed(speedPrefix(text));
    text.remove_prefix(std::min<std::size_t>(3, text.size()));
    // The call's position was counted with the prefix in the text.
    if (callSlot && *callSlot > 3) *callSlot -= 3;
  }
  // A buffer holds 99 characters and the End mark: a longer text is cut in front of its
  // closing marks, so that a cut message still drops PTT and still repeats.
  constexpr std::size_t kRoom = kBufferSlots - 1;
  std::string_view marks;
  if (text.size() > kRoom) {
    std::size_t body = text.find_last_not_of(")@");
    body = body == std::string_view::npos ? 0 : body + 1;
    marks = text.substr(body).substr(0, kRoom);
    text = text.substr(0, std::min(body, kRoom - marks.size()));
  }
  SendBuffer& buf = buffers_[static_cast<std::size_t>(b)];
  std::size_t n = 0;
  for (std::string_view part : {text, marks}) {
    for (char c : part) {
      const MorseSlot& e = morse_[static_cast<std::uint8_t>(c)];
      std::copy(e.begin(), e.end(), buf.begin() + static_cast<std::ptrdiff_t>(n++ * kSlotElements));
    }
  }
  buf[n * kSlotElements] = End;
  // A call that does not stand whole in front of the cut is not corrected (a correction
  // would write over the marks).
  if (callSlot && *callSlot + 9 > static_cast<int>(text.size())) *callSlot = 0;
}

void Keyer::renderMessage(int b, std::string_view text) {
  if (b < 0 || b > 2) return;
  InterruptGuard lock(m_.interruptLock());
  renderLocked(b, text, nullptr);
}

void Keyer::sendText(std::string_view text) {
  Change lock(*this);
  renderLocked(0, text, nullptr);
  // The text goes out from buffer 0 even when a CQ repeat was calling from buffer 1 or 2.
  sh_->bufferIndex = 0;
  sh_->readPos = 1;
  sh_->sending = true;
  sh_->countdown = 1;
}

void Keyer::sendMessage(const ExpandedMessage& msg) {
  Change lock(*this);
  // The call's position belongs to this message alone: a message without a call leaves no
  // position behind that a later correction could write over.
  int slot = msg.callSlot;
  renderLocked(0, msg.text, &slot);
  sh_->callSlot = slot;
  sh_->bufferIndex = 0;
  sh_->readPos = 1;
  sh_->sending = true;
  sh_->countdown = 1;
}

void Keyer::rewriteMessage(const ExpandedMessage& msg) {
  Change lock(*this);
  bool was = sh_->sending;
  sh_->sending = false;
  int slot = msg.callSlot;
  renderLocked(0, msg.text, &slot);
  sh_->callSlot = slot;
  sh_->sending = was;
}

void Keyer::updateCallInBuffer(const QsoRecord& qso) {
  InterruptGuard lock(m_.interruptLock());
  int slot = sh_->callSlot;
  if (slot <= 0) return;
  auto call = paddedCall(qso);
  SendBuffer& buf = buffers_[0];
  for (int i = 0; i < 10 && slot + i <= kBufferSlots; ++i) {
    const MorseSlot& e = morse_[static_cast<std::uint8_t>(call[static_cast<std::size_t>(i)])];
    std::copy(e.begin(), e.end(), buf.begin() + static_cast<std::ptrdiff_t>((slot + i - 1) * kSlotElements));
  }
}

void Keyer::rewindKeyer() {
  Change lock(*this);
  sh_->readPos = 1;
  sh_->paddleWritePos = 1;
  sh_->paddleReady = true;
  sh_->countdown = 1;
}

void Keyer::stopTransmission(bool releasePtt, bool dropCallSlot) {
  Change lock(*this);
  sh_->sending = false;
  writeKeyRegister(0);
  if (releasePtt) setPttLine(false);
  if (dropCallSlot) sh_->callSlot = 0;
  sh_->bufferIndex = 0;
  rewindKeyer();
  speakerOff();
}

void Keyer::startCqRepeat(const QsoRecord& qso) {
  if (qso.mode != kModeCw && s_.voiceEnabled) {
    setCqRepeatTicks(secondsToTicks(s_.cqRepeatSeconds));
    if (voice_.prepareCqVoice) voice_.prepareCqVoice();
    sendText("<");
    InterruptGuard lock(m_.interruptLock());
    sh_->repeatCount = 0;
  } else if (qso.mode == kModeCw) {
    InterruptGuard lock(m_.interruptLock());
    sh_->repeatCount = 0;
    cqRepeatTicks_ = secondsToTicks(s_.cqRepeatSeconds);
    ExpandedMessage e = expandMacros(s_.cwMessage(1, 1).view(), qso, s_);
    e.text += "@";
    sendMessage(e);
  } else {
    InterruptGuard lock(m_.interruptLock());
    sh_->repeatCount = 0;
    voiceRepeatTicks_ = secondsToTicks(s_.voiceRepeatSeconds);
    sendText("]|");
  }
}

// ---------------------------------------------------------------- lines

void Keyer::writeKeyRegister(std::uint8_t v) {
  Change lock(*this);
  device_->writeControl(v);
}

void Keyer::setPttLine(bool on) {
  if (!on) manualPtt_ = false;
  if (isSerialPortKind(s_.keyPortKind)) {
    std::uint8_t r = device_->readControl();
    device_->writeControl(on ? static_cast<std::uint8_t>(r | 0x02) : static_cast<std::uint8_t>(r & 0x01));
  } else if (isPrinterPortKind(s_.keyPortKind)) {
    device_->writeData(on ? 0x08 : 0x00);
  }
}

bool Keyer::pttLineOn() {
  if (isSerialPortKind(s_.keyPortKind)) return (device_->readControl() & 0x02) != 0;
  if (isPrinterPortKind(s_.keyPortKind)) return (device_->readData() & 0x08) != 0;
  return false;
}

void Keyer::setPtt(bool on) {
  Change lock(*this);
  setPttLine(on);
}

void Keyer::togglePtt() {
  InterruptGuard lock(m_.interruptLock());
  if (isSerialPortKind(s_.keyPortKind)) {
    device_->writeControl(static_cast<std::uint8_t>(device_->readControl() ^ 0x02));
  } else if (isPrinterPortKind(s_.keyPortKind)) {
    device_->writeData(static_cast<std::uint8_t>(device_->readData() ^ 0x08));
  }
  manualPtt_ = pttLineOn();
}

void Keyer::tuneKey(bool down) {
  Change lock(*this);
  // The keying register gets 01h (key down, every other bit 0) and 00h; with PTT control
  // on a serial port, RTS (bit 1 of the same register) stays on until the hold is over.
  const std::uint8_t pttBit = s_.pttControl && isSerialPortKind(s_.keyPortKind) ? 0x02 : 0x00;
  if (down) {
    if (s_.pttControl) {
      setPttLine(true);
      tunePtt_ = TunePtt::Lead;
      tunePttLeft_ = s_.pttDelayTicks + 1;  // as the PttLead element
    } else {
      tuneKey_ = true;
      device_->writeControl(0x01);
    }
    return;
  }
  tuneKey_ = false;
  device_->writeControl(pttBit);
  if (tunePtt_ == TunePtt::Off) return;
  if (tunePtt_ == TunePtt::Keyed && s_.pttHoldTicks > 0) {
    tunePtt_ = TunePtt::Hold;
    tunePttLeft_ = s_.pttHoldTicks;
  } else {
    // Ended in the lead: the key never went down, PTT drops at once.
    tunePtt_ = TunePtt::Off;
    setPttLine(false);
  }
}

// The transmitter's guard. With nothing to send - no element under way, no CQ repeat
// waiting for its next call, no PTT hold after paddle characters (all of these keep
// `sending` set) - the key line is up and PTT is off, whichever way the transmission ended.
// Left alone are what the operator holds (manual PTT, Tune) and the voice keyer's PTT:
// voice playback counts as sending, through the VoicePlaying hook of the voice hooks,
// which keeps PTT on while a message plays (tick, first step).
bool Keyer::idleLinesToRelease() {
  if (sh_->sending) return false;
  return (!tuneKey_ && (device_->readControl() & 0x01) != 0) || (!manualPtt_ && voicePtt_ == VoicePtt::Off && tunePtt_ == TunePtt::Off && pttLineOn());
}

void Keyer::releaseIdleLinesLocked() {
  if (manualPtt_ && !pttLineOn()) manualPtt_ = false;
  if (sh_->sending) return;
  if (!tuneKey_ && (device_->readControl() & 0x01) != 0) keyUp();
  if (!manualPtt_ && voicePtt_ == VoicePtt::Off && tunePtt_ == TunePtt::Off && pttLineOn()) setPttLine(false);
}

void Keyer::releaseIdleLines() {
  InterruptGuard lock(m_.interruptLock());
  releaseIdleLinesLocked();
}

void Keyer::triggerPulse() {
  writeKeyRegister(0x80);
  m_.delay(30);
  writeKeyRegister(0x00);
}

void Keyer::swapPaddle() {
  InterruptGuard lock(m_.interruptLock());
  std::swap(s_.paddleDotCode, s_.paddleDashCode);
}

void Keyer::setSidetone(bool on) {
  InterruptGuard lock(m_.interruptLock());
  s_.sidetoneOn = on;
}

void Keyer::toggleSidetone(int col, int row) {
  setSidetone(!s_.sidetoneOn);
  if (screen_) screen_->WriteAt(col, row, 15, s_.sidetoneOn ? "ST" : "  ");
}

void Keyer::speakerOff() {
  InterruptGuard lock(m_.interruptLock());
  if (speakerSounding_) speaker_.sidetone(0);
  speakerSounding_ = false;
}

void Keyer::sidetoneOn() {
  if (!s_.sidetoneOn) return;
  if (!speakerSounding_) speaker_.sidetone(kSidetoneHz);
  speakerSounding_ = true;
}

// ---------------------------------------------------------------- shared state

bool Keyer::sending() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->sending;
}
void Keyer::setSending(bool on) {
  Change lock(*this);
  sh_->sending = on;
}
int Keyer::callSlot() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->callSlot;
}
void Keyer::setCallSlot(int slot) {
  InterruptGuard lock(m_.interruptLock());
  sh_->callSlot = slot;
}
int Keyer::bufferIndex() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->bufferIndex;
}
int Keyer::readPos() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->readPos;
}
int Keyer::paddleWritePos() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->paddleWritePos;
}
bool Keyer::paddleCaptureOn() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->paddleCaptureOn;
}
void Keyer::setPaddleCaptureOn(bool on) {
  InterruptGuard lock(m_.interruptLock());
  sh_->paddleCaptureOn = on;
}
std::array<std::uint8_t, 16> Keyer::paddleCapture() {
  InterruptGuard lock(m_.interruptLock());
  return sh_->paddleCapture;
}
bool Keyer::takePaddleCapture(std::array<std::uint8_t, 16>& out) {
  InterruptGuard lock(m_.interruptLock());
  if (sh_->paddleCapture[0] == End) return false;
  out = sh_->paddleCapture;
  sh_->paddleCapture[0] = End;
  return true;
}

void Keyer::clearPaddleCapture() {
  InterruptGuard lock(m_.interruptLock());
  sh_->paddleCapture[0] = 0xFF;
}

// ---------------------------------------------------------------- the tick

void Keyer::keyDown(int countdown) {
  std::uint8_t r = device_->readControl();
  device_->writeControl(static_cast<std::uint8_t>((r | 0x01) & ~0x08));
  sidetoneOn();
  sh_->countdown = countdown;
}

void Keyer::keyUp() {
  std::uint8_t r = device_->readControl();
  device_->writeControl(static_cast<std::uint8_t>(r & ~0x09));
  speakerOff();
}

void Keyer::setVoiceHooks(VoiceHooks hooks) {
  InterruptGuard lock(m_.interruptLock());
  voice_ = std::move(hooks);
}

void Keyer::startPendingVoice() {
  if (voice_.voicePending && voice_.voicePending() && voice_.startPending) voice_.startPending();
}

void Keyer::voiceEnded() {
  if (s_.pttControl && s_.pttHoldTicks > 0) {
    voicePtt_ = VoicePtt::Hold;
    voicePttLeft_ = s_.pttHoldTicks;
  } else {
    setPttLine(false);
    voicePtt_ = VoicePtt::Off;
  }
}

void Keyer::followVoiceLocked() {
  if (!s_.voiceEnabled) return;
  const bool playing = voice_.voicePlaying && voice_.voicePlaying();
  const bool pending = voice_.voicePending && voice_.voicePending();
  switch (voicePtt_) {
    case VoicePtt::Off:
      if (!playing) break;
      setPttLine(true);
      if (pending && s_.pttControl) {
        // As the PttLead element: the lead's ticks, then the message.
        voicePtt_ = VoicePtt::Lead;
        voicePttLeft_ = s_.pttDelayTicks + 1;
      } else {
        voicePtt_ = VoicePtt::On;
        startPendingVoice();
      }
      break;
    case VoicePtt::Lead:
      if (!playing) {
        setPttLine(false);
        voicePtt_ = VoicePtt::Off;
      }
      break;
    case VoicePtt::On:
      if (pending) startPendingVoice();
      else if (!playing) voiceEnded();
      break;
    case VoicePtt::Hold:
      if (playing) {
        voicePtt_ = VoicePtt::On;
        startPendingVoice();
      }
      break;
  }
}

void Keyer::followVoice() {
  Change lock(*this);  // a playback made ready wakes the parked timer, which times its lead
  followVoiceLocked();
}

void Keyer::dropVoicePtt() {
  Change lock(*this);
  if (voicePtt_ == VoicePtt::Off) return;
  voicePtt_ = VoicePtt::Off;
  setPttLine(false);
}

Keyer::Change::Change(Keyer& k) : k_(k), guard_(k.m_.interruptLock()) {}

Keyer::Change::~Change() {
  if (k_.installed_ && k_.needsTicks()) k_.m_.resumeTimer();
}

bool Keyer::needsTicks() {
  const Shared& k = *sh_;
  // A paddle on a printer port needs no tick at rest: its poll runs in the key waits, and
  // the first element it appends resumes the timer.
  return k.sending || k.countdown > 0 || (s_.voiceEnabled && voicePtt_ != VoicePtt::Off) || tunePtt_ == TunePtt::Lead ||
         tunePtt_ == TunePtt::Hold || idleLinesToRelease();
}

void Keyer::wakeTimer() {
  // The tick judges what changed; with nothing to time it parks the timer again.
  if (installed_) m_.resumeTimer();
}

namespace {

// Wakes the key waits when a tick moved on what the main flow watches.
class WakeOnNews {
 public:
  WakeOnNews(Machine& m, const Keyer::Shared& k) : m_(m), k_(k), before_(seen(k)) {}
  ~WakeOnNews() {
    if (seen(k_) != before_) m_.wakeWaits();
  }
  WakeOnNews(const WakeOnNews&) = delete;
  WakeOnNews& operator=(const WakeOnNews&) = delete;

 private:
  using Seen = std::tuple<bool, int, int>;
  static Seen seen(const Keyer::Shared& k) { return {k.sending, k.callSlot, k.readPos / kSlotElements}; }
  Machine& m_;
  const Keyer::Shared& k_;
  Seen before_;
};

}  // namespace

void Keyer::tick() {
  Shared& k = *sh_;
  WakeOnNews news(m_, k);
  followVoiceLocked();
  if ((tunePtt_ == TunePtt::Lead || tunePtt_ == TunePtt::Hold) && --tunePttLeft_ <= 0) {
    if (tunePtt_ == TunePtt::Lead) {
      tunePtt_ = TunePtt::Keyed;
      tuneKey_ = true;
      device_->writeControl(static_cast<std::uint8_t>(0x01 | (device_->readControl() & 0x02)));
    } else {
      tunePtt_ = TunePtt::Off;
      setPttLine(false);
    }
  }
  if ((voicePtt_ == VoicePtt::Lead || voicePtt_ == VoicePtt::Hold) && --voicePttLeft_ <= 0) {
    if (voicePtt_ == VoicePtt::Lead) {
      voicePtt_ = VoicePtt::On;
      startPendingVoice();
    } else {
      setPttLine(false);
      voicePtt_ = VoicePtt::Off;
    }
  }
  if (k.countdown > 0) {
    --k.countdown;
  } else if (k.sending) {
    executeElement();
    if (16 * (k.callSlot + 10) <= k.readPos) k.callSlot = 0;
  }
  releaseIdleLinesLocked();
}

void Keyer::executeElement() {
  Shared& k = *sh_;
  if (k.readPos < 1 || k.readPos > kBufferElements) k.readPos = 1;
  SendBuffer& buf = buffers_[static_cast<std::size_t>(k.bufferIndex)];
  std::uint8_t& e = buf[static_cast<std::size_t>(k.readPos - 1)];
  bool stay = false;
  switch (e) {
    case Space:
      keyUp();
      k.countdown = spaceTicks_;
      k.paddleReady = false;
      break;
    case Dot:
      keyDown(dotTicks_);
      break;
    case CharSpace:
      keyUp();
      k.countdown = charSpaceTicks_;
      break;
    case Dash:
      keyDown(dashTicks_);
      break;
    case TriggerOn:
      sidetoneOn();
      device_->writeControl(static_cast<std::uint8_t>(device_->readControl() | 0x80));
      k.countdown = 100;
      break;
    case TriggerOff:
      device_->writeControl(static_cast<std::uint8_t>(device_->readControl() & ~0x80));
      speakerOff();
      k.countdown = spaceTicks_;
      break;
    case NextSlot:
      k.readPos = kSlotElements * (k.readPos / kSlotElements + 1);
      break;
    case PttOn:
      setPttLine(true);
      break;
    case PttOff:
      setPttLine(false);
      break;
    case PttLead:
      k.countdown = s_.pttDelayTicks;
      break;
    case PttHold:
      stay = true;
      if (k.holdCountdown != 0) {
        --k.holdCountdown;
      } else {
        setPttLine(false);
        k.paddleWritePos = 1;
        k.paddleReady = true;
        k.sending = false;
        k.readPos = 1;
      }
      break;
    case PaddleEnd:
      stay = true;
      k.paddleReady = true;
      if (k.charCompletion != 0) {
        --k.charCompletion;
      } else {
        // Up to 15 elements of the character, closed by End.
        const int start = std::clamp(k.paddleCharStart, 1, k.paddleWritePos);
        const int n = std::min(k.paddleWritePos - start, 15);
        for (int i = 0; i < n; ++i) k.paddleCapture[static_cast<std::size_t>(i)] = buffers_[0][static_cast<std::size_t>(start - 1 + i)];
        k.paddleCapture[static_cast<std::size_t>(n)] = End;
        m_.wakeWaits();
        if (s_.pttControl) {
          k.holdCountdown = s_.pttHoldTicks;
          e = PttHold;
        } else {
          k.readPos = 1;
          k.paddleWritePos = 1;
          k.sending = false;
        }
      }
      break;
    case VoiceStart:
      if (voice_.replayVoice) voice_.replayVoice();
      k.countdown = 100;
      break;
    case ShortWait:
      k.countdown = 20;
      break;
    case VoiceWait:
      if (voice_.voicePlaying && voice_.voicePlaying()) stay = true;
      break;
    case Hold:
      stay = true;
      break;
    case Repeat:
      stay = true;
      ++k.repeatCount;
      if (k.repeatCount >= s_.cqRepeatMax) k.sending = false;
      k.readPos = 1;
      break;
    case RepeatRandom:
      stay = true;
      ++k.repeatCount;
      if (k.repeatCount >= s_.cqRepeatMax) {
        k.sending = false;
        k.bufferIndex = 0;
        k.paddleReady = true;
        k.paddleWritePos = 1;
      } else if (k.repeatCount > 4) {
        k.bufferIndex = static_cast<int>(rng_() % 3);
      }
      k.readPos = 1;
      break;
    case VoiceRepeatWait:
      k.countdown = voiceRepeatTicks_;
      break;
    case RepeatWait:
      k.countdown = cqRepeatTicks_;
      break;
    case SkipCall:
      k.readPos = kSlotElements * (k.callSlot + 9);
      break;
    case End:
      stay = true;
      k.sending = false;
      k.readPos = 1;
      k.paddleWritePos = 1;
      k.paddleReady = true;
      // Nothing is left to correct once the transmission is over.
      k.callSlot = 0;
      keyUp();
      break;
    default:
      break;
  }
  if (!stay) {
    ++k.readPos;
    // The slot after the last one is the first (keyboard mode's ring).
    if (k.readPos > kBufferElements) k.readPos = 1;
  }
}

}  // namespace zum
