// The sound card and the PC parts it works with, as registers on the PC's I/O bus: a Sound
// Blaster 16's DSP ports at its base, and the second DMA controller's 16-bit channels with
// their page registers; its interrupt goes through the PC's 8259 pair and vector table
// (pc_bus.h), and its DMA buffer lives in conventional memory. A transfer moves one block of
// samples at a time between memory (through the DMA channel) and a backend (the sound
// device, a file, or a test's recorder), then raises the card's interrupt line; the
// vector's handler runs under the machine's interrupt lock, as an interrupt would.
//
// Who runs the blocks: a thread of the card's own for the terminal machine, paced by the
// sound device or by the clock (startPump); the headless machine's clock in tests
// (nextBlockDue, runBlock).
//
// A device never holds the card up: with the pump running, every call of the backend runs
// on a thread of the backend's own and is waited for with a deadline. A device that takes
// no block within kDeviceAnswerMs (or does not open within kDeviceOpenMs) is not
// answering: the transfer runs on unheard, and the device is tried again at the next
// transfer once its call has come back. A call that never comes back stays behind with its
// thread; nothing waits for it, not even the card's end.
//
// Concurrency: the card's registers are guarded by the bus lock, as every device model's
// are. Lock order: the device's lock (the runner's and openDevice's), the interrupt lock,
// the bus lock, memory's; so openDevice and service are never called with the interrupt
// lock held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pc_bus.h"
#include "platform/pc_memory.h"

namespace zum {

// The I/O port space as a driver reaches it: one byte in or out.
class IoPorts {
 public:
  virtual ~IoPorts() = default;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t in(std::uint16_t port) = 0;
};

// The PC's bus as a driver's port space.
class BusPorts : public IoPorts {
 public:
  explicit BusPorts(IoBus& bus) : bus_(bus) {}
  void out(std::uint16_t port, std::uint8_t value) override { bus_.out(port, value); }
  std::uint8_t in(std::uint16_t port) override { return bus_.in(port); }

 private:
  IoBus& bus_;
};

// The test backend of the port space: passes every access on and records it.
class PortLog : public IoPorts {
 public:
  explicit PortLog(IoPorts& inner) : inner_(inner) {}
  struct Access {
    std::uint16_t port;
    std::uint8_t value;
    bool write;
  };
  void out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t in(std::uint16_t port) override;
  std::vector<Access> accesses() const;
  // The bytes written to one port, in order.
  std::vector<std::uint8_t> writesTo(std::uint16_t port) const;
  void clear();

 private:
  IoPorts& inner_;
  mutable std::mutex mu_;
  std::vector<Access> log_;
};

enum class SoundDirection { Playback, Recording };

// Why the sound device was not heard in a transfer.
enum class DeviceTrouble {
  None,
  CannotOpen,    // the device could not be opened
  Gone,          // it failed in the middle (pulled out, closed by the system)
  NotAnswering,  // it took no samples (or did not open) within its deadline
};

// Where a transfer's samples go to or come from: 16-bit mono at the rate of the transfer.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // A transfer begins; false when the device cannot be had.
  virtual bool open(SoundDirection dir, int rate) = 0;
  // One block out or in; false when the device went away.
  virtual bool play(const std::int16_t* samples, int n) = 0;
  virtual bool record(std::int16_t* samples, int n) = 0;
  // The transfer's end: `finished` lets what was handed over be heard to its end; otherwise
  // (stopped, restarted) what is still queued is dropped.
  virtual void close(bool finished) = 0;
  // True when play and record return only as the device takes the next block (a sound
  // device); false when the card paces the blocks by the clock (a file, a recorder).
  virtual bool pacesItself() const { return false; }
};

// Where the card is set to sit: base port, IRQ, 8-bit and 16-bit DMA channels. A card is
// only there at the settings a Sound Blaster 16 can take (base 220h-280h, IRQ 5, 7 or 10,
// 16-bit channel 5-7); elsewhere nothing answers.
struct SoundCardJumpers {
  std::uint16_t base = 0x220;
  int irq = 5;
  int dma8 = 1;
  int dma16 = 5;
  bool valid() const;
};

class PcSound {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds
  // The deadlines of the device's calls while the pump runs.
  static constexpr int kDeviceAnswerMs = 200;
  static constexpr int kDeviceOpenMs = 500;
  // Without a backend there is no card: its ports read FFh and nothing answers the reset.
  PcSound(InterruptLock& lock, PcBus& bus, ConventionalMemory& memory, Clock clock, std::unique_ptr<SoundBackend> backend,
          SoundCardJumpers jumpers = {});
  ~PcSound();
  PcSound(const PcSound&) = delete;
  PcSound& operator=(const PcSound&) = delete;

  bool cardPresent() const { return present_; }
  const SoundCardJumpers& jumpers() const { return jumpers_; }
  ConventionalMemory& memory() { return memory_; }

  // ---- the transfer engine ----
  // When the next block of the running transfer is due on the clock; nothing while no
  // transfer runs (or it is paused).
  std::optional<std::int64_t> nextBlockDue();
  // One block: the backend opened for a new transfer, the samples moved between memory and
  // the backend, the card's interrupt raised and delivered. False when no transfer runs.
  bool runBlock();
  // Closes the backend when its transfer is over (stopped, paused, reset).
  void service();
  // A thread of the card's own runs the blocks from now on, in real time (the clock must
  // count steady-clock microseconds).
  void startPump();

  // ---- the device behind the card ----
  // Opens the device now for the next transfer in that direction, so that a device that
  // cannot be had is known before the transfer starts (a playback then raises no PTT).
  // With the pump running it waits kDeviceOpenMs at most. The next transfer takes the
  // device as it stands; another start after it opens the device anew.
  DeviceTrouble openDevice(SoundDirection dir, int rate);
  // Why the device was not heard since the last call (the first trouble of a transfer);
  // None when it was.
  DeviceTrouble takeDeviceTrouble();

  // ---- what tests and benchmarks read ----
  bool transferRunning();
  // The backend failed during the current transfer: the rest of it runs at once, unheard.
  bool deviceLost();
  std::uint64_t interruptsRaised();

 private:
  struct Dsp;
  struct Dma;
  class DeviceWorker;
  // The register files on the bus (called with the bus lock held).
  struct DspPorts : IoDevice {
    PcSound* card = nullptr;
    std::uint8_t read(int offset) override { return card->dspRead(offset); }
    void write(int offset, std::uint8_t value) override { card->dspPortWrite(offset, value); }
  };
  struct DmaPorts : IoDevice {
    PcSound* card = nullptr;
    std::uint16_t first = 0;
    std::uint8_t read(int offset) override { return card->dmaRead(static_cast<std::uint16_t>(first + offset)); }
    void write(int offset, std::uint8_t value) override { card->dmaWrite(static_cast<std::uint16_t>(first + offset), value); }
  };
  std::uint8_t dspRead(int offset);
  void dspPortWrite(int offset, std::uint8_t value);
  std::uint8_t dmaRead(std::uint16_t port);
  void dmaWrite(std::uint16_t port, std::uint8_t value);
  void dspCommand(std::uint8_t v);
  void startTransferLocked(std::uint8_t command, int length);
  void setLineLocked(bool high);
  bool dmaMoveLocked(std::int16_t* samples, int n, bool toMemory);
  std::optional<std::int64_t> nextBlockDueLocked() const;
  void changed();
  void pumpLoop();

  InterruptLock& lock_;
  PcBus& pcBus_;
  std::mutex& bus_;  // the bus lock, which guards everything below
  ConventionalMemory& memory_;
  Clock clock_;
  SoundCardJumpers jumpers_;
  bool present_;
  DspPorts dspPorts_;
  DmaPorts dmaPorts_, pagePorts_;

  std::condition_variable wake_;
  std::unique_ptr<Dsp> dsp_;
  std::unique_ptr<Dma> dma_;
  std::uint64_t generation_ = 0;  // a new one with every start and every reset
  std::uint64_t changes_ = 0;
  std::uint64_t interrupts_ = 0;
  bool lineHigh_ = false;

  // The device's state, under deviceMu_ (taken before the interrupt and bus locks, never
  // inside them); the runner (the pump or the test's clock) and openDevice both use it.
  std::mutex deviceMu_;
  std::unique_ptr<DeviceWorker> device_;
  std::uint64_t openGeneration_ = 0;
  // Written under deviceMu_; the pump reads them to know whether a device waits to close.
  std::atomic<bool> backendOpen_{false};
  std::atomic<bool> openedAhead_{false};  // by openDevice, for the next transfer
  SoundDirection openDir_ = SoundDirection::Playback;
  int openRate_ = 0;
  std::vector<std::int16_t> block_;
  bool lost_ = false;  // under the bus lock too: read by nextBlockDue
  DeviceTrouble trouble_ = DeviceTrouble::None;  // under the bus lock

  bool quit_ = false;
  std::thread pump_;
};

}  // namespace zum
