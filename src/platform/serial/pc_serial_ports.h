// The serial room as the machines fit it: COM1 and COM2's UARTs on the bus, the keying ports
// on their Linux devices (or the line log ZUM_PORT_LOG names), serial devices and telnet
// clusters behind the UARTs. The headless machine puts its test backends in place of the
// openers.
#pragma once

#include <functional>
#include <memory>

#include "platform/serial/serial.h"

namespace zum {

class Machine;
struct PcBus;

class PcSerialPorts : public SerialPorts {
 public:
  // `m` gives the environment (ZUM_PORT_LOG).
  PcSerialPorts(Machine& m, PcBus& bus);
  ~PcSerialPorts() override;
  PcSerialPorts(const PcSerialPorts&) = delete;
  PcSerialPorts& operator=(const PcSerialPorts&) = delete;

  std::unique_ptr<PortDevice> openPort(const std::string& path, bool parallel, std::string& error) override;
  Uart* com(int n) override { return n == 1 ? &com1_ : n == 2 ? &com2_ : nullptr; }
  std::unique_ptr<SerialLine> openSerialLine(const std::string& path, std::string& error) override;
  std::unique_ptr<SerialLine> openClusterLine(const std::string& address, const std::string& loginCall,
                                              std::string& error) override;

  // What puts key up and PTT off on every keying port openPort opened that is still open,
  // whatever their registers say, as the process ends: the quit deadline's watchdog runs it
  // on its own thread, holding the interrupt lock. The list of open ports is then kept held
  // until the process ends, so that no port opens or closes behind it. It stays usable after
  // this object is gone (the watchdog outlives the machine's parts).
  std::function<void()> keyingLinesRelease() const;

  struct OpenPorts;

 private:
  Machine& m_;
  Uart com1_, com2_;
  std::shared_ptr<OpenPorts> open_;
};

}  // namespace zum
