#include "logger/log_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "logger/program.h"
#include "platform/term/codepage.h"

namespace zum {

namespace {
void removeIfThere(FileSystem& fs, const std::string& name) {
  if (!fs.exists(name)) return;
  if (int rc = fs.remove(name)) throw IoError(rc, name);
}

void replace(FileSystem& fs, const std::string& name, const std::string& bak) {
  if (int rc = replaceWithRewrite(fs, name, bak)) throw IoError(rc, name);
}
}  // namespace

LogFile::LogFile(Machine& m, ScreenLayer& ui, ContestState& state, QsoLog& log)
    : m_(m),
      ui_(ui),
      st_(state),
      log_(log),
      file_(m.files(), kQsoRecordSize),
      frq_(m.files(), kFrequencyRecordSize),
      lock_(m.files()) {}

std::string LogFile::binName() const {
  if (st_.logName.find('.') != std::string::npos) return st_.logName;
  return st_.logName + ".bin";
}

std::string LogFile::nameWith(std::string_view ext) const { return st_.logName + std::string(ext); }

void LogFile::openExisting() {
  if (!file_.open(binName())) throw IoError(file_.lastError(), binName());
  file_.seek(file_.sizeInRecords());
  openFrequencies(false);
}

// The frequencies, one per whole record of the log: with `repair`, a file that is missing
// is created and one of another length (a crash between the two writes of an append, a
// log restored by hand) is cut or padded with 0 (unknown).
void LogFile::openFrequencies(bool repair) {
  const std::string name = frqName();
  if (!frq_.open(name)) {
    if (!repair || !frq_.create(name)) throw IoError(frq_.lastError(), name);
  }
  const std::int64_t n = file_.sizeInRecords();
  if (repair && frq_.sizeInBytes() != n * static_cast<std::int64_t>(kFrequencyRecordSize)) {
    const std::int64_t whole = std::min(frq_.sizeInRecords(), n);
    frq_.seek(whole);
    frq_.truncate();
    if (whole < n) {
      std::vector<std::uint8_t> zeros(static_cast<std::size_t>(n - whole) * kFrequencyRecordSize, 0);
      frq_.writeBytes(zeros.data(), zeros.size());
    }
    frq_.sync();
  }
  frq_.seek(n);
}

// A rewrite that a crash cut short. While the old log is still there it was not done: its
// temporary files may be incomplete and are dropped (the frequencies' first, so that a
// temporary .frq alone always means a rewrite that was done). Once the old log was renamed
// away the temporary files are complete: the renames are finished.
void LogFile::finishRewrite() {
  FileSystem& fs = m_.files();
  const std::string bin = binName(), frq = frqName();
  if (fs.exists(rewriteTempName(bin)) && fs.exists(bin)) removeIfThere(fs, rewriteTempName(frq));
  if (int rc = finishInterruptedRewrite(fs, bin)) throw IoError(rc, bin);
  if (fs.exists(rewriteTempName(frq))) replace(fs, frq, nameWith(".frq.bak"));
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
  finishRewrite();
  const std::string bin = binName();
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
  openFrequencies(true);
  m_.readingPause(800);
}

std::optional<std::string> LogFile::damageOf(const QsoRecord& r) const {
  return recordDamage(r, years_ ? years_->of(r) : m_.now().year);
}

void LogFile::loadLog() {
  log_.clear();
  years_.emplace(LogOptions{}, m_.files(), binName());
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
  std::vector<std::uint8_t> freqs(static_cast<std::size_t>(n) * kFrequencyRecordSize);
  frq_.seek(0);
  if (frq_.readBytes(freqs.data(), freqs.size()) != freqs.size()) throw IoError(kReadFault, frqName());
  // Room for the contest still to come, so that the first QSO logged after a restart does
  // not move the whole log in memory.
  log_.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 4 + 1024);
  // Damaged records are named once, the first few each on a line of their own.
  constexpr std::size_t kNamed = 5;
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const QsoRecord r = decodeQso(bytes.data() + i * kQsoRecordSize);
    const bool bad = damageOf(r).has_value();
    log_.append(r, decodeFrequency(freqs.data() + i * kFrequencyRecordSize), bad);
    if (bad && ++damaged <= kNamed) {
      c.write("record " + std::to_string(i + 1) + " damaged, not counted");
      c.writeLine();
    }
  }
  if (damaged > kNamed) {
    c.write(std::to_string(damaged - kNamed) + " more records damaged, not counted");
    c.writeLine();
  }
  if (damaged) m_.readingPause(2000);
  file_.seek(n);
  frq_.seek(n);
}

void LogFile::appendQso(const QsoRecord& r, QsoFrequency f) {
  f = frequencyInBand(f, r.band);
  // The frequency first: a crash between the two leaves one frequency too many, which the
  // next start-up cuts, and never a logged QSO without its frequency.
  const std::int64_t n = file_.sizeInRecords();
  frq_.seek(n);
  frq_.write(encodeFrequency(f).data());
  frq_.sync();
  QsoBytes b = encodeQso(r);
  file_.seek(n);
  file_.write(b.data());
  file_.sync();
  if (++st_.flushCounter >= st_.flushInterval) {
    file_.close();
    openExisting();
    ++flushReopens_;
    st_.flushCounter = 0;
  }
  log_.append(r, f);
}

void LogFile::openSavingBox() {
  ui_.popups.OpenPopup(33, 7, 47, 9, "", 4, 4);
  Console& c = ui_.screen.console();
  c.clearWindow();
  c.gotoXY(2, 1);
  c.write("Saving...");
}

void LogFile::writeTemporaryFiles(const std::string& bin, const std::string& frq, bool savingBox) {
  const std::string binTmp = rewriteTempName(bin), frqTmp = rewriteTempName(frq);
  RecordFile out(m_.files(), kQsoRecordSize);
  if (!out.create(binTmp)) throw IoError(out.lastError(), binTmp);
  RecordFile outFrq(m_.files(), kFrequencyRecordSize);
  if (!outFrq.create(frqTmp)) throw IoError(outFrq.lastError(), frqTmp);
  if (savingBox) openSavingBox();
  std::vector<std::uint8_t> bytes, freqs;
  bytes.reserve(log_.size() * kQsoRecordSize);
  freqs.reserve(log_.size() * kFrequencyRecordSize);
  for (const LogEntry& e : log_) {
    QsoBytes b = encodeQso(e.qso);
    bytes.insert(bytes.end(), b.begin(), b.end());
    auto f = encodeFrequency(e.frequency);
    freqs.insert(freqs.end(), f.begin(), f.end());
  }
  if (!bytes.empty()) out.writeBytes(bytes.data(), bytes.size());
  if (!freqs.empty()) outFrq.writeBytes(freqs.data(), freqs.size());
  out.sync();
  outFrq.sync();
  out.close();
  outFrq.close();
}

void LogFile::rewriteLog() { rewriteAll(true, false); }

void LogFile::rewriteAll(bool recalc, bool savingBox) {
  FileSystem& fs = m_.files();
  const std::string bin = binName();
  if (recalc && recalculate_) recalculate_();
  writeTemporaryFiles(bin, frqName(), savingBox);
  // The new file is the log from the second rename on: the lock goes with it.
  lock_.moveTo(rewriteTempName(bin));
  file_.close();
  frq_.close();
  replace(fs, bin, nameWith(".bak"));
  replace(fs, frqName(), nameWith(".frq.bak"));
  openExisting();
  if (savingBox) ui_.popups.ClosePopup();
}

void LogFile::copyToBackupDir() {
  const std::string dir = st_.settings.backupDir.str();
  if (dir.empty()) return;
  FileSystem& fs = m_.files();
  const std::string bin = dir + st_.logName + ".bin";
  const std::string frq = dir + st_.logName + ".frq";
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
  writeTemporaryFiles(bin, frq, false);
  replace(fs, bin, "");
  replace(fs, frq, "");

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
  frq_.close();
  openExisting();
}

void LogFile::close() {
  file_.close();
  frq_.close();
  lock_.release();
}

std::int64_t LogFile::sizeInRecords() { return file_.sizeInRecords(); }

QsoRecord LogFile::readRecord(std::int64_t n) {
  QsoBytes b{};
  file_.seek(n);
  file_.read(b.data());
  return decodeQso(b.data());
}

QsoFrequency LogFile::readFrequency(std::int64_t n) {
  std::array<std::uint8_t, kFrequencyRecordSize> b{};
  frq_.seek(n);
  frq_.read(b.data());
  return decodeFrequency(b.data());
}

void LogFile::writeEntry(std::int64_t n) {
  const LogEntry& e = log_[static_cast<std::size_t>(n)];
  frq_.seek(n);
  frq_.write(encodeFrequency(e.frequency).data());
  frq_.sync();
  QsoBytes b = encodeQso(e.qso);
  file_.seek(n);
  file_.write(b.data());
  file_.sync();
}

void LogFile::truncateAt(std::int64_t n) {
  // The log first: a crash between the two leaves frequencies of records that are gone,
  // which the next start-up cuts.
  file_.seek(n);
  file_.truncate();
  file_.sync();
  frq_.seek(n);
  frq_.truncate();
  frq_.sync();
}

}  // namespace zum
