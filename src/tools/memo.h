// Memos: a one-line note per QSO, kept in the memo file beside the log (<logName>.mem).
// The file is fixed records of 256 bytes (a length byte and the text), numbered from 1,
// only ever appended: a changed memo is a new record and the QSO's memo number points at
// it. The file is opened and closed again by every operation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "logger/qso_log.h"
#include "logger/qso_record.h"
#include "platform/files.h"
#include "screen/editors.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

class Memo {
 public:
  Memo(Screen& screen, Keyboard& keyboard, LineEditors& editors, Popups& popups, const FileSystem& files);

  // Counts the records of the memo file, creating it empty when it is missing.
  void OpenMemoFile(std::string_view fileName);
  // Shows and edits the memo of the QSO. Returns true when its memo number changed (a new
  // record was appended); the caller then stores the record.
  bool EditMemo(QsoRecord& qso);
  // Clears every memo: the memo numbers in the log (memory first, then the log file
  // written anew by `writeLogAnew`, which keeps the .bak copy) and the memo file.
  void ResetMemos(QsoLog& log, const std::function<void()>& writeLogAnew);

  int memoCount() const { return memoCount_; }
  const std::string& fileName() const { return fileName_; }

  static constexpr int kMaxMemoLength = 73;

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  LineEditors& editors_;
  Popups& popups_;
  const FileSystem& files_;
  std::string fileName_;
  int memoCount_ = 0;
};

}  // namespace zum
