// The band map window (Alt-D on the entry line): the spots of the band the radio is on (the
// entry line's band without a radio), one line each by frequency -- kHz, call, age in
// minutes, spotter, and the call's mark -- with the spot nearest the radio's frequency
// highlighted and kept in view as the radio is tuned. Up/Down move the highlight, Page
// Up/Down a page, Tab switches between this band and all bands, Enter picks the spot, Esc
// leaves. The window follows new spots, the radio and the spots' ages while it is open.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packet/band_map.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

// How a spot's call stands in the log: a new prefix, a dupe on the spot's band, or worked by
// another position of the station (its name in `position`).
struct SpotMarkOfCall {
  enum Kind { None, NewPrefix, Dupe, OtherPosition } kind = None;
  std::string position;
};

class BandMapWindow {
 public:
  static constexpr int kLeft = 1, kTop = 3, kRight = 80, kBottom = 23;
  static constexpr int kListRow = 5, kRows = 18;  // rows 5..22 under the heading on row 4
  // Row attributes: a plain spot, a new prefix's call and mark, a dupe (dim), another
  // position's QSO; the highlighted row has a blue background.
  static constexpr std::uint8_t kPlainAttr = 0x07, kNewAttr = 0x0E, kDupeAttr = 0x08, kOtherAttr = 0x03,
                                kHighlight = 0x10, kHeadAttr = 0x0B;

  using Marks = std::function<SpotMarkOfCall(const MapSpot&)>;
  using RadioHz = std::function<std::optional<double>()>;

  BandMapWindow(Machine& m, Screen& screen, Keyboard& keyboard, Popups& popups, const BandMap& map);

  // Runs the window over the entry line, whose QSO is on `entryBand`; the spot Enter picked,
  // none after Esc. `maxAge`: the SPOTAGE in seconds.
  std::optional<MapSpot> run(std::uint8_t entryBand, std::int64_t maxAge, const Marks& marks, const RadioHz& radioHz);

  // The parts of run: the window opened and drawn (the highlight on the radio), and closed.
  void open(std::uint8_t entryBand, std::int64_t maxAge, const Marks& marks, const RadioHz& radioHz);
  void close();
  // One drawing of the open window as it stands at `now` (what run does on every change).
  void draw(std::int64_t now);
  // The highlight onto the spot nearest `hz` (and the list scrolled to it).
  void followRadio(double hz);
  bool allBands() const { return allBands_; }

 private:
  void refresh(std::int64_t now);  // the list anew, the highlight kept on its spot
  void select(std::size_t i);
  void drawRow(int row, const MapSpot* s, bool highlighted, std::int64_t now);
  void drawFooter();
  int shownBand() const;

  Machine& m_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  const BandMap& map_;
  bool allBands_ = false;  // kept from one opening to the next

  // while it runs
  const Marks* marks_ = nullptr;
  std::uint8_t entryBand_ = 0;
  std::optional<double> radioHz_;
  std::int64_t maxAge_ = 0;
  std::vector<const MapSpot*> list_;
  std::size_t selected_ = 0, top_ = 0;
  std::string selectedCall_;
  int selectedBand_ = -1;
};

}  // namespace zum
