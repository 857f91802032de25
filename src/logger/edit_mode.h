// Edit mode: the operator goes back over the logged QSOs in the log window to change one,
// insert a QSO before one, delete one, or move every QSO from one onwards to another band.
// The log file and QsoLog are changed together: when an operation ends, the file holds the
// log in memory record for record, computed fields included. The QSO in hand on the entry
// line is left untouched.
#pragma once

#include <cstdint>
#include <string_view>

#include "logger/qso_record.h"

namespace zum {

class ZumProgram;

class EditMode {
 public:
  explicit EditMode(ZumProgram& p) : p_(p) {}

  // Runs until Esc, or until the only QSO of the log was deleted. The caller has set
  // editMode and the entry cursors; the log holds at least one QSO.
  void runEditMode();

  // 0-based position of the QSO under the cursor.
  std::int64_t selected() const { return selected_; }

 private:
  std::int64_t count() const;
  void placeCursor();
  void drawAt(int row, const QsoRecord& q, bool highlighted);
  // The QSO at log position `n` on a row: as the log window draws it, or, for a damaged
  // record, a line that names it as damaged.
  void drawPosition(int row, std::int64_t n);
  void drawPage(std::int64_t first);  // QSOs first..first+19 on rows 1..20

  void moveUp();
  void moveDown();
  void home();
  void pageUp();
  void pageDown();
  void changeSelected();
  void insertBeforeSelected();
  bool deleteSelected();  // true when edit mode ends (the log is empty)
  void changeBandFromSelected();
  void leave();

  void openConfirmBox(std::string_view question);
  // Brings every record of the file whose bytes differ from its entry in QsoLog up to
  // date, in place; the file already holds as many records as the log.
  void writeChangedRecords();

  ZumProgram& p_;
  std::int64_t selected_ = 0;
};

}  // namespace zum
