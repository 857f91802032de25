/*
 * Puts two UARTs on the bus at the standard COM1 and COM2 addresses and interrupts, and opens the
 * devices behind them and the keying ports. Each keying port is handed out in a wrapper that
 * enters the device in a shared list and takes it off on destruction. The release function walks
 * that list at process end to drop the lines of whatever is still open.
 */
#include "platform/serial/pc_serial_ports.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/pc_bus.h"
#include "platform/quit_deadline.h"
#include "platform/serial/serial_lines.h"

namespace zum {

// The keying ports open now.
struct PcSerialPorts::OpenPorts {
  std::mutex mutex;
  // Not owned: each pointer is valid only while its RegisteredPort lives.
  std::vector<PortDevice*> ports;
};

PcSerialPorts::PcSerialPorts(Machine& m, PcBus& bus)
    : m_(m), com1_(bus.io, bus.pic, 0x3F8, 4), com2_(bus.io, bus.pic, 0x2F8, 3), open_(std::make_shared<OpenPorts>()) {}

PcSerialPorts::~PcSerialPorts() = default;

namespace {

// A keying port openPort opened: on the list of open ports while it is open.
class RegisteredPort : public PortDevice {
 public:
  RegisteredPort(std::shared_ptr<PcSerialPorts::OpenPorts> list, std::unique_ptr<PortDevice> inner)
      : list_(std::move(list)), inner_(std::move(inner)) {
    std::lock_guard<std::mutex> g(list_->mutex);
    list_->ports.push_back(inner_.get());
  }
  ~RegisteredPort() override {
    // This body runs before inner_ is destroyed, so the device is off the list before it is freed.
    std::lock_guard<std::mutex> g(list_->mutex);
    std::erase(list_->ports, inner_.get());
  }
  void writeControl(std::uint8_t v) override { inner_->writeControl(v); }
  std::uint8_t readControl() override { return inner_->readControl(); }
  void writeData(std::uint8_t v) override { inner_->writeData(v); }
  std::uint8_t readData() override { return inner_->readData(); }
  std::uint8_t readStatus() override { return inner_->readStatus(); }
  // Forwarded because the inherited default would call writeControl(0), which on a serial port
  // touches no line whose register bit is already 0.
  void releaseLines() override { inner_->releaseLines(); }

 private:
  std::shared_ptr<PcSerialPorts::OpenPorts> list_;
  std::unique_ptr<PortDevice> inner_;
};

}  // namespace

std::unique_ptr<PortDevice> PcSerialPorts::openPort(const std::string& path, bool parallel, std::string& error) {
  std::string log = m_.getEnv("ZUM_PORT_LOG");
  std::unique_ptr<PortDevice> port = !log.empty() ? openPortLineLog(log, error) : openPortDevice(path, parallel, error);
  if (!port) return nullptr;
  return std::make_unique<RegisteredPort>(open_, std::move(port));
}

std::function<void()> PcSerialPorts::keyingLinesRelease() const {
  // Captures the shared list, not `this`, so the list outlives the object.
  return [list = open_] {
    // The list is only ever held for a moment: a holder that does not let go within 50 ms
    // is not waited for.
    tryLockFor(list->mutex, std::chrono::milliseconds(50));
    for (PortDevice* p : list->ports) p->releaseLines();
  };
}

std::unique_ptr<SerialLine> PcSerialPorts::openSerialLine(const std::string& path, std::string& error) {
  return openSerialDevice(path, error);
}

std::unique_ptr<SerialLine> PcSerialPorts::openClusterLine(const std::string& address, const std::string& loginCall,
                                                           std::string& error) {
  ClusterAddress a;
  // An address without a port gets 23; port 0 or 65536 is refused before any lookup starts.
  if (!parseClusterAddress(address, a)) {
    error = "not a host:port address";
    return nullptr;
  }
  return openTelnetCluster(a, loginCall, error);
}

}  // namespace zum
