#include "converter/log_files.h"

#include <algorithm>

namespace zum {

std::string baseLogName(std::string_view arg) {
  std::string name(arg);
  std::size_t lastSep = name.find_last_of("/\\");
  std::size_t start = lastSep == std::string::npos ? 0 : lastSep + 1;
  std::size_t dot = name.find('.', start);
  if (dot != std::string::npos) name.erase(dot, 4);  // the "." and up to three characters
  return name;
}

bool LogReader::next(QsoRecord& r) {
  if (len_ - pos_ < kQsoRecordSize) {
    if (atEnd_) return false;
    constexpr std::size_t kRun = kQsoRecordSize * 4096;
    if (buf_.size() < kRun) buf_.resize(kRun);
    // Keep what is left of a record, then fill up.
    std::size_t rest = len_ - pos_;
    for (std::size_t i = 0; i < rest; ++i) buf_[i] = buf_[pos_ + i];
    std::size_t got = file_.readBytes(buf_.data() + rest, kRun - rest);
    if (got < kRun - rest) atEnd_ = true;
    pos_ = 0;
    len_ = rest + got;
    if (len_ < kQsoRecordSize) return false;
  }
  r = decodeQso(buf_.data() + pos_);
  pos_ += kQsoRecordSize;
  return true;
}

bool MemoReader::open(std::string_view name) {
  count_ = 0;
  blockFirst_ = -1;
  blockRecords_ = 0;
  if (!file_.openReadOnly(name)) return false;
  count_ = file_.sizeInRecords();
  return true;
}

std::optional<std::string_view> MemoReader::text(std::int64_t n) {
  if (n < 1 || n > count_) return std::nullopt;
  std::int64_t index = n - 1;
  if (blockFirst_ < 0 || index < blockFirst_ || index >= blockFirst_ + blockRecords_) {
    blockFirst_ = index - index % kBlockRecords;
    block_.resize(static_cast<std::size_t>(kBlockRecords) * kMemoRecordSize);
    file_.seek(blockFirst_);
    // The file may have shrunk since it was opened: only the whole records read count.
    blockRecords_ = static_cast<std::int64_t>(file_.readBytes(block_.data(), block_.size()) / kMemoRecordSize);
    if (index >= blockFirst_ + blockRecords_) return std::nullopt;
  }
  const std::uint8_t* p = block_.data() + static_cast<std::size_t>(index - blockFirst_) * kMemoRecordSize;
  std::copy_n(p, kMemoRecordSize, rec_.begin());
  return decodeMemo(rec_);
}

std::vector<QsoFrequency> readFrequencies(const FileSystem& fs, std::string_view name) {
  std::vector<QsoFrequency> out;
  RecordFile file(fs, kFrequencyRecordSize);
  if (!file.openReadOnly(name)) return out;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.sizeInRecords()) * kFrequencyRecordSize);
  bytes.resize(file.readBytes(bytes.data(), bytes.size()) / kFrequencyRecordSize * kFrequencyRecordSize);
  file.close();
  out.reserve(bytes.size() / kFrequencyRecordSize);
  for (std::size_t i = 0; i < bytes.size(); i += kFrequencyRecordSize) out.push_back(decodeFrequency(bytes.data() + i));
  return out;
}

}  // namespace zum
