// Files as the system uses them: record files of a fixed record size and line files.
// Names are matched case-insensitively, component by component, when they do not exist as
// typed; "\" is a path separator; relative names start at the file system's base folder.
// Opening reports success or failure; any later failure ends the program with the
// run-time I/O error report (an IoError unwinding to the machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zum {

// DOS-style error codes of the I/O error report.
enum IoCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadFault = 100,
  kWriteFault = 101,
  kFileNotOpen = 103,
  kWriteProtected = 150,
};

// The run-time I/O error: the program ends with `code` as its exit code after a report that
// names the code and the file.
class IoError : public std::runtime_error {
 public:
  IoError(int code, std::string file);
  int code() const { return code_; }
  const std::string& file() const { return file_; }

 private:
  int code_;
  std::string file_;
};

// The DOS code for an errno value of a failed open, read or write.
int dosCodeForErrno(int err, int fallback);

// What a file is at a moment: whether it is there, and the marks that change when it is
// written or replaced (size, modification time, inode).
struct FileStamp {
  bool exists = false;     // anything by that name
  bool regular = false;    // a plain file
  std::int64_t size = 0;
  std::int64_t modifiedNanos = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

class FileSystem {
 public:
  explicit FileSystem(std::filesystem::path base = ".");
  const std::filesystem::path& base() const { return base_; }

  // The path that `name` names: the existing file or folder matched as typed or, failing
  // that, case-insensitively component by component; for a name that does not exist, the
  // matched folders followed by the rest as typed.
  std::filesystem::path resolve(std::string_view name) const;
  bool exists(std::string_view name) const;
  bool isDirectory(std::string_view name) const;
  // 0 on success, else the DOS code. A rename is on the disk (its folder synced) on return.
  int rename(std::string_view from, std::string_view to) const;
  int remove(std::string_view name) const;
  // Size in bytes, -1 when the file does not exist.
  std::int64_t fileSize(std::string_view name) const;
  FileStamp stamp(std::string_view name) const;
  // Tests: the files stand on a file system that gives no locks (FileLock is unavailable).
  void setLocksUnsupported(bool on) { noLocks_ = on; }
  bool locksUnsupported() const { return noLocks_; }

 private:
  std::filesystem::path base_;
  bool noLocks_ = false;
};

// A file of fixed-size records, read and written at a current position.
class RecordFile {
 public:
  RecordFile(const FileSystem& fs, std::size_t recordSize);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  bool open(std::string_view name);          // existing file, read and write
  bool openReadOnly(std::string_view name);  // existing file, read only
  bool create(std::string_view name);        // created or emptied, read and write
  bool isOpen() const { return fd_ >= 0; }
  int lastError() const { return lastError_; }  // DOS code of the last failed open
  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  std::size_t recordSize() const { return recordSize_; }

  std::int64_t sizeInRecords();  // whole records
  std::int64_t sizeInBytes();
  std::int64_t position();       // in records
  void seek(std::int64_t record);
  void seekByte(std::int64_t byte);
  bool eof();

  void read(void* record);                     // one record; past the end: I/O error 100
  void write(const void* record);              // one record
  std::size_t readBytes(void* buf, std::size_t n);  // up to n bytes; returns how many
  void writeBytes(const void* buf, std::size_t n);
  void truncate();  // at the current position
  void sync();      // everything written is on the disk (fdatasync)
  void close();

 private:
  bool openWith(std::string_view name, int flags);
  [[noreturn]] void fail(int code) const;

  const FileSystem& fs_;
  std::size_t recordSize_;
  int fd_ = -1;
  int lastError_ = 0;
  bool newEntry_ = false;  // created: the folder is synced with the first sync
  std::string name_;
  std::filesystem::path path_;
};

// An exclusive advisory lock (flock) on one file, held until release or destruction: another
// open file that asks for the same lock - in this process or another - is refused. The
// system drops it when the process ends, however it ends.
class FileLock {
 public:
  enum Status { kLocked, kHeld, kUnavailable };
  explicit FileLock(const FileSystem& fs) : fs_(fs) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `name`, creating an empty file when it is missing and `create` is set.
  // kHeld: someone else holds it (holderPid names the process where the system tells, else
  // 0); kUnavailable: the file or the file system gives no lock (error says why).
  Status lock(std::string_view name, bool create);
  // For a file that is about to be renamed over the locked one: the lock is taken on `name`
  // too, then given up on the old file. False, with the old lock kept, when it cannot be.
  bool moveTo(std::string_view name);
  void release();
  bool held() const { return fd_ >= 0; }
  bool created() const { return created_; }  // the last lock() created the file
  int holderPid() const { return holderPid_; }
  const std::string& error() const { return error_; }

 private:
  const FileSystem& fs_;
  int fd_ = -1;
  bool created_ = false;
  int holderPid_ = 0;
  std::string error_;
};

// Crash-safe rewrites of a file: the new contents go to a temporary file next to it, are
// synced, and only then does the old file give way (removed or renamed) and the temporary
// file take its name. A crash between the two leaves a complete temporary file and no file;
// finishInterruptedRewrite (at start-up) gives it the name, or drops a temporary file that
// may be incomplete because the file is still there. 0 or the DOS code.
// replaceWithRewrite puts the synced temporary file in the file's place: the old file
// becomes `bak` (an older `bak` deleted), or is removed when `bak` is empty; run again after
// a crash it finishes what it began.
std::string rewriteTempName(const std::string& name);
int finishInterruptedRewrite(const FileSystem& fs, const std::string& name);
int replaceWithRewrite(const FileSystem& fs, const std::string& name, const std::string& bak);

// A text file read line by line: lines end in CR LF or LF; a line holds at most 255 bytes
// and the rest of a longer line is skipped.
class LineReader {
 public:
  explicit LineReader(const FileSystem& fs);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open(std::string_view name);
  bool isOpen() const { return fd_ >= 0; }
  bool eof();
  std::string readLine();
  void close();

 private:
  bool fill();
  const FileSystem& fs_;
  int fd_ = -1;
  std::string name_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool atEnd_ = false;
};

// A text file written line by line, lines ended with CR LF.
class LineWriter {
 public:
  explicit LineWriter(const FileSystem& fs);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  bool create(std::string_view name);
  bool append(std::string_view name);  // existing file opened at its end; created when missing
  bool isOpen() const { return fd_ >= 0; }
  void write(std::string_view text);
  void writeLine(std::string_view text = {});
  void close();  // flushes; a failed write ends with the I/O error report

 private:
  bool openWith(std::string_view name, int flags);
  void flush();
  const FileSystem& fs_;
  int fd_ = -1;
  std::string name_;
  std::string buf_;
};

}  // namespace zum
