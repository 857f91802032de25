// The PC's memory as the sound layer sees it: conventional memory (the first 640 KB, with a
// heap of blocks and real-mode far pointers), where the sound card's DMA buffer lives, and
// extended memory behind the four XMS calls (allocate, free, move, free space), as heap
// blocks up to a capacity.
//
// Concurrency: both guard their bytes with a mutex of their own, so the main flow, the
// card's interrupt handler and the card's DMA may use them from different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zum {

class ConventionalMemory {
 public:
  static constexpr std::uint32_t kSize = 0xA0000;  // 640 KB
  // The heap begins at `heapStart` (paragraph-aligned), above where the program would be.
  explicit ConventionalMemory(std::uint32_t heapStart = 0x20000);

  // A heap block of n bytes at a paragraph boundary (first fit); 0 when none is free.
  std::uint32_t allocate(std::uint32_t n);
  void release(std::uint32_t linear);
  // Where the next blocks are looked for from (tests place a block at an address with it).
  void setHeapStart(std::uint32_t linear);

  // False, and nothing moved, when the range is not inside conventional memory.
  bool read(std::uint32_t linear, void* out, std::size_t n) const;
  bool write(std::uint32_t linear, const void* in, std::size_t n);
  bool fill(std::uint32_t linear, std::uint8_t value, std::size_t n);

  // Real-mode far pointers (segment in the high word, offset in the low word).
  static constexpr std::uint32_t farPointer(std::uint32_t linear) { return (linear >> 4) << 16 | (linear & 0xF); }
  static constexpr std::uint32_t linearOf(std::uint32_t far) { return (far >> 16 << 4) + (far & 0xFFFF); }

 private:
  static bool inside(std::uint32_t linear, std::size_t n) { return linear <= kSize && n <= kSize - linear; }
  mutable std::mutex mu_;
  std::vector<std::uint8_t> bytes_;
  std::map<std::uint32_t, std::uint32_t> blocks_;  // start -> size
  std::uint32_t heapStart_;
};

// The move structure of the XMS move call: an even length in bytes, and source and
// destination as a handle and an offset; handle 0 is conventional memory, its offset a far
// pointer.
struct XmsMoveBlock {
  std::uint32_t length = 0;
  std::uint16_t sourceHandle = 0;
  std::uint32_t sourceOffset = 0;
  std::uint16_t destHandle = 0;
  std::uint32_t destOffset = 0;
};

class ExtendedMemory {
 public:
  // The most free memory the XMS call can report, in KB.
  static constexpr std::uint32_t kMaxKb = 65535;
  ExtendedMemory(ConventionalMemory& low, std::uint32_t capacityKb);

  std::uint32_t capacityKb() const { return capacityKb_; }
  // The total free extended memory in KB.
  std::uint16_t freeKb() const;
  // A block of kb kilobytes; false (and no handle) when there is not that much free.
  bool allocate(std::uint16_t kb, std::uint16_t& handle);
  bool release(std::uint16_t handle);
  // False, and nothing moved, for an odd length, an unknown handle or a range outside a
  // block or conventional memory.
  bool move(const XmsMoveBlock& m);

 private:
  ConventionalMemory& low_;
  std::uint32_t capacityKb_;
  mutable std::mutex mu_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks_;
  std::uint32_t usedKb_ = 0;
  std::uint16_t nextHandle_ = 1;
};

}  // namespace zum
