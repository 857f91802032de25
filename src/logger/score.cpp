#include "logger/score.h"

#include <algorithm>
#include <string>

#include "logger/wpx_prefix.h"

namespace zum {
namespace {

// The data window's interior: columns 40..79, rows 6..14.
constexpr int kDataLeft = 39, kDataTop = 5, kDataRight = 80, kDataBottom = 15;
constexpr int kLowBands = 3;  // 1.9, 3.5 and 7 MHz
constexpr double kMaxRate = 999.9;  // the most a rate field shows

bool validBand(std::uint8_t band) { return band < kBandCount; }

// A count of the data window, right-aligned in 4 columns. One of five digits runs on over
// the first of the two blank columns before the next figure; both are written blank with
// it, so that a count that shrinks leaves no digit behind. From 100,000 on (a log of a
// million QSOs) a count is shown in thousands, "250k", so that a blank still stands between
// the figures.
void writeCount(Console& con, int col, int row, std::int32_t n) {
  std::string text = n < 100000 ? std::to_string(n) : std::to_string(n / 1000) + "k";
  if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
  text.resize(6, ' ');
  con.gotoXY(col, row);
  con.write(text);
}

}  // namespace

// ---- PrefixSet ----

std::uint64_t PrefixSet::keyOf(std::string_view p) {
  std::uint64_t key = static_cast<std::uint64_t>(p.size()) << 56;
  for (std::size_t i = 0; i < p.size(); ++i) key |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return key;
}

bool PrefixSet::contains(std::string_view p) const {
  if (p.empty() || p.size() > ShortString<6>::capacity) return false;
  return keys_.contains(keyOf(p));
}

bool PrefixSet::insert(std::string_view p) {
  if (p.empty()) return false;
  p = p.substr(0, ShortString<6>::capacity);
  if (!keys_.insert(keyOf(p)).second) return false;
  Bucket& b = buckets_[static_cast<unsigned char>(p[0])];
  auto before = b.before_begin();
  for (auto it = b.begin(); it != b.end() && it->view().compare(p) < 0; before = it, ++it) {
  }
  b.insert_after(before, ShortString<6>(p));
  return true;
}

void PrefixSet::clear() {
  for (auto& b : buckets_) b.clear();
  keys_.clear();
}

// ---- ScoreTables ----

bool ScoreTables::prefixIsNew(std::string_view p) const {
  if (p.empty() || p[0] == ' ') return false;
  return !prefixes_.contains(p);
}

void ScoreTables::addPrefix(QsoRecord& r) {
  r.clearNewPrefix();
  r.isNewPrefix = 0;
  ShortString<6> p(wpxPrefix(r).view());
  if (!prefixIsNew(p.view())) return;
  prefixes_.insert(p.view());
  // A record with a band code outside 0..5 (a damaged log) counts in no band.
  if (validBand(r.band)) bandPrefixes_[r.band] += 1;
  r.isNewPrefix = 1;
  r.setNewPrefix(p.view());
}

int ScoreTables::pointsOfCountry(std::uint16_t ci, int band) const {
  std::uint8_t k = countries_[ci].continent;
  bool low = band < kLowBands;
  if (ci == countries_.HomeCountry()) return 1;
  if (k == countries_.HomeContinent()) {
    if (k == kNorthAmerica) return low ? 4 : 2;
    return low ? 2 : 1;
  }
  return low ? 6 : 3;
}

int ScoreTables::pointsFor(std::string_view call, int band) const {
  return pointsOfCountry(countries_.CountryOfCall(call), band);
}

void ScoreTables::scoreQso(QsoRecord& r) {
  std::uint16_t ci = countries_.CountryOfCall(r);
  int points = pointsOfCountry(ci, r.band);
  r.points = static_cast<std::uint8_t>(points);
  if (!validBand(r.band)) return;
  bandQsos_[r.band] += 1;
  // A QSO with the own country shows 1 point but adds nothing to the score.
  if (ci != countries_.HomeCountry()) bandPoints_[r.band] += points;
}

void ScoreTables::reset() {
  prefixes_.clear();
  bandQsos_.fill(0);
  bandPrefixes_.fill(0);
  bandPoints_.fill(0);
}

void ScoreTables::recalculate(QsoLog& log) { recalculate(log, {}); }

void ScoreTables::recalculate(QsoLog& log, const std::function<void(std::size_t)>& afterEach) {
  reset();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // A damaged record counts nowhere, and keeps its bytes.
    if (!log[i].damaged) {
      addPrefix(log[i].qso);
      scoreQso(log[i].qso);
    }
    if (afterEach) afterEach(i);
  }
}

std::int32_t ScoreTables::totalQsos() const {
  std::int32_t n = 0;
  for (auto q : bandQsos_) n += q;
  return n;
}
std::int32_t ScoreTables::totalPoints() const {
  std::int32_t n = 0;
  for (auto q : bandPoints_) n += q;
  return n;
}
std::int32_t ScoreTables::totalPrefixes() const {
  std::int32_t n = 0;
  for (auto q : bandPrefixes_) n += q;
  return n;
}

double ScoreTables::qsosPerMultiplier() const {
  std::int32_t px = totalPrefixes();
  return px > 0 ? static_cast<double>(totalQsos()) / px : 0.0;
}

// ---- RateRing ----

void RateRing::reset() { times_.fill(Time{}); }

double RateRing::rateFor(int n, double minutes) {
  // All QSOs of the span within one second: as fast as the field can show. A span below
  // zero (the clock was set back) shows nothing.
  if (minutes < 0) return 0.0;
  if (minutes == 0) return kMaxRate;
  return std::min(n / minutes * 60.0, kMaxRate);
}

RateRing::Rates RateRing::record(const DateTime& now) {
  Time t{static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
         static_cast<std::int16_t>(now.second)};
  times_[static_cast<std::size_t>(index_ - 1)] = t;
  int ia = index_ - 9;
  if (ia < 1) ia += 100;
  int ib = index_ == 100 ? 1 : index_ + 1;
  auto minutes = [&](const Time& e) {
    int dh = t.hour - e.hour;
    if (dh < 0) dh += 24;  // over midnight
    return (t.second - e.second) / 60.0 + 60.0 * dh + (t.minute - e.minute);
  };
  Rates r;
  r.have10 = !entry(10).empty();
  r.have100 = !entry(100).empty();
  if (r.have10) r.rate10 = rateFor(10, minutes(entry(ia)));
  if (r.have100) r.rate100 = rateFor(100, minutes(entry(ib)));
  index_ = index_ == 100 ? 1 : index_ + 1;
  return r;
}

// ---- Score ----

Score::Score(Screen& screen, Popups& popups, const CountryTable& countries)
    : screen_(screen), popups_(popups), tables_(countries) {}

void Score::drawScoreHeadings(std::uint8_t frameAttr, std::uint8_t scoreLabelAttr) {
  Console& con = screen_.console();
  WindowState saved = screen_.GetWindowState();
  con.window(kDataLeft, kDataTop, kDataRight, kDataBottom);
  screen_.DrawFrame("DATA Window", screen_.ActiveFrameSet(), frameAttr, frameAttr);
  con.textColor(scoreLabelAttr);
  con.gotoXY(1, 1);
  con.write("  MHz     QSO   Pts    PX");
  static constexpr std::array<std::string_view, kBandCount> kBandLabels = {"  1.9", "  3.5", "    7",
                                                                           "   14", "   21", "   28"};
  con.textColor(7);
  for (int b = 0; b < kBandCount; ++b) {
    con.gotoXY(1, b + 2);
    con.write(kBandLabels[static_cast<std::size_t>(b)]);
  }
  con.textColor(scoreLabelAttr);
  con.gotoXY(1, 8);
  con.write("  Total:");
  con.gotoXY(1, 9);
  con.write("  Score: ");
  con.textColor(3);
  con.gotoXY(29, 2);
  con.write("QSO rates");
  con.gotoXY(29, 3);
  con.write("Last 10");
  con.gotoXY(29, 5);
  con.write("Last 100");
  con.gotoXY(29, 8);
  con.write("QSOs / mult");
  con.gotoXY(35, 4);
  con.write("/hr");
  con.gotoXY(35, 6);
  con.write("/hr");
  screen_.SetWindowState(saved);
}

void Score::showScore() {
  Console& con = screen_.console();
  screen_.HideCursor();
  WindowState saved = screen_.GetWindowState();
  con.window(kDataLeft + 1, kDataTop + 1, kDataRight - 1, kDataBottom - 1);
  con.textColor(7);
  std::int32_t qsos = 0, points = 0, prefixes = 0;
  for (int b = 0; b < kBandCount; ++b) {
    auto i = static_cast<std::size_t>(b);
    writeCount(con, 10, b + 2, tables_.bandQsos()[i]);
    writeCount(con, 16, b + 2, tables_.bandPoints()[i]);
    writeCount(con, 22, b + 2, tables_.bandPrefixes()[i]);
    qsos += tables_.bandQsos()[i];
    points += tables_.bandPoints()[i];
    prefixes += tables_.bandPrefixes()[i];
  }
  writeCount(con, 10, 8, qsos);
  writeCount(con, 16, 8, points);
  writeCount(con, 22, 8, prefixes);
  con.textColor(14);
  con.gotoXY(10, 9);
  con.writeInt(static_cast<long>(points) * prefixes, 16);
  con.textColor(7);
  con.gotoXY(29, 9);
  con.write("       ");
  con.gotoXY(29, 9);
  con.writeReal(prefixes > 0 ? static_cast<double>(qsos) / prefixes : 0.0, 3, 1);
  // The console window goes back to what the caller had (the log window on the entry line).
  screen_.SetWindowState(saved);
  screen_.ShowCursor();
}

void Score::writeRate(int row, bool have, double rate) {
  Console& con = screen_.console();
  con.gotoXY(29, row);
  con.write("     ");
  con.gotoXY(29, row);
  con.writeReal(have ? rate : 0.0, 3, 1);
}

void Score::updateRates() {
  RateRing::Rates r = rates_.record(screen_.machine().now());
  Console& con = screen_.console();
  WindowState saved = screen_.GetWindowState();
  con.window(kDataLeft + 1, kDataTop + 1, kDataRight - 1, kDataBottom - 1);
  con.textColor(7);
  writeRate(4, r.have10, r.rate10);
  writeRate(6, r.have100, r.rate100);
  screen_.SetWindowState(saved);
}

void Score::recalculate(QsoLog& log) {
  Console& con = screen_.console();
  popups_.OpenPopup(22, 7, 60, 9, "", 4, 4);
  con.clearWindow();
  screen_.HideCursor();
  con.textColor(7);
  con.write("          Re-calculating...");
  tables_.recalculate(log);
  popups_.ClosePopup();
  showScore();
  screen_.ShowCursor();
}

}  // namespace zum
