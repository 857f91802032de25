// The log file <logName>.bin: opened at start-up and kept open until quit, one 35-byte
// record appended per logged QSO, written anew (with the previous file kept as .bak) by the
// backup command, edit mode, the memo reset and quit, and copied every few QSOs into the
// backup folder.
//
// Crash safety: an appended record is on the disk (fdatasync) before appendQso returns; a
// full rewrite goes to a temporary file in the same folder, is synced, and only then do the
// renames run (old .bak deleted, .bin -> .bak, temporary -> .bin). A rewrite interrupted
// between the last two renames leaves a complete temporary file and no .bin; openLogFile
// finishes the rename, so no start-up ever sees an empty log where one was written.
//
// One zum at a time: for the whole run the log holds an exclusive advisory lock (flock) on
// <logName>.bin itself. A rewrite takes the lock on its temporary file before the renames
// and then gives up the old file's, so the lock stays with the file of the name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

  // Start-up, before openLogFile: the log's lock (the log is created empty when missing).
  // kHeld: another zum has the log open (lockHolder() is its process id where the system
  // tells it, else 0); kUnavailable: no lock can be had here (lockError() says why) and the
  // log is used without one.
  FileLock::Status lockLog();
  int lockHolder() const { return lock_.holderPid(); }
  const std::string& lockError() const { return lock_.error(); }

  // Start-up: opens (or creates) the log and says which on the console; then builds QsoLog.
  void openLogFile();
  void loadLog();

  // Writes the record at the end of the file (over a record torn by a crash), syncs it and
  // appends its entry to QsoLog.
  void appendQso(const QsoRecord& r);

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
  void writeRecord(std::int64_t n, const QsoRecord& r);  // in place, synced
  void truncateAt(std::int64_t n);                       // the file ends after n records

  // Run by every rewrite that recalculates (the score's recalculation of QsoLog).
  void setRecalculate(std::function<void()> fn) { recalculate_ = std::move(fn); }

  // How often the file was closed and reopened by appendQso (the flush interval at work).
  int flushReopens() const { return flushReopens_; }

 private:
  void openExisting();
  void writeRecordsTo(RecordFile& out, const std::string& name, bool savingBox);
  void openSavingBox();

  Machine& m_;
  ScreenLayer& ui_;
  ContestState& st_;
  QsoLog& log_;
  RecordFile file_;
  FileLock lock_;
  std::function<void()> recalculate_;
  int flushReopens_ = 0;
};

}  // namespace zum
