#include "tools/super_check.h"

#include <algorithm>
#include <array>

namespace zum {

// ---------------------------------------------------------------- the list and its index

void SuperCheckList::clear() {
  entries_.clear();
  indexed_ = false;
  byteStart_.clear();
  byteEntries_.clear();
  pairStart_.clear();
  pairEntries_.clear();
}

void SuperCheckList::add(std::string_view line) {
  entries_.emplace_back(line);  // the first 15 bytes
  indexed_ = false;
}

namespace {

constexpr std::size_t kPairs = 65536;

std::size_t pairCode(char a, char b) {
  return (static_cast<std::size_t>(static_cast<std::uint8_t>(a)) << 8) | static_cast<std::uint8_t>(b);
}

// The distinct bytes and byte pairs of an entry (at most 15 and 14).
template <typename Key>
void distinctKeys(std::string_view s, Key key, std::size_t width, std::vector<std::size_t>& out) {
  out.clear();
  if (s.size() < width) return;
  for (std::size_t i = 0; i + width <= s.size(); ++i) {
    std::size_t k = key(s, i);
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  }
}

std::size_t byteKey(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }
std::size_t pairKey(std::string_view s, std::size_t i) { return pairCode(s[i], s[i + 1]); }

// Counting sort of entry numbers by key: offsets[k]..offsets[k+1] hold the entries with key
// k, ascending.
template <typename Key>
void buildPostings(const std::vector<SuperCheckList::Entry>& entries, Key key, std::size_t width,
                   std::size_t keyCount, std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& postings) {
  offsets.assign(keyCount + 1, 0);
  std::vector<std::size_t> keysOf;
  for (const auto& e : entries) {
    distinctKeys(e.view(), key, width, keysOf);
    for (std::size_t k : keysOf) ++offsets[k + 1];
  }
  for (std::size_t k = 0; k < keyCount; ++k) offsets[k + 1] += offsets[k];
  postings.assign(offsets[keyCount], 0);
  std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    distinctKeys(entries[n].view(), key, width, keysOf);
    for (std::size_t k : keysOf) postings[fill[k]++] = static_cast<std::uint32_t>(n);
  }
}

}  // namespace

void SuperCheckList::buildIndex() {
  buildPostings(entries_, byteKey, 1, 256, byteStart_, byteEntries_);
  buildPostings(entries_, pairKey, 2, kPairs, pairStart_, pairEntries_);
  indexed_ = true;
}

std::pair<const std::uint32_t*, const std::uint32_t*> SuperCheckList::candidates(std::string_view pattern) const {
  if (pattern.size() == 1) {
    std::size_t k = static_cast<std::uint8_t>(pattern[0]);
    return {byteEntries_.data() + byteStart_[k], byteEntries_.data() + byteStart_[k + 1]};
  }
  std::size_t best = pairCode(pattern[0], pattern[1]);
  for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
    std::size_t k = pairCode(pattern[i], pattern[i + 1]);
    if (pairStart_[k + 1] - pairStart_[k] < pairStart_[best + 1] - pairStart_[best]) best = k;
  }
  return {pairEntries_.data() + pairStart_[best], pairEntries_.data() + pairStart_[best + 1]};
}

// ---------------------------------------------------------------- the tool

SuperCheck::SuperCheck(Screen& screen, Keyboard& keyboard, Popups& popups, const FileSystem& files)
    : screen_(screen), keyboard_(keyboard), popups_(popups), files_(files) {}

std::string_view SuperCheck::searchPattern(const QsoRecord& qso) {
  std::string_view call = qso.callView();
  std::size_t n = 1;
  while (n < call.size() && call[n] != ' ') ++n;
  return call.substr(0, n);
}

void SuperCheck::LoadSuperCheckFile(std::string_view fileName) {
  list_.clear();
  LineReader in(files_);
  if (in.open(files_.dataFile(fileName))) {
    while (!in.eof()) {
      std::string line = in.readLine();
      if (!line.empty() && line[0] == ';') continue;
      list_.add(line);
    }
    in.close();
  }
  list_.buildIndex();
}

void SuperCheck::ShowSuperCheckPartial(const QsoRecord& qso) {
  if (popups_.editModeActive()) screen_.SetHighlightMode(false);
  screen_.HideCursor();
  const std::string_view pattern = searchPattern(qso);
  popups_.OpenPopup(31, 11, 78, 25, "Super Check Partial", 2, 2);
  Console& con = screen_.console();
  con.clearWindow();

  static constexpr std::array<int, 3> kColumnX = {2, 17, 32};
  constexpr int kRowsPerColumn = 12;
  int column = 0;
  int row = 0;
  bool escaped = false;
  list_.forEachMatch(pattern, [&](const SuperCheckList::Entry& e) {
    if (++row > kRowsPerColumn) {
      if (column + 1 < static_cast<int>(kColumnX.size())) {
        ++column;
      } else {
        con.gotoXY(2, 13);
        con.textColor(2);
        con.write("Hit any key, ESC to quit");
        con.textColor(7);
        if (keyboard_.WaitKeyEsc()) {
          escaped = true;
          return false;
        }
        con.clearWindow();
        column = 0;
      }
      row = 1;
    }
    con.gotoXY(kColumnX[static_cast<std::size_t>(column)], row);
    con.write(e.view());
    return true;
  });
  if (!escaped) {
    con.gotoXY(2, 13);
    con.write("Hit any key");
    keyboard_.WaitKeyEsc();
  }
  con.clearWindow();
  popups_.ClosePopup();
  screen_.ShowCursor();
  if (popups_.editModeActive()) screen_.SetHighlightMode(true);
}

void SuperCheck::ToggleSuperCheck2() {
  screen_.HideCursor();
  const WindowState saved = screen_.GetWindowState();
  Console& con = screen_.console();
  con.window(3, 3, 26, 20);
  con.clearWindow();
  if (!superCheck2Open_) {
    screen_.DrawFrame("SuperCheck2", screen_.InactiveFrameSet(), 2, 2);
    screen_.WriteAt(12, 20, kAttrYellow, "Alt-E");
    screen_.WriteAt(18, 20, kAttrYellow, "to");
    screen_.WriteAt(21, 20, kAttrYellow, "close");
    superCheck2Open_ = true;
  } else {
    superCheck2Open_ = false;
  }
  screen_.SetWindowState(saved);
}

void SuperCheck::RefreshSuperCheck2(const QsoRecord& qso, const std::vector<std::string>& stationCalls) {
  if (popups_.editModeActive()) screen_.SetHighlightMode(false);
  for (int row = 4; row <= 19; ++row) {
    for (int col = 4; col <= 25; ++col) screen_.PutCharAt(col, row, kAttrBrightWhite, ' ');
  }
  const std::string_view pattern = searchPattern(qso);
  if (pattern[0] == ' ') return;
  constexpr int kShown = kSuperCheck2Rows;
  int shown = 0;
  for (const std::string& call : stationCalls) {
    if (shown == kShown) return;
    if (call.find(pattern) == std::string::npos) continue;
    screen_.WriteAt(5, 4 + shown++, kAttrYellow, std::string_view(call).substr(0, SuperCheckList::kEntryLength));
  }
  if (shown == kShown) return;
  list_.forEachMatch(pattern, [&](const SuperCheckList::Entry& e) {
    for (const std::string& call : stationCalls)
      if (call == e.view()) return true;  // shown already
    screen_.WriteAt(5, 4 + shown, kAttrBrightWhite, e.view());
    return ++shown < kShown;
  });
}

}  // namespace zum
