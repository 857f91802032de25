// The serial port driver of the packet link: COM1 and COM2, each a UART on the 8259.
// Reception is interrupt driven into a 256-byte ring per port; transmission is interrupt
// driven from a 512-byte ring (IWriteCOM) or polled (WriteCOM). Only the received-data and
// transmitter-empty interrupts are used; there is no flow control on the wire. The driver
// programs the registers of the UARTs and the 8259 on the bus; its interrupt handler runs on
// the thread of the line behind the port, under the interrupt lock.
//
// Additions to the classic driver:
// - it tells the UART when its receive ring is full and when it has room again
//   (Uart::holdReceive), so that a line with a device behind it leaves the bytes in the
//   device's buffer instead of having them dropped here;
// - IWriteCOM never waits on a link that does not drain: while the transmit ring is full it
//   sleeps on the link's progress, and when the link takes nothing for kStallMicros, or is
//   down (no device, no connection: Uart::linkStatus), what cannot be sent is dropped and
//   counted (droppedBytes, for the terminal's frame); once a stall was seen, later writes
//   that find the ring full are dropped at once until the link takes a byte again;
// - bytes queued for one connection of the link are dropped when it connects anew, never
//   sent on the new connection.
//
// Concurrency: every operation is called by the main flow. The rings are touched by the
// main flow and the handler only under the interrupt lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/machine.h"
#include "platform/pc_bus.h"
#include "platform/serial/serial.h"

namespace zum {

class SerialDriver {
 public:
  // The driver's start-up: both rings empty, no port installed, no error; its exit handler
  // (ComExitHandler) joins the machine's chain.
  SerialDriver(Machine& m, PcBus& bus, SerialPorts& serial);
  ~SerialDriver();
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Speed code 0..9 (110 ... 38400 bit/s), data bits 5..8, parity code 0..7 (the line
  // control's bits 3-5), stop bits 1 or 2.
  void SetupCOMPort(int port, int speedCode, int dataBits, int parityCode, int stopBits);
  void InstallInt(int port);
  void RemoveInt(int port);
  bool WriteCOM(int port, std::string_view text);
  void IWriteCOM(int port, std::string_view text);
  bool ReceiveByte(int port, std::uint8_t& byte);
  // Takes up to `max` bytes from the receive ring at once, oldest first; how many. The same
  // as as many ReceiveByte calls, under one hold of the interrupt lock.
  std::size_t ReceiveBytes(int port, std::uint8_t* out, std::size_t max);
  void ComInterruptHandler();
  void ComExitHandler();

  struct ComError {
    std::uint8_t code = 0;  // 1 port not 1 or 2, 2 installed already, 3 not installed, 4 transmitter never ready
    std::uint8_t port = 0;
  };
  ComError ComLastError() const { return lastError_; }
  // Bytes IWriteCOM dropped since the link last took data (0: none; it goes back to 0 when
  // the link takes a byte or connects anew). Main flow.
  std::size_t droppedBytes(int port);
  static constexpr std::int64_t kStallMicros = 2000000;
  bool installed(int port) const { return valid(port) && ports_[index(port)].installed; }
  std::uint8_t InstalledIrqMask() const { return installedIrqMask_; }

  static constexpr std::array<std::uint16_t, 10> SpeedDivisor = {1047, 768, 384, 192, 96, 48, 24, 12, 6, 3};

 private:
  enum class Need { Nothing, NotInstalled, Installed };
  struct Port {
    std::uint16_t base = 0;
    int irq = 0;
    bool installed = false;
    InterruptVector savedVector;
    std::array<std::uint8_t, 256> rx{};
    std::uint16_t rxHead = 0, rxTail = 0;
    std::array<std::uint8_t, 512> tx{};
    std::uint16_t txHead = 0, txTail = 0;
    std::uint32_t txConnection = 0;  // the link's connection the ring's bytes are for
    bool stalled = false;            // the link took nothing while the ring was full
    std::size_t dropped = 0;         // since the link last took data
  };
  static bool valid(int port) { return port == 1 || port == 2; }
  static std::size_t index(int port) { return static_cast<std::size_t>(port - 1); }
  bool ValidatePort(int port, Need need);
  // The ring's bytes are dropped (interrupt lock held); the count goes to `dropped`.
  void dropRing(Port& p);
  bool txFull(const Port& p) const { return (p.txHead + 1) % p.tx.size() == p.txTail; }
  LinkStatus link(int port);
  std::uint8_t in(std::uint16_t p) { return bus_.in(p); }
  void out(std::uint16_t p, std::uint8_t v) { bus_.out(p, v); }
  void clearDlab(std::uint16_t base) { out(static_cast<std::uint16_t>(base + 3), in(static_cast<std::uint16_t>(base + 3)) & 0x7F); }

  Machine& m_;
  SerialPorts& serial_;
  IoBus& bus_;
  InterruptController& pic_;
  std::array<Port, 2> ports_;
  std::uint8_t installedIrqMask_ = 0;
  ComError lastError_;
  InterruptVector handler_;
  std::shared_ptr<SerialDriver*> self_;
};

}  // namespace zum
