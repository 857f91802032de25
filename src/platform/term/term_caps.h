// The terminal's control strings, read once from its terminfo entry (ncursesw's terminfo
// layer), and the formatting of the parameterised ones. The padding of an entry ($<5>, the
// delays a slow serial terminal needed) is left out: the strings go to the terminal as
// they are, and the terminals of today need no delays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zum {

struct TermCaps {
  std::string name;
  int colors = 0;               // 0: no colours
  bool autoMargin = true;       // writing the last column wraps ...
  bool eatNewlineGlitch = true; // ... only when the next character comes
  std::string cup;              // cursor to row, column (0-based parameters)
  std::string cuf;              // cursor right by n
  std::string setaf, setab;     // foreground, background colour n
  std::string sgr0, bold, rev;
  std::string civis, cnorm;     // cursor invisible, normal
  std::string clear;            // clear the screen, cursor home
  std::string smcup, rmcup;     // enter and leave the full-screen mode (alternate screen)
  std::string bel;

  // The entry of terminal type `termName`; nothing when the terminfo database lacks it.
  static std::optional<TermCaps> load(const std::string& termName);
  // ANSI/xterm strings for a terminal whose type is unknown.
  static TermCaps ansi();

  std::string moveTo(int row, int col) const;  // 0-based
  std::string right(int n) const;              // empty when the terminal cannot
  std::string foreground(int colour) const;
  std::string background(int colour) const;
};

// A terminfo string without its padding (the "$<5>" delays).
std::string withoutPadding(std::string_view cap);

}  // namespace zum
