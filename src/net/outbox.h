// The outbox <logName>.out: the events this position made and the server has not yet
// acknowledged, so that a QSO logged while the network is away (or just before a crash)
// still reaches the other positions.
//
// Record 0 is a header ("ZNO1" and the number of the last event acknowledged); the events
// follow, 64 bytes each, appended and synced before add returns. An acknowledgement
// rewrites the header in place, unsynced; should a crash lose or tear it, the events after
// the older number are sent again, which the stream's message ids and the views' event numbers make
// harmless. When everything is acknowledged and the file has grown, it is written anew
// (crash-safe, like the log) with the header alone.
//
// Threads: add from the main flow, pending and acknowledge from the network thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/event.h"
#include "platform/files.h"

namespace zum {

class Outbox {
 public:
  Outbox(const FileSystem& fs, std::string name);

  // Opens the file (creates it when missing) and reads what is pending; false when it can
  // be neither opened nor created.
  bool open();
  const std::string& name() const { return name_; }

  // The number the next event gets (one after the highest ever queued).
  std::uint32_t nextNumber() const;
  void add(const NetEvent& e);
  std::vector<NetEvent> pending() const;
  std::size_t pendingCount() const;
  // Every event up to `number` is stored at the server.
  void acknowledge(std::uint32_t number);
  // What the stream holds of this position decides: every event up to `stored` is there,
  // and `pending` (numbered after it) is what is left to send. The file is written anew
  // (crash-safe) when that differs from what it held.
  void settle(std::uint32_t stored, const std::vector<NetEvent>& pending);

 private:
  void writeHeader(bool sync = true);
  // The file anew: the header and `events`.
  void rewrite(const std::vector<NetEvent>& events);

  const FileSystem& fs_;
  std::string name_;
  mutable std::mutex mutex_;
  RecordFile file_;
  std::uint32_t acked_ = 0;
  std::uint32_t last_ = 0;
  std::vector<NetEvent> pending_;
};

}  // namespace zum
