#include "logger/edit_mode.h"

#include <string>

#include "logger/program.h"
#include "platform/term/codepage.h"
#include "tools/sub_screen.h"

namespace zum {

namespace {
// The log window while edit mode runs: its rows 1-20 (screen rows 3-22), the entry line not
// included; and the whole log window with the entry line.
constexpr int kLeft = 2, kTop = 3, kRight = 37, kBottom = 22, kEntryBottom = 23;
constexpr int kRows = 20;
// A damaged record's line: light red.
constexpr std::uint8_t kDamagedAttr = 0x0C;
}  // namespace

std::int64_t EditMode::count() const { return static_cast<std::int64_t>(p_.log().size()); }

void EditMode::placeCursor() {
  p_.ui().screen.console().gotoXY(11, p_.state().entryRow);
  p_.ui().screen.ShowCursor();
}

void EditMode::drawAt(int row, const QsoRecord& q, bool highlighted) {
  ContestState& st = p_.state();
  const std::int16_t keep = st.entryRow;
  st.entryRow = static_cast<std::int16_t>(row);
  p_.entryLine().drawRow(q, highlighted);
  st.entryRow = keep;
}

void EditMode::drawPosition(int row, std::int64_t n) {
  if (!p_.log()[static_cast<std::size_t>(n)].damaged) {
    drawAt(row, p_.logFile().readRecord(n), false);
    return;
  }
  std::string text = "  record " + std::to_string(n + 1) + " damaged, not counted";
  text.resize(kRight - kLeft, ' ');
  p_.ui().screen.WriteAt(kLeft, row + 2, kDamagedAttr, text);
}

void EditMode::drawPage(std::int64_t first) {
  for (int row = 1; row <= kRows; ++row) drawPosition(row, first + row - 1);
}

void EditMode::runEditMode() {
  ContestState& st = p_.state();
  Screen& s = p_.ui().screen;
  s.console().window(kLeft, kTop, kRight, kBottom);
  selected_ = count() - 1;
  // Row by row the log's last 20 records by position, damaged ones among them named as such
  // (the entry line's window leaves those out).
  if (p_.log().damagedCount() > 0) {
    for (int row = 1; row <= kRows; ++row) {
      const std::int64_t n = count() - kRows - 1 + row;
      if (n >= 0) drawPosition(row, n);
      else s.WriteAt(kLeft, row + 2, 0x0F, std::string(kRight - kLeft, ' '));
    }
  }
  st.entryRow = kRows;
  placeCursor();
  for (;;) {
    const std::uint16_t key = p_.ui().keyboard.WaitKey();
    switch (key) {
      case keys::Up:
      case keys::GreyUp:
      case keys::CtrlP:
        moveUp();
        break;
      case keys::Down:
      case keys::GreyDown:
      case 0x310E:  // Ctrl-N
        moveDown();
        break;
      case keys::Home:
      case keys::GreyHome:
        home();
        break;
      case keys::PageUp:
      case keys::GreyPageUp:
        pageUp();
        break;
      case keys::PageDown:
      case keys::GreyPageDown:
        pageDown();
        break;
      case keys::Enter:
        changeSelected();
        break;
      case keys::Insert:
      case keys::GreyInsert:
        insertBeforeSelected();
        break;
      case keys::CtrlY:
      case keys::Delete:
      case keys::GreyDelete:
        if (deleteSelected()) return;
        break;
      case 0x3062:  // b
        changeBandFromSelected();
        break;
      case keys::Esc:
        leave();
        return;
      default:
        break;
    }
    placeCursor();
  }
}

// ---------------------------------------------------------------- browsing

void EditMode::moveUp() {
  ContestState& st = p_.state();
  if (selected_ <= 0) return;
  if (st.entryRow == 1) {
    p_.ui().screen.HideCursor();
    Console& c = p_.ui().screen.console();
    c.gotoXY(1, 1);
    c.insertLine();
    --selected_;
    drawPosition(1, selected_);
  } else {
    --st.entryRow;
    --selected_;
  }
}

void EditMode::moveDown() {
  ContestState& st = p_.state();
  if (selected_ >= count() - 1) return;
  if (st.entryRow == kRows) {
    ++selected_;
    p_.entryOps().ScrollLogLines(kRows);
    drawPosition(kRows, selected_);
  } else {
    ++st.entryRow;
    ++selected_;
  }
}

void EditMode::home() {
  if (count() <= kRows) return;
  drawPage(0);
  selected_ = 0;
  p_.state().entryRow = 1;
}

void EditMode::pageUp() {
  const std::int64_t row = p_.state().entryRow;
  if (selected_ - row - 19 >= 0) {
    drawPage(selected_ - row - 19);
    selected_ -= kRows;
  } else if (count() > kRows) {
    drawPage(0);
    selected_ = row - 1;
  }
}

void EditMode::pageDown() {
  const std::int64_t row = p_.state().entryRow;
  if (selected_ - row + 41 < count()) {
    drawPage(selected_ - row + 21);
    selected_ += kRows;
  } else if (count() > kRows) {
    drawPage(count() - kRows);
    selected_ = count() - 21 + row;
  }
}

// ---------------------------------------------------------------- changing the log

void EditMode::writeChangedRecords() {
  LogFile& f = p_.logFile();
  const QsoLog& log = p_.log();
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    if (encodeQso(f.readRecord(n)) != encodeQso(log[i].qso) || f.readFrequency(n) != log[i].frequency) f.writeEntry(n);
  }
}

void EditMode::changeSelected() {
  ContestState& st = p_.state();
  Screen& s = p_.ui().screen;
  const WindowState window = s.GetWindowState();
  QsoRecord work = p_.logFile().readRecord(selected_);
  const QsoRecord copy = work;
  s.SetHighlightMode(true);
  drawAt(st.entryRow, work, true);
  st.qsoDone = false;
  st.editExit = false;
  st.callCursor = 1;
  st.numberCursor = 1;
  p_.entryLine().enterQso(work, static_cast<std::size_t>(selected_) + 1);
  s.SetHighlightMode(false);
  const auto at = static_cast<std::size_t>(selected_);
  if (!st.editExit && !SameQso(work, copy)) {
    // A damaged record that the change mended counts from now on; one still damaged is
    // written as changed, unscored.
    const bool damaged = p_.logFile().damageOf(work).has_value();
    if (!damaged) p_.score().scoreQso(work);
    p_.log().replace(at, work);
    p_.log().setDamaged(at, damaged);
    p_.logFile().writeEntry(selected_);
    p_.subsystems().qsoChanged(at, work);
    p_.recalculate();
    // The recalculation may have moved a new-prefix mark to another QSO: the file follows.
    writeChangedRecords();
  }
  if (st.editExit) drawAt(st.entryRow, copy, false);
  else drawPosition(st.entryRow, selected_);
  s.SetWindowState(window);
}

void EditMode::insertBeforeSelected() {
  ContestState& st = p_.state();
  Screen& s = p_.ui().screen;
  Console& c = s.console();
  const WindowState window = s.GetWindowState();
  st.qsoDone = false;
  st.editExit = false;
  // The new QSO starts from the selected one (its date, time, band, ...), or from the QSO in
  // hand when the selected record is damaged.
  QsoRecord work = p_.log()[static_cast<std::size_t>(selected_)].damaged ? st.current : p_.logFile().readRecord(selected_);
  ClearEntryFields(work);
  c.gotoXY(1, st.entryRow);
  c.insertLine();
  s.SetHighlightMode(true);
  drawAt(st.entryRow, work, true);
  st.callCursor = 1;
  st.numberCursor = 1;
  // The new QSO is not in the log yet, so there is no entry of its own for the dupe check
  // to pass over.
  p_.entryLine().enterQso(work, 0);
  s.SetHighlightMode(false);
  s.SetWindowState(window);
  if (st.editExit) {
    for (int row = st.entryRow; row <= kRows; ++row) {
      const std::int64_t n = selected_ + (row - st.entryRow);
      if (n < count()) drawPosition(row, n);
    }
    return;
  }
  const auto at = static_cast<std::size_t>(selected_);
  // A QSO logged afterwards has no frequency of its own: it is unknown (0).
  p_.log().insert(at, work);
  p_.log().setDamaged(at, p_.logFile().damageOf(work).has_value());
  p_.subsystems().qsoInserted(at, work);
  p_.logFile().rewriteLog();
  drawPosition(st.entryRow, selected_);
}

void EditMode::openConfirmBox(std::string_view question) {
  const int entryRow = p_.state().entryRow;
  const int r = entryRow >= 16 ? entryRow - 8 : entryRow;
  Screen& s = p_.ui().screen;
  s.HideCursor();
  s.SetHighlightMode(false);
  p_.ui().popups.OpenPopup(3, r + 3, 43, r + 9, "", 4, 4);
  Console& c = s.console();
  c.clearWindow();
  c.gotoXY(2, 2);
  c.write(question);
  c.gotoXY(10, 4);
  c.write("Hit ESC to cancel");
}

bool EditMode::deleteSelected() {
  ContestState& st = p_.state();
  Screen& s = p_.ui().screen;
  Console& c = s.console();
  Popups& popups = p_.ui().popups;
  openConfirmBox(toCp932("ＱＳＯを削除します。よろしいですか？"));
  const bool esc = p_.ui().keyboard.WaitKeyEsc();
  popups.ClosePopup();
  if (esc) return false;

  LogFile& f = p_.logFile();
  QsoLog& log = p_.log();
  const auto at = static_cast<std::size_t>(selected_);
  const bool first = selected_ == 0;
  p_.subsystems().qsoDeleted(at, log[at].qso);
  if (count() == 1) {
    f.truncateAt(0);
    log.erase(0);
    c.gotoXY(1, 1);
    c.insertLine();
    c.window(kLeft, kTop, kRight, kEntryBottom);
    p_.recalculate();
    st.entryRow = 21;
    s.ShowCursor();
    return true;
  }
  if (selected_ == count() - 1) {
    // The last QSO: cutting the file is all the file needs.
    f.truncateAt(selected_);
    log.erase(at);
    p_.recalculate();
    writeChangedRecords();
  } else {
    // Every record after the deleted one moves up: the log is written anew in full (to a
    // temporary file, synced, then renamed), so a crash on the way never loses a QSO.
    log.erase(at);
    p_.recalculate();
    f.rewriteAll(false, false);
  }

  c.window(kLeft, kTop, kRight, kTop + st.entryRow - 1);
  c.gotoXY(1, 1);
  c.insertLine();
  if (first && st.entryRow < kRows) ++st.entryRow;
  if (selected_ > 0) --selected_;
  const std::int64_t top = selected_ - st.entryRow + 1;
  if (top >= 0) drawPosition(1, top);
  c.window(kLeft, kTop, kRight, kBottom);
  return false;
}

void EditMode::changeBandFromSelected() {
  ContestState& st = p_.state();
  Screen& s = p_.ui().screen;
  Popups& popups = p_.ui().popups;
  openConfirmBox(toCp932("以下のＱＳＯのバンドを変更します"));
  const int choice = popups.ChooseFromMenu(2, popups.bandMenuItems(), 37, 4);
  popups.ClosePopup();
  if (choice == 0) return;
  QsoLog& log = p_.log();
  const auto band = static_cast<std::uint8_t>(choice - 1);
  // A damaged record keeps its bytes.
  for (auto i = static_cast<std::size_t>(selected_); i < log.size(); ++i) {
    if (log[i].damaged) continue;
    log.setBand(i, band);
    p_.subsystems().qsoChanged(i, log[i].qso);
  }
  p_.recalculate();
  p_.logFile().rewriteAll(false, false);
  std::string text(kBandTexts[band]);
  text.resize(4, ' ');
  for (int row = st.entryRow; row <= kRows; ++row) {
    const std::int64_t n = selected_ + (row - st.entryRow);
    if (n < count() && !log[static_cast<std::size_t>(n)].damaged) s.WriteAt(31, row + 2, 0x0F, text);
  }
}

void EditMode::leave() {
  p_.ui().screen.console().window(kLeft, kTop, kRight, kEntryBottom);
  p_.entryLine().drawLastQsos();
  p_.ui().screen.ShowCursor();
}

}  // namespace zum
