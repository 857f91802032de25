#include "keyer/keyer_subsystems.h"

#include <string>

#include "logger/program.h"

namespace zum {

KeyerSubsystems::KeyerSubsystems(ZumProgram& p)
    : p_(p),
      keyer_(p.machine(), p.machine().serialPorts(), p.machine().speaker(), p.ui().screen.console(), p.state().settings),
      paddle_(p.machine(), p.machine().serialPorts(), p.machine().terminal(), keyer_, p.state().settings),
      menu_(keyer_, p.state().settings, p.ui().screen, p.ui().keyboard, p.ui().editors, p.ui().popups),
      keyboard_(keyer_, p.state().settings, p.ui().screen, p.ui().keyboard, p.ui().popups) {
  keyer_.setScreen(&p.ui().screen);
  // A paddle element ends the exchange the call field was waiting on and the typing stop
  // of a CQ repeat.
  paddle_.setOnElement([this] {
    p_.state().stopCqOnTyping = false;
    p_.entryLine().clearSendPending();
  });
}

KeyerSubsystems::~KeyerSubsystems() {
  paddle_.stop();
  if (keyer_.installed()) keyer_.stopKeyer();
}

void KeyerSubsystems::startKeyer() { keyer_.startKeyer(); }

void KeyerSubsystems::applyConfig() {
  keyer_.applyConfig();
  paddle_.start();
}

void KeyerSubsystems::drawMessageKeys() { menu_.drawMessageKeys(p_.state().current); }

void KeyerSubsystems::stopKeyer() {
  paddle_.stop();
  keyer_.stopKeyer();
}

void KeyerSubsystems::sendCwMessage(int bank, int n, const QsoRecord& qso) {
  if (bank < 1 || bank > 2 || n < 1 || n > 9) return;
  Settings& s = p_.state().settings;
  keyer_.sendMessage(expandMacros(s.cwMessage(bank, n).view(), qso, s));
}

bool KeyerSubsystems::sending() { return keyer_.sending(); }

bool KeyerSubsystems::callSlotOpen() { return keyer_.callSlot() != 0; }

void KeyerSubsystems::updateCallInBuffer(const QsoRecord& qso) { keyer_.updateCallInBuffer(qso); }

void KeyerSubsystems::renderExchange(const QsoRecord& qso, bool dupe) {
  Settings& s = p_.state().settings;
  keyer_.rewriteMessage(expandMacros(s.cwMessage(1, dupe ? 8 : 2).view(), qso, s));
}

void KeyerSubsystems::stopSending(bool releasePtt, bool dropCallSlot) { keyer_.stopTransmission(releasePtt, dropCallSlot); }
void KeyerSubsystems::releaseIdleLines() { keyer_.releaseIdleLines(); }

void KeyerSubsystems::startCqRepeat(const QsoRecord& qso) { keyer_.startCqRepeat(qso); }

void KeyerSubsystems::swapPaddle() { keyer_.swapPaddle(); }

void KeyerSubsystems::speedUp() { keyer_.speedUp(49, 3); }

void KeyerSubsystems::speedDown() { keyer_.speedDown(49, 3); }

void KeyerSubsystems::triggerPulse() { keyer_.triggerPulse(); }

void KeyerSubsystems::togglePtt() { keyer_.togglePtt(); }

void KeyerSubsystems::toggleSidetone() { keyer_.toggleSidetone(45, 3); }

void KeyerSubsystems::drawKeyerStatus() {
  Screen& s = p_.ui().screen;
  const Settings& cfg = p_.state().settings;
  s.WriteAt(45, 3, 0x0F, cfg.sidetoneOn ? "ST" : "  ");
  s.WriteAt(49, 3, 0x0F, std::to_string(cfg.cwSpeed) + " ");
}

void KeyerSubsystems::editMessage(int n) { menu_.editMessage(n); }

void KeyerSubsystems::cwFunctionsMenu() { menu_.cwFunctionsMenu(); }

void KeyerSubsystems::keyboardMode(QsoRecord& qso) { keyboard_.keyboardMode(qso, p_.state().keyboardModeRed); }

bool KeyerSubsystems::paddleCaptureOn() { return keyer_.paddleCaptureOn(); }

void KeyerSubsystems::togglePaddleCapture() {
  keyer_.setPaddleCaptureOn(!keyer_.paddleCaptureOn());
  keyer_.clearPaddleCapture();
}

void KeyerSubsystems::clearPaddleCapture() { keyer_.clearPaddleCapture(); }

bool KeyerSubsystems::takePaddleCapture(PaddleCapture& out) { return keyer_.takePaddleCapture(out); }

std::unique_ptr<Subsystems> makeKeyerSubsystems(ZumProgram& p) { return std::make_unique<KeyerSubsystems>(p); }

}  // namespace zum
