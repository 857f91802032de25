// The serial room's part of the machine, as the subsystems that use it see it: the keying
// ports (COM1-COM4 and LPT1-LPT3, where the keyer keys the transmitter, raises PTT and reads
// the paddle), and the PC's serial hardware -- the UARTs of COM1 and COM2 on the bus -- with
// the lines that stand behind a UART (a serial device, a telnet DX cluster).
#pragma once

#include <memory>
#include <string>

#include "platform/serial/ports.h"
#include "platform/serial/uart.h"

namespace zum {

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;

  // The keying port at `path` (a parallel port through ppdev, else a serial port's DTR and
  // RTS); null with `error` set when it cannot be opened. With ZUM_PORT_LOG set, the port
  // is a line log into that file instead and no hardware is touched.
  virtual std::unique_ptr<PortDevice> openPort(const std::string& path, bool parallel, std::string& error) = 0;

  // The UART of COM`n` (1 or 2) on the bus; null for another number.
  virtual Uart* com(int n) = 0;
  // What stands behind a UART: the serial device at `path` (termios), or a telnet DX cluster
  // at `address` ("host:port") whose login prompt is answered with `loginCall`. Null with
  // `error` set when it cannot be used; a cluster link may also come with `error` set when
  // its name does not resolve now (it keeps trying).
  virtual std::unique_ptr<SerialLine> openSerialLine(const std::string& path, std::string& error) = 0;
  virtual std::unique_ptr<SerialLine> openClusterLine(const std::string& address, const std::string& loginCall,
                                                      std::string& error) = 0;
};

}  // namespace zum
