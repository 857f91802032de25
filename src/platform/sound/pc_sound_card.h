// The sound room's card as the machines fit it: the card model on the bus, built on first
// use with its backend, conventional memory for its DMA buffer and extended memory. The
// backend is sample files when ZUM_SOUND_OUT or ZUM_SOUND_IN is set; a machine adds its own
// device (the terminal machine's ALSA device, a test's recorder) by overriding makeBackend.
#pragma once

#include <memory>

#include "platform/sound/sound.h"

namespace zum {

class Machine;
class SoundBackend;
struct PcBus;

class PcSoundCard : public SoundCard {
 public:
  // `m` gives the environment, the files, the clock and the interrupt lock.
  PcSoundCard(Machine& m, PcBus& bus);
  ~PcSoundCard() override;
  PcSoundCard(const PcSoundCard&) = delete;
  PcSoundCard& operator=(const PcSoundCard&) = delete;

  std::string blasterVariable() override;
  PcSound& pcSound(const SoundCardJumpers& jumpers) override;
  PcSound* pcSoundIfBuilt() override { return card_.get(); }
  ConventionalMemory& conventionalMemory() override;
  ExtendedMemory& extendedMemory() override;

 protected:
  // The card's backend, asked for once: the sample files when set, else null (no card).
  virtual std::unique_ptr<SoundBackend> makeBackend();
  // True: the card runs its blocks on a thread of its own in real time; false: the machine
  // runs them as its clock advances.
  virtual bool inRealTime() { return false; }
  Machine& machine() { return m_; }

 private:
  void makeBackendOnce();
  Machine& m_;
  PcBus& bus_;
  // Declared in the order they are built; each one uses those before it.
  std::unique_ptr<ConventionalMemory> lowMemory_;
  std::unique_ptr<SoundBackend> backend_;
  bool backendMade_ = false, haveDevice_ = false;
  std::unique_ptr<PcSound> card_;
  std::unique_ptr<ExtendedMemory> xms_;
};

}  // namespace zum
