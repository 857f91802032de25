// Reading a contest log as the logger stores it: the log file of 35-byte QSO records and
// the memo file of 256-byte memo records. Both converters read them the same way.
#pragma once

#include <cstdint>
#include <functional>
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

class QsoYears;

// A log file and its .frq side file read in the QSOs' time order (date and time, the year
// of each QSO as `years` gives it; records of equal times keep the file's order), as a log
// is sent in, with memory that does not grow with the log. scan() reads the file once front
// to back and sorts out where it leaves time order: a few QSOs that stand where they do not
// belong in time (inserted later, a wrong time typed) are kept aside in memory, and each
// longer step back (a clock set back, logs put together) starts a new run. A log written as
// the contest went on is one run. inTimeOrder() then merges the runs, each read in blocks of
// its own, with the QSOs kept aside.
class TimeOrderedLog {
 public:
  TimeOrderedLog(const FileSystem& fs, const QsoYears& years)
      : log_(fs, kQsoRecordSize), frq_(fs, kFrequencyRecordSize), years_(years) {}
  // False when the log cannot be opened; the side file is optional (empty: none).
  bool open(std::string_view binName, std::string_view frqName = {});
  // Every whole record in file order (a torn last record left out), with its index.
  void scan(const std::function<void(const QsoRecord&, std::size_t index)>& each);
  // After scan: the records it saw, in time order, each with its frequency (0 when the side
  // file has none for it).
  void inTimeOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each);
  // After scan: the same in file order.
  void inFileOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each);
  std::size_t size() const { return count_; }
  // After scan: the bytes of a torn last record (a write cut short) it left out; 0: none.
  std::size_t tornBytes() const { return tornBytes_; }
  std::size_t runs() const { return runStarts_.size(); }
  std::size_t stragglers() const { return stragglers_.size(); }
  // The memory the merge may take for its blocks, and how many records out of place may be
  // kept aside (tests make them small).
  void setMergeBudget(std::size_t bytes) { budget_ = bytes; }
  void setStragglerLimit(std::size_t records) { stragglerLimit_ = records; }

 private:
  // A record kept aside, with its place in time and in the file.
  struct Straggler {
    std::int64_t key = 0;
    std::uint32_t index = 0;
    QsoFrequency frequency = 0;
    QsoBytes bytes{};
  };
  // At most this many records in a row are taken as out of place; more start a new run.
  static constexpr std::size_t kStragglersAtOnce = 16;

  RecordFile log_;
  RecordFile frq_;
  const QsoYears& years_;
  bool haveFrq_ = false;
  std::size_t count_ = 0;
  std::size_t tornBytes_ = 0;
  std::vector<std::uint32_t> runStarts_;  // the index of each run's first record
  std::vector<Straggler> stragglers_;     // in file order
  std::size_t budget_ = std::size_t{1} << 20;
  std::size_t stragglerLimit_ = std::size_t{1} << 16;  // some 3.5 MB
  // The place of a record in time: its year, month, day and time as one number.
  std::int64_t timeKey(const QsoRecord& r) const;
  // The records of the runs that start at `starts`, merged in time order with the
  // stragglers, or (not `timeOrder`) one after the other, the stragglers in their places.
  void merge(const std::vector<std::uint32_t>& starts, bool timeOrder,
             const std::function<void(const QsoRecord&, QsoFrequency)>& each);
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
