// The DX spot and announcement lists of the packet terminal: two rings of 18 lines of up
// to 128 characters. The current entry of each is the line being received; the other 17
// hold the last lines kept, oldest at current + 1. A received line is appended to the
// current entry of both rings (a NUL byte is dropped); at its end each ring keeps it or
// drops it as a repeat of a line it holds:
// - spots: a line holding "DX de" is a repeat when a kept spot has the same spotted call on
//   the same frequency (to 0.1 kHz) in the same minute, whoever spotted it, or when the two
//   read the same from "DX de" on;
// - announcements: a line holding "To ALL", cut to start there, is a repeat when a kept one
//   reads the same.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/spot_line.h"
#include "platform/short_string.h"

namespace zum {

class LineRings {
 public:
  enum Kind { Spots = 0, Announcements = 1 };
  static constexpr int kEntries = 18;
  static constexpr std::size_t kLineLength = 128;
  using Line = ShortString<128>;

  LineRings() { clear(); }
  void clear();  // both current entries 1, every entry empty

  // A byte of the stream other than CR and LF.
  void append(std::uint8_t byte);
  // The end of a line (CR). Returns the lists that kept it: bit 0 spots, bit 1
  // announcements.
  int endOfLine();
  // A line from elsewhere into one list by the same rule, as if it had been received; the
  // line being received stays where it is. True when the list kept it.
  bool addLine(Kind kind, std::string_view line);

  int current(Kind kind) const { return current_[kind]; }
  const Line& entry(Kind kind, int n) const { return rings_[kind][static_cast<std::size_t>(n - 1)]; }
  // The entry kept last (the one before the current).
  const Line& newest(Kind kind) const { return entry(kind, previous(current_[kind])); }
  // Every entry loses what stands before the list's mark ("DX de", "To ALL").
  void cutBeforeMark(Kind kind);
  // The kept lines that are not empty, oldest first (at most 17).
  std::vector<std::string> keptLines(Kind kind) const;

  static constexpr std::string_view mark(Kind kind) { return kind == Spots ? "DX de" : "To ALL"; }

 private:
  static int previous(int n) { return n == 1 ? kEntries : n - 1; }
  static int next(int n) { return n == kEntries ? 1 : n + 1; }
  Line& at(Kind kind, int n) { return rings_[kind][static_cast<std::size_t>(n - 1)]; }
  bool keep(Kind kind);  // the rule on the current entry; steps on when it keeps it

  // What makes a spot the same spot: its call, frequency and minute.
  struct SpotKey {
    std::string call, time;
    QsoFrequency frequency = 0;
    bool operator==(const SpotKey&) const = default;
  };
  static std::optional<SpotKey> spotKey(std::string_view line);

  std::array<std::array<Line, kEntries>, 2> rings_{};
  std::array<std::optional<SpotKey>, kEntries> spotKeys_{};  // of the spot entries
  std::array<int, 2> current_{1, 1};
};

}  // namespace zum
