#include "voice/voice_subsystems.h"

#include "logger/program.h"

namespace zum {

VoiceParts::VoiceParts(ZumProgram& p, KeyerSubsystems& keyer)
    : keyer_(keyer),
      voice_(p.machine(), p.machine().bus(), p.machine().soundCard(), p.state().settings, p.ui().screen, p.ui().keyboard, p.ui().popups) {
  Keyer& k = keyer_.keyer();
  voice_.setDrawMessageKeys([&keyer](const QsoRecord& q) { keyer.menu().drawMessageKeys(q); });
  voice_.setPlaybackChanged([&k] { k.followVoice(); });
  voice_.setKeyerStartsPlayback(true);
  VoiceHooks hooks;
  hooks.voicePlaying = [this] { return voice_.VoicePlaying(); };
  hooks.voicePending = [this] { return voice_.VoicePending(); };
  hooks.startPending = [this] { voice_.StartPending(); };
  hooks.replayVoice = [this] { voice_.ReplayVoice(); };
  hooks.prepareCqVoice = [this] { voice_.PrepareCqVoice(); };
  hooks.stopVoice = [this] { voice_.StopVoice(); };
  k.setVoiceHooks(std::move(hooks));
}

VoiceParts::~VoiceParts() {
  // The keyer's tick may still run: it lets go of the voice keyer before it goes.
  keyer_.keyer().setVoiceHooks({});
  voice_.setPlaybackChanged({});
}

void VoiceParts::stopVoice() {
  voice_.StopVoice();
  keyer_.keyer().setSending(false);
  keyer_.keyer().dropVoicePtt();  // the operator's stop: no hold
}

void VoiceParts::playVoiceMessage(int bank, int n) {
  // A voice key during the voice CQ repeat plays its message once and ends the repeat, as a
  // typed character ends a CW repeat; PTT stays with the voice keyer.
  Keyer& k = keyer_.keyer();
  if (k.sending()) k.stopTransmission(false, true);
  voice_.PlayVoiceKeyOfBank(bank, n);
}

std::unique_ptr<Subsystems> makeVoiceSubsystems(ZumProgram& p) { return std::make_unique<WithVoice<KeyerSubsystems>>(p); }

}  // namespace zum
