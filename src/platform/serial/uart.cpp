#include "platform/serial/uart.h"

#include <algorithm>

#include "platform/machine.h"

namespace zum {

Uart::Uart(IoBus& bus, InterruptController& pic, std::uint16_t base, int irq)
    : bus_(bus), pic_(pic), base_(base), irq_(irq) {
  pic_.connect(irq_, [this] {
    if (line_) line_->wake();
  });
  bus_.attach(base_, 8, this);
}

// The line is stopped first, so that it makes no more calls into the UART while the port leaves
// the bus and the interrupt controller.
Uart::~Uart() {
  disconnect();
  bus_.detach(this);
  pic_.disconnect(irq_);
}

void Uart::connect(std::unique_ptr<SerialLine> line) {
  disconnect();
  if (!line) return;
  // Ownership moves into line_ below, so this pointer is kept for the start call, which is made
  // after the bus lock is released.
  SerialLine* l = line.get();
  {
    std::lock_guard<std::mutex> g(bus_.lock());
    line_ = std::move(line);
    configured_ = LineFormat{};
    // With no divisor yet, or with DLAB still set, the format is incomplete; the write that later
    // clears DLAB passes it on.
    if (formatLocked().bitRate != 0 && !(lcr_ & 0x80)) {
      configured_ = formatLocked();
      line_->configure(configured_);
    }
  }
  l->start(*this);
}

void Uart::disconnect() {
  // The line is taken out under the lock but stopped outside it: its thread may be waiting for the
  // bus lock in takeTransmit or receive, and a stop that waited for that thread would then never
  // return.
  std::unique_ptr<SerialLine> old;
  {
    std::lock_guard<std::mutex> g(bus_.lock());
    old = std::move(line_);
  }
  if (old) old->stop();
}

bool Uart::connected() {
  std::lock_guard<std::mutex> g(bus_.lock());
  return line_ != nullptr;
}

std::string Uart::stateText() {
  std::lock_guard<std::mutex> g(bus_.lock());
  return line_ ? line_->stateText() : std::string();
}

LinkStatus Uart::linkStatus() {
  std::lock_guard<std::mutex> g(bus_.lock());
  return line_ ? line_->linkStatus() : LinkStatus{};
}

// Example: a divisor of 96 gives 115200 / 96 = 1200 bit/s, and a line control value of 1Ah gives 7
// data bits, even parity and 1 stop bit. A zero divisor gives rate 0 instead of a division by
// zero.
LineFormat Uart::formatLocked() const {
  LineFormat f;
  unsigned divisor = static_cast<unsigned>(dll_) | static_cast<unsigned>(dlm_) << 8;
  f.bitRate = divisor ? static_cast<int>(115200 / divisor) : 0;
  f.dataBits = 5 + (lcr_ & 0x03);
  f.stopBits = (lcr_ & 0x04) ? 2 : 1;
  if (!(lcr_ & 0x08)) {
    f.parity = 'N';
  } else if (lcr_ & 0x20) {
    f.parity = (lcr_ & 0x10) ? 'S' : 'M';
  } else {
    f.parity = (lcr_ & 0x10) ? 'E' : 'O';
  }
  return f;
}

LineFormat Uart::format() {
  std::lock_guard<std::mutex> g(bus_.lock());
  return formatLocked();
}

// Must follow every change to the enable bits, the two request sources or OUT2, because the
// interrupt line's level is computed only here.
void Uart::update() {
  bool request = (ier_ & 0x01 && dataReady_) || (ier_ & 0x02 && threRequest_);
  pic_.setLine(irq_, (mcr_ & 0x08) && request);
}

std::uint8_t Uart::read(int offset) {
  const bool dlab = (lcr_ & 0x80) != 0;
  switch (offset) {
    case 0:
      if (dlab) return dll_;
      if (dataReady_) {
        dataReady_ = false;
        update();
        if (line_) line_->wake();  // room for the next byte
      }
      // The byte stays in place after it is read, so a second read with nothing new returns it
      // again.
      return rbr_;
    case 1:
      return dlab ? dlm_ : ier_;
    case 2:
      // Received data is reported first and leaves a transmitter request pending: with both due,
      // the program reads 04h, and gets 02h once it has emptied the receive buffer.
      if (ier_ & 0x01 && dataReady_) return 0x04;
      if (ier_ & 0x02 && threRequest_) {
        threRequest_ = false;  // reading the cause ends this request
        update();
        return 0x02;
      }
      return 0x01;
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5: {
      std::uint8_t v = 0;
      if (dataReady_) v |= 0x01;
      if (overrun_) v |= 0x02;
      if (!thrFull_) v |= 0x60;
      overrun_ = false;
      return v;
    }
    case 6:
      return 0xB0;  // clear to send, data set ready, carrier
    default:
      return scr_;
  }
}

void Uart::write(int offset, std::uint8_t value) {
  const bool dlab = (lcr_ & 0x80) != 0;
  switch (offset) {
    case 0:
      if (dlab) {
        dll_ = value;
        return;
      }
      if (transmitObserver_) transmitObserver_(value, pic_.inHandler());
      threRequest_ = false;
      // A byte the line takes at once never occupies the register, so the next transmitter
      // interrupt is due immediately; a refused byte raises its request later, in takeTransmit.
      if (line_ && line_->offer(value)) {
        thrFull_ = false;
        threRequest_ = (ier_ & 0x02) != 0;
      } else {
        thr_ = value;
        thrFull_ = true;
      }
      update();
      return;
    case 1:
      if (dlab) {
        dlm_ = value;
        return;
      }
      ier_ = value & 0x0F;
      if (!(ier_ & 0x02)) threRequest_ = false;
      update();
      return;
    case 3:
      lcr_ = value;
      // Divisor bytes are written while DLAB is set, so the line hears of a new rate only when
      // DLAB is cleared, never of a half-written divisor. An unchanged format is not sent again.
      if (!(lcr_ & 0x80) && line_ && !(formatLocked() == configured_)) {
        configured_ = formatLocked();
        line_->configure(configured_);
      }
      return;
    case 4:
      mcr_ = value & 0x1F;
      update();
      return;
    case 7:
      scr_ = value;
      return;
    default:
      return;  // +2 is the FIFO control of later chips: no FIFO here
  }
}

bool Uart::takeTransmit(std::uint8_t& byte) {
  std::lock_guard<std::mutex> g(bus_.lock());
  if (!thrFull_) return false;
  byte = thr_;
  thrFull_ = false;
  threRequest_ = (ier_ & 0x02) != 0;
  update();
  return true;
}

bool Uart::canReceive() {
  std::lock_guard<std::mutex> g(bus_.lock());
  return !dataReady_ && !held_;
}

void Uart::receive(std::uint8_t byte) {
  std::lock_guard<std::mutex> g(bus_.lock());
  // The older unread byte is kept and the new one dropped. The hold is not checked here; callers
  // that respect it ask canReceive first.
  if (dataReady_) {
    overrun_ = true;
    return;
  }
  rbr_ = byte;
  dataReady_ = true;
  update();
}

std::size_t Uart::receiveBurst(const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    std::lock_guard<InterruptLock> irq(pic_.interruptLock());
    // 150 bytes go in bursts of 64, 64 and 22, if the program reads each byte as its interrupt is
    // delivered. One left unread makes canReceive false and ends the call early, and the caller
    // keeps the rest.
    const std::size_t end = std::min(count, done + kBurst);
    while (done < end && canReceive()) {
      receive(bytes[done++]);
      pic_.deliver();
    }
    if (done < end) break;  // the receive side is full or held
  }
  return done;
}

void Uart::holdReceive(bool hold) {
  std::lock_guard<std::mutex> g(bus_.lock());
  if (held_ == hold) return;
  held_ = hold;
  if (!hold && line_) line_->wake();
}

void Uart::setTransmitObserver(std::function<void(std::uint8_t, bool)> f) {
  std::lock_guard<std::mutex> g(bus_.lock());
  transmitObserver_ = std::move(f);
}

// ---- the stand-in ----

void LineStandIn::send(std::string_view bytes) {
  std::lock_guard<std::mutex> g(mutex_);
  toProgram_.insert(toProgram_.end(), bytes.begin(), bytes.end());
}

void LineStandIn::inject(std::uint8_t byte) {
  Uart* u = nullptr;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // The pointer is copied and the mutex released before calling the UART, which takes the bus
    // lock. Since offer runs with the bus lock held and then takes this mutex, holding it across
    // the call could deadlock.
    u = uart_;
  }
  if (!u) return;
  u->receive(byte);
  u->deliverInterrupts();
}

std::string LineStandIn::sent() {
  std::lock_guard<std::mutex> g(mutex_);
  return sent_;
}

void LineStandIn::clearSent() {
  std::lock_guard<std::mutex> g(mutex_);
  sent_.clear();
}

std::size_t LineStandIn::pendingBytes() {
  std::lock_guard<std::mutex> g(mutex_);
  return toProgram_.size();
}

void LineStandIn::setStuck(bool stuck) {
  std::lock_guard<std::mutex> g(mutex_);
  stuck_ = stuck;
}

LineFormat LineStandIn::lastFormat() {
  std::lock_guard<std::mutex> g(mutex_);
  return format_;
}

bool LineStandIn::started() {
  std::lock_guard<std::mutex> g(mutex_);
  return uart_ != nullptr;
}

void LineStandIn::setDown(bool down) {
  std::lock_guard<std::mutex> g(mutex_);
  down_ = down;
}

void LineStandIn::newConnection() {
  std::lock_guard<std::mutex> g(mutex_);
  ++connection_;
}

LinkStatus LineStandIn::linkStatus() const {
  std::lock_guard<std::mutex> g(mutex_);
  return {!down_, connection_};
}

// Transmitted bytes are drained before each received byte is given, so a responder's answers join
// the queue and can be delivered in this same call. It ends when the queue is empty or the receive
// side cannot take a byte.
void LineStandIn::pump() {
  std::lock_guard<std::mutex> pumping(pumpMutex_);
  Uart* u = nullptr;
  {
    std::lock_guard<std::mutex> g(mutex_);
    u = uart_;
  }
  if (!u) return;
  u->deliverInterrupts();
  for (;;) {
    bool stuck = false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      stuck = stuck_;
    }
    std::uint8_t b = 0;
    if (!stuck && u->takeTransmit(b)) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        took(b);
      }
      u->deliverInterrupts();
      continue;
    }
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (toProgram_.empty()) break;
      b = toProgram_.front();
    }
    if (!u->canReceive()) break;
    u->receive(b);
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Removing the front only now is sound because pumpMutex_ admits one pump at a time and the
      // other methods only append at the back.
      toProgram_.pop_front();
    }
    u->deliverInterrupts();
  }
}

void LineStandIn::start(Uart& uart) {
  std::lock_guard<std::mutex> g(mutex_);
  uart_ = &uart;
}

void LineStandIn::stop() {
  std::lock_guard<std::mutex> g(mutex_);
  uart_ = nullptr;
}

bool LineStandIn::offer(std::uint8_t byte) {
  std::lock_guard<std::mutex> g(mutex_);
  if (stuck_) return false;
  took(byte);
  return true;
}

// The responder runs under the non-recursive mutex_, so it must not call this object's locking
// methods, such as send or sent.
void LineStandIn::took(std::uint8_t byte) {
  sent_.push_back(static_cast<char>(byte));
  if (responder_) {
    std::string answer = responder_(byte);
    toProgram_.insert(toProgram_.end(), answer.begin(), answer.end());
  }
}

void LineStandIn::setResponder(std::function<std::string(std::uint8_t)> f) {
  std::lock_guard<std::mutex> g(mutex_);
  responder_ = std::move(f);
}

void LineStandIn::configure(const LineFormat& format) {
  std::lock_guard<std::mutex> g(mutex_);
  format_ = format;
}

namespace {

class StandInHandle : public SerialLine {
 public:
  explicit StandInHandle(std::shared_ptr<LineStandIn> s) : s_(std::move(s)) {}
  void start(Uart& uart) override { s_->start(uart); }
  void stop() override { s_->stop(); }
  bool offer(std::uint8_t byte) override { return s_->offer(byte); }
  void wake() override { s_->wake(); }
  void configure(const LineFormat& format) override { s_->configure(format); }
  LinkStatus linkStatus() const override { return s_->linkStatus(); }

 private:
  std::shared_ptr<LineStandIn> s_;
};

}  // namespace

std::unique_ptr<SerialLine> standInHandle(std::shared_ptr<LineStandIn> standIn) {
  return std::make_unique<StandInHandle>(std::move(standIn));
}

}  // namespace zum
