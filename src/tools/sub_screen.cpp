#include "tools/sub_screen.h"

#include <string>

#include "logger/program.h"

namespace zum {

void ClearEntryFields(QsoRecord& q) {
  q.setCall("");
  q.setRcvdNumber("");
  q.memo = 0;
}

bool SameQso(const QsoRecord& a, const QsoRecord& b) {
  return a.call == b.call && a.rcvdNumber == b.rcvdNumber && a.time == b.time && a.rstIndex == b.rstIndex &&
         a.band == b.band && a.serial == b.serial && a.day == b.day && a.month == b.month && a.cq == b.cq &&
         a.points == b.points && a.memo == b.memo;
}

std::string SerialText(int serial) {
  std::string text = std::to_string(serial);
  if (serial >= 0 && serial <= 999) {
    text.insert(0, 3 - text.size(), '0');
    text += ' ';
  }
  return text;
}

void EntryOps::ShowSubScreen() {
  Screen& s = ui_.screen;
  s.HideCursor();
  s.SaveScreen();
  LineReader r(m_.files());
  if (r.open(m_.files().dataFile(st_.settings.subFileName.view()))) {
    s.ClearScreenDirect();
    for (int row = 1; row <= kScreenRows; ++row) {
      std::string line = r.eof() ? std::string() : r.readLine();
      // A line longer than the screen is cut at column 80 so that the page stays on its row.
      if (line.size() > static_cast<std::size_t>(kScreenCols)) line.resize(kScreenCols);
      s.WriteAtNoRefresh(1, row, kAttrBrightWhite, line);
    }
    r.close();
    s.RefreshScreen();
  }
  ui_.keyboard.WaitKeyEsc();
  s.RestoreScreen();
  s.ShowCursor();
}

void EntryOps::ShowSerial(const QsoRecord& q, int row) {
  // Up to 999 the number stands in columns 3-5 with a blank after it; from 1000 on it fills
  // columns 2-5 as in the drawn rows, so that it never runs into the time. Column 2 is
  // blanked below 1000, where a four-digit number stood before Ctrl-F3.
  std::string text = SerialText(q.serialNumber());
  if (q.serialNumber() < 1000) text.insert(0, 1, ' ');
  ui_.screen.WriteAt(2, row + 2, st_.editMode ? 0x4B : kAttrLightCyan, text);
}

namespace {
constexpr std::uint16_t kLastSerial = 65535;
// The note of a counter that stopped: row 1, between the CQ flag and the title.
constexpr int kSerialNoteCol = 13;
constexpr std::string_view kSerialNote = "SER MAX";
}  // namespace

void EntryOps::StepSerialUp(QsoRecord& q) {
  if (st_.SerialCounter < kLastSerial) ++st_.SerialCounter;
  else ui_.screen.WriteAt(kSerialNoteCol, 1, kAttrLightRed, kSerialNote);
  q.serial = st_.SerialCounter;
}

void EntryOps::NextSerial(QsoRecord& q, int row) {
  StepSerialUp(q);
  ShowSerial(q, row);
}

void EntryOps::PreviousSerial(QsoRecord& q, int row) {
  if (st_.SerialCounter > 1) --st_.SerialCounter;
  if (st_.SerialCounter < kLastSerial) ui_.screen.WriteAt(kSerialNoteCol, 1, kAttrLightRed, std::string(kSerialNote.size(), ' '));
  q.serial = st_.SerialCounter;
  ShowSerial(q, row);
}

void EntryOps::ScrollLogLines(int row) {
  Screen& s = ui_.screen;
  s.HideCursor();
  Console& c = s.console();
  c.gotoXY(1, 1);
  c.deleteLine();
  c.gotoXY(11, row);
  s.ShowCursor();
}

}  // namespace zum
