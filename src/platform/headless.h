// The headless machine of the tests: video memory read cell by cell, a queue of scripted
// keys and pauses, a clock the test sets and advances, and recorders for the speaker.
// When the program waits for a key and the queue is empty the run ends with KeysExhausted,
// so a test never hangs. Its key waits are deterministic: a scripted pause passes up to the
// earliest deadline the idle hooks asked for (whole when they asked none), or until a timer
// tick wakes the waits; a wake (wakeWaits, a mouse report) ends the next wait without time
// passing.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/link/net_link.h"
#include "platform/machine.h"
#include "platform/rig.h"
#include "platform/serial/pc_serial_ports.h"
#include "platform/sound/pc_sound_card.h"
#include "platform/term/term.h"

namespace zum {

class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("headless key queue ran dry while the program waited") {}
};

class HeadlessMachine : public Machine, public Terminal, public Speaker {
 public:
  explicit HeadlessMachine(std::vector<std::string> args = {}, const std::filesystem::path& base = ".");
  ~HeadlessMachine() override;

  // ---- script ----
  void pushKey(std::uint16_t code, bool shift = false);
  void pushKeys(const std::vector<std::uint16_t>& codes);
  // Plain characters as their key codes (letters, digits, blank, Enter for '\r', ...).
  void typeText(std::string_view text);
  // The program's time moves on by ms while it waits for the next key.
  void pushPause(int ms);
  // When the program next looks for a key at this point of the script: `action` runs (to
  // change a paddle contact, to note the moment), or the signal ends the program as the
  // terminal machine ends it (exit code 128 + signal, exit handlers run).
  void pushAction(std::function<void()> action);
  void pushSignal(int signal);
  std::size_t keysLeft() const;
  void setCapsLock(bool on) { capsLock_ = on; }
  void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void setFreeHeap(std::uint64_t bytes) { freeHeap_ = bytes; }
  void setNow(const DateTime& t);
  // The clock's local time less UTC, in minutes. The headless PC runs on Japan time (+540)
  // unless a test sets another zone.
  void setUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }
  void advanceMicros(std::int64_t us);  // runs the timer ticks that fall due

  // ---- what the program did ----
  struct ToneEvent {
    std::int64_t micros;
    int hz;  // 0: off
  };
  const std::vector<ToneEvent>& tones() const { return tones_; }
  int bells() const { return bells_; }
  // The ticks of the timer's grid passed since startTimer, parked ones included (the keyer
  // tests' clock), and the ticks that ran.
  std::uint64_t timerTicks() const { return gridTicks_; }
  std::uint64_t timerTicksRun() const { return ticksRun_; }
  bool timerRunning() const { return static_cast<bool>(timer_); }
  bool timerParked() const { return timerParked_.load(); }
  // Wakes of the key waits (wakeWaits calls) so far.
  std::uint64_t wakes() const { return wakes_.load(); }
  // The screen as text, one line a row (bytes as they are, for code page 932 comparisons).
  std::string row(int row) const;
  std::string text(int col, int row, int len) const;
  // The screen as the terminal showed it at the last display update (what the operator
  // sees while the program waits).
  std::string shownText(int col, int row, int len) const;
  // The recorder behind the keying port the program opened at `path` (null: none); its
  // clock is the machine's.
  PortRecorder* portRecorder(const std::string& path);
  // Paths whose open fails, as a missing or busy device would.
  void failPort(const std::string& path) { failingPorts_.push_back(path); }
  // The radio the program opens: by default the hamlib backend of its RIG setting (hamlib's
  // dummy radio, model 1, runs in-process); a test may give one of its own instead.
  void setRig(std::shared_ptr<RigDevice> rig) { rig_ = std::move(rig); }
  RigDevice* rig() const { return rig_.get(); }  // the radio opened (or given); null: none
  // A mouse report: the buttons held now (it wakes the key waits, as a report does).
  void setMouseButtons(int buttons);
  // The sound card's backend (before the card is first used); without one, sample files
  // when ZUM_SOUND_OUT or ZUM_SOUND_IN is set, else no card. `realTime`: the card runs its
  // blocks on its own thread in real time (benchmarks) instead of by this machine's clock.
  void setSoundBackend(std::unique_ptr<SoundBackend> backend, bool realTime = false);
  // The far end of the serial line the program opens at `path` (made on first use). Every
  // turn of a key wait pumps it. Other paths fail as a missing device does, unless
  // useSerialDevices() lets them open the real device (a test's pseudo-terminal).
  std::shared_ptr<LineStandIn> serialStandIn(const std::string& path);
  void useSerialDevices(bool on) { realSerial_ = on; }
  void pumpSerialStandIns();

  // ---- Machine ----
  void waitUntil(std::int64_t deadlineMicros) override;
  void wakeWaits() override;
  bool waitForDevice(const std::function<bool()>& ready, std::int64_t deadlineMicros) override;
  DateTime now() override;
  std::int64_t monotonicMicros() override { return micros_; }
  void delay(int ms) override;
  void startTimer(std::function<bool()> tick) override;
  void resumeTimer() override;
  void stopTimer() override;
  std::string getEnv(std::string_view name) override;
  std::uint64_t freeHeapBytes() override { return freeHeap_; }

  // ---- its parts: the terminal and the speaker are its own, the devices its rooms' ----
  Terminal& terminal() override { return *this; }
  Speaker& speaker() override { return *this; }
  SerialPorts& serialPorts() override;
  SoundCard& soundCard() override;
  RigPort& rigPort() override;
  StationLinks& stationLinks() override { return links_; }

  // ---- Terminal ----
  bool keyAvailable() override;
  std::uint16_t readKey() override;
  bool shiftPressed() override { return lastShift_; }
  bool capsLockOn() override { return capsLock_; }
  void updateDisplay() override { shown_ = video(); }
  std::uint8_t mouseButtons() override { return static_cast<std::uint8_t>(mouseButtons_); }
  void bell() override { ++bells_; }

  // ---- Speaker ----
  void sound(int hz) override;
  void noSound() override;

 protected:
  void writeErrorReport(const std::string& text) override { report_ = text; }

 private:
  // The serial room with the recorders and stand-ins in place of the devices, the sound
  // card with the test's backend.
  class Serial;
  class Sound;
  // The radio the test gave (else hamlib's), polled on the program's thread whenever the
  // clock passes a period.
  class Rig;
  struct Scripted {
    bool pause;
    std::uint16_t code;
    bool shift;
    std::int64_t micros;  // of a pause, still to pass
    std::function<void()> action = {};
    int signal = 0;
  };
  // Runs the actions and signals at the front of the script.
  void serviceScript();
  // Moves the clock towards `target`, running the ticks due; stops early at a tick that woke
  // the waits when `untilWoken`.
  void advanceTo(std::int64_t target, bool untilWoken);
  std::int64_t dueOfTick(std::uint64_t n) const;  // the moment of tick n of the grid
  void catchUpGrid(std::int64_t until);
  std::deque<Scripted> script_;
  bool capsLock_ = true;
  bool lastShift_ = false;
  std::map<std::string, std::string, std::less<>> env_;
  std::uint64_t freeHeap_ = 400000;
  std::int64_t epochSeconds_ = 0;  // local time at micros_ == 0, as seconds since 1970
  int utcOffsetMinutes_ = 540;
  std::int64_t micros_ = 0;
  std::function<bool()> timer_;
  std::int64_t timerStartMicros_ = 0;
  std::uint64_t gridTicks_ = 0, ticksRun_ = 0;
  // Parked: set by a tick, cleared by resumeTimer (which another thread may call).
  std::atomic<bool> timerParked_{false};
  bool gridLeftBehind_ = false;  // the grid went on while the timer was parked
  std::atomic<bool> woken_{false};
  std::atomic<std::uint64_t> wakes_{0};
  // Turns of the key waits in a row that let no time pass (hooks with work at once).
  std::uint64_t idleSpins_ = 0;
  std::vector<ToneEvent> tones_;
  int bells_ = 0;
  std::string report_;
  std::map<std::string, std::shared_ptr<PortRecorder>> ports_;
  std::vector<std::string> failingPorts_;
  std::shared_ptr<RigDevice> rig_;
  std::function<void()> poll_;
  std::int64_t pollPeriodMicros_ = 0, nextPollMicros_ = 0;
  int mouseButtons_ = 0;
  std::map<std::string, std::shared_ptr<LineStandIn>> standIns_;
  bool realSerial_ = false;
  std::unique_ptr<Serial> serial_;
  VideoMemory shown_{};
  std::unique_ptr<SoundBackend> soundBackend_;
  bool soundRealTime_ = false;
  std::unique_ptr<Sound> sound_;
  std::unique_ptr<Rig> rigPort_;
  NatsStationLinks links_;
};

}  // namespace zum
