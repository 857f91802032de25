#include "logger/log_file.h"

#include <vector>

#include "logger/program.h"
#include "platform/codepage.h"

namespace zum {

LogFile::LogFile(Machine& m, ScreenLayer& ui, ContestState& state, QsoLog& log)
    : m_(m), ui_(ui), st_(state), log_(log), file_(m.files(), kQsoRecordSize), lock_(m.files()) {}

std::string LogFile::binName() const {
  if (st_.logName.find('.') != std::string::npos) return st_.logName;
  return st_.logName + ".bin";
}

std::string LogFile::nameWith(std::string_view ext) const { return st_.logName + std::string(ext); }

void LogFile::openExisting() {
  if (!file_.open(binName())) throw IoError(file_.lastError(), binName());
  file_.seek(file_.sizeInRecords());
}

FileLock::Status LogFile::lockLog() {
  FileSystem& fs = m_.files();
  const std::string bin = binName();
  const std::string tmp = rewriteTempName(bin);
  // Only the temporary file of a rewrite cut short between its renames: it is the log (and
  // locked by the zum that is writing it, if one is).
  if (!fs.exists(bin) && fs.exists(tmp)) return lock_.lock(tmp, false);
  return lock_.lock(bin, true);
}

void LogFile::openLogFile() {
  FileSystem& fs = m_.files();
  const std::string bin = binName();
  // A rewrite that stopped after its temporary file was synced and the old log renamed
  // away: the temporary file is the complete log. With the log still there the temporary
  // file may be incomplete and is dropped.
  if (int rc = finishInterruptedRewrite(fs, bin)) throw IoError(rc, bin);
  Console& c = ui_.screen.console();
  c.gotoXY(2, 8);
  // A log the lock created is new (and created once more, so its folder entry is synced).
  if (!(lock_.held() && lock_.created()) && file_.open(bin)) {
    c.write(toCp932("このファイルはすでに存在します。データを追加します。"));
    c.writeLine();
    file_.seek(file_.sizeInRecords());
  } else {
    c.write(toCp932("このファイルは存在しません。新しくファイルをオープンします。"));
    c.writeLine();
    if (!file_.create(bin)) throw IoError(file_.lastError(), bin);
  }
  m_.delay(800);
}

void LogFile::loadLog() {
  log_.clear();
  std::int64_t n = file_.sizeInRecords();
  if (n == 0) return;
  Console& c = ui_.screen.console();
  c.write(toCp932("データ読み込み中・・・"));
  c.writeLine();
  // Whole records only: a record torn by a crash is left out, and the next append writes
  // over its bytes.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * kQsoRecordSize);
  file_.seek(0);
  if (file_.readBytes(bytes.data(), bytes.size()) != bytes.size()) throw IoError(kReadFault, binName());
  log_.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) log_.append(decodeQso(bytes.data() + i * static_cast<std::int64_t>(kQsoRecordSize)));
  file_.seek(n);
}

void LogFile::appendQso(const QsoRecord& r) {
  QsoBytes b = encodeQso(r);
  file_.seek(file_.sizeInRecords());
  file_.write(b.data());
  file_.sync();
  if (++st_.flushCounter >= st_.flushInterval) {
    file_.close();
    openExisting();
    ++flushReopens_;
    st_.flushCounter = 0;
  }
  log_.append(r);
}

void LogFile::openSavingBox() {
  ui_.popups.OpenPopup(33, 7, 47, 9, "", 4, 4);
  Console& c = ui_.screen.console();
  c.clearWindow();
  c.gotoXY(2, 1);
  c.write("Saving...");
}

void LogFile::writeRecordsTo(RecordFile& out, const std::string& name, bool savingBox) {
  if (!out.create(name)) throw IoError(out.lastError(), name);
  if (savingBox) openSavingBox();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(log_.size() * kQsoRecordSize);
  for (const LogEntry& e : log_) {
    QsoBytes b = encodeQso(e.qso);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  if (!bytes.empty()) out.writeBytes(bytes.data(), bytes.size());
  out.sync();
}

void LogFile::rewriteLog() { rewriteAll(true, false); }

void LogFile::rewriteAll(bool recalc, bool savingBox) {
  FileSystem& fs = m_.files();
  const std::string bin = binName();
  const std::string bak = nameWith(".bak");
  const std::string tmp = rewriteTempName(bin);
  if (recalc && recalculate_) recalculate_();
  RecordFile out(fs, kQsoRecordSize);
  writeRecordsTo(out, tmp, savingBox);
  out.close();
  // The new file is the log from the second rename on: the lock goes with it.
  lock_.moveTo(tmp);
  file_.close();
  if (fs.exists(bak)) {
    if (int rc = fs.remove(bak)) throw IoError(rc, bak);
  }
  if (int rc = fs.rename(bin, bak)) throw IoError(rc, bin);
  if (int rc = fs.rename(tmp, bin)) throw IoError(rc, tmp);
  openExisting();
  if (savingBox) ui_.popups.ClosePopup();
}

void LogFile::copyToBackupDir() {
  const std::string dir = st_.settings.backupDir.str();
  if (dir.empty()) return;
  FileSystem& fs = m_.files();
  const std::string bin = dir + st_.logName + ".bin";
  const std::string tmp = rewriteTempName(bin);
  RecordFile out(fs, kQsoRecordSize);
  if (!out.create(tmp)) {
    int code = out.lastError();
    ui_.popups.OpenPopup(20, 7, 60, 14, "Error", 4, 4);
    Console& c = ui_.screen.console();
    c.clearWindow();
    c.gotoXY(1, 2);
    c.write(toCp932(code == kWriteProtected ? "ライトプロテクトがかかっています" : "ディスクエラーです"));
    c.gotoXY(1, 5);
    c.write("Hit any key");
    ui_.keyboard.WaitKey();
    ui_.popups.ClosePopup();
    return;
  }
  openSavingBox();
  out.close();
  writeRecordsTo(out, tmp, false);
  out.close();
  if (fs.exists(bin)) {
    if (int rc = fs.remove(bin)) throw IoError(rc, bin);
  }
  if (int rc = fs.rename(tmp, bin)) throw IoError(rc, tmp);

  // The memo file, record by record.
  const std::string mem = dir + st_.logName + ".mem";
  RecordFile memOut(fs, kMemoRecordSize);
  if (!memOut.create(mem)) throw IoError(memOut.lastError(), mem);
  RecordFile memIn(fs, kMemoRecordSize);
  // Without a memo file of the log (none was ever opened) the copy stays empty.
  if (memIn.openReadOnly(nameWith(".mem"))) {
    std::int64_t n = memIn.sizeInRecords();
    std::vector<std::uint8_t> rec(kMemoRecordSize);
    for (std::int64_t i = 0; i < n; ++i) {
      memIn.read(rec.data());
      memOut.write(rec.data());
    }
    memIn.close();
  }
  memOut.sync();
  memOut.close();
  ui_.popups.ClosePopup();
}

void LogFile::reopen() {
  file_.close();
  openExisting();
}

void LogFile::close() {
  file_.close();
  lock_.release();
}

std::int64_t LogFile::sizeInRecords() { return file_.sizeInRecords(); }

QsoRecord LogFile::readRecord(std::int64_t n) {
  QsoBytes b{};
  file_.seek(n);
  file_.read(b.data());
  return decodeQso(b.data());
}

void LogFile::writeRecord(std::int64_t n, const QsoRecord& r) {
  QsoBytes b = encodeQso(r);
  file_.seek(n);
  file_.write(b.data());
  file_.sync();
}

void LogFile::truncateAt(std::int64_t n) {
  file_.seek(n);
  file_.truncate();
  file_.sync();
}

}  // namespace zum
