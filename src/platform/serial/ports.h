// The keying hardware: the ports the BIOS listed (COM1-COM4, LPT1-LPT3) mapped to Linux
// devices, and the lines the keyer drives on them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zum {

class Machine;

// The device path of serial port n (1..4) or printer port n (1..3): the environment
// variable ZUM_COMn / ZUM_LPTn when set, else /dev/ttyS(n-1) / /dev/parport(n-1). Empty
// for a number out of range.
std::string serialPortPath(Machine& m, int n);
std::string printerPortPath(Machine& m, int n);
// True when the device (or file) exists: a port whose device is missing is a port the
// BIOS did not list.
bool portDeviceExists(std::string_view path);
// True for a path that names a parallel port device (ppdev), by its name.
bool isParallelDevicePath(std::string_view path);


// The registers of a keying port as the keyer sees them. The keying register is a printer
// port's control register or a serial port's modem control register (bit 0 DTR, bit 1 RTS);
// a printer port also has its data register (PTT) and status register (paddle contacts).
// Writes never block and never fail loudly: a device that goes away keeps its registers.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual void writeControl(std::uint8_t v) = 0;
  virtual std::uint8_t readControl() = 0;
  virtual void writeData(std::uint8_t v) = 0;
  virtual std::uint8_t readData() = 0;
  // Printer status: bits 5 and 4 low are the paddle contacts. Idle lines read high.
  virtual std::uint8_t readStatus() = 0;
  // Key up and PTT off whatever the registers say, as the process ends (the quit
  // deadline's watchdog calls it from its own thread).
  virtual void releaseLines() {
    writeControl(0);
    writeData(0);
  }
};

// Opens the device at `path`: a parallel port through ppdev, anything else as a serial
// port whose DTR and RTS lines are driven (USB adapters included; both start low). Null
// with `error` set when it cannot be opened.
std::unique_ptr<PortDevice> openPortDevice(const std::string& path, bool parallel, std::string& error);
// A keying port without hardware: each register write is appended to the file at `path` as
// a line "<microseconds of the monotonic clock> control|data <two hex digits>".
std::unique_ptr<PortDevice> openPortLineLog(const std::string& path, std::string& error);

// The test backend: keeps the registers and records every write with the time its clock
// gives.
class PortRecorder : public PortDevice {
 public:
  enum Register : std::uint8_t { Control, Data };
  struct Write {
    std::int64_t when;
    Register reg;
    std::uint8_t value;
  };
  explicit PortRecorder(std::function<std::int64_t()> clock = {}) : clock_(std::move(clock)) {}
  void writeControl(std::uint8_t v) override;
  std::uint8_t readControl() override { return control_; }
  void writeData(std::uint8_t v) override;
  std::uint8_t readData() override { return data_; }
  std::uint8_t readStatus() override {
    ++statusReads_;
    return status_;
  }
  std::uint64_t statusReads() const { return statusReads_; }
  void setStatus(std::uint8_t s) { status_ = s; }
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  const std::vector<Write>& writes() const { return writes_; }
  // The moments the key line (control bit 0) changed, with its new state.
  struct Edge {
    std::int64_t when;
    bool down;
  };
  std::vector<Edge> keyEdges() const;
  void clear() { writes_.clear(); }

 private:
  std::int64_t now() const { return clock_ ? clock_() : 0; }
  std::function<std::int64_t()> clock_;
  std::uint8_t control_ = 0, data_ = 0, status_ = 0xFF;
  std::uint64_t statusReads_ = 0;
  std::vector<Write> writes_;
};

}  // namespace zum
