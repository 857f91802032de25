#include "logger/entry_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "keyer/paddle.h"
#include "logger/program.h"

namespace zum {

namespace {

constexpr int kCallLength = 10;
constexpr int kNumberLength = 4;

constexpr std::uint8_t kPaddleScan = 0xAA;

bool isCallChar(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '?';
}
bool isNumberChar(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-';
}
bool isSendAndLogKey(std::uint16_t k) {
  // "+" comes as 272Bh from the Japanese keyboard and as 0D2Bh from a US one.
  return k == 0x272B || k == 0x0D2B || k == 0x273B || k == 0x4E2B || k == keys::Down || k == keys::GreyDown;
}

std::string_view reportText(const QsoRecord& q) {
  if (q.rstIndex > 8) return "   ";
  return q.mode == kModeCw ? kCwReports[q.rstIndex] : kPhoneReports[q.rstIndex];
}

std::string bandText(const QsoRecord& q) {
  std::string t = q.band < kBandCount ? std::string(kBandTexts[q.band]) : std::string();
  t.resize(4, ' ');
  return t;
}

std::string timeText(const QsoRecord& q) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", std::clamp(static_cast<int>(q.time), 0, 9999));
  return buf;
}

// The field's characters as a view of the record and its length.
std::pair<char*, int> fieldOf(QsoRecord& q, Field f) {
  if (f == Field::Call) return {q.call.data(), kCallLength};
  return {q.rcvdNumber.data(), kNumberLength};
}

}  // namespace

RowCells layoutRow(const QsoRecord& q, bool highlighted) {
  RowCells r;
  r.text.assign(35, ' ');
  auto put = [&](int col, std::string_view s, std::uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      std::size_t at = static_cast<std::size_t>(col - 2) + i;
      if (at >= r.text.size()) break;
      r.text[at] = s[i];
      r.attr[at] = attr;
    }
  };
  put(2, std::string(35, ' '), 0x0F);
  // A serial of five digits (10000 on) takes the blank before the time, as on the entry
  // line, so that every digit shows.
  const unsigned n = q.serialNumber();
  std::string serial = n < 1000 ? std::string(" ").append(SerialText(static_cast<int>(n)), 0, 3) : std::to_string(n);
  put(2, serial.substr(0, 5), 0x0B);
  put(7, timeText(q), 0x0F);
  put(12, q.callView(), 0x0F);
  put(23, reportText(q), 0x0B);
  put(26, q.rcvdView(), 0x0F);
  put(31, bandText(q), 0x0F);
  put(35, q.isNewPrefix ? "*" : " ", 0x0E);
  char pts = static_cast<char>('0' + q.points % 10);
  put(36, std::string_view(&pts, 1), 0x0E);
  if (highlighted)
    for (auto& a : r.attr) a = static_cast<std::uint8_t>(a + 0x40);
  return r;
}

// ------------------------------------------------------------------ drawing

std::uint8_t EntryLine::fieldAttr(std::uint8_t base) const {
  return p_.state().editMode ? static_cast<std::uint8_t>(base | 0x40) : base;
}

void EntryLine::drawRow(const QsoRecord& q, bool highlighted) {
  RowCells cells = layoutRow(q, highlighted);
  Screen& s = p_.ui().screen;
  int row = p_.state().entryRow + 2;
  for (std::size_t i = 0; i < cells.text.size(); ++i)
    s.PutCharAtNoRefresh(static_cast<int>(i) + 2, row, cells.attr[i], static_cast<std::uint8_t>(cells.text[i]));
  s.RefreshCells(Screen::CellOffset(2, row), static_cast<int>(cells.text.size()));
}

void EntryLine::drawLastQsos() {
  ContestState& st = p_.state();
  // The last 20 QSOs of the log that count (a damaged record is left out), from the log in
  // memory, which holds the file record for record with the points and new-prefix marks of
  // the recalculation (a log another program wrote may hold other values on the disk).
  const QsoLog& log = p_.log();
  std::vector<std::size_t> last;
  for (std::size_t i = log.size(); i-- > 0 && last.size() < 20;)
    if (!log[i].damaged) last.push_back(i);
  const int shown = static_cast<int>(last.size());
  Screen& s = p_.ui().screen;
  // Rows above the drawn QSOs are blank (a log shortened in edit mode leaves none behind).
  for (int row = 1; row <= 20 - shown; ++row) s.WriteAt(2, row + 2, 0x0F, std::string(35, ' '));
  for (int k = 0; k < shown; ++k) {
    st.entryRow = static_cast<std::int16_t>(21 - shown + k);
    drawRow(log[last[static_cast<std::size_t>(shown - 1 - k)]].qso, false);
  }
  st.entryRow = 21;
}

void EntryLine::drawCall(const QsoRecord& q) {
  p_.ui().screen.WriteAt(12, p_.state().entryRow + 2, fieldAttr(0x0F), q.callView());
}
void EntryLine::drawNumber(const QsoRecord& q) {
  p_.ui().screen.WriteAt(26, p_.state().entryRow + 2, fieldAttr(0x0F), q.rcvdView());
}
void EntryLine::drawTime(const QsoRecord& q) {
  p_.ui().screen.WriteAt(7, p_.state().entryRow + 2, fieldAttr(0x0F), timeText(q));
}
void EntryLine::drawReport(const QsoRecord& q) {
  p_.ui().screen.WriteAt(23, p_.state().entryRow + 2, fieldAttr(0x0B), reportText(q));
}
void EntryLine::drawBand(const QsoRecord& q) {
  p_.ui().screen.WriteAt(31, p_.state().entryRow + 2, fieldAttr(0x0F), bandText(q));
}

void EntryLine::setBand(QsoRecord& q, std::uint8_t band) {
  Screen& s = p_.ui().screen;
  s.HideCursor();
  q.band = band;
  drawBand(q);
  s.ShowCursor();
}

// ------------------------------------------------------------------ the radio

namespace {
// The record the radio may change for the length of one key wait.
class RadioTarget {
 public:
  RadioTarget(QsoRecord*& slot, QsoRecord* q) : slot_(slot) { slot_ = q; }
  ~RadioTarget() { slot_ = nullptr; }
  RadioTarget(const RadioTarget&) = delete;
  RadioTarget& operator=(const RadioTarget&) = delete;

 private:
  QsoRecord*& slot_;
};
}  // namespace

void EntryLine::followRadio() {
  if (radioTarget_ == nullptr) return;
  RigControl& rig = p_.rig();
  if (auto band = rig.takeBandChange()) {
    if (*band != radioTarget_->band) setBand(*radioTarget_, *band);
  }
  rig.drawStatus();
}

bool EntryLine::keyAvailableFollowingRadio(QsoRecord& q) {
  RadioTarget target(radioTarget_, p_.state().editMode ? nullptr : &q);
  return p_.ui().keyboard.KeyAvailableIdle();
}

void EntryLine::drawSerial(const QsoRecord& q) { p_.entryOps().ShowSerial(q, p_.state().entryRow); }
void EntryLine::drawMarkAndPoints(const QsoRecord& q) {
  char cells[3] = {q.isNewPrefix ? '*' : ' ', static_cast<char>('0' + q.points % 10), 0};
  p_.ui().screen.WriteAt(35, p_.state().entryRow + 2, 0x0E, cells);
}
void EntryLine::drawInsertFlag() {
  p_.ui().screen.WriteAt(41, 3, 0x0F, p_.state().insertMode ? "INS" : "   ");
}

void EntryLine::placeCursor(Field field) {
  ContestState& st = p_.state();
  Console& c = p_.ui().screen.console();
  // The console window is the log window's interior, which starts at column 2.
  int col = field == Field::Call ? st.callCursor + 11 : st.numberCursor + 25;
  c.gotoXY(col - 1, st.entryRow);
}

// ------------------------------------------------------------------ the QSO line

bool EntryLine::isDupe(const QsoRecord& q) const {
  return p_.dupeCheck().isDupe(q, selfPosition_) || !p_.subsystems().stationDupe(q).empty();
}

void EntryLine::showDupe(const QsoRecord& q) {
  ContestState& st = p_.state();
  // A QSO of this position's own log needs no name; one of another position shows where.
  const std::string where = p_.dupeCheck().isDupe(q, selfPosition_) ? std::string() : p_.subsystems().stationDupe(q);
  p_.dupeCheck().showDupe(q, st.entryRow, st.editMode, st.dupeBeep, where);
}

bool EntryLine::refuseDupe(QsoRecord& q) {
  if (!isDupe(q)) return false;
  ContestState& st = p_.state();
  showDupe(q);
  ClearEntryFields(q);
  drawCall(q);
  drawNumber(q);
  st.callCursor = 1;
  st.numberCursor = 1;
  return true;
}

void EntryLine::enterQso(QsoRecord& q, std::size_t selfPosition) {
  ContestState& st = p_.state();
  // Edit mode runs a line of its own inside a command key of this one: when it ends, the
  // line it returns to checks dupes against the whole log again.
  struct Restore {
    std::size_t& at;
    std::size_t saved;
    ~Restore() { at = saved; }
  } restore{selfPosition_, selfPosition_};
  selfPosition_ = selfPosition;
  while (!st.qsoDone) {
    drawBand(q);
    drawReport(q);
    editCallField(q);
    while (refuseDupe(q)) editCallField(q);
    if (!st.editMode && q.rcvdNumber[0] == ' ') {
      p_.qsoTime().StampQsoTime(q);
      drawTime(q);
    }
    p_.displays().ShowCallCountry(p_.countries(), p_.score().tables(), q);
    if (st.editMode && st.editExit) return;
    if (!st.qsoDone) editNumberField(q);
    // An empty call is never logged: the line stays open.
    if (q.call[0] == ' ') st.qsoDone = false;
    if (st.editMode && st.editExit) return;
  }
}

void EntryLine::clearQsoInHand(QsoRecord& q) {
  ContestState& st = p_.state();
  q.setCall("");
  q.setRcvdNumber("");
  q.memo = 0;
  st.callCursor = 1;
  st.numberCursor = 1;
  drawCall(q);
  drawNumber(q);
}

bool EntryLine::takeSpotCall(QsoRecord& q, Field field, const std::string& call, const Subsystems::PickedSpot* pick) {
  ContestState& st = p_.state();
  Subsystems& sub = p_.subsystems();
  // As the first character typed: a Ctrl-Z CQ repeat stops.
  if (st.stopCqOnTyping && sub.sending()) {
    if (st.settings.voiceEnabled && sub.voicePlaying()) sub.stopVoice();
    sub.stopSending(true, true);
    sendPending_ = false;
    st.stopCqOnTyping = false;
  }
  if (pick) {
    // The radio goes to the spot (on its own thread); the band is the spot's at once, so that
    // the dupe check of the call is the band's whether or not the radio has answered yet.
    p_.rig().tune(static_cast<double>(pick->frequency) * 100.0);
    if (q.band != pick->band) setBand(q, pick->band);
  }
  // Another station: the number and memo of the one before do not carry over.
  clearQsoInHand(q);
  q.setCall(call);
  st.callCursor = static_cast<std::int16_t>(std::min<std::size_t>(call.size() + 1, kCallLength));
  drawCall(q);
  if (field == Field::Call) return false;  // the call field's own round checks it as typed
  if (sub.superCheck2Open()) sub.refreshSuperCheck2(q);
  return true;
}

void EntryLine::sendExchange(QsoRecord& q) {
  Settings& cfg = p_.state().settings;
  Subsystems& sub = p_.subsystems();
  sendPending_ = true;
  bool dupe = isDupe(q);
  int n = dupe ? 8 : 2;
  if (cfg.voiceEnabled && q.mode == kModePhone) sub.playVoiceMessage(cfg.voiceBank, n);
  else sub.sendCwMessage(1, n, q);
}

bool EntryLine::completeExchange(QsoRecord& q) {
  bool dupe = isDupe(q);
  p_.subsystems().renderExchange(q, dupe);
  sendPending_ = false;
  if (!dupe) return true;
  showDupe(q);
  clearQsoInHand(q);
  placeCursor(Field::Call);
  return false;
}

void EntryLine::settleExchange(const QsoRecord& q) {
  Subsystems& sub = p_.subsystems();
  if (sendPending_ && sub.sending()) sub.renderExchange(q, isDupe(q));
}

void EntryLine::editCallField(QsoRecord& q) {
  ContestState& st = p_.state();
  Subsystems& sub = p_.subsystems();
  Keyboard& kb = p_.ui().keyboard;
  st.qsoDone = false;
  sendPending_ = false;
  drawCall(q);
  placeCursor(Field::Call);
  for (;;) {
    std::uint16_t key = 0;
    for (;;) {
      if (sendPending_ && !sub.callSlotOpen() && completeExchange(q)) return;
      PaddleCapture capture;
      if (sub.paddleCaptureOn() && sub.takePaddleCapture(capture)) {
        key = decodePaddleCharacter(capture);
        break;
      }
      if (keyAvailableFollowingRadio(q)) {
        key = kb.ReadKeyCode();
        break;
      }
    }
    std::uint8_t ch = keyChar(key);
    if (ch == 0x20 || ch == 0x0D) {
      if (ch == 0x0D) st.qsoDone = true;
      return;
    }
    bool end = false;
    if (keyScan(key) == kPaddleScan && ch == 0x08) {
      handleEditingKey(keys::Backspace, q, Field::Call);
    } else if (isCallChar(ch)) {
      typeCharacter(static_cast<char>(ch), q, Field::Call);
    } else if (!handleEditingKey(key, q, Field::Call)) {
      end = handleCommandKey(key, q, Field::Call);
    }
    if (end) return;
    if (sub.callSlotOpen()) sub.updateCallInBuffer(q);
    drawCall(q);
    if (sub.superCheck2Open()) sub.refreshSuperCheck2(q);
    placeCursor(Field::Call);
  }
}

void EntryLine::editNumberField(QsoRecord& q) {
  ContestState& st = p_.state();
  Keyboard& kb = p_.ui().keyboard;
  drawNumber(q);
  placeCursor(Field::Number);
  // The call was checked on the band it had when the call field was left. The band the QSO
  // will be logged on is checked again whenever it changes here (a band key, the radio)
  // and when the QSO is to be logged: a dupe is refused as on the call field, and the line
  // goes back to the call field cleared.
  std::uint8_t checkedBand = q.band;
  auto dupeOnNewBand = [&] {
    if (q.band == checkedBand) return false;
    checkedBand = q.band;
    return refuseDupe(q);
  };
  for (;;) {
    std::uint16_t key = 0;
    bool refused = false;
    for (;;) {
      if (keyAvailableFollowingRadio(q)) {
        key = kb.ReadKeyCode();
        break;
      }
      if ((refused = dupeOnNewBand())) break;
    }
    if (refused) break;
    std::uint8_t ch = keyChar(key);
    if (ch == 0x20 || ch == 0x0D) {
      if (ch == 0x0D && !refuseDupe(q)) st.qsoDone = true;
      break;
    }
    bool end = false;
    if (isNumberChar(ch)) {
      typeCharacter(static_cast<char>(ch), q, Field::Number);
    } else if (isSendAndLogKey(key)) {
      if (!st.editMode) {
        end = true;
        if (refuseDupe(q)) break;
        p_.subsystems().sendCwMessage(1, 3, q);
        st.qsoDone = true;
      }
    } else if (!handleEditingKey(key, q, Field::Number)) {
      end = handleCommandKey(key, q, Field::Number);
    }
    if (end) break;
    if (dupeOnNewBand()) break;
    drawNumber(q);
    placeCursor(Field::Number);
  }
  p_.subsystems().clearPaddleCapture();
}

void EntryLine::typeCharacter(char c, QsoRecord& q, Field field) {
  ContestState& st = p_.state();
  Subsystems& sub = p_.subsystems();
  if (field == Field::Call && !st.editMode) sub.serialNeeded(q, false);  // the QSO is begun
  if (field == Field::Call && st.stopCqOnTyping && sub.sending()) {
    if (st.settings.voiceEnabled && sub.voicePlaying()) sub.stopVoice();
    sub.stopSending(true, true);
    sendPending_ = false;
    st.stopCqOnTyping = false;
  }
  auto [text, n] = fieldOf(q, field);
  std::int16_t& cursor = field == Field::Call ? st.callCursor : st.numberCursor;
  int i = cursor - 1;
  if (st.insertMode && cursor < n) {
    for (int j = n - 1; j > i; --j) text[j] = text[j - 1];
  }
  text[i] = c;
  if (cursor < n) ++cursor;
}

bool EntryLine::handleEditingKey(std::uint16_t key, QsoRecord& q, Field field) {
  ContestState& st = p_.state();
  auto [text, n] = fieldOf(q, field);
  std::int16_t& cursor = field == Field::Call ? st.callCursor : st.numberCursor;
  int i = cursor - 1;
  switch (key) {
    case 0x0E08:
    case 0x2308:  // Backspace, Ctrl-H
      if (cursor > 1) {
        for (int j = i - 1; j < n - 1; ++j) text[j] = text[j + 1];
        text[n - 1] = ' ';
        --cursor;
      }
      return true;
    case 0x2004:
    case 0x5300:
    case 0x53E0:  // Ctrl-D, Delete
      for (int j = i; j < n - 1; ++j) text[j] = text[j + 1];
      text[n - 1] = ' ';
      return true;
    case 0x2E03:
    case 0x2E63:  // Ctrl-C, c
      for (int j = i; j < n; ++j) text[j] = ' ';
      return true;
    case 0x2064:  // d
      text[i] = ' ';
      if (cursor < n) ++cursor;
      return true;
    case 0x1177:
    case 0x1117:  // w, Ctrl-W
      for (int j = 0; j < n; ++j) text[j] = ' ';
      cursor = 1;
      return true;
    case 0x1E01:
    case 0x1E61:  // Ctrl-A, a
      cursor = 1;
      return true;
    case 0x1205:
    case 0x1265: {  // Ctrl-E, e
      int last = n;
      while (last > 0 && text[last - 1] == ' ') --last;
      cursor = static_cast<std::int16_t>(std::min(last + 1, n));
      return true;
    }
    case 0x266C:
    case 0x3002:
    case 0x4B00:
    case 0x4BE0:  // l, Ctrl-B, Left
      if (cursor > 1) --cursor;
      return true;
    case 0x1372:
    case 0x2106:
    case 0x4D00:
    case 0x4DE0:  // r, Ctrl-F, Right
      if (cursor < n) ++cursor;
      return true;
    case 0x250B:
    case 0x256B:  // Ctrl-K, k
      clearQsoInHand(q);
      return true;
    case 0x5200:
    case 0x52E0:  // Insert
      st.insertMode = !st.insertMode;
      drawInsertFlag();
      return true;
    case 0x260C:
    case 0x240A:  // Ctrl-L, Ctrl-J: the call logged last
      if (field != Field::Call) return false;
      q.call = st.prevCall;
      return true;
    default:
      return false;
  }
}

void EntryLine::enterEditMode() {
  ContestState& st = p_.state();
  Subsystems& sub = p_.subsystems();
  Screen& s = p_.ui().screen;
  st.editMode = true;
  std::int16_t callCursor = st.callCursor, numberCursor = st.numberCursor;
  st.callCursor = 1;
  st.numberCursor = 1;
  if (sub.superCheck2Open()) {
    sub.toggleSuperCheck2();
    drawLastQsos();
    s.ShowCursor();
    sub.runEditMode();
    sub.toggleSuperCheck2();
  } else {
    sub.runEditMode();
  }
  s.ShowCursor();
  st.callCursor = callCursor;
  st.numberCursor = numberCursor;
  st.editMode = false;
  st.qsoDone = false;
}

}  // namespace zum
