#include "platform/sound/pc_sound_card.h"

#include <chrono>

#include "platform/machine.h"
#include "platform/pc_bus.h"
#include "platform/pc_memory.h"
#include "platform/sound/sound_backends.h"
#include "platform/sound/sound_card.h"

namespace zum {

PcSoundCard::PcSoundCard(Machine& m, PcBus& bus) : m_(m), bus_(bus) {}

PcSoundCard::~PcSoundCard() = default;

std::unique_ptr<SoundBackend> PcSoundCard::makeBackend() {
  std::string out = m_.getEnv("ZUM_SOUND_OUT"), in = m_.getEnv("ZUM_SOUND_IN");
  if (out.empty() && in.empty()) return nullptr;
  return std::make_unique<FileSoundBackend>(out.empty() ? out : m_.files().resolve(out).string(),
                                            in.empty() ? in : m_.files().resolve(in).string());
}

void PcSoundCard::makeBackendOnce() {
  if (backendMade_) return;
  backend_ = makeBackend();
  backendMade_ = true;
  haveDevice_ = backend_ != nullptr;
}

std::string PcSoundCard::blasterVariable() {
  std::string env = m_.getEnv("BLASTER");
  if (!env.empty()) return env;
  makeBackendOnce();
  return haveDevice_ ? "A220 I5 D1 H5" : "";
}

ConventionalMemory& PcSoundCard::conventionalMemory() {
  if (!lowMemory_) lowMemory_ = std::make_unique<ConventionalMemory>();
  return *lowMemory_;
}

PcSound& PcSoundCard::pcSound(const SoundCardJumpers& jumpers) {
  if (!card_) {
    makeBackendOnce();
    const bool realTime = inRealTime();
    PcSound::Clock clock = [this] { return m_.monotonicMicros(); };
    if (realTime) {
      clock = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
      };
    }
    card_ = std::make_unique<PcSound>(m_.interruptLock(), bus_, conventionalMemory(), std::move(clock), std::move(backend_), jumpers);
    if (realTime) card_->startPump();
  }
  return *card_;
}

ExtendedMemory& PcSoundCard::extendedMemory() {
  if (!xms_) {
    std::uint32_t kb = ExtendedMemory::kMaxKb;
    std::string v = m_.getEnv("ZUM_XMS_KB");
    if (!v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos) kb = static_cast<std::uint32_t>(std::stoul(v));
    xms_ = std::make_unique<ExtendedMemory>(conventionalMemory(), kb);
  }
  return *xms_;
}

}  // namespace zum
