#include "packet/serial_driver.h"

#include <thread>

namespace zum {

namespace {
constexpr std::uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr int kTransmitPolls = 65535;
}  // namespace

SerialDriver::SerialDriver(Machine& m)
    : m_(m), bus_(m.pc().bus), pic_(m.pc().pic), self_(std::make_shared<SerialDriver*>(this)) {
  ports_[0].base = 0x3F8;
  ports_[0].irq = 4;
  ports_[1].base = 0x2F8;
  ports_[1].irq = 3;
  handler_ = makeInterruptVector([this] { ComInterruptHandler(); });
  std::weak_ptr<SerialDriver*> self = self_;
  m_.addExitHandler([self] {
    if (auto p = self.lock(); p && *p) (*p)->ComExitHandler();
  });
}

SerialDriver::~SerialDriver() {
  ComExitHandler();
  *self_ = nullptr;
}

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
  out(static_cast<std::uint16_t>(base + 3), in(static_cast<std::uint16_t>(base + 3)) | 0x80);
  out(base, static_cast<std::uint8_t>(divisor & 0xFF));
  out(static_cast<std::uint16_t>(base + 1), static_cast<std::uint8_t>(divisor >> 8));
  out(static_cast<std::uint16_t>(base + 3), static_cast<std::uint8_t>((((stopBits - 1) * 4) & 0x04) | ((dataBits - 5) & 0x03) |
                                                                     ((parityCode * 8) & 0x38)));
}

void SerialDriver::InstallInt(int port) {
  InterruptGuard lock(m_.interruptLock());
  if (!ValidatePort(port, Need::NotInstalled)) return;
  Port& p = ports_[index(port)];
  in(static_cast<std::uint16_t>(p.base + 6));
  in(static_cast<std::uint16_t>(p.base + 5));
  in(p.base);
  const auto bit = static_cast<std::uint8_t>(1u << p.irq);
  if (!(installedIrqMask_ & bit)) {
    installedIrqMask_ |= bit;
    const int vector = InterruptController::vectorOfIrq(p.irq);
    p.savedVector = pic_.getVector(vector);
    pic_.setVector(vector, handler_);
    out(kPicMask, static_cast<std::uint8_t>(in(kPicMask) & ~bit));
  }
  out(static_cast<std::uint16_t>(p.base + 4), in(static_cast<std::uint16_t>(p.base + 4)) | 0x08);
  clearDlab(p.base);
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
    out(kPicMask, in(kPicMask) | bit);
    pic_.setVector(InterruptController::vectorOfIrq(p.irq), p.savedVector);
    installedIrqMask_ = static_cast<std::uint8_t>(installedIrqMask_ & ~bit);
  }
}

void SerialDriver::ComInterruptHandler() {
  const std::uint8_t savedMask = in(kPicMask);
  out(kPicCommand, 0x0B);
  const std::uint8_t inService = in(kPicCommand);
  // No level in service (a call that no interrupt caused): no port is served; the mask is
  // put back and the end of interrupt sent all the same.
  int level = -1;
  for (int b = 0; b < 8; ++b) {
    if (inService & (1u << b)) {
      level = b;
      break;
    }
  }
  out(kPicMask, savedMask | installedIrqMask_);
  // Interrupts stay disabled: the handler's run holds the interrupt lock, so the timer's
  // tick waits the few port accesses it takes.
  for (int port = 1; port <= 2; ++port) {
    Port& p = ports_[index(port)];
    if (p.irq != level || !p.installed) continue;
    clearDlab(p.base);
    switch (in(static_cast<std::uint16_t>(p.base + 2)) & 0x07) {
      case 2:  // transmitter empty
        if (p.txHead == p.txTail) {
          out(static_cast<std::uint16_t>(p.base + 1), in(static_cast<std::uint16_t>(p.base + 1)) & ~0x02 & 0xFF);
        } else {
          out(p.base, p.tx[p.txTail]);
          p.txTail = static_cast<std::uint16_t>((p.txTail + 1) % p.tx.size());
        }
        break;
      case 4: {  // received data
        std::uint8_t b = in(p.base);
        if ((p.rxHead + 1) % p.rx.size() == p.rxTail) break;  // full: the byte is lost
        p.rx[p.rxHead] = b;
        p.rxHead = static_cast<std::uint16_t>((p.rxHead + 1) % p.rx.size());
        m_.wakeWaits();  // news for the packet terminal's idle hook
        if ((p.rxHead + 1) % p.rx.size() == p.rxTail) {
          if (Uart* u = m_.pc().com(port)) u->holdReceive(true);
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

void SerialDriver::IWriteCOM(int port, std::string_view text) {
  if (!ValidatePort(port, Need::Installed)) return;
  Port& p = ports_[index(port)];
  clearDlab(p.base);
  std::size_t i = 0;
  while (i < text.size()) {
    bool stored = false;
    {
      InterruptGuard lock(m_.interruptLock());
      if ((p.txHead + 1) % p.tx.size() != p.txTail) {
        p.tx[p.txHead] = static_cast<std::uint8_t>(text[i]);
        p.txHead = static_cast<std::uint16_t>((p.txHead + 1) % p.tx.size());
        ++i;
        stored = true;
      }
    }
    if (stored && i < text.size()) continue;
    if (in(static_cast<std::uint16_t>(p.base + 1)) & 0x02) {
      if (!stored) std::this_thread::yield();  // the ring is full: the handler drains it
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

bool SerialDriver::ReceiveByte(int port, std::uint8_t& byte) {
  if (!valid(port)) return false;
  InterruptGuard lock(m_.interruptLock());
  Port& p = ports_[index(port)];
  if (p.rxHead == p.rxTail) return false;
  const bool wasFull = (p.rxHead + 1) % p.rx.size() == p.rxTail;
  byte = p.rx[p.rxTail];
  p.rxTail = static_cast<std::uint16_t>((p.rxTail + 1) % p.rx.size());
  if (wasFull) {
    if (Uart* u = m_.pc().com(port)) u->holdReceive(false);
  }
  return true;
}

void SerialDriver::ComExitHandler() {
  for (int port = 1; port <= 2; ++port) {
    if (ports_[index(port)].installed) RemoveInt(port);
  }
}

}  // namespace zum
