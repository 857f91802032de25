// The Sound Blaster 16 and extended memory layer under the voice keyer: the card's settings
// from the BLASTER variable, its DSP, 16-bit auto-initialised DMA transfers over a buffer of
// two halves of 256 samples with an interrupt after each half, and the four XMS calls. The
// layer knows nothing of files: the voice memories hand it a block handler that refills or
// drains the half the card has just finished.
//
// Concurrency: SbInterruptHandler and the block handler run on the card's thread under the
// interrupt lock; they are the only writers of transferDone, currentHalf and
// remainingSamples during a transfer, which the main flow and the keyer's tick read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/machine.h"
#include "platform/pc_bus.h"
#include "platform/pc_memory.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_card.h"

namespace zum {

// The card's settings as the BLASTER variable gives them; 255 for a field that is missing
// or not a number.
struct BlasterSettings {
  std::uint16_t A = 255;  // base port (hexadecimal in the variable)
  std::uint8_t I = 255;   // IRQ
  std::uint8_t D = 255;   // 8-bit DMA channel
  std::uint8_t H = 255;   // 16-bit DMA channel
};

// Reads the variable's text as the card layer does: A (hexadecimal), I, D and H, each the
// text after its letter up to the next blank. Valid when the text is not empty and none is
// 255.
bool parseBlasterSettings(std::string_view text, BlasterSettings& out);

// The 1024-byte DMA buffer (512 samples in two halves) inside its 2048-byte heap block, so
// that no transfer crosses a 128 KB boundary.
struct DmaBuffer {
  std::uint32_t block = 0;   // the heap block's linear address; 0: no buffer
  std::uint32_t linear = 0;  // the buffer's
  std::uint8_t page = 0;     // linear / 65536
  std::uint16_t wordAddress = 0;  // (linear / 2) mod 65536
};

class SoundBlaster {
 public:
  // The card of `card` with its registers on `bus`; `ports`: where the port accesses go
  // instead (a test's PortLog).
  SoundBlaster(Machine& m, PcBus& bus, SoundCard& card, IoPorts* ports = nullptr);
  // A card still set up is left as the exit handler leaves it (paused, channel masked,
  // vector back).
  ~SoundBlaster();
  SoundBlaster(const SoundBlaster&) = delete;
  SoundBlaster& operator=(const SoundBlaster&) = delete;

  bool ReadBlasterSettings(BlasterSettings& out);
  void DspWrite(std::uint8_t v);
  std::uint8_t DspRead();
  bool DspReset();
  bool SbInit(std::uint16_t base, std::uint8_t irq, std::uint8_t dma16, SoundDirection dir, int rate);
  void SbStart(std::int32_t samples);
  void SetBlockHandler(std::function<void()> handler);
  void SbInterruptHandler();
  void SbShutdown();
  // The buffer's far pointer (the program ends with exit code 0 when the heap is full).
  std::uint32_t AllocDmaBuffer();
  void FreeDmaBuffer(std::uint32_t& buffer);
  void SbExitHandler();
  // SbExitHandler on every end of the program (as long as this layer lives).
  void registerExitHandler();

  bool transferDone() const { return transferDone_.load(); }
  void setTransferDone(bool done) { transferDone_.store(done); }
  int currentHalf() const { return currentHalf_.load(); }
  std::int32_t remainingSamples() const { return remainingSamples_.load(); }
  // The direction of the last SbInit that found the card (playback before any).
  SoundDirection direction() const { return direction_.load(); }
  bool installed() const;
  const DmaBuffer& dmaBuffer() const { return dma_; }
  // The card the layer has set up; null before SbInit.
  PcSound* card() { return card_; }

  // ---- extended memory ----
  bool XmsInit();
  std::uint16_t XmsFreeKb();
  bool XmsAlloc(std::uint16_t kb, std::uint16_t& handle);
  void XmsFree(std::uint16_t handle);
  void XmsMove(const XmsMoveBlock& move);
  // Conventional memory, where the DMA buffer and the copy buffers are.
  ConventionalMemory& lowMemory() { return sound_.conventionalMemory(); }

 private:
  IoPorts& ports() { return override_ ? *override_ : bus_; }
  void restoreVectorLocked();

  Machine& m_;
  PcBus& pcBus_;
  SoundCard& sound_;
  IoPorts* override_;
  BusPorts bus_;
  PcSound* card_ = nullptr;
  // The card's ports, the interrupt's routing and the DMA channel's registers (SbInit).
  std::uint16_t base_ = 0x220;
  int irq_ = 5, vector_ = 0x0D;
  std::uint16_t picCommand_ = 0x20, picMask_ = 0x21;
  std::uint8_t irqBit_ = 0x20;
  std::uint16_t dmaAddress_ = 0xC4, dmaCount_ = 0xC6, dmaPage_ = 0x8B;
  std::uint8_t dmaMaskValue_ = 5, dmaUnmaskValue_ = 1, dmaMode_ = 0x59;
  int rate_ = 22050;
  std::atomic<SoundDirection> direction_{SoundDirection::Playback};

  std::atomic<bool> transferDone_{true};
  std::atomic<int> currentHalf_{1};
  std::atomic<std::int32_t> remainingSamples_{0};
  std::function<void()> blockHandler_;  // under the interrupt lock
  bool installed_ = false;              // under the interrupt lock
  InterruptVector savedVector_, handlerVector_;
  DmaBuffer dma_;
  std::shared_ptr<SoundBlaster*> self_;  // the exit handler's way back, empty once destroyed
};

}  // namespace zum
