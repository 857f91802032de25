// The QSO entry line at the bottom of the log window: the call field (10 characters) and
// the received-number field (4), the editing keys, insert mode, paddle characters, the
// exchange sent with Tab and its dupe-aware completion, the command keys, and the drawing
// of the log window's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "logger/qso_record.h"
#include "logger/subsystems.h"

namespace zum {

class ZumProgram;

enum class Field { Call, Number };

// One row of the log window as cells: the text of columns 2..36 and their attributes.
struct RowCells {
  std::string text;                 // 35 bytes
  std::array<std::uint8_t, 35> attr{};
};
RowCells layoutRow(const QsoRecord& q, bool highlighted);

class EntryLine {
 public:
  explicit EntryLine(ZumProgram& p) : p_(p) {}

  // Runs the two fields until the QSO is to be logged (qsoDone), or, in edit mode, until
  // a key ends the line there. `selfPosition`: in edit mode the 1-based log position of the
  // QSO being changed, which the dupe check skips; 0 otherwise.
  void enterQso(QsoRecord& q, std::size_t selfPosition = 0);
  void editCallField(QsoRecord& q);
  void editNumberField(QsoRecord& q);

  // The whole row at entryRow; rows 1..20 of the log window from the end of the log file.
  void drawRow(const QsoRecord& q, bool highlighted);
  void drawLastQsos();

  // The fields of the entry line (row entryRow), each in its own colour.
  void drawCall(const QsoRecord& q);
  void drawNumber(const QsoRecord& q);
  void drawTime(const QsoRecord& q);
  void drawReport(const QsoRecord& q);
  void drawBand(const QsoRecord& q);
  // The band of the record changed as the band keys change it, and redrawn.
  void setBand(QsoRecord& q, std::uint8_t band);
  // The radio's idle hook: while the operator waits on a field of the QSO in hand (never in
  // edit mode), the band the radio moved into goes into that QSO and the status line shows
  // the radio's state.
  void followRadio();
  // The QSO in hand while the operator waits on one of its fields (null otherwise, and in
  // edit mode): what idle hooks may redraw around it.
  const QsoRecord* qsoAwaitingKey() const { return radioTarget_; }
  void drawSerial(const QsoRecord& q);
  void drawMarkAndPoints(const QsoRecord& q);
  void drawInsertFlag();

  // The command keys of both fields; true when the field is to end (Esc in edit mode, a
  // send-and-log key). Keys it does not know are ignored.
  bool handleCommandKey(std::uint16_t key, QsoRecord& q, Field field);

  bool sendPending() const { return sendPending_; }
  // A paddle element forgets the exchange the call field waits on.
  void clearSendPending() { sendPending_ = false; }

 private:
  // Editing keys shared by both fields; true when the key was one of them.
  bool handleEditingKey(std::uint16_t key, QsoRecord& q, Field field);
  void typeCharacter(char c, QsoRecord& q, Field field);
  void placeCursor(Field field);
  // Before a key that opens a window, a menu, a tool or another mode.
  void settleExchange(const QsoRecord& q);
  // The exchange's call has gone out: true when the call field is to end.
  bool completeExchange(QsoRecord& q);
  void sendExchange(QsoRecord& q);
  void enterEditMode();
  void clearQsoInHand(QsoRecord& q);
  // A spot's call into the call field of the QSO in hand, as if typed there (a band map's
  // pick also sets its band and tunes the radio); true when the field is to end (the number
  // field gives way to the call field with the call in it).
  bool takeSpotCall(QsoRecord& q, Field field, const std::string& call, const Subsystems::PickedSpot* pick);
  bool isDupe(const QsoRecord& q) const;
  void showDupe(const QsoRecord& q);
  // A dupe on the record's band: DUPE shown, the call and number cleared and redrawn, both
  // cursors 1; true then (the line goes back to the call field).
  bool refuseDupe(QsoRecord& q);
  std::uint8_t fieldAttr(std::uint8_t base) const;

  // The key wait of the fields, with the radio allowed to change the QSO's band meanwhile.
  bool keyAvailableFollowingRadio(QsoRecord& q);

  ZumProgram& p_;
  bool sendPending_ = false;
  std::size_t selfPosition_ = 0;
  QsoRecord* radioTarget_ = nullptr;  // the QSO whose band the radio may change now
};

}  // namespace zum
