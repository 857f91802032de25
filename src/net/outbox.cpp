/*
 * Holds the unacknowledged events both in memory and in a record file, so that the list survives a
 * restart. open reads the file into the list and comes before the other calls; add appends to
 * both, while acknowledge and settle change the list and then bring the header or the whole file
 * up to date. The calls that read or change this state take the mutex; writeHeader and rewrite
 * expect it held, because it is not recursive.
 */
#include "net/outbox.h"

#include <cstring>

namespace zum {
namespace {

constexpr char kHeaderMagic[4] = {'Z', 'N', 'O', '1'};
// The file is written anew once this many acknowledged events stand in it.
constexpr std::int64_t kCompactAt = 256;

// The number goes low byte first into bytes 4 to 7, so 258 is stored as 2, 1, 0, 0; the rest stays
// zero.
EventBytes headerBytes(std::uint32_t acked) {
  EventBytes b{};
  std::memcpy(b.data(), kHeaderMagic, 4);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(acked >> (8 * i));
  return b;
}

}  // namespace

Outbox::Outbox(const FileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)), file_(fs, kEventSize) {}

bool Outbox::open() {
  std::lock_guard<std::mutex> g(mutex_);
  // A rewrite cut short by a crash is completed before the file is looked for, or the create below
  // could start an empty outbox in its place.
  if (finishInterruptedRewrite(fs_, name_) != 0) return false;
  pending_.clear();
  acked_ = last_ = 0;
  if (!file_.open(name_)) {
    if (!file_.create(name_)) return false;
    writeHeader();
    return true;
  }
  const std::int64_t n = file_.sizeInRecords();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * kEventSize);
  file_.seek(0);
  if (file_.readBytes(bytes.data(), bytes.size()) != bytes.size()) return false;
  auto record = [&](std::int64_t i) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + i * static_cast<std::int64_t>(kEventSize),
                            kEventSize);
  };
  if (n > 0 && std::memcmp(bytes.data(), kHeaderMagic, 4) == 0)
    for (int i = 3; i >= 0; --i) acked_ = (acked_ << 8) | bytes[4 + static_cast<std::size_t>(i)];
  // Numbering goes on from the header: with 300 acknowledged and no events left in the file, the
  // next event is 301, not 1 again.
  last_ = acked_;
  // Whole records only: one torn by a crash is left out and written over by the next add.
  for (std::int64_t i = 1; i < n; ++i) {
    std::optional<NetEvent> e = decodeEvent(record(i));
    if (!e) continue;
    if (e->number > last_) last_ = e->number;
    if (e->number > acked_) pending_.push_back(*e);
  }
  if (n == 0) writeHeader();
  if (pending_.empty() && n > 1) rewrite({});
  file_.seek(file_.sizeInRecords());
  return true;
}

std::uint32_t Outbox::nextNumber() const {
  std::lock_guard<std::mutex> g(mutex_);
  return last_ + 1;
}

void Outbox::add(const NetEvent& e) {
  std::lock_guard<std::mutex> g(mutex_);
  EventBytes b = encodeEvent(e);
  file_.seek(file_.sizeInRecords());
  file_.write(b.data());
  file_.sync();
  if (e.number > last_) last_ = e.number;
  pending_.push_back(e);
}

std::vector<NetEvent> Outbox::pending() const {
  std::lock_guard<std::mutex> g(mutex_);
  return pending_;
}

std::size_t Outbox::pendingCount() const {
  std::lock_guard<std::mutex> g(mutex_);
  return pending_.size();
}

void Outbox::acknowledge(std::uint32_t number) {
  std::lock_guard<std::mutex> g(mutex_);
  // An acknowledgement covers the numbers below it too, so a late or repeated one changes nothing.
  if (number <= acked_) return;
  acked_ = number;
  std::erase_if(pending_, [&](const NetEvent& e) { return e.number <= number; });
  if (pending_.empty() && file_.sizeInRecords() > kCompactAt) {
    rewrite({});
    return;
  }
  // Not synced: a header the disk never got only means a harmless resend.
  writeHeader(false);
}

void Outbox::settle(std::uint32_t stored, const std::vector<NetEvent>& pending) {
  std::lock_guard<std::mutex> g(mutex_);
  auto numbers = [](const std::vector<NetEvent>& events) {
    std::vector<std::uint32_t> out;
    for (const NetEvent& e : events) out.push_back(e.number);
    return out;
  };
  const bool same = stored == acked_ && numbers(pending) == numbers(pending_);
  acked_ = stored;
  // `pending` must be in rising order, because its last number becomes the highest used: stored 10
  // with 11 and 12 left makes the next one 13.
  last_ = pending.empty() ? stored : pending.back().number;
  pending_ = pending;
  if (!same) rewrite(pending_);
}

void Outbox::writeHeader(bool sync) {
  EventBytes b = headerBytes(acked_);
  file_.seek(0);
  file_.write(b.data());
  if (sync) file_.sync();
  file_.seek(file_.sizeInRecords());
}

void Outbox::rewrite(const std::vector<NetEvent>& events) {
  const std::string tmp = rewriteTempName(name_);
  RecordFile out(fs_, kEventSize);
  if (!out.create(tmp)) {
    // The long file still serves when nothing in it changes; new numbers must be written.
    if (events.empty()) return;
    throw IoError(kWriteFault, tmp);
  }
  EventBytes b = headerBytes(acked_);
  out.write(b.data());
  for (const NetEvent& e : events) {
    b = encodeEvent(e);
    out.write(b.data());
  }
  out.sync();
  out.close();
  // The old file is let go before it is replaced, and the new one opened under the same name, so
  // that later adds go there.
  file_.close();
  if (replaceWithRewrite(fs_, name_, "") != 0 || !file_.open(name_))
    throw IoError(kWriteFault, name_);
  file_.seek(file_.sizeInRecords());
}

}  // namespace zum
