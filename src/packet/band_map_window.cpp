/*
 * Shows a band's spots, or those of all bands, as a scrolling list and hands back a copy of the
 * one picked. run opens the window, loops until Enter or Esc and closes it; a wait that ends
 * without a key leads to a new list and drawing if the map's version, the clock's second or the
 * radio's frequency changed. refresh fills list_ with pointers to the map's own spots, select
 * keeps highlight, scroll and the remembered call and band in step, and draw only reads them.
 * After a change of the map, refresh must therefore run before draw.
 */
#include "packet/band_map_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zum {

namespace {

constexpr int kWidth = BandMapWindow::kRight - BandMapWindow::kLeft - 1;  // 78 cells
constexpr int kFooterCol = 3, kFooterWidth = 24;
constexpr std::uint8_t kTitleAttr = 4, kFrameAttr = 4, kFooterAttr = 14;
// The columns of a row, from the window's first inner cell: frequency (right-aligned), call,
// age, spotter, mark.
constexpr std::size_t kCallAt = 11, kAgeAt = 22, kSpotterAt = 28, kMarkAt = 45;

std::string bandText(int band) {
  if (band < 0) return "all bands";
  return std::string(kBandTexts[static_cast<std::size_t>(band)]) + " MHz";
}

}  // namespace

BandMapWindow::BandMapWindow(Machine& m, Screen& screen, Keyboard& keyboard, Popups& popups, const BandMap& map)
    : m_(m), screen_(screen), keyboard_(keyboard), popups_(popups), map_(map) {}

// A radio tuned outside the bands that bandOfFrequency knows falls back to the entry line's band,
// just as having no radio does.
int BandMapWindow::shownBand() const {
  if (allBands_) return -1;
  if (radioHz_) {
    if (auto b = bandOfFrequency(qsoFrequencyFromHz(*radioHz_))) return *b;
  }
  return entryBand_;
}

// An index past the end lands on the last spot, so callers may add to it without a check. Going
// below 0 is theirs to prevent, as the index is unsigned. The call and band are stored for refresh
// to find the spot by.
void BandMapWindow::select(std::size_t i) {
  if (list_.empty()) {
    selected_ = top_ = 0;
    selectedCall_.clear();
    selectedBand_ = -1;
    return;
  }
  selected_ = std::min(i, list_.size() - 1);
  selectedCall_ = list_[selected_]->call;
  selectedBand_ = list_[selected_]->band;
  // Scrolls just far enough to show the highlight: with 18 rows, index 20 under top_ 0 gives top_
  // 3. The last step avoids blank rows below a long list, so 30 spots hold top_ at 12 or less.
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + kRows) top_ = selected_ - kRows + 1;
  top_ = std::min(top_, list_.size() > kRows ? list_.size() - kRows : 0);
}

void BandMapWindow::refresh(std::int64_t now) {
  list_ = map_.spots(shownBand(), now, maxAge_);
  // The old index is the fallback when the spot has gone, so the highlight stays near its place.
  // Otherwise call and band find the spot, even if a new frequency has moved it in the list.
  std::size_t at = selected_;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]->call == selectedCall_ && list_[i]->band == selectedBand_) {
      at = i;
      break;
    }
  }
  select(at);
}

void BandMapWindow::followRadio(double hz) {
  if (list_.empty()) return;
  std::size_t best = 0;
  double bestOff = INFINITY;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    // Spots count in units of 100 Hz: 140250 becomes 14025000 Hz. Of two spots equally far off,
    // the first in the list wins.
    const double off = std::fabs(static_cast<double>(list_[i]->frequency) * 100.0 - hz);
    if (off < bestOff) {
      best = i;
      bestOff = off;
    }
  }
  select(best);
}

void BandMapWindow::drawRow(int row, const MapSpot* s, bool highlighted, std::int64_t now) {
  std::string text(kWidth, ' ');
  std::vector<std::uint8_t> attr(kWidth, kPlainAttr);
  if (s) {
    auto put = [&](std::size_t at, const std::string& v, std::size_t width) {
      for (std::size_t i = 0; i < v.size() && i < width && at + i < text.size(); ++i) text[at + i] = v[i];
    };
    const std::string khz = frequencyText(s->frequency);
    // Right-aligned to end at column 8: seven characters start at 11 - 2 - 7 = 2. The limit of 9
    // keeps the unsigned start from wrapping below 0.
    put(kCallAt - 2 - std::min<std::size_t>(khz.size(), 9), khz, 9);
    put(kCallAt, s->call, 10);
    char age[8];
    // Whole minutes, so 150 seconds show as 2. A spot later than `now`, as after the clock was set
    // back, shows 0; the upper limit holds the text to four digits, which fit the buffer.
    std::snprintf(age, sizeof age, "%4lld", static_cast<long long>(std::clamp<std::int64_t>((now - s->seenAt) / 60, 0, 9999)));
    put(kAgeAt, age, 4);
    put(kSpotterAt, s->spotter, 15);
    const SpotMarkOfCall mark = marks_ && *marks_ ? (*marks_)(*s) : SpotMarkOfCall{};
    switch (mark.kind) {
      case SpotMarkOfCall::NewPrefix:
        put(kMarkAt, "new prefix", 12);
        std::fill(attr.begin() + kCallAt, attr.begin() + kCallAt + 10, kNewAttr);
        std::fill(attr.begin() + kMarkAt, attr.end(), kNewAttr);
        break;
      case SpotMarkOfCall::Dupe:
        put(kMarkAt, "dupe", 12);
        std::fill(attr.begin(), attr.end(), kDupeAttr);
        break;
      case SpotMarkOfCall::OtherPosition:
        put(kMarkAt, std::string("worked by ").append(mark.position), 20);
        std::fill(attr.begin(), attr.end(), kOtherAttr);
        break;
      case SpotMarkOfCall::None:
        break;
    }
  }
  if (highlighted) {
    // The foreground colour survives on the highlight's background, so a dupe's 0x08 becomes 0x18;
    // plain 0x07 is brightened to 0x1F.
    for (auto& a : attr) a = static_cast<std::uint8_t>(kHighlight | ((a & 0x0F) == kPlainAttr ? 0x0F : (a & 0x0F)));
  }
  for (int i = 0; i < kWidth; ++i)
    screen_.PutCharAtNoRefresh(kLeft + 1 + i, row, attr[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
  screen_.RefreshCells(Screen::CellOffset(kLeft + 1, row), kWidth);
}

void BandMapWindow::drawFooter() {
  // Appended piece by piece: GCC 12's -Wrestrict misreads "text" + string at -O3.
  std::string text = " ";
  text.append(bandText(shownBand())).append(": ").append(std::to_string(list_.size())).append(" spots ");
  // The frame's own character pads the text to 24 cells, which wipes a longer earlier text. For "
  // all bands: 5 spots " the first 20 cells get the footer's attribute and the last 4 the frame's.
  text.resize(kFooterWidth, static_cast<char>(screen_.InactiveFrameSet()[6]));
  const std::size_t shown = text.find_last_not_of(static_cast<char>(screen_.InactiveFrameSet()[6])) + 1;
  screen_.WriteAt(kFooterCol, kBottom, kFooterAttr, std::string_view(text).substr(0, shown));
  screen_.WriteAt(kFooterCol + static_cast<int>(shown), kBottom, kFrameAttr, std::string_view(text).substr(shown));
}

void BandMapWindow::draw(std::int64_t now) {
  std::string head(kWidth, ' ');
  const std::string labels[] = {"kHz", "call", "min", "spotter"};
  const std::size_t at[] = {kCallAt - 5, kCallAt, kAgeAt + 1, kSpotterAt};
  for (int i = 0; i < 4; ++i) head.replace(at[i], labels[i].size(), labels[i]);
  screen_.WriteAt(kLeft + 1, kListRow - 1, kHeadAttr, head);
  // Rows past the list's end are drawn too, as blanks, to wipe what stood there. The message for
  // an empty list must come after them or it would be wiped as well.
  for (int r = 0; r < kRows; ++r) {
    const std::size_t i = top_ + static_cast<std::size_t>(r);
    drawRow(kListRow + r, i < list_.size() ? list_[i] : nullptr, i < list_.size() && i == selected_, now);
  }
  if (list_.empty()) screen_.WriteAt(kLeft + 3, kListRow, kPlainAttr, std::string("no spots on ").append(bandText(shownBand())));
  drawFooter();
}

void BandMapWindow::open(std::uint8_t entryBand, std::int64_t maxAge, const Marks& marks, const RadioHz& radioHz) {
  // Just the address is kept, so the caller's `marks` must live until close.
  marks_ = &marks;
  entryBand_ = entryBand;
  maxAge_ = maxAge;
  radioHz_ = radioHz ? radioHz() : std::nullopt;
  selected_ = top_ = 0;
  selectedCall_.clear();
  selectedBand_ = -1;
  screen_.HideCursor();
  popups_.OpenPopup(kLeft, kTop, kRight, kBottom, "Band map", kTitleAttr, kFrameAttr);
  screen_.console().clearWindow();
  const std::int64_t now = clockSeconds(m_.now());
  refresh(now);
  if (radioHz_) followRadio(*radioHz_);
  draw(now);
}

void BandMapWindow::close() {
  popups_.ClosePopup();
  screen_.ShowCursor();
  marks_ = nullptr;
}

std::optional<MapSpot> BandMapWindow::run(std::uint8_t entryBand, std::int64_t maxAge, const Marks& marks,
                                          const RadioHz& radioHz) {
  open(entryBand, maxAge, marks, radioHz);
  // The ages move on by the second while the window is open.
  ScopedIdleHook seconds(m_, [this] { return m_.atNextSecond(); });
  std::int64_t now = clockSeconds(m_.now());
  std::uint64_t version = map_.version();
  std::optional<MapSpot> picked;
  for (bool open = true; open;) {
    if (!keyboard_.KeyAvailableIdle()) {
      // Something woke the wait: new spots, the radio, the clock.
      const std::int64_t t = clockSeconds(m_.now());
      const std::optional<double> hz = radioHz ? radioHz() : std::nullopt;
      const bool radioMoved = hz != radioHz_;
      if (!radioMoved && map_.version() == version && t == now) continue;
      now = t;
      version = map_.version();
      radioHz_ = hz;
      refresh(now);
      // A radio that moved pulls the highlight along; a new spot or second leaves it on the spot
      // the keys chose.
      if (radioMoved && hz) followRadio(*hz);
      draw(now);
      continue;
    }
    const std::uint16_t key = keyboard_.ReadKeyCode();
    switch (key) {
      case keys::Up:
      case keys::GreyUp:
        if (selected_ > 0) select(selected_ - 1);
        break;
      case keys::Down:
      case keys::GreyDown:
        select(selected_ + 1);
        break;
      case keys::PageUp:
      case keys::GreyPageUp:
        top_ = top_ > kRows ? top_ - kRows : 0;
        select(selected_ > kRows ? selected_ - kRows : 0);
        break;
      case keys::PageDown:
      case keys::GreyPageDown:
        // top_ moves with the highlight, which so keeps its row on the screen until select
        // corrects it near the end: with 30 spots, top_ 5 and highlight 10 go to 23 and 28, and
        // top_ comes back to 12.
        top_ += kRows;
        select(selected_ + kRows);
        break;
      case keys::Tab:
        allBands_ = !allBands_;
        refresh(now);
        if (radioHz_) followRadio(*radioHz_);
        break;
      case keys::Enter:
      case keys::KeypadEnter:
        // Copied, since the pointer is good only while the map leaves the spot in place.
        if (!list_.empty()) picked = *list_[selected_];
        open = false;
        break;
      case keys::Esc:
        open = false;
        break;
      default:
        break;
    }
    if (open) draw(now);
  }
  close();
  return picked;
}

}  // namespace zum
