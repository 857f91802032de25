// The radio beside the log. The RIG setting, "model device [bit rate]" (zum.cfg's RIG line,
// or ZUM_RIG in the environment, which wins), opens a link to the radio at start-up that is
// polled on its own thread; the band of the QSO in hand follows the radio from band to band;
// the radio's frequency, or why it is down, stands on the status line; and each QSO is
// logged with the radio's frequency when the radio is on the QSO's band.
//
// A radio whose poll has not come back within a second (a hung CAT link, a stopped rigctld)
// counts as down, "not answering": new QSOs get no frequency and the band does not follow
// until a poll comes back. Quitting never waits for the radio's thread.
//
// Everything here runs on the main thread; only the link's polls run on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logger/qso_record.h"
#include "platform/machine.h"
#include "platform/rig.h"

namespace zum {

class Screen;

// The words of a RIG setting into `spec`: the model number, the device (for a model that
// needs one) and the bit rate; an error text when they are wrong. The device's COM1..COM4
// stand for the serial ports of the port table.
std::optional<std::string> parseRigSetting(Machine& m, std::string_view text, RigSpec& spec);

// A frequency the radio may sensibly give: above 0 and up to 500 GHz.
bool plausibleRadioHz(double hz);

// The status line's text for the radio's state: "RIG 14025.3 kHz" while it is up, "RIG: "
// and the reason while it is down; empty before the first poll.
std::string rigStatusText(const RigStatus& s);

class RigControl {
 public:
  // The status line's place: right of the keyer's speed on row 3.
  static constexpr int kStatusColumn = 57, kStatusRow = 3, kStatusWidth = 23;

  RigControl(Machine& m, RigPort& port, Screen& screen);
  ~RigControl();
  RigControl(const RigControl&) = delete;
  RigControl& operator=(const RigControl&) = delete;

  // Start-up: the radio the setting names, polled from now on. A wrong setting is written
  // on the console (the start-up screen) and waited on, and the logger goes on without a
  // radio; an empty setting means no radio.
  void start(std::string_view setting);
  void stop();
  bool active() const { return link_ != nullptr; }

  // The band the radio moved into since the last call: none while it stays on its band,
  // is outside the six bands, gives no plausible frequency or is down.
  std::optional<std::uint8_t> takeBandChange();
  // The radio's state on the status line, when it changed since it was last drawn.
  void drawStatus();
  // The frequency a QSO on `band` is logged with: the radio's while it is up and on that
  // band, else 0 (unknown).
  QsoFrequency frequencyFor(std::uint8_t band);
  // The radio's frequency in kHz with one decimal ("14025.3") while it is up and gives a
  // plausible one; empty otherwise.
  std::string frequencyKhzText();
  // The radio's frequency in Hz while it is up and gives a plausible one.
  std::optional<double> radioHz();
  // The radio tuned to `hz` on its own thread (its mode left alone); false without a radio.
  bool tune(double hz);
  // When the radio's idle hook is to run next: a poll that has been under way for a while is
  // looked at again when it reaches the second after which the radio counts as not answering.
  Machine::IdleNext nextCheck();

  // The spot the radio stands on, shown on the status line ("spot: JA1ABC") while the radio
  // is up: `near` gives the call of a spot at a frequency in Hz (empty: none).
  void setSpotHint(std::function<std::string(double hz)> near) { spotNear_ = std::move(near); }
  // The call the status line's hint names now (empty: none).
  std::string spotHint();

 private:
  const RigStatus& current();
  // The machine the poll thread wakes, until the link is stopped.
  struct Waker {
    std::mutex mu;
    Machine* machine = nullptr;
    void wake() {
      std::lock_guard<std::mutex> g(mu);
      if (machine) machine->wakeWaits();
    }
  };

  Machine& m_;
  RigPort& port_;
  Screen& screen_;
  std::shared_ptr<RigLink> link_;  // shared with the poll, which may outlive it
  std::shared_ptr<Waker> waker_;
  RigStatus status_;                      // the last status taken from the link
  RigStatus notAnswering_;                // what stands for it while a poll hangs
  bool hanging_ = false;
  std::function<std::string(double)> spotNear_;
  std::optional<std::uint8_t> radioBand_;  // the band the radio was last seen on
  std::string drawn_;                      // what the status line shows
};

}  // namespace zum
