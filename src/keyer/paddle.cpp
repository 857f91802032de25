#include "keyer/paddle.h"

#include <string>
#include <string_view>

#include "keyer/keyer.h"

namespace zum {

using namespace element;

Paddle::Paddle(Machine& m, SerialPorts& serial, Terminal& terminal, Keyer& keyer, Settings& s)
    : m_(m), serial_(serial), t_(terminal), k_(keyer), s_(s) {}

Paddle::~Paddle() { stop(); }

void Paddle::start() {
  if (!s_.paddleDevice.empty() && !device_) {
    std::string error;
    device_ = serial_.openPort(s_.paddleDevice, true, error);
    if (!device_) {
      t_.console().write("Paddle port " + s_.paddleDevice + ": " + error + " - the mouse is the paddle");
      t_.console().writeLine();
      m_.readingPause(2000);
    }
  }
  if (!device_) t_.enableMouse(true);  // the mouse buttons are the paddle
  // The printer port's contacts have no events: they are polled in every turn of the key
  // waits (about once a millisecond); the keyer's timer sleeps until an element is appended.
  // The mouse reports its buttons (a report wakes the waits); it is polled only while a
  // button is held, when the keyer's progress decides.
  started_ = true;
  if (!hook_ && !external_) hook_ = m_.addIdleHook([this] { return pollFromIdleHandler(); });
}

void Paddle::stop() {
  if (!started_) return;
  started_ = false;
  if (hook_) m_.removeIdleHook(hook_);
  hook_ = 0;
  if (!device_) t_.enableMouse(false);
}

void Paddle::setPolledExternally(bool on) {
  external_ = on;
  if (on && hook_) {
    m_.removeIdleHook(hook_);
    hook_ = 0;
  } else if (!on && started_ && !hook_) {
    hook_ = m_.addIdleHook([this] { return pollFromIdleHandler(); });
  }
}

Machine::IdleNext Paddle::pollFromIdleHandler() {
  if (!started_) return Machine::IdleNext::whenWoken();
  pollPaddle();
  return device_ || (t_.mouseButtons() & 3) != 0 ? Machine::IdleNext::poll() : Machine::IdleNext::whenWoken();
}

Paddle::Contacts Paddle::readContacts() {
  if (device_) {
    std::uint8_t st = device_->readStatus();
    bool dot = !(st & 0x20), dash = !(st & 0x10);
    return dot && dash ? Squeeze : dot ? DotContact : dash ? DashContact : None;
  }
  switch (t_.mouseButtons() & 3) {
    case 3: return Squeeze;
    case 2: return DotContact;
    case 1: return DashContact;
    default: return None;
  }
}

void Paddle::pollPaddle() {
  Contacts c = readContacts();
  Keyer::Change lock(k_);
  Keyer::Shared& k = k_.shared();
  const SendBuffer& buf = k_.buffer(0);
  auto at = [&](int pos) { return pos >= 1 && pos <= kBufferElements ? buf[static_cast<std::size_t>(pos - 1)] : std::uint8_t{End}; };
  auto opposite = [](std::uint8_t e) -> int { return e == Dot ? Dash : e == Dash ? Dot : -1; };
  const std::uint8_t dotCode = s_.paddleDotCode, dashCode = s_.paddleDashCode;
  int d = k.paddleWritePos - k.readPos;
  if (d == 0) {
    if (c == Squeeze) {
      if (k.paddleWritePos >= 3) {
        int e = opposite(at(k.paddleWritePos - 2));
        if (e >= 0) paddleElement(static_cast<std::uint8_t>(e));
      }
    } else if (c != None && k.paddleReady) {
      paddleElement(c == DotContact ? dotCode : dashCode);
    }
  } else if (d == 1) {
    std::uint8_t sent = at(k.readPos - 1);
    if (c == Squeeze) {
      int e = opposite(sent);
      if (e >= 0) paddleElement(static_cast<std::uint8_t>(e));
    } else if (c == DotContact && sent == dashCode) {
      paddleElement(dotCode);
    } else if (c == DashContact && sent == dotCode) {
      paddleElement(dashCode);
    }
  } else if ((c == DotContact || c == DashContact) && (d > 5 || d < -5)) {
    // Break-in: the message stops and the paddle takes buffer 0 from its start (no call is
    // left in it to correct).
    k.bufferIndex = 0;
    k.callSlot = 0;
    k.readPos = 1;
    k.paddleWritePos = 1;
    k.countdown = 1;
    k.paddleReady = true;
    paddleElement(Space);
  }
}

void Paddle::paddleElement(std::uint8_t code) {
  Keyer::Shared& k = k_.shared();
  SendBuffer& buf = k_.buffer(0);
  // A character starts afresh at 1, or over the PTT hold that followed the one before (the
  // capture then holds this character alone).
  if (k.paddleWritePos == 1) k.paddleCharStart = 1;
  else if (buf[static_cast<std::size_t>(k.paddleWritePos - 1)] == PttHold) k.paddleCharStart = k.paddleWritePos;
  if (s_.pttControl && k.paddleWritePos == 1) {
    k_.setPtt(true);
    buf[0] = PttLead;
    k.paddleWritePos = 2;
  }
  if (k.paddleWritePos + 2 > kBufferElements) k.paddleWritePos = k.paddleCharStart = 1;
  auto p = static_cast<std::size_t>(k.paddleWritePos - 1);
  buf[p] = code;
  buf[p + 1] = Space;
  buf[p + 2] = PaddleEnd;
  k.paddleWritePos += 2;
  k.charCompletion = 3 * k_.dotTicks() / 2;
  k.sending = true;
  k.paddleReady = false;
  if (onElement_) onElement_();
}

std::uint16_t decodePaddleCharacter(const std::array<std::uint8_t, 16>& capture) {
  static constexpr std::string_view kTable =
      "A$o-$B$-ooo$C$-o-o$D$-oo$E$o$F$oo-o$G$--o$H$oooo$I$oo$J$o---$K$-o-$L$o-oo$M$--$N$-o$"
      "O$---$P$o--o$Q$--o-$R$o-o$S$ooo$T$-$U$oo-$V$ooo-$W$o--$X$-oo-$Y$-o--$Z$--oo$"
      "1$o----$2$oo---$3$ooo--$4$oooo-$5$ooooo$6$-oooo$7$--ooo$8$---oo$9$----o$0$-----$/$-oo-o$";
  std::size_t first = capture[0] == PttLead ? 1 : 0;
  std::string pattern = "$";
  bool closed = false;
  std::size_t i = first;
  for (std::size_t n = 0; i < capture.size() && n < 9; i += 2, ++n) {
    std::uint8_t e = capture[i];
    if (e == Dot) pattern += 'o';
    if (e == Dash) pattern += '-';
    if (e == End) {
      pattern += '$';
      closed = true;
      break;
    }
  }
  // A character of eight or more elements fills the capture: its 15 elements end at the
  // capture's last entry, which closes it (there is no ninth entry to read).
  if (!closed && i >= capture.size() && capture.back() == End) {
    pattern += '$';
    closed = true;
  }
  if (closed) {
    if (pattern == "$oooooo$" || pattern == "$ooooooo$" || pattern == "$oooooooo$") return 0xAA08;
    if (pattern.size() > 2) {
      auto pos = kTable.find(pattern);
      if (pos != std::string_view::npos && pos > 0) return static_cast<std::uint16_t>(0xAA00 | static_cast<std::uint8_t>(kTable[pos - 1]));
    }
  }
  return 0xAA3F;
}

}  // namespace zum
