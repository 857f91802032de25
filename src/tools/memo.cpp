#include "tools/memo.h"

#include "platform/term/codepage.h"

namespace zum {

Memo::Memo(Screen& screen, Keyboard& keyboard, LineEditors& editors, Popups& popups, const FileSystem& files)
    : screen_(screen), keyboard_(keyboard), editors_(editors), popups_(popups), files_(files) {}

void Memo::OpenMemoFile(std::string_view fileName) {
  fileName_ = std::string(fileName);
  RecordFile f(files_, kMemoRecordSize);
  if (f.open(fileName_)) {
    memoCount_ = static_cast<int>(f.sizeInRecords());
  } else {
    if (!f.create(fileName_)) throw IoError(f.lastError(), fileName_);
    memoCount_ = 0;
  }
  f.close();
}

bool Memo::EditMemo(QsoRecord& qso) {
  screen_.SetHighlightMode(false);
  popups_.OpenPopup(3, 8, 78, 10, "Memo", 4, 4);
  Console& con = screen_.console();
  con.clearWindow();
  RecordFile f(files_, kMemoRecordSize);
  if (!f.open(fileName_)) throw IoError(f.lastError(), fileName_);
  auto finish = [&] {
    f.close();
    popups_.ClosePopup();
    if (popups_.editModeActive()) screen_.SetHighlightMode(true);
  };

  if (qso.memo > f.sizeInRecords()) {
    screen_.HideCursor();
    // The box has one line inside: a line end after the message would scroll it away, so
    // the message stays on that line until the key.
    con.write(toCp932("メモデータがおかしいです。メモを初期化してください。"));
    keyboard_.WaitKeyEsc();
    finish();
    screen_.ShowCursor();
    return false;
  }

  std::string old;
  if (qso.memo > 0) {
    MemoBytes rec{};
    f.seek(qso.memo - 1);
    f.read(rec.data());
    // A record written elsewhere may hold more than the field takes.
    old = std::string(decodeMemo(rec).substr(0, kMaxMemoLength));
  }
  EditResult r = editors_.EditField(1, 1, kMaxMemoLength, true, true, true, old);
  bool changed = false;
  if (!r.escaped && r.text != old) {
    ++memoCount_;
    qso.memo = static_cast<std::int16_t>(memoCount_);
    // Record number memoCount_ is written where that number says, so that the numbers
    // stay true even after a record was cut short at the end of the file.
    const MemoBytes rec = encodeMemo(r.text);
    f.seek(memoCount_ - 1);
    f.write(rec.data());
    f.sync();
    changed = true;
  }
  finish();
  return changed;
}

void Memo::ResetMemos(QsoLog& log, const std::function<void()>& writeLogAnew) {
  // A damaged record keeps its bytes as they stand.
  for (LogEntry& e : log)
    if (!e.damaged) e.qso.memo = 0;
  screen_.HideCursor();
  popups_.OpenPopup(31, 7, 50, 9, "", 4, 4);
  Console& con = screen_.console();
  con.clearWindow();
  con.gotoXY(2, 1);
  con.write(" Reset memo...");
  writeLogAnew();
  popups_.ClosePopup();
  screen_.ShowCursor();
  RecordFile f(files_, kMemoRecordSize);
  if (!f.create(fileName_)) throw IoError(f.lastError(), fileName_);
  f.sync();
  f.close();
  OpenMemoFile(fileName_);
}

}  // namespace zum
