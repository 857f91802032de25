// The keyer's side of the seam between the entry line and the subsystems: the live CW
// keyer, its paddle, its menu and keyboard mode, built on a program.
//
// The program's start-up calls, in order: startKeyer() (the tick on the timer, the exit
// handler that takes it off again on every way out), readConfigFile, applyConfig() (CQ
// texts, timing, the CWPORT and PADDLE devices, the paddle poll on the idle call), the
// command line; stopKeyer() at the confirmed quit and on Esc at the log name prompt.
// Other subsystems derive from this class or forward to it.
#pragma once

#include "keyer/cw_menu.h"
#include "keyer/keyboard_mode.h"
#include "keyer/keyer.h"
#include "keyer/paddle.h"
#include "logger/subsystems.h"

namespace zum {

class ZumProgram;

class KeyerSubsystems : public Subsystems {
 public:
  explicit KeyerSubsystems(ZumProgram& p);
  ~KeyerSubsystems() override;

  Keyer& keyer() { return keyer_; }
  Paddle& paddle() { return paddle_; }
  CwMenu& menu() { return menu_; }

  void startKeyer() override;
  void applyConfig() override;
  void drawMessageKeys() override;
  void stopKeyer() override;

  void sendCwMessage(int bank, int n, const QsoRecord& qso) override;
  bool sending() override;
  bool callSlotOpen() override;
  void updateCallInBuffer(const QsoRecord& qso) override;
  void renderExchange(const QsoRecord& qso, bool dupe) override;
  void stopSending(bool releasePtt, bool dropCallSlot) override;
  void releaseIdleLines() override;
  void startCqRepeat(const QsoRecord& qso) override;
  void swapPaddle() override;
  void speedUp() override;
  void speedDown() override;
  void triggerPulse() override;
  void togglePtt() override;
  void toggleSidetone() override;
  void drawKeyerStatus() override;
  void editMessage(int n) override;
  void cwFunctionsMenu() override;
  void keyboardMode(QsoRecord& qso) override;

  bool paddleCaptureOn() override;
  void togglePaddleCapture() override;
  void clearPaddleCapture() override;
  bool takePaddleCapture(PaddleCapture& out) override;

 private:
  ZumProgram& p_;
  Keyer keyer_;
  Paddle paddle_;
  CwMenu menu_;
  KeyboardMode keyboard_;
};

// The factory for runZum: the keyer's subsystems.
std::unique_ptr<Subsystems> makeKeyerSubsystems(ZumProgram& p);

}  // namespace zum
