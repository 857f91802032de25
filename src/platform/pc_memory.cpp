#include "platform/pc_memory.h"

#include <algorithm>
#include <cstring>

namespace zum {

ConventionalMemory::ConventionalMemory(std::uint32_t heapStart) : bytes_(kSize, 0), heapStart_(heapStart) {}

std::uint32_t ConventionalMemory::allocate(std::uint32_t n) {
  std::lock_guard lock(mu_);
  if (n == 0) n = 1;
  const std::uint32_t size = (n + 15) & ~15u;
  std::uint32_t at = (heapStart_ + 15) & ~15u;
  for (const auto& [start, len] : blocks_) {
    if (start + len <= at) continue;
    if (start >= at + size) break;
    at = (start + len + 15) & ~15u;
  }
  if (!inside(at, size) || at == 0) return 0;
  blocks_.emplace(at, size);
  return at;
}

void ConventionalMemory::release(std::uint32_t linear) {
  std::lock_guard lock(mu_);
  blocks_.erase(linear);
}

void ConventionalMemory::setHeapStart(std::uint32_t linear) {
  std::lock_guard lock(mu_);
  heapStart_ = linear;
}

bool ConventionalMemory::read(std::uint32_t linear, void* out, std::size_t n) const {
  std::lock_guard lock(mu_);
  if (!inside(linear, n)) return false;
  if (n) std::memcpy(out, bytes_.data() + linear, n);
  return true;
}

bool ConventionalMemory::write(std::uint32_t linear, const void* in, std::size_t n) {
  std::lock_guard lock(mu_);
  if (!inside(linear, n)) return false;
  if (n) std::memcpy(bytes_.data() + linear, in, n);
  return true;
}

bool ConventionalMemory::fill(std::uint32_t linear, std::uint8_t value, std::size_t n) {
  std::lock_guard lock(mu_);
  if (!inside(linear, n)) return false;
  std::memset(bytes_.data() + linear, value, n);
  return true;
}

ExtendedMemory::ExtendedMemory(ConventionalMemory& low, std::uint32_t capacityKb)
    : low_(low), capacityKb_(std::min(capacityKb, kMaxKb)) {}

std::uint16_t ExtendedMemory::freeKb() const {
  std::lock_guard lock(mu_);
  return static_cast<std::uint16_t>(capacityKb_ - usedKb_);
}

bool ExtendedMemory::allocate(std::uint16_t kb, std::uint16_t& handle) {
  std::lock_guard lock(mu_);
  if (kb > capacityKb_ - usedKb_ || nextHandle_ == 0) return false;
  handle = nextHandle_++;
  blocks_[handle].assign(static_cast<std::size_t>(kb) * 1024, 0);
  usedKb_ += kb;
  return true;
}

bool ExtendedMemory::release(std::uint16_t handle) {
  std::lock_guard lock(mu_);
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return false;
  usedKb_ -= static_cast<std::uint32_t>(it->second.size() / 1024);
  blocks_.erase(it);
  return true;
}

bool ExtendedMemory::move(const XmsMoveBlock& m) {
  std::lock_guard lock(mu_);
  if (m.length % 2 != 0) return false;
  auto block = [&](std::uint16_t h, std::uint32_t offset) -> std::uint8_t* {
    auto it = blocks_.find(h);
    if (it == blocks_.end() || offset > it->second.size() || m.length > it->second.size() - offset) return nullptr;
    return it->second.data() + offset;
  };
  if (m.sourceHandle != 0 && m.destHandle != 0) {
    std::uint8_t* from = block(m.sourceHandle, m.sourceOffset);
    std::uint8_t* to = block(m.destHandle, m.destOffset);
    if (!from || !to) return false;
    std::memmove(to, from, m.length);
    return true;
  }
  if (m.sourceHandle != 0) {
    std::uint8_t* from = block(m.sourceHandle, m.sourceOffset);
    return from && low_.write(ConventionalMemory::linearOf(m.destOffset), from, m.length);
  }
  if (m.destHandle != 0) {
    std::uint8_t* to = block(m.destHandle, m.destOffset);
    return to && low_.read(ConventionalMemory::linearOf(m.sourceOffset), to, m.length);
  }
  std::vector<std::uint8_t> tmp(m.length);
  return low_.read(ConventionalMemory::linearOf(m.sourceOffset), tmp.data(), tmp.size()) &&
         low_.write(ConventionalMemory::linearOf(m.destOffset), tmp.data(), tmp.size());
}

}  // namespace zum
