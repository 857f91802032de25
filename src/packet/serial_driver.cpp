/*
 * Drives COM1 and COM2 through their UART registers and the interrupt controller, with a receive
 * and a transmit ring for each port. ComInterruptHandler fills the receive ring, which ReceiveByte
 * and ReceiveBytes empty, and sends from the transmit ring, which IWriteCOM fills. Head is the
 * next place to write and tail the next to read; equal means empty, and one slot stays free to
 * tell full from empty. Ring state is shared with the handler, so it is changed under the
 * interrupt lock. InstallInt has to precede writing, and RemoveInt undoes it.
 */
#include "packet/serial_driver.h"

namespace zum {

namespace {
constexpr std::uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr int kTransmitPolls = 65535;
}  // namespace

SerialDriver::SerialDriver(Machine& m, PcBus& bus, SerialPorts& serial)
    : m_(m), serial_(serial), bus_(bus.io), pic_(bus.pic), self_(std::make_shared<SerialDriver*>(this)) {
  ports_[0].base = 0x3F8;
  ports_[0].irq = 4;
  ports_[1].base = 0x2F8;
  ports_[1].irq = 3;
  handler_ = makeInterruptVector([this] { ComInterruptHandler(); });
  // The exit handler may outlive the driver, so it holds a weak pointer and does nothing once the
  // destructor has cleared *self_.
  std::weak_ptr<SerialDriver*> self = self_;
  m_.addExitHandler([self] {
    if (auto p = self.lock(); p && *p) (*p)->ComExitHandler();
  });
}

SerialDriver::~SerialDriver() {
  ComExitHandler();
  *self_ = nullptr;
}

// Each call first clears lastError_, so a good check also wipes an older error. Codes: 1 no such
// port, 2 already installed, 3 not installed; WriteCOM adds 4 for a transmitter that never became
// ready.
bool SerialDriver::ValidatePort(int port, Need need) {
  lastError_ = {};
  std::uint8_t code = 0;
  if (!valid(port)) {
    code = 1;
  } else if (need == Need::NotInstalled && ports_[index(port)].installed) {
    code = 2;
  } else if (need == Need::Installed && !ports_[index(port)].installed) {
    code = 3;
  }
  if (code) lastError_ = {code, static_cast<std::uint8_t>(port)};
  return code == 0;
}

void SerialDriver::SetupCOMPort(int port, int speedCode, int dataBits, int parityCode, int stopBits) {
  if (!ValidatePort(port, Need::Nothing)) return;
  if (speedCode < 0 || speedCode >= static_cast<int>(SpeedDivisor.size())) return;
  const std::uint16_t base = ports_[index(port)].base;
  const std::uint16_t divisor = SpeedDivisor[static_cast<std::size_t>(speedCode)];
  // Setting bit 7 of the line control register (DLAB) turns base and base + 1 into the divisor
  // latch. The last write below clears it again, which brings the data and interrupt enable
  // registers back.
  out(static_cast<std::uint16_t>(base + 3), in(static_cast<std::uint16_t>(base + 3)) | 0x80);
  out(base, static_cast<std::uint8_t>(divisor & 0xFF));
  out(static_cast<std::uint16_t>(base + 1), static_cast<std::uint8_t>(divisor >> 8));
  // For 8 data bits, parity code 0 and 1 stop bit this is 0 | 3 | 0 = 0x03; a second stop bit
  // would add 0x04.
  out(static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>((((stopBits - 1) * 4) & 0x04) | ((dataBits - 5) & 0x03) |
                                                                     ((parityCode * 8) & 0x38)));
}

void SerialDriver::InstallInt(int port) {
  InterruptGuard lock(m_.interruptLock());
  if (!ValidatePort(port, Need::NotInstalled)) return;
  Port& p = ports_[index(port)];
  // Reading the interrupt identification, line status and data registers discards causes and a
  // byte left from before, so that they raise no interrupt once the port is enabled.
  in(static_cast<std::uint16_t>(p.base + 6));
  in(static_cast<std::uint16_t>(p.base + 5));
  in(p.base);
  const auto bit = static_cast<std::uint8_t>(1u << p.irq);
  // The vector is saved only when this IRQ is not hooked yet; saving it again would replace the
  // old handler with our own.
  if (!(installedIrqMask_ & bit)) {
    installedIrqMask_ |= bit;
    const int vector = InterruptController::vectorOfIrq(p.irq);
    p.savedVector = pic_.getVector(vector);
    pic_.setVector(vector, handler_);
    out(kPicMask, static_cast<std::uint8_t>(in(kPicMask) & ~bit));
  }
  // Bit 3 of the modem control register (OUT2) lets the UART's interrupt through to the controller
  // on a PC.
  out(static_cast<std::uint16_t>(p.base + 4), in(static_cast<std::uint16_t>(p.base + 4)) | 0x08);
  clearDlab(p.base);
  // Receive interrupts only; IWriteCOM switches the transmit interrupt on when there is something
  // to send.
  out(static_cast<std::uint16_t>(p.base + 1), 0x01);
  p.installed = true;
}

void SerialDriver::RemoveInt(int port) {
  InterruptGuard lock(m_.interruptLock());
  if (!ValidatePort(port, Need::Installed)) return;
  Port& p = ports_[index(port)];
  p.installed = false;
  out(static_cast<std::uint16_t>(p.base + 4), in(static_cast<std::uint16_t>(p.base + 4)) & ~0x08 & 0xFF);
  clearDlab(p.base);
  out(static_cast<std::uint16_t>(p.base + 1), 0x00);
  const auto bit = static_cast<std::uint8_t>(1u << p.irq);
  if (installedIrqMask_ & bit) {
    // The IRQ is masked before the old vector returns, so no interrupt of this port reaches a
    // handler that does not expect it.
    out(kPicMask, in(kPicMask) | bit);
    pic_.setVector(InterruptController::vectorOfIrq(p.irq), p.savedVector);
    installedIrqMask_ = static_cast<std::uint8_t>(installedIrqMask_ & ~bit);
  }
}

void SerialDriver::ComInterruptHandler() {
  const std::uint8_t savedMask = in(kPicMask);
  // Command 0x0B makes the next read of the command port return the in-service register, which
  // tells which IRQ is being handled.
  out(kPicCommand, 0x0B);
  const std::uint8_t inService = in(kPicCommand);
  // No level in service (a call that no interrupt caused): no port is served; the mask is
  // put back and the end of interrupt sent all the same.
  int level = -1;
  // The lowest set bit is the highest priority level: IRQ 3 gives level 3 and so serves COM2, IRQ
  // 4 serves COM1.
  for (int b = 0; b < 8; ++b) {
    if (inService & (1u << b)) {
      level = b;
      break;
    }
  }
  // Both installed IRQs are masked while a port is served; savedMask puts the former state back at
  // the end.
  out(kPicMask, savedMask | installedIrqMask_);
  // Interrupts stay disabled: the handler's run holds the interrupt lock, so the timer's
  // tick waits the few port accesses it takes.
  for (int port = 1; port <= 2; ++port) {
    Port& p = ports_[index(port)];
    if (p.irq != level || !p.installed) continue;
    clearDlab(p.base);
    // One cause is served per run.
    switch (in(static_cast<std::uint16_t>(p.base + 2)) & 0x07) {
      case 2: {  // transmitter empty
        const LinkStatus ls = link(port);
        if (ls.up) {
          // The link took a byte: it is taking data (a note of dropped bytes ends here).
          p.stalled = false;
          p.dropped = 0;
        }
        if (p.txHead != p.txTail && (!ls.up || ls.connection != p.txConnection)) {
          // Queued for a connection that is gone: never sent on another.
          dropRing(p);
          p.txConnection = ls.connection;
        }
        // With nothing left the transmit interrupt is switched off. IWriteCOM reads this same bit
        // to learn whether the transmitter runs.
        if (p.txHead == p.txTail) {
          out(static_cast<std::uint16_t>(p.base + 1), in(static_cast<std::uint16_t>(p.base + 1)) & ~0x02 & 0xFF);
        } else {
          out(p.base, p.tx[p.txTail]);
          p.txTail = static_cast<std::uint16_t>((p.txTail + 1) % p.tx.size());
        }
        m_.deviceProgress();  // room in the ring for a writer waiting on it
        break;
      }
      case 4: {  // received data
        std::uint8_t b = in(p.base);
        if ((p.rxHead + 1) % p.rx.size() == p.rxTail) break;  // full: the byte is lost
        const bool wasEmpty = p.rxHead == p.rxTail;
        p.rx[p.rxHead] = b;
        p.rxHead = static_cast<std::uint16_t>((p.rxHead + 1) % p.rx.size());
        // News for the packet terminal's idle hook, which takes all that waits: one wake
        // when the ring stops being empty is enough.
        if (wasEmpty) m_.wakeWaits();
        // That byte filled the ring, so the UART is told to hold further input; the reader that
        // next takes a byte releases it.
        if ((p.rxHead + 1) % p.rx.size() == p.rxTail) {
          if (Uart* u = serial_.com(port)) u->holdReceive(true);
        }
        break;
      }
      default:
        break;
    }
  }
  out(kPicMask, savedMask);
  out(kPicCommand, 0x20);
}

// Sends past the ring, polling bit 5 of the line status (transmitter empty) before each character.
// After 65535 polls in vain it gives up with code 4, and the characters already written stay sent.
bool SerialDriver::WriteCOM(int port, std::string_view text) {
  if (!ValidatePort(port, Need::Installed)) return false;
  const std::uint16_t base = ports_[index(port)].base;
  for (char c : text) {
    int polls = 0;
    while (polls < kTransmitPolls && !(in(static_cast<std::uint16_t>(base + 5)) & 0x20)) ++polls;
    if (polls == kTransmitPolls) {
      lastError_ = {4, static_cast<std::uint8_t>(port)};
      return false;
    }
    clearDlab(base);
    out(base, static_cast<std::uint8_t>(c));
  }
  return true;
}

LinkStatus SerialDriver::link(int port) {
  Uart* u = serial_.com(port);
  return u ? u->linkStatus() : LinkStatus{};
}

void SerialDriver::dropRing(Port& p) {
  // Adding the size keeps the count right when head has wrapped: in a ring of 1024, head 2 and
  // tail 1020 give 6 bytes.
  p.dropped += (p.txHead + p.tx.size() - p.txTail) % p.tx.size();
  p.txTail = p.txHead;
}

// The count lasts until the link takes a byte or a new connection is up. An invalid port reads as
// 0.
std::size_t SerialDriver::droppedBytes(int port) {
  if (!valid(port)) return 0;
  InterruptGuard lock(m_.interruptLock());
  Port& p = ports_[index(port)];
  const LinkStatus ls = link(port);
  if (p.dropped != 0 && ls.up && ls.connection != p.txConnection) {
    // Connected anew: what was dropped belonged to the connection before.
    dropRing(p);
    // Set after dropRing, which adds the stale bytes to the count; the new connection starts from
    // zero.
    p.dropped = 0;
    p.stalled = false;
    p.txConnection = ls.connection;
  }
  return p.dropped;
}

// Queues text for the handler to send. Text for a link that is down is dropped and counted, not
// kept for later, and bytes queued under an earlier connection are discarded before new ones go
// in.
void SerialDriver::IWriteCOM(int port, std::string_view text) {
  if (!ValidatePort(port, Need::Installed)) return;
  Port& p = ports_[index(port)];
  clearDlab(p.base);
  // The rest of the text (and what the ring holds when the link is down) is dropped.
  auto drop = [&](std::size_t from, bool ring) {
    InterruptGuard lock(m_.interruptLock());
    if (ring) dropRing(p);
    // With 10 bytes of text and from at 4, the 6 bytes not stored are counted.
    p.dropped += text.size() - from;
  };
  {
    const LinkStatus ls = link(port);
    InterruptGuard lock(m_.interruptLock());
    if (ls.connection != p.txConnection) {
      if (p.txHead != p.txTail) dropRing(p);
      p.txConnection = ls.connection;
    }
    if (!ls.up) {
      dropRing(p);
      p.dropped += text.size();
      return;
    }
  }
  std::size_t i = 0;
  while (i < text.size()) {
    bool stored = false;
    {
      InterruptGuard lock(m_.interruptLock());
      if (!txFull(p)) {
        p.tx[p.txHead] = static_cast<std::uint8_t>(text[i]);
        p.txHead = static_cast<std::uint16_t>((p.txHead + 1) % p.tx.size());
        ++i;
        stored = true;
      }
    }
    // The ring is filled as far as it goes before the transmitter is looked at, which happens
    // after the last byte or when the ring is full.
    if (stored && i < text.size()) continue;
    if (in(static_cast<std::uint16_t>(p.base + 1)) & 0x02) {
      if (stored) continue;
      // The ring is full and the transmitter runs: wait for the link to take a byte, asleep,
      // for as long as the link may take nothing; a link that stalled before is not waited
      // for again until it takes data.
      bool stalled = false;
      {
        InterruptGuard lock(m_.interruptLock());
        stalled = p.stalled;
      }
      if (stalled) {
        drop(i, false);
        return;
      }
      bool down = false;
      // The lock is taken only inside the test, not across the wait, so the handler can drain the
      // ring meanwhile; its deviceProgress call announces the room.
      const bool room = m_.waitForDevice(
          [&] {
            const LinkStatus ls = link(port);
            InterruptGuard lock(m_.interruptLock());
            down = !ls.up || ls.connection != p.txConnection;
            return down || !txFull(p);
          },
          m_.monotonicMicros() + kStallMicros);
      if (down) {
        drop(i, true);
        return;
      }
      if (!room) {
        {
          InterruptGuard lock(m_.interruptLock());
          // Later writes that find the ring full now drop at once instead of waiting kStallMicros
          // each time. What is already queued stays in the ring.
          p.stalled = true;
        }
        drop(i, false);
        return;
      }
      continue;
    }
    std::uint8_t first = 0;
    {
      InterruptGuard lock(m_.interruptLock());
      first = p.tx[p.txTail];
      p.txTail = static_cast<std::uint16_t>((p.txTail + 1) % p.tx.size());
      out(static_cast<std::uint16_t>(p.base + 1), in(static_cast<std::uint16_t>(p.base + 1)) | 0x02);
    }
    WriteCOM(port, std::string_view(reinterpret_cast<const char*>(&first), 1));
  }
}

// False leaves byte untouched: the port is invalid or nothing has arrived.
bool SerialDriver::ReceiveByte(int port, std::uint8_t& byte) {
  if (!valid(port)) return false;
  InterruptGuard lock(m_.interruptLock());
  Port& p = ports_[index(port)];
  if (p.rxHead == p.rxTail) return false;
  // Noted before the byte is taken, since afterwards the ring no longer looks full and the hold on
  // the UART would never be released.
  const bool wasFull = (p.rxHead + 1) % p.rx.size() == p.rxTail;
  byte = p.rx[p.rxTail];
  p.rxTail = static_cast<std::uint16_t>((p.rxTail + 1) % p.rx.size());
  if (wasFull) {
    if (Uart* u = serial_.com(port)) u->holdReceive(false);
  }
  return true;
}

// Takes up to max bytes under one lock and follows the ring past its end, so the caller gets them
// in order of arrival. A hold is released only if at least one byte was taken.
std::size_t SerialDriver::ReceiveBytes(int port, std::uint8_t* out, std::size_t max) {
  if (!valid(port)) return 0;
  InterruptGuard lock(m_.interruptLock());
  Port& p = ports_[index(port)];
  const bool wasFull = (p.rxHead + 1) % p.rx.size() == p.rxTail;
  std::size_t n = 0;
  while (n < max && p.rxTail != p.rxHead) {
    out[n++] = p.rx[p.rxTail];
    p.rxTail = static_cast<std::uint16_t>((p.rxTail + 1) % p.rx.size());
  }
  if (wasFull && n != 0) {
    if (Uart* u = serial_.com(port)) u->holdReceive(false);
  }
  return n;
}

// Can run more than once, from the exit handler and the destructor alike: a port already removed
// is skipped.
void SerialDriver::ComExitHandler() {
  for (int port = 1; port <= 2; ++port) {
    if (ports_[index(port)].installed) RemoveInt(port);
  }
}

}  // namespace zum
