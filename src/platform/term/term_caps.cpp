#include "platform/term/term_caps.h"

#include <algorithm>

// <term.h> defines a macro for every capability name; it stays inside this file.
#include <curses.h>
#include <term.h>

namespace zum {

std::string withoutPadding(std::string_view cap) {
  // $<n>, with n a number with at most one decimal, followed by * and / in any order.
  std::string out;
  std::size_t i = 0;
  while (i < cap.size()) {
    if (cap.compare(i, 2, "$<") == 0) {
      std::size_t j = i + 2, digits = 0;
      while (j < cap.size() && cap[j] >= '0' && cap[j] <= '9') ++j, ++digits;
      if (j < cap.size() && cap[j] == '.') {
        ++j;
        while (j < cap.size() && cap[j] >= '0' && cap[j] <= '9') ++j;
      }
      while (j < cap.size() && (cap[j] == '*' || cap[j] == '/')) ++j;
      if (digits > 0 && j < cap.size() && cap[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out += cap[i++];
  }
  return out;
}

namespace {

std::string str(const char* capName) {
  char* s = tigetstr(capName);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(s);
}

std::string format(const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return {};
  // tiparm only formats the string; it needs no current terminal.
  const char* s = tiparm(cap.c_str(), a, b);
  return s == nullptr ? std::string() : std::string(s);
}

}  // namespace

std::optional<TermCaps> TermCaps::load(const std::string& termName) {
  if (termName.empty()) return std::nullopt;
  TERMINAL* previous = cur_term;
  int err = 0;
  if (setupterm(termName.c_str(), -1, &err) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  TermCaps c;
  c.name = termName;
  c.colors = std::max(0, tigetnum("colors"));
  c.autoMargin = tigetflag("am") > 0;
  c.eatNewlineGlitch = tigetflag("xenl") > 0;
  c.cup = str("cup");
  c.cuf = str("cuf");
  c.setaf = str("setaf");
  c.setab = str("setab");
  c.sgr0 = str("sgr0");
  c.bold = str("bold");
  c.rev = str("rev");
  c.civis = str("civis");
  c.cnorm = str("cnorm");
  c.clear = str("clear");
  c.smcup = str("smcup");
  c.rmcup = str("rmcup");
  c.bel = str("bel");
  if (c.setaf.empty() || c.setab.empty()) c.colors = 0;
  TERMINAL* mine = set_curterm(previous);
  del_curterm(mine);
  if (c.cup.empty()) return std::nullopt;  // no way to address the screen
  return c;
}

TermCaps TermCaps::ansi() {
  // Built in place: assigning the literals one by one trips GCC 12's false -Wrestrict at -O2.
  return TermCaps{
      .name = "ansi",
      .colors = 8,
      .cup = "\x1b[%i%p1%d;%p2%dH",
      .cuf = "\x1b[%p1%dC",
      .setaf = "\x1b[3%p1%dm",
      .setab = "\x1b[4%p1%dm",
      .sgr0 = "\x1b[m",
      .bold = "\x1b[1m",
      .rev = "\x1b[7m",
      .civis = "\x1b[?25l",
      .cnorm = "\x1b[?25h",
      .clear = "\x1b[H\x1b[2J",
      .smcup = "",
      .rmcup = "",
      .bel = "\a",
  };
}

std::string TermCaps::moveTo(int row, int col) const { return format(cup, row, col); }
std::string TermCaps::right(int n) const { return format(cuf, n); }
std::string TermCaps::foreground(int colour) const { return format(setaf, colour); }
std::string TermCaps::background(int colour) const { return format(setab, colour); }

}  // namespace zum
