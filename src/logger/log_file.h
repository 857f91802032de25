// The log file <logName>.bin: opened at start-up and kept open until quit, one 35-byte
// record appended per logged QSO, written anew (with the previous file kept as .bak) by the
// backup command, edit mode, the memo reset and quit, and copied every few QSOs into the
// backup folder.
//
// Beside it, <logName>.frq holds the frequency of every QSO (4 bytes each, in the order of
// the records) and is written with it on every path: append, in-place change, cut, rewrite
// (its previous file kept as .frq.bak) and the backup folder's copy.
//
// Crash safety: an appended QSO's frequency and then its record are on the disk (fdatasync)
// before appendQso returns; a full rewrite writes both files to temporary files in the same
// folder and syncs them, and only then do the renames run: first the log's (old .bak
// deleted, .bin -> .bak, temporary -> .bin, the moment the rewrite counts as done), then the
// frequencies' the same way. openLogFile finishes a rewrite that was done and drops one
// that was not, so no start-up ever sees an empty log where one was written, and it cuts or
// pads the .frq to one frequency per whole record (0 = unknown) whatever moment a crash hit.
//
// One zum at a time: for the whole run the log holds an exclusive advisory lock (flock) on
// <logName>.bin itself. A rewrite takes the lock on its temporary file before the renames
// and then gives up the old file's, so the lock stays with the file of the name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "converter/contest_log.h"
#include "logger/contest_state.h"
#include "logger/qso_log.h"
#include "logger/qso_record.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace zum {

struct ScreenLayer;

class LogFile {
 public:
  LogFile(Machine& m, ScreenLayer& ui, ContestState& state, QsoLog& log);

  // The names formed from logName: the log itself (logName when it holds a '.', else
  // logName + ".bin"), and logName + ext for the others (".bak", ".mem").
  std::string binName() const;
  std::string nameWith(std::string_view ext) const;
  std::string frqName() const { return nameWith(".frq"); }

  // Start-up, before openLogFile: the log's lock (the log is created empty when missing).
  // kHeld: another zum has the log open (lockHolder() is its process id where the system
  // tells it, else 0); kUnavailable: no lock can be had here (lockError() says why) and the
  // log is used without one.
  FileLock::Status lockLog();
  int lockHolder() const { return lock_.holderPid(); }
  const std::string& lockError() const { return lock_.error(); }

  // Start-up: opens (or creates) the log and says which on the console; then builds QsoLog.
  // A damaged record (damageOf) is kept in the log as it stands, marked so that it counts
  // nowhere, and named on the console once.
  void openLogFile();
  void loadLog();

  // The test that zumcbr, zumadif and zumreport make of a damaged record, with the year
  // their default takes (the log file's date when zum started): what is wrong, or none.
  std::optional<std::string> damageOf(const QsoRecord& r) const;

  // Writes the frequency (0 unless it lies on the record's band) and then the record at
  // the end of their files (over a record torn by a crash), syncs them and appends the
  // entry to QsoLog.
  void appendQso(const QsoRecord& r, QsoFrequency f = 0);

  // Recalculates (the hook) and writes QsoLog anew, keeping the previous file as .bak. The
  // file stays open at its end.
  void rewriteLog();
  // The general form: `recalc` runs the recalculation hook first, `savingBox` shows the
  // "Saving..." box while the records are written.
  void rewriteAll(bool recalc, bool savingBox);

  // The save copy of the log and the memo file into the backup folder (nothing when none is
  // set). A copy that cannot be created gives the failure box; logging goes on.
  void copyToBackupDir();

  // Closes the file and opens it again at its end (the end of the backup command).
  void reopen();
  // The log given up: the file closed, its lock released.
  void close();
  bool isOpen() const { return file_.isOpen(); }

  // Positional access for the log window and edit mode.
  std::int64_t sizeInRecords();
  QsoRecord readRecord(std::int64_t n);
  QsoFrequency readFrequency(std::int64_t n);
  void writeEntry(std::int64_t n);  // record and frequency of QsoLog entry n, in place, synced
  void truncateAt(std::int64_t n);  // both files end after n records

  // Run by every rewrite that recalculates (the score's recalculation of QsoLog).
  void setRecalculate(std::function<void()> fn) { recalculate_ = std::move(fn); }

  // How often the file was closed and reopened by appendQso (the flush interval at work).
  int flushReopens() const { return flushReopens_; }

 private:
  void openExisting();
  void openFrequencies(bool repair);
  void finishRewrite();
  // QsoLog into the temporary files of `bin` and `frq`, synced and closed.
  void writeTemporaryFiles(const std::string& bin, const std::string& frq, bool savingBox);
  void openSavingBox();

  Machine& m_;
  ScreenLayer& ui_;
  ContestState& st_;
  QsoLog& log_;
  RecordFile file_;
  RecordFile frq_;
  FileLock lock_;
  std::function<void()> recalculate_;
  int flushReopens_ = 0;
  std::optional<QsoYears> years_;
};

}  // namespace zum
