#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zum {

namespace fs = std::filesystem;

IoError::IoError(int code, std::string file)
    : std::runtime_error("I/O error " + std::to_string(code) + " on " + file), code_(code), file_(std::move(file)) {}

int dosCodeForErrno(int err, int fallback) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case EROFS: return kWriteProtected;
    default: return fallback;
  }
}

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
  }
  return true;
}

// Puts a folder's entries (a file created or renamed in it) on the disk.
void syncFolderOf(const fs::path& p) {
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool existsNoFollowErrors(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

FileSystem::FileSystem(fs::path base) : base_(std::move(base)) {}

fs::path FileSystem::resolve(std::string_view name) const {
  std::string n(name);
  for (char& c : n) {
    if (c == '\\') c = '/';
  }
  fs::path typed(n);
  fs::path full = typed.is_absolute() ? typed : base_ / typed;
  if (existsNoFollowErrors(full)) return full;

  fs::path out = typed.is_absolute() ? fs::path("/") : base_;
  bool matching = true;
  for (const auto& part : typed.relative_path()) {
    std::string comp = part.string();
    if (comp.empty()) continue;
    if (!matching || comp == "." || comp == ".." || existsNoFollowErrors(out / comp)) {
      out /= comp;
      continue;
    }
    bool found = false;
    std::error_code ec;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      if (equalsIgnoreCase(entry, comp)) {
        out /= entry;
        found = true;
        break;
      }
    }
    if (!found) {
      out /= comp;
      matching = false;
    }
  }
  return out;
}

bool FileSystem::exists(std::string_view name) const {
  std::error_code ec;
  return fs::is_regular_file(resolve(name), ec);
}

bool FileSystem::isDirectory(std::string_view name) const {
  std::error_code ec;
  return fs::is_directory(resolve(name), ec);
}

int FileSystem::rename(std::string_view from, std::string_view to) const {
  fs::path src = resolve(from);
  fs::path dst = resolve(to);
  if (!existsNoFollowErrors(src)) return kFileNotFound;
  if (existsNoFollowErrors(dst)) return kAccessDenied;  // DOS renames never replace a file
  if (::rename(src.c_str(), dst.c_str()) != 0) return dosCodeForErrno(errno, kAccessDenied);
  syncFolderOf(dst);
  if (src.parent_path() != dst.parent_path()) syncFolderOf(src);
  return 0;
}

std::string rewriteTempName(const std::string& name) { return name + ".$$$"; }

int finishInterruptedRewrite(const FileSystem& fs, const std::string& name) {
  const std::string tmp = rewriteTempName(name);
  if (!fs.exists(tmp)) return 0;
  return fs.exists(name) ? fs.remove(tmp) : fs.rename(tmp, name);
}

int replaceWithRewrite(const FileSystem& fs, const std::string& name, const std::string& bak) {
  if (fs.exists(name)) {
    const std::string& gone = bak.empty() ? name : bak;
    if (fs.exists(gone)) {
      if (int rc = fs.remove(gone)) return rc;
    }
    if (!bak.empty()) {
      if (int rc = fs.rename(name, bak)) return rc;
    }
  }
  return fs.rename(rewriteTempName(name), name);
}

int FileSystem::remove(std::string_view name) const {
  fs::path p = resolve(name);
  if (::unlink(p.c_str()) != 0) return dosCodeForErrno(errno, kAccessDenied);
  return 0;
}

std::int64_t FileSystem::fileSize(std::string_view name) const {
  struct stat st {};
  if (::stat(resolve(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

FileStamp FileSystem::stamp(std::string_view name) const {
  FileStamp f;
  struct stat st {};
  if (::stat(resolve(name).c_str(), &st) != 0) return f;
  f.exists = true;
  f.regular = S_ISREG(st.st_mode);
  f.size = static_cast<std::int64_t>(st.st_size);
  f.modifiedNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  return f;
}

// ---------------------------------------------------------------- record files

RecordFile::RecordFile(const FileSystem& fs, std::size_t recordSize) : fs_(fs), recordSize_(recordSize ? recordSize : 1) {}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordFile::openWith(std::string_view name, int flags) {
  if (fd_ >= 0) close();
  newEntry_ = false;
  name_ = std::string(name);
  path_ = fs_.resolve(name);
  int fd = ::open(path_.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    lastError_ = dosCodeForErrno(errno, kAccessDenied);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    lastError_ = kAccessDenied;
    return false;
  }
  fd_ = fd;
  lastError_ = 0;
  return true;
}

bool RecordFile::open(std::string_view name) { return openWith(name, O_RDWR); }
bool RecordFile::openReadOnly(std::string_view name) { return openWith(name, O_RDONLY); }
bool RecordFile::create(std::string_view name) {
  if (!openWith(name, O_RDWR | O_CREAT | O_TRUNC)) return false;
  newEntry_ = true;
  return true;
}

void RecordFile::fail(int code) const { throw IoError(code, name_); }

std::int64_t RecordFile::sizeInBytes() {
  if (fd_ < 0) fail(kFileNotOpen);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(kReadFault);
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t RecordFile::sizeInRecords() { return sizeInBytes() / static_cast<std::int64_t>(recordSize_); }

std::int64_t RecordFile::position() {
  if (fd_ < 0) fail(kFileNotOpen);
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0) fail(kReadFault);
  return static_cast<std::int64_t>(p) / static_cast<std::int64_t>(recordSize_);
}

void RecordFile::seek(std::int64_t record) { seekByte(record * static_cast<std::int64_t>(recordSize_)); }

void RecordFile::seekByte(std::int64_t byte) {
  if (fd_ < 0) fail(kFileNotOpen);
  if (byte < 0 || ::lseek(fd_, static_cast<off_t>(byte), SEEK_SET) < 0) fail(kReadFault);
}

bool RecordFile::eof() {
  if (fd_ < 0) fail(kFileNotOpen);
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  return p < 0 || static_cast<std::int64_t>(p) >= sizeInBytes();
}

std::size_t RecordFile::readBytes(void* buf, std::size_t n) {
  if (fd_ < 0) fail(kFileNotOpen);
  auto* p = static_cast<char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(kReadFault);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

void RecordFile::read(void* record) {
  if (readBytes(record, recordSize_) != recordSize_) fail(kReadFault);
}

void RecordFile::writeBytes(const void* buf, std::size_t n) {
  if (fd_ < 0) fail(kFileNotOpen);
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd_, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(dosCodeForErrno(errno, kWriteFault));
    }
    done += static_cast<std::size_t>(w);
  }
}

void RecordFile::write(const void* record) { writeBytes(record, recordSize_); }

void RecordFile::truncate() {
  if (fd_ < 0) fail(kFileNotOpen);
  off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0 || ::ftruncate(fd_, p) != 0) fail(kWriteFault);
}

void RecordFile::sync() {
  if (fd_ < 0) fail(kFileNotOpen);
  if (::fdatasync(fd_) != 0 && errno != EINVAL) fail(kWriteFault);
  if (newEntry_) {
    // The first sync of a created file also puts its name in the folder on the disk.
    syncFolderOf(path_);
    newEntry_ = false;
  }
}

void RecordFile::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail(kWriteFault);
}

// ---------------------------------------------------------------- file lock

namespace {

// The process that holds a flock on the file of `st`, from the kernel's lock table
// (/proc/locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", device
// numbers in hex); 0 when the table does not tell.
int flockHolder(const struct stat& st) {
  std::ifstream in("/proc/locks");
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string number, kind, mode, access, dev;
    int pid = 0;
    if (!(f >> number >> kind) || kind != "FLOCK") continue;  // a waiter's line has "->" here
    if (f >> mode >> access >> pid >> dev && dev == want && pid > 0) return pid;
  }
  return 0;
}

// The file opened for its lock: for writing where allowed (a network file system gives an
// exclusive lock only to a writer), else for reading.
int openForLock(const fs::path& path, int extra) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | extra, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra, 0666);
  return fd;
}

}  // namespace

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileLock::Status FileLock::lock(std::string_view name, bool create) {
  release();
  created_ = false;
  holderPid_ = 0;
  error_.clear();
  if (fs_.locksUnsupported()) {
    error_ = std::strerror(ENOLCK);
    return kUnavailable;
  }
  // A file renamed away between the open and the lock is not the file of the name: try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const fs::path path = fs_.resolve(name);
    int fd = create ? openForLock(path, O_CREAT | O_EXCL) : -1;
    created_ = fd >= 0;
    if (fd < 0) fd = openForLock(path, 0);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return kUnavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      struct stat st {};
      if (err == EWOULDBLOCK && ::fstat(fd, &st) == 0) holderPid_ = flockHolder(st);
      ::close(fd);
      if (err == EWOULDBLOCK) return kHeld;
      // No locks here: what the lock created is taken away again, so the file is as before.
      if (created_) ::unlink(path.c_str());
      created_ = false;
      error_ = std::strerror(err);
      return kUnavailable;
    }
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      fd_ = fd;
      return kLocked;
    }
    ::close(fd);
  }
  error_ = "the file keeps changing";
  return kUnavailable;
}

bool FileLock::moveTo(std::string_view name) {
  if (fd_ < 0) return false;
  int fd = openForLock(fs_.resolve(name), 0);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  return true;
}

// ---------------------------------------------------------------- line files

LineReader::LineReader(const FileSystem& fs) : fs_(fs) {}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::open(std::string_view name) {
  close();
  name_ = std::string(name);
  fs::path p = fs_.resolve(name);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  buf_.clear();
  pos_ = 0;
  atEnd_ = false;
  return true;
}

bool LineReader::fill() {
  if (atEnd_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[65536];
  for (;;) {
    ssize_t r = ::read(fd_, chunk, sizeof chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw IoError(kReadFault, name_);
    }
    if (r == 0) {
      atEnd_ = true;
      return false;
    }
    buf_.append(chunk, static_cast<std::size_t>(r));
    return true;
  }
}

bool LineReader::eof() {
  if (fd_ < 0) throw IoError(kFileNotOpen, name_);
  while (pos_ >= buf_.size()) {
    if (!fill()) return true;
  }
  return false;
}

std::string LineReader::readLine() {
  if (fd_ < 0) throw IoError(kFileNotOpen, name_);
  std::string line;
  for (;;) {
    if (pos_ >= buf_.size() && !fill()) break;
    std::size_t lf = buf_.find('\n', pos_);
    std::size_t end = lf == std::string::npos ? buf_.size() : lf;
    if (line.size() < 255) line.append(buf_, pos_, std::min(end - pos_, 255 - line.size()));
    if (lf != std::string::npos) {
      pos_ = lf + 1;
      break;
    }
    pos_ = buf_.size();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
  pos_ = 0;
}

LineWriter::LineWriter(const FileSystem& fs) : fs_(fs) {}

LineWriter::~LineWriter() {
  if (fd_ >= 0) {
    try {
      close();
    } catch (...) {
    }
  }
}

bool LineWriter::openWith(std::string_view name, int flags) {
  if (fd_ >= 0) close();
  name_ = std::string(name);
  fs::path p = fs_.resolve(name);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  buf_.clear();
  return true;
}

bool LineWriter::create(std::string_view name) { return openWith(name, O_WRONLY | O_CREAT | O_TRUNC); }
bool LineWriter::append(std::string_view name) { return openWith(name, O_WRONLY | O_CREAT | O_APPEND); }

void LineWriter::write(std::string_view text) {
  if (fd_ < 0) throw IoError(kFileNotOpen, name_);
  buf_.append(text);
  if (buf_.size() >= 65536) flush();
}

void LineWriter::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void LineWriter::flush() {
  std::size_t done = 0;
  while (done < buf_.size()) {
    ssize_t w = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      buf_.clear();
      throw IoError(dosCodeForErrno(errno, kWriteFault), name_);
    }
    done += static_cast<std::size_t>(w);
  }
  buf_.clear();
}

void LineWriter::close() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw IoError(kWriteFault, name_);
}

}  // namespace zum
