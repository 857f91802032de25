// The serial ports' UARTs (8250/16450 compatible, at 3F8h on IRQ 4 and 2F8h on IRQ 3) as
// register models on the I/O bus, and the one small interface of what stands behind a
// UART: a Linux serial device, a TCP connection to a telnet DX cluster, or a test's
// stand-in.
//
// Registers (offsets from the base): +0 receive buffer / transmit holding (divisor low
// while DLAB is set), +1 interrupt enable (divisor high while DLAB is set), +2 interrupt
// identification, +3 line control (bit 7 DLAB), +4 modem control (bit 3 OUT2 connects the
// interrupt line), +5 line status (bit 0 data ready, bit 1 overrun, bit 5 holding register
// empty, bit 6 transmitter empty), +6 modem status, +7 scratch.
//
// The transmitter-empty interrupt is requested when the holding register empties because
// the line took its byte (and is enabled then), not merely because it is enabled while the
// register is empty: a driver starts its transmitter with a polled byte and the interrupt of
// that byte drains the rest, in order. Received data is requested while a byte waits in the
// receive buffer and is enabled.
//
// The line's backend runs on a thread of its own (the stand-in on its caller's): it takes
// what the program wrote, gives received bytes one at a time whenever the receive side can
// take one, and delivers the interrupts that are due (InterruptController::deliver).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/pc_bus.h"

namespace zum {

// The line format the registers set.
struct LineFormat {
  int bitRate = 0;    // 115200 / divisor; 0 before a divisor is set
  int dataBits = 5;
  char parity = 'N';  // N, O, E, M (mark), S (space)
  int stopBits = 1;
  bool operator==(const LineFormat&) const = default;
};

class Uart;

// Whether the link behind a UART takes data now, and which connection it is on: a new
// number each time the device is opened again or the cluster connected anew, so that
// bytes written for one connection never go out on the next. `up` is false while there is
// no device or connection, and while the line has had output waiting for 2 s without the
// device taking any of it.
struct LinkStatus {
  bool up = false;
  std::uint32_t connection = 0;
};

// What stands behind a UART.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Starts moving bytes between the device and the UART.
  virtual void start(Uart& uart) = 0;
  // Stops; the line makes no call into the UART after it returns.
  virtual void stop() = 0;
  // The program wrote the holding register: the line takes the byte when it has room for it
  // (true), else the byte stays in the register until the line calls Uart::takeTransmit.
  // Called with the bus lock held: it must not block and must not touch the bus.
  virtual bool offer(std::uint8_t byte) = 0;
  // The UART side changed (room to receive, an interrupt that may be due). Bus lock held;
  // it must not block and must not touch the bus.
  virtual void wake() = 0;
  // The registers set a new line format. Bus lock held.
  virtual void configure(const LineFormat& /*format*/) {}
  // A short state of the link for the packet terminal's frame ("telnet connected"); empty
  // for a line whose bit rate tells all. Any thread.
  virtual std::string stateText() const { return {}; }
  // Any thread; never blocks.
  virtual LinkStatus linkStatus() const { return {true, 0}; }
};

class Uart : public IoDevice {
 public:
  Uart(IoBus& bus, InterruptController& pic, std::uint16_t base, int irq);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }

  // Puts a line behind the port (the previous one is stopped) and starts it; null: none.
  void connect(std::unique_ptr<SerialLine> line);
  void disconnect();
  bool connected();
  std::string stateText();  // the line's, or empty
  // The line's; a UART with no line behind it is down. Takes the bus lock.
  LinkStatus linkStatus();

  // ---- registers (bus lock held) ----
  std::uint8_t read(int offset) override;
  void write(int offset, std::uint8_t value) override;

  // ---- the line's side (each takes the bus lock) ----
  // The byte the program wrote to the holding register while the line had no room for it,
  // if one waits; the register is empty again afterwards.
  bool takeTransmit(std::uint8_t& byte);
  // The receive buffer is free and the receiver is not held.
  bool canReceive();
  // A byte arrives from the line. One that finds the buffer still full is lost (overrun).
  void receive(std::uint8_t byte);
  // Bytes arrive one after the other, each served by its interrupt before the next, for as
  // long as the receive side can take them; how many were taken. The interrupt lock is
  // held across a burst of at most kBurst bytes (some tens of microseconds), so that a fast line
  // does not take and give it back for every byte.
  std::size_t receiveBurst(const std::uint8_t* bytes, std::size_t count);
  static constexpr std::size_t kBurst = 64;
  void deliverInterrupts() { pic_.deliver(); }
  LineFormat format();

  // The receiving driver holds the receiver while its ring is full, so that a line with a
  // device behind it keeps the bytes there instead of losing them. Any thread.
  void holdReceive(bool hold);

  // Every write of the holding register: the byte and whether an interrupt handler wrote
  // it (bus lock held during the call). For tests.
  void setTransmitObserver(std::function<void(std::uint8_t, bool)> f);

 private:
  LineFormat formatLocked() const;
  void update();  // the interrupt line's level from the registers

  IoBus& bus_;
  InterruptController& pic_;
  std::uint16_t base_;
  int irq_;
  std::unique_ptr<SerialLine> line_;
  std::uint8_t rbr_ = 0, thr_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  std::uint8_t dll_ = 0, dlm_ = 0;
  bool dataReady_ = false, overrun_ = false, thrFull_ = false, threRequest_ = false;
  bool held_ = false;
  LineFormat configured_;  // what the line was told last
  std::function<void(std::uint8_t, bool)> transmitObserver_;
};

// The test backend: the far end of the line, driven by the test's (or the headless
// machine's) calls to pump() instead of a thread of its own.
class LineStandIn : public SerialLine {
 public:
  // ---- the far end ----
  // Bytes the far end sends; they arrive as the receive side takes them.
  void send(std::string_view bytes);
  // A byte arrives at once, taken or not (a line without flow control).
  void inject(std::uint8_t byte);
  // What the program transmitted, in order.
  std::string sent();
  void clearSent();
  std::size_t pendingBytes();  // sent by the far end, not yet taken
  // A transmitter that takes nothing (the holding register never empties).
  void setStuck(bool stuck);
  // The link as the driver sees it: down (no device, no connection), or a new connection.
  void setDown(bool down);
  void newConnection();
  // The far end's answer to each byte the program sends (a TNC's echo, say): the bytes
  // returned are sent back. Called with the bus lock held.
  void setResponder(std::function<std::string(std::uint8_t)> f);
  LineFormat lastFormat();
  bool started();

  // Gives the bytes the receive side takes and delivers the interrupts that are due.
  void pump();

  // ---- SerialLine ----
  void start(Uart& uart) override;
  void stop() override;
  bool offer(std::uint8_t byte) override;
  void wake() override {}
  void configure(const LineFormat& format) override;
  LinkStatus linkStatus() const override;

 private:
  void took(std::uint8_t byte);  // mutex held
  std::mutex pumpMutex_;  // one pump at a time, whichever thread pumps
  mutable std::mutex mutex_;
  Uart* uart_ = nullptr;
  std::deque<std::uint8_t> toProgram_;
  std::string sent_;
  bool stuck_ = false;
  bool down_ = false;
  std::uint32_t connection_ = 0;
  LineFormat format_;
  std::function<std::string(std::uint8_t)> responder_;
};

// The program's handle on a stand-in the test keeps.
std::unique_ptr<SerialLine> standInHandle(std::shared_ptr<LineStandIn> standIn);

}  // namespace zum
