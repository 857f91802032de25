#include "voice/sound_blaster.h"

#include <optional>
#include <string>

namespace zum {

namespace {

// How often DspWrite and DspRead look at their status bit before they give up: a card that
// never gets ready must not hang the program (far more than any card needs).
constexpr int kStatusPolls = 65536;

// The text read as a number, decimal or (as with a "$" in front) hexadecimal; nothing when
// it is not one or exceeds `max`.
std::optional<std::uint32_t> numberOf(std::string_view t, bool hex, std::uint32_t max) {
  const int base = hex ? 16 : 10;
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    if (v > max) return std::nullopt;
  }
  return v;
}

}  // namespace

bool parseBlasterSettings(std::string_view text, BlasterSettings& out) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto field = [&](char letter, bool hex, std::uint32_t max) -> std::uint32_t {
    std::size_t at = upper.find(letter);
    if (at == std::string::npos) return 255;
    std::string_view rest = std::string_view(upper).substr(at + 1);
    rest = rest.substr(0, rest.find(' '));
    return numberOf(rest, hex, max).value_or(255);
  };
  out.A = static_cast<std::uint16_t>(field('A', true, 0xFFFF));
  out.I = static_cast<std::uint8_t>(field('I', false, 255));
  out.D = static_cast<std::uint8_t>(field('D', false, 255));
  out.H = static_cast<std::uint8_t>(field('H', false, 255));
  return !text.empty() && out.A != 255 && out.I != 255 && out.D != 255 && out.H != 255;
}

SoundBlaster::SoundBlaster(Machine& m, PcBus& bus, SoundCard& card, IoPorts* ports)
    : m_(m), pcBus_(bus), sound_(card), override_(ports), bus_(bus.io), self_(std::make_shared<SoundBlaster*>(this)) {
  handlerVector_ = makeInterruptVector([this] { SbInterruptHandler(); });
}

SoundBlaster::~SoundBlaster() {
  *self_ = nullptr;
  if (card_ == nullptr) return;
  // The exit handler's work, without waiting: this may run while the program unwinds.
  if (installed()) SbExitHandler();
  SetBlockHandler({});
  if (dma_.block != 0) lowMemory().release(dma_.block);
}

bool SoundBlaster::ReadBlasterSettings(BlasterSettings& out) {
  out = BlasterSettings{};
  return parseBlasterSettings(sound_.blasterVariable(), out);
}

void SoundBlaster::DspWrite(std::uint8_t v) {
  for (int i = 0; i < kStatusPolls; ++i) {
    if ((ports().in(static_cast<std::uint16_t>(base_ + 0x0C)) & 0x80) == 0) {
      ports().out(static_cast<std::uint16_t>(base_ + 0x0C), v);
      return;
    }
  }
}

std::uint8_t SoundBlaster::DspRead() {
  for (int i = 0; i < kStatusPolls; ++i) {
    if (ports().in(static_cast<std::uint16_t>(base_ + 0x0E)) & 0x80) return ports().in(static_cast<std::uint16_t>(base_ + 0x0A));
  }
  return 0xFF;
}

bool SoundBlaster::DspReset() {
  ports().out(static_cast<std::uint16_t>(base_ + 0x06), 1);
  m_.delay(1);
  ports().out(static_cast<std::uint16_t>(base_ + 0x06), 0);
  for (int i = 0; i < 100; ++i)
    if (DspRead() == 0xAA) return true;
  return false;
}

bool SoundBlaster::SbInit(std::uint16_t base, std::uint8_t irq, std::uint8_t dma16, SoundDirection dir, int rate) {
  if (card_ == nullptr) {
    SoundCardJumpers j;
    j.base = base;
    j.irq = irq;
    j.dma16 = dma16;
    card_ = &sound_.pcSound(j);
  }
  {
    InterruptGuard lock(m_.interruptLock());
    base_ = base;
  }
  if (!DspReset()) return false;

  InterruptGuard lock(m_.interruptLock());
  irq_ = irq;
  vector_ = irq < 8 ? irq + 8 : irq + 0x68;
  picCommand_ = irq < 8 ? 0x20 : 0xA0;
  picMask_ = static_cast<std::uint16_t>(picCommand_ + 1);
  irqBit_ = static_cast<std::uint8_t>(1 << (irq % 8));
  const int ch = dma16 - 4;
  dmaAddress_ = static_cast<std::uint16_t>(0xC0 + ch * 4);
  dmaCount_ = static_cast<std::uint16_t>(0xC2 + ch * 4);
  dmaPage_ = dma16 == 5 ? 0x8B : dma16 == 6 ? 0x89 : 0x8A;
  dmaMaskValue_ = static_cast<std::uint8_t>(ch + 4);
  dmaUnmaskValue_ = static_cast<std::uint8_t>(ch);
  dmaMode_ = static_cast<std::uint8_t>((dir == SoundDirection::Playback ? 0x58 : 0x54) + ch);
  direction_.store(dir);
  rate_ = rate;

  ports().out(picMask_, static_cast<std::uint8_t>(ports().in(picMask_) | irqBit_));
  InterruptController& pic = pcBus_.pic;
  if (!installed_) savedVector_ = pic.getVector(vector_);
  pic.setVector(vector_, handlerVector_);
  ports().out(picMask_, static_cast<std::uint8_t>(ports().in(picMask_) & ~irqBit_));
  installed_ = true;
  return true;
}

void SoundBlaster::SbStart(std::int32_t samples) {
  transferDone_.store(false);
  remainingSamples_.store(samples);
  currentHalf_.store(1);

  IoPorts& p = ports();
  p.out(0xD4, dmaMaskValue_);
  p.out(0xD8, 0);
  p.out(0xD6, dmaMode_);
  p.out(dmaAddress_, static_cast<std::uint8_t>(dma_.wordAddress & 0xFF));
  p.out(dmaAddress_, static_cast<std::uint8_t>(dma_.wordAddress >> 8));
  p.out(dmaCount_, 511 & 0xFF);  // 512 words - 1
  p.out(dmaCount_, 511 >> 8);
  p.out(dmaPage_, dma_.page);
  p.out(0xD4, dmaUnmaskValue_);

  const bool out = direction_.load() == SoundDirection::Playback;
  DspWrite(out ? 0x41 : 0x42);
  DspWrite(static_cast<std::uint8_t>(rate_ >> 8));
  DspWrite(static_cast<std::uint8_t>(rate_ & 0xFF));
  DspWrite(out ? 0xB6 : 0xBE);
  DspWrite(0x10);  // mono, signed
  DspWrite(255);   // block length 256 samples - 1, low byte first
  DspWrite(0);
}

void SoundBlaster::SetBlockHandler(std::function<void()> handler) {
  InterruptGuard lock(m_.interruptLock());
  blockHandler_ = std::move(handler);
}

void SoundBlaster::SbInterruptHandler() {
  if (blockHandler_) blockHandler_();
  if (remainingSamples_.load() > 0) {
    remainingSamples_.fetch_sub(256);
  } else {
    transferDone_.store(true);
    m_.wakeWaits();  // news for a wait that watches the transfer
    DspWrite(0xD9);  // end the auto-initialised transfer after the current block
  }
  currentHalf_.store(currentHalf_.load() == 1 ? 2 : 1);
  ports().in(static_cast<std::uint16_t>(base_ + 0x0F));
  ports().out(0x20, 0x20);
  if (irq_ > 7) ports().out(0xA0, 0x20);
}

void SoundBlaster::restoreVectorLocked() {
  if (!installed_) return;
  ports().out(picMask_, static_cast<std::uint8_t>(ports().in(picMask_) | irqBit_));
  pcBus_.pic.setVector(vector_, savedVector_);
  installed_ = false;
}

void SoundBlaster::SbShutdown() {
  if (card_ == nullptr) return;
  {
    InterruptGuard lock(m_.interruptLock());
    restoreVectorLocked();
  }
  DspReset();
}

std::uint32_t SoundBlaster::AllocDmaBuffer() {
  std::uint32_t block = lowMemory().allocate(2048);
  if (block == 0) m_.exitProgram(0);
  std::uint32_t linear = block;
  // The upper half when the lower one would run into a 128 KB boundary.
  if ((linear / 2) % 65536 + 512 >= 65536) linear += 1024;
  InterruptGuard lock(m_.interruptLock());
  dma_.block = block;
  dma_.linear = linear;
  dma_.page = static_cast<std::uint8_t>(linear / 65536);
  dma_.wordAddress = static_cast<std::uint16_t>((linear / 2) % 65536);
  return ConventionalMemory::farPointer(linear);
}

void SoundBlaster::FreeDmaBuffer(std::uint32_t& buffer) {
  buffer = 0;
  InterruptGuard lock(m_.interruptLock());
  if (dma_.block != 0) lowMemory().release(dma_.block);
  dma_ = DmaBuffer{};
}

void SoundBlaster::SbExitHandler() {
  if (card_ == nullptr) return;
  ports().out(0x20, 0x20);
  DspWrite(0xD5);  // pause the 16-bit transfer
  ports().out(0xD4, dmaMaskValue_);
  InterruptGuard lock(m_.interruptLock());
  restoreVectorLocked();
}

void SoundBlaster::registerExitHandler() {
  std::weak_ptr<SoundBlaster*> self = self_;
  m_.addExitHandler([self] {
    if (auto p = self.lock(); p && *p) (*p)->SbExitHandler();
  });
}

bool SoundBlaster::installed() const {
  InterruptGuard lock(m_.interruptLock());
  return installed_;
}

// ---------------------------------------------------------------- extended memory

// Always there: the machine's extended memory stands for the XMS driver.
bool SoundBlaster::XmsInit() { return true; }

std::uint16_t SoundBlaster::XmsFreeKb() { return sound_.extendedMemory().freeKb(); }

bool SoundBlaster::XmsAlloc(std::uint16_t kb, std::uint16_t& handle) { return sound_.extendedMemory().allocate(kb, handle); }

void SoundBlaster::XmsFree(std::uint16_t handle) { sound_.extendedMemory().release(handle); }

void SoundBlaster::XmsMove(const XmsMoveBlock& move) { sound_.extendedMemory().move(move); }

}  // namespace zum
