// The PC's I/O port space and its interrupt controllers, as models the drivers program.
// Port reads and writes reach the device models attached at their addresses. The two 8259s
// (master at 20h/21h with IRQ 0-7 on vectors 08h-0Fh, slave at A0h/A1h with IRQ 8-15 on
// vectors 70h-77h, cascaded on IRQ 2) keep the mask, request and in-service registers and
// take the end of interrupt; the vector table holds the handler of each interrupt number.
//
// Concurrency: one bus lock guards every register of every model; a port access holds it for
// that access only. Interrupts are delivered by InterruptController::deliver(), called by the
// device backend that raised them on its own thread: each handler run holds the machine's
// interrupt lock, so a main flow that holds it ("interrupts disabled") defers them, and the
// handler's port accesses take the bus lock one at a time. Lock order: the interrupt lock,
// then the bus lock; nothing takes the interrupt lock while it holds the bus lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zum {

class InterruptLock;

// A device model's registers: `offset` counts from the first port of its range. Called
// with the bus lock held.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t read(int offset) = 0;
  virtual void write(int offset, std::uint8_t value) = 0;
};

class IoBus {
 public:
  std::uint8_t in(std::uint16_t port);  // FFh where no device answers
  void out(std::uint16_t port, std::uint8_t value);
  void attach(std::uint16_t first, int count, IoDevice* device);
  void detach(IoDevice* device);
  std::mutex& lock() { return mutex_; }

 private:
  struct Range {
    std::uint16_t first;
    int count;
    IoDevice* device;
  };
  IoDevice* find(std::uint16_t port, int& offset);
  std::mutex mutex_;
  std::vector<Range> ranges_;
};

// An interrupt handler as the vector table holds it; handlers compare by identity.
using InterruptVector = std::shared_ptr<const std::function<void()>>;
inline InterruptVector makeInterruptVector(std::function<void()> f) {
  return std::make_shared<const std::function<void()>>(std::move(f));
}

class InterruptController {
 public:
  InterruptController(IoBus& bus, InterruptLock& lock);
  ~InterruptController();
  InterruptController(const InterruptController&) = delete;
  InterruptController& operator=(const InterruptController&) = delete;

  // The vector table (get and set an interrupt vector).
  InterruptVector getVector(int number);
  void setVector(int number, InterruptVector handler);
  static int vectorOfIrq(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

  // A device's interrupt line (IRQ 0..15). The line's owner gives a wake-up, called with the
  // bus lock held whenever that line's interrupt may have become due (it must not block);
  // the owner then calls deliver() on its own thread.
  void connect(int irq, std::function<void()> wake);
  void disconnect(int irq);
  // The line's level (a level-sensitive input: an interrupt still requested after its end
  // of interrupt is delivered again). Bus lock held.
  void setLine(int irq, bool high);

  // Runs the handlers of the interrupts that are due, highest priority first, one run at a
  // time under the interrupt lock; returns when none is due.
  void deliver();
  // True while a handler runs (bus lock held).
  bool inHandler() const { return handlerDepth_ > 0; }
  // The interrupt lock the handlers run under.
  InterruptLock& interruptLock() { return lock_; }

  // The mask registers as the ports read them (for tests and diagnostics).
  std::uint8_t mask(bool slave);

 private:
  struct Chip : IoDevice {
    InterruptController* owner = nullptr;
    bool slave = false;
    std::uint8_t imr = 0xFF, isr = 0, readIsr = 0;
    std::uint8_t read(int offset) override;
    void write(int offset, std::uint8_t value) override;
  };
  int due() const;  // the IRQ to deliver next, or -1
  void acknowledge(int irq);
  void endOfInterrupt(Chip& c, int specific);
  void wakeDue();
  void defaultHandler(int irq);

  IoBus& bus_;
  InterruptLock& lock_;
  Chip master_, slave_;
  std::uint16_t lines_ = 0;  // bit n: IRQ n requested
  std::array<std::function<void()>, 16> wakes_{};
  std::array<InterruptVector, 256> vectors_{};
  int handlerDepth_ = 0;
};

// The PC's bus as the machine hands it out: the I/O port space with the 8259 pair and the
// vector table on it. The device models of every room (the UARTs, the sound card and its
// DMA channel) attach their registers to it; the drivers program them through it.
struct PcBus {
  explicit PcBus(InterruptLock& lock) : pic(io, lock) {}
  PcBus(const PcBus&) = delete;
  PcBus& operator=(const PcBus&) = delete;
  IoBus io;
  InterruptController pic;
};

}  // namespace zum
