// Reading a contest log as the logger stores it: the log file of 35-byte QSO records and
// the memo file of 256-byte memo records. Both converters read them the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "platform/files.h"

namespace zum {

// The base name of a log from the command line: the first "." of the name's last component
// and up to three characters after it are removed (LOG.BIN and LOG give LOG, LOG.BINX gives
// LOGX); the folders before it, the letter case and the rest stay as typed.
std::string baseLogName(std::string_view arg);

// The log file, read front to back in large runs. Only whole records count: the bytes of a
// torn last record (a write cut short) are left out.
class LogReader {
 public:
  explicit LogReader(const FileSystem& fs) : file_(fs, kQsoRecordSize) {}
  bool open(std::string_view name) { return file_.openReadOnly(name); }
  // The next record, or none at the end of the whole records.
  bool next(QsoRecord& r);
  std::int64_t sizeInRecords() { return file_.sizeInRecords(); }
  // Once next() has said the end: the bytes of a torn last record left out (0: none).
  std::size_t tornBytes() const { return atEnd_ ? len_ - pos_ : 0; }
  void close() { file_.close(); }

 private:
  RecordFile file_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool atEnd_ = false;
};

// The frequencies of a log's QSOs (its .frq side file), whole records in file order; empty
// when the file is missing.
std::vector<QsoFrequency> readFrequencies(const FileSystem& fs, std::string_view name);

// The memo file: memo number n (1-based) is record n - 1. Whole records only; a file that
// is missing has no memos.
class MemoReader {
 public:
  explicit MemoReader(const FileSystem& fs) : file_(fs, kMemoRecordSize) {}
  bool open(std::string_view name);
  std::int64_t count() const { return count_; }
  // The text of memo number n, or none when n is not a memo of the file (0, negative or
  // beyond its end).
  std::optional<std::string_view> text(std::int64_t n);
  void close() { file_.close(); }

 private:
  // Memos are read in blocks of records: a log's memo numbers mostly rise with its QSOs.
  static constexpr std::int64_t kBlockRecords = 64;
  RecordFile file_;
  std::int64_t count_ = 0;
  std::vector<std::uint8_t> block_;
  std::int64_t blockFirst_ = -1;  // number - 1 of the block's first memo; -1: none read
  std::int64_t blockRecords_ = 0;
  MemoBytes rec_{};
};

}  // namespace zum
