// Paddle keying: the contacts of an iambic paddle on a printer port's status lines (or the
// mouse buttons) polled from the idle hook, each poll appending the next dot or dash to send
// buffer 0 behind a PaddleEnd mark for the keyer to time; squeeze alternates, the other
// contact during an element is remembered, a contact during a message breaks in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/machine.h"
#include "platform/serial/serial.h"
#include "platform/term/term.h"

namespace zum {

class Keyer;
struct Settings;

class Paddle {
 public:
  // `terminal`: its console tells a paddle port that cannot be opened, its mouse is the
  // paddle then.
  Paddle(Machine& m, SerialPorts& serial, Terminal& terminal, Keyer& keyer, Settings& s);
  ~Paddle();
  Paddle(const Paddle&) = delete;
  Paddle& operator=(const Paddle&) = delete;

  // Opens the PADDLE device (when named) and hooks the poll into the idle call. A device
  // that cannot be opened is reported on the console; the mouse is the paddle then.
  void start();
  void stop();
  // The poll is run by another idle hook (the packet terminal's, as its fifth step) through
  // pollFromIdleHandler instead of by one of its own, so that it still runs once per idle
  // call.
  void setPolledExternally(bool on);
  // One poll; when the next one is due (every turn for a printer port, whose contacts have
  // no events; for the mouse only while a button is held).
  Machine::IdleNext pollFromIdleHandler();
  // Called after every appended element (the entry line forgets a pending exchange and
  // the typing stop of a CQ repeat).
  void setOnElement(std::function<void()> f) { onElement_ = std::move(f); }
  void setDevice(std::unique_ptr<PortDevice> device) { device_ = std::move(device); }

  enum Contacts { None, DotContact, DashContact, Squeeze };
  Contacts readContacts();
  void pollPaddle();
  void paddleElement(std::uint8_t code);  // the interrupt lock is held

 private:
  Machine& m_;
  SerialPorts& serial_;
  Terminal& t_;
  Keyer& k_;
  Settings& s_;
  std::unique_ptr<PortDevice> device_;
  std::function<void()> onElement_;
  Machine::HookId hook_ = 0;
  bool started_ = false, external_ = false;
};

// The key of the last paddle character (the capture of the keyer): scan byte AAh with the
// letter, figure or "/", AA08h (Backspace) for the error sign of six to eight dits, AA3Fh
// ("?") for anything else. A capture keyed with PTT control starts with the lead element;
// it is skipped.
std::uint16_t decodePaddleCharacter(const std::array<std::uint8_t, 16>& capture);

}  // namespace zum
