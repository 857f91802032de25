// One event of a station's network: what a position did to its log (a QSO logged, changed,
// inserted or deleted), as a 64-byte message. The same bytes are a record of the outbox.
//
//   0  4  "ZNE1" (the format and its version)
//   4  1  operation: 1 logged (appended), 2 changed, 3 inserted before index, 4 deleted
//   5  8  the position's name, blank-padded
//  13  4  the position's event number, from 1, u32 little-endian
//  17  4  index of the QSO in the position's log (0-based), u32
//  21 35  the QSO record as in the log file (deleted: the record that was removed)
//  56  8  frequency in Hz, u64 (0: not known)
//
// Events come from other programs' computers: decodeEvent checks every field and refuses
// what does not parse.
//
// A spot message (the cluster lines a position's lists kept, for the others' lists) is
// "S " or "A " (DX spot or announcement) and the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logger/qso_record.h"

namespace zum {

constexpr std::size_t kEventSize = 64;
// An index no log reaches; an event beyond it is refused.
constexpr std::uint32_t kMaxEventIndex = 1000000;

enum class EventOp : std::uint8_t { Logged = 1, Changed = 2, Inserted = 3, Deleted = 4 };

struct NetEvent {
  EventOp op = EventOp::Logged;
  std::string position;
  std::uint32_t number = 0;
  std::uint32_t index = 0;
  QsoRecord qso;
  std::uint64_t frequencyHz = 0;

  // The JetStream message id: a re-sent event is stored once.
  std::string messageId() const { return position + "-" + std::to_string(number); }
};

using EventBytes = std::array<std::uint8_t, kEventSize>;

EventBytes encodeEvent(const NetEvent& e);
std::string eventData(const NetEvent& e);  // the bytes as a message body
std::optional<NetEvent> decodeEvent(std::string_view data);

struct SpotMessage {
  bool announcement = false;
  std::string line;
};
std::string encodeSpot(const SpotMessage& s);
// None for another form; CR, LF and NUL are left out of the line (a cluster line never holds
// them) and it is cut to `maxLine` bytes.
std::optional<SpotMessage> decodeSpot(std::string_view data, std::size_t maxLine);

}  // namespace zum
