#include "converter/log_files.h"

#include <algorithm>
#include <queue>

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

bool TimeOrderedLog::open(std::string_view binName, std::string_view frqName) {
  if (!log_.openReadOnly(binName)) return false;
  haveFrq_ = !frqName.empty() && frq_.openReadOnly(frqName);
  return true;
}

void TimeOrderedLog::scan(const std::function<void(const QsoRecord&, std::size_t)>& each) {
  runStarts_.clear();
  count_ = 0;
  constexpr std::size_t kBlock = kQsoRecordSize * 4096;
  std::vector<std::uint8_t> buf(kBlock);
  std::size_t len = 0;
  std::int32_t last = 0;
  log_.seek(0);
  for (;;) {
    const std::size_t got = log_.readBytes(buf.data() + len, kBlock - len);
    len += got;
    std::size_t pos = 0;
    for (; len - pos >= kQsoRecordSize; pos += kQsoRecordSize) {
      const QsoRecord r = decodeQso(buf.data() + pos);
      const std::int32_t key = qsoTimeKey(r);
      if (count_ == 0 || key < last) runStarts_.push_back(static_cast<std::uint32_t>(count_));
      last = key;
      each(r, count_++);
    }
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(pos), buf.begin() + static_cast<std::ptrdiff_t>(len), buf.begin());
    len -= pos;
    if (got == 0) break;  // what is left is a torn last record
  }
}

void TimeOrderedLog::inTimeOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  merge(runStarts_, each);
}

void TimeOrderedLog::inFileOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  if (count_ > 0) merge({0}, each);
}

void TimeOrderedLog::merge(const std::vector<std::uint32_t>& runStarts,
                           const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  const std::size_t runs = runStarts.size();
  if (runs == 0) return;
  // Each run gets an equal share of the budget for its block of records and frequencies.
  constexpr std::size_t kSlot = kQsoRecordSize + kFrequencyRecordSize;
  const std::size_t perRun = std::max<std::size_t>(1, budget_ / kSlot / runs);
  std::vector<std::uint8_t> records(runs * perRun * kQsoRecordSize);
  std::vector<QsoFrequency> freqs(runs * perRun);
  struct Run {
    std::uint32_t next, end;   // file index of the next record to read, and the run's end
    std::uint32_t at, filled;  // the block: the current record, and how many were read
  };
  std::vector<Run> state(runs);
  for (std::size_t i = 0; i < runs; ++i) {
    state[i].next = runStarts[i];
    state[i].end = i + 1 < runs ? runStarts[i + 1] : static_cast<std::uint32_t>(count_);
    state[i].at = state[i].filled = 0;
  }
  // Reads the run's next block; false when the run (or the file, if it shrank) has ended.
  auto refill = [&](std::size_t i) {
    Run& r = state[i];
    const std::size_t want = std::min<std::size_t>(perRun, r.end - r.next);
    if (want == 0) return false;
    std::uint8_t* block = records.data() + i * perRun * kQsoRecordSize;
    log_.seek(static_cast<std::int64_t>(r.next));
    const std::size_t got = log_.readBytes(block, want * kQsoRecordSize) / kQsoRecordSize;
    if (got == 0) return false;
    QsoFrequency* f = freqs.data() + i * perRun;
    std::fill(f, f + got, QsoFrequency{0});
    if (haveFrq_) {
      std::uint8_t raw[kFrequencyRecordSize * 256];
      for (std::size_t done = 0; done < got;) {
        const std::size_t n = std::min<std::size_t>(got - done, 256);
        frq_.seek(static_cast<std::int64_t>(r.next + done));
        const std::size_t have = frq_.readBytes(raw, n * kFrequencyRecordSize) / kFrequencyRecordSize;
        for (std::size_t k = 0; k < have; ++k) f[done + k] = decodeFrequency(raw + k * kFrequencyRecordSize);
        if (have < n) break;  // the side file ends: the rest is unknown
        done += n;
      }
    }
    r.next += static_cast<std::uint32_t>(got);
    r.at = 0;
    r.filled = static_cast<std::uint32_t>(got);
    return true;
  };
  auto current = [&](std::size_t i) {
    return decodeQso(records.data() + (i * perRun + state[i].at) * kQsoRecordSize);
  };
  // The runs' next records, earliest first; of equal times the earlier run (file order).
  using Head = std::pair<std::int32_t, std::uint32_t>;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (std::size_t i = 0; i < runs; ++i) {
    if (refill(i)) heads.push({qsoTimeKey(current(i)), static_cast<std::uint32_t>(i)});
  }
  while (!heads.empty()) {
    const std::size_t i = heads.top().second;
    heads.pop();
    // A run's records are in order: it stays at the front while its next one is no later
    // than the next run's head.
    for (;;) {
      const QsoRecord r = current(i);
      each(r, freqs[i * perRun + state[i].at]);
      if (++state[i].at == state[i].filled && !refill(i)) break;
      const std::int32_t key = qsoTimeKey(current(i));
      if (!heads.empty() && (key > heads.top().first || (key == heads.top().first && i > heads.top().second))) {
        heads.push({key, static_cast<std::uint32_t>(i)});
        break;
      }
    }
  }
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
