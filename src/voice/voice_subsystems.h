// The voice keyer behind the program's subsystem seam: SOUND ON, F1-F8 and Shift-F1-F8 in
// phone mode, Esc, /CW, and the keyer's voice CQ repeat with PTT following the playback.
// `WithVoice<Base>` adds it to the keyer's subsystems (or anything derived from them):
// WithTools<WithVoice<KeyerSubsystems>> is the whole logger.
#pragma once

#include <type_traits>

#include "keyer/keyer_subsystems.h"
#include "voice/voice_memories.h"

namespace zum {

class ZumProgram;

// The voice memories wired to a program and its keyer: the keyer's voice hooks (the CQ
// repeat's elements, PTT following VoicePlaying) for as long as it lives.
class VoiceParts {
 public:
  VoiceParts(ZumProgram& p, KeyerSubsystems& keyer);
  ~VoiceParts();
  VoiceParts(const VoiceParts&) = delete;
  VoiceParts& operator=(const VoiceParts&) = delete;

  VoiceMemories& voice() { return voice_; }
  void stopVoice();  // and the keyer's `sending` cleared
  void playVoiceMessage(int bank, int n);

 private:
  KeyerSubsystems& keyer_;
  VoiceMemories voice_;
};

template <typename Base = KeyerSubsystems>
class WithVoice : public Base {
  static_assert(std::is_base_of_v<KeyerSubsystems, Base>);

 public:
  explicit WithVoice(ZumProgram& p) : Base(p), voice_(p, *this) {}

  VoiceMemories& voice() { return voice_.voice(); }

  bool enableVoiceKeyer() override { return voice_.voice().EnableVoiceKeyer(); }
  void loadVoiceMemories() override { voice_.voice().LoadVoiceMemories(); }
  bool voicePlaying() override { return voice_.voice().VoicePlaying(); }
  void playVoiceMessage(int bank, int n) override { voice_.playVoiceMessage(bank, n); }
  void stopVoice() override { voice_.stopVoice(); }
  void recordVoiceMessage(int n, const QsoRecord& qso) override { voice_.voice().RecordVoiceKey(n, qso); }

 private:
  VoiceParts voice_;
};

// The factory for runZum: the keyer with the voice keyer.
std::unique_ptr<Subsystems> makeVoiceSubsystems(ZumProgram& p);

}  // namespace zum
