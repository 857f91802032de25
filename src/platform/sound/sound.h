// The sound room's parts of the machine, as the subsystems that use them see them: the sound
// card with the memory it works with (the voice keyer's), and the PC speaker (the dupe tone,
// the keyer's sidetone).
#pragma once

#include <string>

namespace zum {

class ConventionalMemory;
class ExtendedMemory;
class PcSound;
struct SoundCardJumpers;

class SoundCard {
 public:
  virtual ~SoundCard() = default;
  // The BLASTER variable's stand-in: the environment's own when set; otherwise
  // "A220 I5 D1 H5" when the machine has a sound device (or sample files), else empty.
  virtual std::string blasterVariable() = 0;
  // The PC around the sound card (its ports, DMA channel, interrupt line on the bus), built
  // on first use with the card set as `jumpers` says; later calls return that one.
  virtual PcSound& pcSound(const SoundCardJumpers& jumpers) = 0;
  virtual PcSound* pcSoundIfBuilt() = 0;
  virtual ConventionalMemory& conventionalMemory() = 0;
  // Extended memory; ZUM_XMS_KB sets its capacity in KB (default and most: 65535).
  virtual ExtendedMemory& extendedMemory() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void sound(int hz) = 0;
  virtual void noSound() = 0;
  // The keyer's sidetone (0: off), called from the keyer's tick. Unlike sound(), it stays
  // silent where there is no sound device.
  virtual void sidetone(int hz) { hz ? sound(hz) : noSound(); }
};

}  // namespace zum
