#include "converter/log_files.h"

#include "converter/contest_log.h"

#include <algorithm>
#include <optional>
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

std::int64_t TimeOrderedLog::timeKey(const QsoRecord& r) const {
  // qsoTimeKey stays within -32768 .. 84,182,767, below one year's step.
  return static_cast<std::int64_t>(years_.of(r)) * 100000000 + qsoTimeKey(r);
}

void TimeOrderedLog::scan(const std::function<void(const QsoRecord&, std::size_t)>& each) {
  runStarts_.clear();
  stragglers_.clear();
  count_ = 0;
  tornBytes_ = 0;
  // The current run: its last record, and the time of the one before it in the run.
  Straggler last;
  std::optional<std::int64_t> before;
  // The records after a step back in time, until it is clear what they are: a few QSOs that
  // stand too early (the next record goes on from the run) or the start of a new run (a
  // clock set back).
  std::vector<Straggler> pending;
  auto room = [&](std::size_t n) { return stragglers_.size() + n <= stragglerLimit_; };
  auto extend = [&](const Straggler& s) {
    before = last.key;
    last = s;
  };
  auto startRun = [&](const Straggler& s) {
    runStarts_.push_back(s.index);
    before.reset();
    last = s;
  };
  std::function<void(const Straggler&)> place = [&](const Straggler& s) {
    if (runStarts_.empty()) {
      startRun(s);
    } else if (pending.empty() && s.key >= last.key) {
      extend(s);
    } else if (pending.empty() && before && s.key >= *before && room(1)) {
      // The run's last record stands too late (a later time than its neighbours): it is
      // kept aside, and the run goes on from the one before it.
      stragglers_.push_back(last);
      last = s;
    } else if (!pending.empty() && s.key >= last.key && room(pending.size())) {
      stragglers_.insert(stragglers_.end(), pending.begin(), pending.end());
      pending.clear();
      extend(s);
    } else {
      pending.push_back(s);
      if (pending.size() <= kStragglersAtOnce && (s.key < last.key || pending.size() == 1)) return;
      // More than a few, or no room for them: a new run starts at the first, and the rest
      // are placed again behind it.
      std::vector<Straggler> again;
      again.swap(pending);
      startRun(again.front());
      for (std::size_t i = 1; i < again.size(); ++i) place(again[i]);
    }
  };
  constexpr std::size_t kBlock = kQsoRecordSize * 4096;
  std::vector<std::uint8_t> buf(kBlock);
  std::size_t len = 0;
  log_.seek(0);
  for (;;) {
    const std::size_t got = log_.readBytes(buf.data() + len, kBlock - len);
    len += got;
    std::size_t pos = 0;
    for (; len - pos >= kQsoRecordSize; pos += kQsoRecordSize) {
      const QsoRecord r = decodeQso(buf.data() + pos);
      Straggler s;
      s.key = timeKey(r);
      s.index = static_cast<std::uint32_t>(count_);
      std::copy_n(buf.data() + pos, kQsoRecordSize, s.bytes.begin());
      place(s);
      each(r, count_++);
    }
    std::copy(buf.begin() + static_cast<std::ptrdiff_t>(pos), buf.begin() + static_cast<std::ptrdiff_t>(len), buf.begin());
    len -= pos;
    if (got == 0) break;  // what is left is a torn last record
  }
  tornBytes_ = len;
  // A few records out of place at the very end: the file ends inside the run.
  if (!pending.empty() && room(pending.size())) {
    stragglers_.insert(stragglers_.end(), pending.begin(), pending.end());
  } else if (!pending.empty()) {
    runStarts_.push_back(pending.front().index);
    for (std::size_t i = 1; i < pending.size(); ++i)
      if (pending[i].key < pending[i - 1].key) runStarts_.push_back(pending[i].index);
  }
  // The stragglers' frequencies, read in blocks of the side file.
  if (haveFrq_ && !stragglers_.empty()) {
    constexpr std::size_t kFrqBlock = 4096;
    std::vector<std::uint8_t> raw(kFrqBlock * kFrequencyRecordSize);
    std::size_t first = 0, have = 0;  // the block read: its first index and its records
    bool read = false;
    for (Straggler& s : stragglers_) {
      if (!read || s.index < first || s.index >= first + have) {
        if (read && s.index < first + kFrqBlock) continue;  // beyond the side file's end
        first = s.index - s.index % kFrqBlock;
        frq_.seek(static_cast<std::int64_t>(first));
        have = frq_.readBytes(raw.data(), raw.size()) / kFrequencyRecordSize;
        read = true;
        if (s.index >= first + have) continue;
      }
      s.frequency = decodeFrequency(raw.data() + (s.index - first) * kFrequencyRecordSize);
    }
  }
}

void TimeOrderedLog::inTimeOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  merge(runStarts_, true, each);
}

void TimeOrderedLog::inFileOrder(const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  if (count_ > 0) merge({0}, false, each);
}

void TimeOrderedLog::merge(const std::vector<std::uint32_t>& runStarts, bool timeOrder,
                           const std::function<void(const QsoRecord&, QsoFrequency)>& each) {
  // The stragglers are a source of their own, in time order (of equal times the earlier in
  // the file first); the runs leave them out.
  std::vector<std::uint32_t> late;  // positions in stragglers_
  if (timeOrder) {
    late.resize(stragglers_.size());
    for (std::uint32_t i = 0; i < late.size(); ++i) late[i] = i;
    std::stable_sort(late.begin(), late.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return stragglers_[a].key < stragglers_[b].key; });
  }
  const std::size_t runs = runStarts.size();
  if (runs == 0 && late.empty()) return;
  // Each run gets an equal share of the budget for its block of records, frequencies and
  // file indices.
  constexpr std::size_t kSlot = kQsoRecordSize + kFrequencyRecordSize + sizeof(std::uint32_t);
  const std::size_t perRun = std::max<std::size_t>(1, budget_ / kSlot / std::max<std::size_t>(runs, 1));
  std::vector<std::uint8_t> records(runs * perRun * kQsoRecordSize);
  std::vector<QsoFrequency> freqs(runs * perRun);
  std::vector<std::uint32_t> indices(runs * perRun);
  struct Run {
    std::uint32_t next, end;   // file index of the next record to read, and the run's end
    std::uint32_t at, filled;  // the block: the current record, and how many it holds
    std::size_t late;          // the first straggler at or after `next`
  };
  std::vector<Run> state(runs);
  for (std::size_t i = 0; i < runs; ++i) {
    state[i].next = runStarts[i];
    state[i].end = i + 1 < runs ? runStarts[i + 1] : static_cast<std::uint32_t>(count_);
    state[i].at = state[i].filled = 0;
    const auto first = std::lower_bound(stragglers_.begin(), stragglers_.end(), runStarts[i],
                                        [](const Straggler& s, std::uint32_t index) { return s.index < index; });
    state[i].late = timeOrder ? static_cast<std::size_t>(first - stragglers_.begin()) : stragglers_.size();
  }
  // Reads the run's next block, without its stragglers; false when the run (or the file, if
  // it shrank) has ended.
  auto refill = [&](std::size_t i) {
    Run& r = state[i];
    std::uint8_t* block = records.data() + i * perRun * kQsoRecordSize;
    QsoFrequency* f = freqs.data() + i * perRun;
    std::uint32_t* at = indices.data() + i * perRun;
    for (;;) {
      const std::size_t want = std::min<std::size_t>(perRun, r.end - r.next);
      if (want == 0) return false;
      log_.seek(static_cast<std::int64_t>(r.next));
      const std::size_t got = log_.readBytes(block, want * kQsoRecordSize) / kQsoRecordSize;
      if (got == 0) return false;
      std::fill(f, f + got, QsoFrequency{0});
      if (haveFrq_) {
        frq_.seek(static_cast<std::int64_t>(r.next));
        std::uint8_t raw[kFrequencyRecordSize * 256];
        for (std::size_t done = 0; done < got;) {
          const std::size_t n = std::min<std::size_t>(got - done, 256);
          const std::size_t have = frq_.readBytes(raw, n * kFrequencyRecordSize) / kFrequencyRecordSize;
          for (std::size_t k = 0; k < have; ++k) f[done + k] = decodeFrequency(raw + k * kFrequencyRecordSize);
          if (have < n) break;  // the side file ends: the rest is unknown
          done += n;
        }
      }
      std::size_t kept = 0;
      for (std::size_t k = 0; k < got; ++k) {
        const std::uint32_t index = r.next + static_cast<std::uint32_t>(k);
        if (r.late < stragglers_.size() && stragglers_[r.late].index == index) {
          ++r.late;
          continue;
        }
        if (kept != k) {
          std::copy_n(block + k * kQsoRecordSize, kQsoRecordSize, block + kept * kQsoRecordSize);
          f[kept] = f[k];
        }
        at[kept++] = index;
      }
      r.next += static_cast<std::uint32_t>(got);
      r.at = 0;
      r.filled = static_cast<std::uint32_t>(kept);
      if (kept > 0) return true;
    }
  };
  auto current = [&](std::size_t i) {
    return decodeQso(records.data() + (i * perRun + state[i].at) * kQsoRecordSize);
  };
  // The sources' next records, earliest first; of equal times the earlier in the file. The
  // stragglers are source `runs`.
  struct Head {
    std::int64_t key;
    std::uint32_t index, source;
    bool operator>(const Head& o) const { return key != o.key ? key > o.key : index > o.index; }
  };
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  auto headOf = [&](std::size_t i) {
    const QsoRecord r = current(i);
    return Head{timeOrder ? timeKey(r) : 0, indices[i * perRun + state[i].at], static_cast<std::uint32_t>(i)};
  };
  for (std::size_t i = 0; i < runs; ++i) {
    if (refill(i)) heads.push(headOf(i));
  }
  std::size_t nextLate = 0;
  if (!late.empty()) {
    const Straggler& s = stragglers_[late[0]];
    heads.push({s.key, s.index, static_cast<std::uint32_t>(runs)});
  }
  while (!heads.empty()) {
    const std::size_t i = heads.top().source;
    heads.pop();
    if (i == runs) {
      const Straggler& s = stragglers_[late[nextLate++]];
      each(decodeQso(s.bytes.data()), s.frequency);
      if (nextLate < late.size()) {
        const Straggler& n = stragglers_[late[nextLate]];
        heads.push({n.key, n.index, static_cast<std::uint32_t>(runs)});
      }
      continue;
    }
    // A run's records are in order: it stays at the front while its next one comes before
    // the next source's head.
    for (;;) {
      const QsoRecord r = current(i);
      each(r, freqs[i * perRun + state[i].at]);
      if (++state[i].at == state[i].filled && !refill(i)) break;
      const Head h = headOf(i);
      if (!heads.empty() && h > heads.top()) {
        heads.push(h);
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
