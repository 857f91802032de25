// The CW keyer: three send buffers of element codes and a tick function, run by the
// machine's keyer timer under the interrupt lock, that executes them one after the other,
// keying the transmitter, switching PTT and the sidetone, repeating CQ, timing the paddle's
// elements and capturing each keyed character.
//
// Every operation of the main flow takes the interrupt lock for its whole run, so the tick
// never sees a half-done change; tick() itself expects the lock to be held (the timer
// holds it), and tests may call it directly.
//
// While the keyer is quiescent the machine's timer is parked (no tick runs, the thread
// sleeps). Quiescent: nothing sending (which covers a CQ repeat's wait and the PTT hold),
// no countdown running, no paddle polled on a printer port, no voice message playing, and
// no line left for the transmitter's guard to release. The manual PTT and the Tune key are
// levels the operator holds, not countdowns: they keep nothing awake. Every change of the main
// flow that may give the tick work is made under a Keyer::Change, which resumes the timer
// when it ends; a change made elsewhere (the voice keyer starting a message on its own) is
// followed by wakeTimer().
//
// The tick wakes the key waits (Machine::wakeWaits) whenever something the main flow
// watches moves on: sending starts or ends, the call's slot is passed, the keyer enters the
// next slot of its buffer (the keyboard mode's echo), a paddle character is captured.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "keyer/config.h"
#include "keyer/messages.h"
#include "keyer/morse.h"
#include "logger/qso_record.h"
#include "platform/machine.h"
#include "platform/serial/serial.h"
#include "platform/sound/sound.h"
#include "platform/video.h"

namespace zum {

class Screen;

constexpr int kBufferSlots = 100;
constexpr int kBufferElements = kBufferSlots * kSlotElements;  // 1600
using SendBuffer = std::array<std::uint8_t, kBufferElements>;

// The sidetone frequency.
constexpr int kSidetoneHz = 800;

// What the keyer asks of the voice keyer (all optional). A voice message that starts
// playing other than through these (a voice key pressed) is followed by Keyer::wakeTimer(),
// so the tick sees it and keys PTT.
//
// A message the voice keyer has made ready waits for the keyer to start it (voicePending):
// PTT goes on, and with PTT control the message starts after the PTT lead; once it has been
// heard PTT stays on for the PTT hold. Without PTT control it starts at once and PTT drops
// with its end. A message made ready while PTT is still on (playing or holding) starts at
// once, without a new lead.
struct VoiceHooks {
  std::function<bool()> voicePlaying;    // read on every tick while the voice keyer is on; true while one waits to start
  std::function<bool()> voicePending;    // a message made ready waits for startPending
  std::function<void()> startPending;    // starts it (the lock is held)
  std::function<void()> replayVoice;     // the VoiceStart element
  std::function<void()> prepareCqVoice;  // the phone CQ repeat: voice key 1 of bank 1 loaded and started
  std::function<void()> stopVoice;       // stopKeyer with the voice keyer on
};

class Keyer {
 public:
  // The unit's start: the Morse table (with "zum.cod"), the keying register as the default
  // device (nothing), the random generator.
  // `console`: where a keying port that cannot be opened is told at start-up.
  Keyer(Machine& m, SerialPorts& serial, Speaker& speaker, Console& console, Settings& s);
  ~Keyer();
  Keyer(const Keyer&) = delete;
  Keyer& operator=(const Keyer&) = delete;

  void setScreen(Screen* screen) { screen_ = screen; }
  void setVoiceHooks(VoiceHooks hooks);
  // PTT as the voice keyer's playback stands, at once: the tick does it on every tick, and
  // the voice keyer asks for it the moment a playback is made ready or stops, so that PTT
  // is on (with its lead) before the first sample is heard.
  void followVoice();
  // The operator stopped the voice message: PTT drops now, without its hold.
  void dropVoicePtt();
  // The device that stands for the keying register (tests install a recorder).
  void setKeyingDevice(std::unique_ptr<PortDevice> device);
  PortDevice& keyingDevice() { return *device_; }
  MorseTable& morseTable() { return morse_; }

  // ---- life cycle ----
  // Installs the tick on the machine's timer and registers the exit handler.
  void startKeyer();
  // Takes the tick off the timer; the key line and PTT are released; the voice stops.
  void stopKeyer();
  bool installed() const { return installed_; }
  // After readConfigFile: CQ texts into buffers 1 and 2, the timing of the final speed and
  // weight, the keying device of CWPORT opened (a failure is shown once on the console and
  // the keyer goes on without keying), and the keying register cleared. Returns false when
  // the named device could not be opened.
  bool applyConfig();

  // ---- timing ----
  void setSpeed(int wpm);  // 0 and above 60 ignored
  void setPttDelay(int ms);
  void setPttHold(int ms);
  void speedUp(int col = 48, int row = 3);
  void speedDown(int col = 48, int row = 3);

  // ---- sending ----
  // Text into buffer b, keeping the read position. Texts longer than 99 characters are cut
  // to 99, so the End mark always fits: the text is shortened in front of its closing marks
  // (PTT off ")", repeat "@"), which are kept. A leading ">nn" sets the speed and is removed.
  void renderMessage(int b, std::string_view text);
  // renderMessage(0, text), then sending from its first element.
  void sendText(std::string_view text);
  // An expanded message: as sendText, and the call's position for corrections.
  void sendMessage(const ExpandedMessage& msg);
  // An expanded message over buffer 0 while the read position stays; `sending` is cleared
  // for the rewrite and given its value back.
  void rewriteMessage(const ExpandedMessage& msg);
  void updateCallInBuffer(const QsoRecord& qso);
  void rewindKeyer();
  // The composed stop of the callers: sending off, key line up, PTT off (when asked),
  // callSlot 0 (when asked), buffer 0, rewound, speaker off.
  void stopTransmission(bool releasePtt, bool dropCallSlot);
  void startCqRepeat(const QsoRecord& qso);

  // ---- lines ----
  void setPtt(bool on);
  // The operator's PTT (Alt-/, the yen key): the line inverted; while it is on it stays as
  // the operator set it (the idle guard leaves it alone).
  void togglePtt();
  // Tune: the key line held down by the operator (the idle guard leaves it alone), or up.
  // With PTT control PTT goes on first and the key follows after the PTT lead; at the end
  // the key goes up and PTT follows after its hold (both timed by the tick).
  void tuneKey(bool down);
  // The idle guard, run at the end of every tick and by the callers that want the lines
  // clean at once (Esc on an idle entry line): see releaseIdleLinesLocked.
  void releaseIdleLines();
  void triggerPulse();  // 80h to the keying register for 30 ms
  void writeKeyRegister(std::uint8_t v);
  void swapPaddle();
  void toggleSidetone(int col, int row);
  void setSidetone(bool on);
  void speakerOff();

  // ---- state shared with the tick (each read takes the lock) ----
  bool sending();
  void setSending(bool on);
  int callSlot();
  void setCallSlot(int slot);
  int bufferIndex();
  int readPos();
  int paddleWritePos();
  bool paddleCaptureOn();
  void setPaddleCaptureOn(bool on);
  // The elements of the last completed paddle character (FFh first = none).
  std::array<std::uint8_t, 16> paddleCapture();
  void clearPaddleCapture();
  // The completed character and the capture emptied, in one step; false when none.
  bool takePaddleCapture(std::array<std::uint8_t, 16>& out);

  // Element lengths (the timing of setSpeed).
  int dotTicks() const { return dotTicks_; }
  int dashTicks() const { return dashTicks_; }
  int spaceTicks() const { return spaceTicks_; }
  int charSpaceTicks() const { return charSpaceTicks_; }
  int pttDelayTicks() const { return s_.pttDelayTicks; }
  int cqRepeatTicks() const { return cqRepeatTicks_; }
  void setCqRepeatTicks(int ticks);
  Settings& settings() { return s_; }

  // ---- the tick ----
  void tick();
  // Whether the keyer needs the next tick (the lock is held): false once it is quiescent.
  bool needsTicks();
  // Resumes a parked timer for at least one tick, after a change the tick watches that was
  // made outside a Keyer::Change (the voice keyer started playing). Any thread.
  void wakeTimer();

  // The interrupt lock for a change of the main flow that may give the tick work; when it
  // ends, a parked timer is resumed if the keyer has something to time.
  class Change {
   public:
    explicit Change(Keyer& k);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    Keyer& k_;
    InterruptGuard guard_;
  };

  // ---- for the paddle and keyboard mode (the lock is held by the caller) ----
  SendBuffer& buffer(int b) { return buffers_[static_cast<std::size_t>(b)]; }
  struct Shared;  // the fields the tick shares with the paddle and keyboard mode
  Shared& shared() { return *sh_; }

 private:
  void executeElement();
  void keyDown(int countdown);
  void keyUp();
  void sidetoneOn();
  void setPttLine(bool on);
  void followVoiceLocked();
  void voiceEnded();
  void startPendingVoice();
  bool pttLineOn();
  void releaseIdleLinesLocked();
  bool idleLinesToRelease();  // the guard has a line to release (the lock is held)
  void renderLocked(int b, std::string_view text, int* callSlot);

  Machine& m_;
  SerialPorts& serial_;
  Speaker& speaker_;
  Console& console_;
  Settings& s_;
  Screen* screen_ = nullptr;
  VoiceHooks voice_;
  MorseTable morse_;
  std::unique_ptr<PortDevice> device_;
  std::array<SendBuffer, 3> buffers_{};
  std::unique_ptr<Shared> sh_;
  int dotTicks_ = 0, dashTicks_ = 0, spaceTicks_ = 0, charSpaceTicks_ = 0;
  int cqRepeatTicks_ = 0, voiceRepeatTicks_ = 0;
  std::atomic<bool> installed_{false};  // read by wakeTimer on any thread
  bool speakerSounding_ = false;
  // PTT held for the voice keyer: off, in the lead before a message, on while it plays, or
  // in the hold after it.
  enum class VoicePtt { Off, Lead, On, Hold };
  VoicePtt voicePtt_ = VoicePtt::Off;
  int voicePttLeft_ = 0;  // ticks left of the lead or the hold
  bool manualPtt_ = false;  // PTT on by togglePtt, until the line goes off
  bool tuneKey_ = false;    // the key line held down by tuneKey
  // Tune with PTT control: PTT on in the lead before the key, with the key, or in the hold
  // after it.
  enum class TunePtt { Off, Lead, Keyed, Hold };
  TunePtt tunePtt_ = TunePtt::Off;
  int tunePttLeft_ = 0;
  std::minstd_rand rng_;
  std::shared_ptr<Keyer*> self_;  // the exit handler's way back, empty once destroyed
};

// The keyer state the tick shares with the main flow; every access holds the lock.
struct Keyer::Shared {
  bool sending = false;
  int bufferIndex = 0;
  int readPos = 1;
  std::int32_t countdown = 100;
  int callSlot = 0;
  int repeatCount = 0;
  std::int32_t holdCountdown = 0;
  int paddleWritePos = 1;
  // Where the paddle character being keyed begins in buffer 0: 1, or, for a character keyed
  // while PTT is held after the one before, the place of that hold.
  int paddleCharStart = 1;
  bool paddleReady = true;
  int charCompletion = 0;
  std::array<std::uint8_t, 16> paddleCapture{};
  bool paddleCaptureOn = false;
  Shared() { paddleCapture.fill(0xFF); }
};

}  // namespace zum
