// Super check partial: every call of the super-check file (calls known to be active in
// contests) that contains the characters typed so far, anywhere in it. Two forms: a pop-up
// that pages through all matches, and the small SuperCheck2 window on the entry screen that
// follows the call field as it is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logger/qso_record.h"
#include "platform/files.h"
#include "platform/short_string.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

// The calls of the super-check file in file order, with an index of the bytes and byte
// pairs each call holds, so that a search visits only calls that can match.
class SuperCheckList {
 public:
  static constexpr std::size_t kEntryLength = 15;
  using Entry = ShortString<kEntryLength>;

  void clear();
  // Stores the first 15 bytes of the line.
  void add(std::string_view line);
  // Builds the index; add() after it drops the index until the next build().
  void buildIndex();

  std::size_t size() const { return entries_.size(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }

  // Calls `visit(entry)` for every entry that contains `pattern`, in file order, until it
  // returns false. An empty pattern matches nothing.
  template <typename Visit>
  void forEachMatch(std::string_view pattern, Visit&& visit) const;

 private:
  // The entries that hold a byte (pattern of one byte) or the rarest byte pair of the
  // pattern; every entry that contains the pattern is among them, in file order.
  std::pair<const std::uint32_t*, const std::uint32_t*> candidates(std::string_view pattern) const;

  std::vector<Entry> entries_;
  bool indexed_ = false;
  std::vector<std::uint32_t> byteStart_, byteEntries_;  // 257 offsets; entry numbers
  std::vector<std::uint32_t> pairStart_, pairEntries_;  // 65537 offsets; entry numbers
};

template <typename Visit>
void SuperCheckList::forEachMatch(std::string_view pattern, Visit&& visit) const {
  if (pattern.empty()) return;
  if (!indexed_) {
    for (const Entry& e : entries_) {
      if (e.view().find(pattern) != std::string_view::npos && !visit(e)) return;
    }
    return;
  }
  auto [first, last] = candidates(pattern);
  for (const std::uint32_t* p = first; p != last; ++p) {
    const Entry& e = entries_[*p];
    if (e.view().find(pattern) != std::string_view::npos && !visit(e)) return;
  }
}

class SuperCheck {
 public:
  static constexpr int kSuperCheck2Rows = 16;  // the calls the SuperCheck2 window shows
  SuperCheck(Screen& screen, Keyboard& keyboard, Popups& popups, const FileSystem& files);

  // Reads the super-check file: one call a line, ";" lines are comments. A missing file
  // gives an empty list.
  void LoadSuperCheckFile(std::string_view fileName);
  // The pop-up: three columns of 12 calls a page.
  void ShowSuperCheckPartial(const QsoRecord& qso);
  // Opens or closes the SuperCheck2 window (columns 3-26, rows 3-20). Closing only blanks
  // it: the caller redraws what lay beneath. The cursor stays hidden.
  void ToggleSuperCheck2();
  // The first kSuperCheck2Rows matches of the call in the SuperCheck2 window. `stationCalls` (the calls
  // other positions of a multi-operator station worked that hold the pattern) come first,
  // marked in yellow; the file's matches follow, each call once.
  void RefreshSuperCheck2(const QsoRecord& qso, const std::vector<std::string>& stationCalls = {});
  bool superCheck2Open() const { return superCheck2Open_; }

  const SuperCheckList& list() const { return list_; }

  // The search pattern of a call field: its first character (even a blank), then the
  // characters up to the first blank.
  static std::string_view searchPattern(const QsoRecord& qso);

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  const FileSystem& files_;
  SuperCheckList list_;
  bool superCheck2Open_ = false;
};

}  // namespace zum
