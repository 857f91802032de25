/*
 * Routes port accesses to device models by address range, and models the two 8259 interrupt
 * controllers that sit on those ports. A rising line goes through setLine and due() to the wake
 * callback of the interrupt now deliverable; deliver() then acknowledges it and runs its vector,
 * and the handler ends it through the ports. The bus lock guards lines, chip registers, vectors
 * and callbacks, while the interrupt lock keeps handlers apart. Where both are needed, the
 * interrupt lock is taken first.
 */
#include "platform/pc_bus.h"

#include "platform/machine.h"

namespace zum {

// ---- bus ----

IoDevice* IoBus::find(std::uint16_t port, int& offset) {
  // Where ranges overlap, the one attached first wins.
  for (const Range& r : ranges_) {
    if (port >= r.first && port < r.first + r.count) {
      offset = port - r.first;
      return r.device;
    }
  }
  return nullptr;
}

std::uint8_t IoBus::in(std::uint16_t port) {
  std::lock_guard<std::mutex> g(mutex_);
  int offset = 0;
  IoDevice* d = find(port, offset);
  // The bus mutex is held during the device's read or write and is not recursive, so a device must
  // not access ports, attach or detach from there. A port nobody claims reads as 0xFF.
  return d ? d->read(offset) : 0xFF;
}

void IoBus::out(std::uint16_t port, std::uint8_t value) {
  std::lock_guard<std::mutex> g(mutex_);
  int offset = 0;
  if (IoDevice* d = find(port, offset)) d->write(offset, value);
}

void IoBus::attach(std::uint16_t first, int count, IoDevice* device) {
  std::lock_guard<std::mutex> g(mutex_);
  ranges_.push_back({first, count, device});
}

void IoBus::detach(IoDevice* device) {
  std::lock_guard<std::mutex> g(mutex_);
  // Removes all ranges of the device. Since accesses run under the same mutex, none is still
  // inside the device once this returns.
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

// ---- 8259 pair ----

InterruptController::InterruptController(IoBus& bus, InterruptLock& lock) : bus_(bus), lock_(lock) {
  master_.owner = slave_.owner = this;
  slave_.slave = true;
  // As the BIOS leaves them: timer, keyboard, cascade and the diskette enabled.
  master_.imr = 0xB8;
  slave_.imr = 0xFF;
  for (int irq = 0; irq < 16; ++irq) {
    vectors_[static_cast<std::size_t>(vectorOfIrq(irq))] = makeInterruptVector([this, irq] { defaultHandler(irq); });
  }
  bus_.attach(0x20, 2, &master_);
  bus_.attach(0xA0, 2, &slave_);
}

InterruptController::~InterruptController() {
  // The bus keeps raw pointers to these member chips, so they must leave it before they are
  // destroyed.
  bus_.detach(&master_);
  bus_.detach(&slave_);
}

InterruptVector InterruptController::getVector(int number) {
  std::lock_guard<std::mutex> g(bus_.lock());
  return vectors_[static_cast<std::size_t>(number & 0xFF)];
}

void InterruptController::setVector(int number, InterruptVector handler) {
  std::lock_guard<std::mutex> g(bus_.lock());
  vectors_[static_cast<std::size_t>(number & 0xFF)] = std::move(handler);
}

void InterruptController::connect(int irq, std::function<void()> wake) {
  std::lock_guard<std::mutex> g(bus_.lock());
  wakes_[static_cast<std::size_t>(irq & 15)] = std::move(wake);
}

void InterruptController::disconnect(int irq) {
  std::lock_guard<std::mutex> g(bus_.lock());
  wakes_[static_cast<std::size_t>(irq & 15)] = nullptr;
  // Drops the level too, or a line left high would stay due with no device behind it.
  lines_ = static_cast<std::uint16_t>(lines_ & ~(1u << (irq & 15)));
}

// Takes no lock itself; the caller must hold the bus lock, as lines_ is read under it elsewhere.
// The wake comes on the rising edge, but due() goes by level, so a line still high after its end
// of interrupt is delivered again.
void InterruptController::setLine(int irq, bool high) {
  auto bit = static_cast<std::uint16_t>(1u << (irq & 15));
  bool was = (lines_ & bit) != 0;
  lines_ = static_cast<std::uint16_t>(high ? lines_ | bit : lines_ & ~bit);
  if (high && !was) wakeDue();
}

std::uint8_t InterruptController::mask(bool slave) {
  std::lock_guard<std::mutex> g(bus_.lock());
  return slave ? slave_.imr : master_.imr;
}

int InterruptController::due() const {
  // Fully nested priorities: IRQ 0 highest, the slave's lines at the place of IRQ 2; an
  // interrupt in service holds back itself and everything below it.
  for (int n = 0; n < 8; ++n) {
    auto bit = static_cast<std::uint8_t>(1u << n);
    // Tested before the mask, so a handler that masks its own line still holds back the lower
    // ones. With IRQ 4 in service, IRQ 3 is found first and may nest, while IRQ 5 gives -1.
    if (master_.isr & bit) return -1;
    if (master_.imr & bit) continue;
    if (n == 2) {
      for (int m = 0; m < 8; ++m) {
        auto sbit = static_cast<std::uint8_t>(1u << m);
        // Reached when the master's interrupt was ended but the slave's was not: the slave's lower
        // lines stay blocked, while IRQ 3 to 7 are still looked at.
        if (slave_.isr & sbit) break;
        if (!(slave_.imr & sbit) && (lines_ & (1u << (8 + m)))) return 8 + m;
      }
      continue;
    }
    if (lines_ & bit) return n;
  }
  return -1;
}

void InterruptController::acknowledge(int irq) {
  if (irq < 8) {
    master_.isr = static_cast<std::uint8_t>(master_.isr | (1u << irq));
  } else {
    // A slave interrupt is in service on both chips, so its handler owes an end of interrupt to
    // each. IRQ 10 sets bit 2 in both registers.
    master_.isr = static_cast<std::uint8_t>(master_.isr | 0x04);
    slave_.isr = static_cast<std::uint8_t>(slave_.isr | (1u << (irq - 8)));
  }
}

void InterruptController::endOfInterrupt(Chip& c, int specific) {
  if (specific >= 0) {
    c.isr = static_cast<std::uint8_t>(c.isr & ~(1u << specific));
  } else {
    // Clears the lowest set bit: 0x18 becomes 0x10, ending IRQ 3 and keeping IRQ 4. Zero stays
    // zero.
    c.isr = static_cast<std::uint8_t>(c.isr & (c.isr - 1));  // the highest priority one
  }
  // A line held back until now had its rising edge earlier, so it needs a wake here.
  wakeDue();
}

void InterruptController::wakeDue() {
  int d = due();
  // The callback can run inside a port write, under the bus mutex; a port access from it would
  // deadlock.
  if (d >= 0 && wakes_[static_cast<std::size_t>(d)]) wakes_[static_cast<std::size_t>(d)]();
}

void InterruptController::defaultHandler(int irq) {
  // The BIOS's handler of an unexpected interrupt: it masks the line and ends the interrupt.
  if (irq < 8) {
    // Masked first, or a line that stays high would come straight back after the end of interrupt.
    bus_.out(0x21, static_cast<std::uint8_t>(bus_.in(0x21) | (1u << irq)));
  } else {
    bus_.out(0xA1, static_cast<std::uint8_t>(bus_.in(0xA1) | (1u << (irq - 8))));
    bus_.out(0xA0, 0x20);
  }
  bus_.out(0x20, 0x20);
}

void InterruptController::deliver() {
  for (;;) {
    // Taken anew for each interrupt, which gives other threads a chance at the lock between
    // handlers.
    std::lock_guard<InterruptLock> g(lock_);
    InterruptVector v;
    int irq = -1;
    {
      std::lock_guard<std::mutex> b(bus_.lock());
      // Asked again under the locks, since the state may have changed after the wake.
      irq = due();
      if (irq < 0) return;
      acknowledge(irq);
      v = vectors_[static_cast<std::size_t>(vectorOfIrq(irq))];
      ++handlerDepth_;
    }
    // Runs without the bus lock, because the handler needs the ports. If it sends no end of
    // interrupt, its in-service bit makes due() hold back that line and those below it.
    if (v && *v) {
      (*v)();
    } else {
      defaultHandler(irq);
    }
    std::lock_guard<std::mutex> b(bus_.lock());
    --handlerDepth_;
  }
}

std::uint8_t InterruptController::Chip::read(int offset) {
  if (offset == 1) return imr;
  if (readIsr) return isr;
  std::uint16_t lines = owner->lines_;
  // The master shows bit 2 whenever any slave line is high, whatever the slave's mask.
  return static_cast<std::uint8_t>(slave ? lines >> 8 : (lines & 0xFF) | ((lines >> 8) ? 0x04 : 0));
}

void InterruptController::Chip::write(int offset, std::uint8_t value) {
  if (offset == 1) {
    imr = value;
    // Unmasking can make a line that is already high due.
    owner->wakeDue();
    return;
  }
  if (value & 0x10) return;  // initialisation words: the BIOS's programming stays
  if (value & 0x08) {        // OCW3: which register the next read of this port gives
    // Bit 1 says whether bit 0 counts: 0x0B selects the in-service register, 0x0A the request
    // lines.
    if (value & 0x02) readIsr = value & 0x01;
    return;
  }
  // 0x20 gives 1 and ends the highest priority interrupt; 0x63 gives 3 and ends number 3 by name.
  switch (value >> 5) {  // OCW2
    case 1: owner->endOfInterrupt(*this, -1); break;
    case 3: owner->endOfInterrupt(*this, value & 7); break;
    default: break;
  }
}

}  // namespace zum
