// The sound card and the PC parts it works with, as registers: a Sound Blaster 16's DSP
// ports, the second DMA controller's 16-bit channels, the two 8259 interrupt controllers,
// the interrupt vector table and conventional memory for the DMA buffer. A transfer moves
// one block of samples at a time between memory (through the DMA channel) and a backend
// (the sound device, a file, or a test's recorder), then raises the card's interrupt; the
// vector's handler runs under the machine's interrupt lock, as an interrupt would.
//
// Who runs the blocks: a thread of the card's own for the terminal machine, paced by the
// sound device or by the clock (startPump); the headless machine's clock in tests
// (nextBlockDue, runBlock).
//
// Concurrency: every register and the vectors are guarded by one mutex of the card's, taken
// for each port access; handlers are called with that mutex released. Lock order: the
// interrupt lock, then the card's mutex, then memory's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pc_memory.h"

namespace zum {

// The I/O port space: one byte in or out.
class IoPorts {
 public:
  virtual ~IoPorts() = default;
  virtual void outPort(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t inPort(std::uint16_t port) = 0;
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
  void outPort(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inPort(std::uint16_t port) override;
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

using InterruptHandler = std::function<void()>;

class PcSound : public IoPorts {
 public:
  using Clock = std::function<std::int64_t()>;  // microseconds
  // Without a backend there is no card: its ports read FFh and nothing answers the reset.
  PcSound(InterruptLock& lock, ConventionalMemory& memory, Clock clock, std::unique_ptr<SoundBackend> backend,
          SoundCardJumpers jumpers = {});
  ~PcSound() override;
  PcSound(const PcSound&) = delete;
  PcSound& operator=(const PcSound&) = delete;

  bool cardPresent() const { return present_; }
  const SoundCardJumpers& jumpers() const { return jumpers_; }
  ConventionalMemory& memory() { return memory_; }
  InterruptLock& interruptLock() { return lock_; }

  // ---- the port space (DSP, DMA controller 2 and its page registers, the 8259s) ----
  void outPort(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t inPort(std::uint16_t port) override;

  // ---- interrupt vectors (an empty one is the BIOS's: nothing is delivered through it) ----
  InterruptHandler vector(int n) const;
  void setVector(int n, InterruptHandler handler);

  // ---- the transfer engine ----
  // When the next block of the running transfer is due on the clock; nothing while no
  // transfer runs (or it is paused).
  std::optional<std::int64_t> nextBlockDue() const;
  // One block: the backend opened for a new transfer, the samples moved between memory and
  // the backend, the card's interrupt raised. False when no transfer runs.
  bool runBlock();
  // Closes the backend when its transfer is over (stopped, paused, reset).
  void service();
  // A thread of the card's own runs the blocks from now on, in real time.
  void startPump();

  // ---- what tests and benchmarks read ----
  bool transferRunning() const;
  // The backend failed during the current transfer: the rest of it runs at once, unheard.
  bool deviceLost() const;
  std::uint64_t interruptsRaised() const;

 private:
  struct Dsp;
  struct Dma;
  struct Pic;
  void dspWrite(std::uint8_t v);
  void dspResetLow();
  void startTransferLocked(std::uint8_t command, std::uint8_t mode, int length);
  bool dmaMoveLocked(std::int16_t* samples, int n, bool toMemory);
  InterruptHandler raiseInterruptLocked();
  std::optional<std::int64_t> nextBlockDueLocked() const;
  void changed();
  void pumpLoop();

  InterruptLock& lock_;
  ConventionalMemory& memory_;
  Clock clock_;
  std::unique_ptr<SoundBackend> backend_;
  SoundCardJumpers jumpers_;
  bool present_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::unique_ptr<Dsp> dsp_;
  std::unique_ptr<Dma> dma_;
  std::unique_ptr<Pic> pic_;
  std::vector<InterruptHandler> vectors_;
  std::uint64_t generation_ = 0;  // a new one with every start and every reset
  std::uint64_t changes_ = 0;
  std::uint64_t interrupts_ = 0;

  // The block runner's own (one runner at a time: the pump or the test's clock).
  std::uint64_t openGeneration_ = 0;
  bool backendOpen_ = false;
  bool lost_ = false;  // written by the runner under mu_
  std::vector<std::int16_t> block_;

  bool quit_ = false;
  std::thread pump_;
};

}  // namespace zum
