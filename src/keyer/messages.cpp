#include "keyer/messages.h"

namespace zum {

namespace {

// Replaces every `macro` in out, searching on after each insertion; the last insertion's
// 1-based position goes to *lastPos.
void replaceMacro(std::string& out, std::string_view macro, std::string_view value, int* lastPos) {
  std::size_t pos = 0;
  while ((pos = out.find(macro, pos)) != std::string::npos) {
    out.replace(pos, macro.size(), value);
    if (lastPos) *lastPos = static_cast<int>(pos) + 1;
    pos += value.size();
    if (out.size() > 255) out.resize(255);
  }
}

}  // namespace

void replaceChar(char pattern, std::string_view replacement, std::string& text) {
  if (replacement.size() == 1 && replacement[0] == pattern) return;
  text = replaceAll(text, std::string_view(&pattern, 1), replacement, 255);
}

std::string cutSerial(int n, const Settings& s) {
  std::string t = std::to_string(n);
  replaceChar('9', std::string_view(&s.cutNine, 1), t);
  replaceChar('1', std::string_view(&s.cutOne, 1), t);
  replaceChar('0', std::string_view(&s.cutZero, 1), t);
  if (n >= 1 && n <= 9) t = std::string(2, s.cutZero) + t;
  else if (n >= 10 && n <= 99) t = std::string(1, s.cutZero) + t;
  return t;
}

ShortString<10> paddedCall(const QsoRecord& qso) {
  std::string c(qso.callView());
  for (char& ch : c) {
    if (ch == ' ') ch = '%';
  }
  return ShortString<10>(c);
}

ShortString<10> trimmedCall(const QsoRecord& qso) {
  std::string_view c = qso.callView();
  return ShortString<10>(c.substr(0, c.find(' ')));
}

ExpandedMessage expandMacros(std::string_view text, const QsoRecord& qso, const Settings& s) {
  ExpandedMessage e;
  std::string out(text);
  if (s.pttControl) {
    // A speed prefix stays first, where the keyer looks for it.
    std::size_t keep = (!out.empty() && out[0] == '>') ? std::min<std::size_t>(3, out.size()) : 0;
    out = out.substr(0, keep) + "(" + out.substr(keep) + ")";
  }
  if (out.size() > 255) out.resize(255);
  std::string exchange(s.myExchange.view());
  replaceChar('1', std::string_view(&s.cutOne, 1), exchange);
  replaceChar('9', std::string_view(&s.cutNine, 1), exchange);
  replaceChar('0', std::string_view(&s.cutZero, 1), exchange);
  replaceMacro(out, "$P", "", nullptr);
  replaceMacro(out, "$S", cutSerial(qso.serial, s), nullptr);
  replaceMacro(out, "$R", std::string("5") + s.cutNine + s.cutNine, nullptr);
  replaceMacro(out, "$Q", exchange, nullptr);
  replaceMacro(out, "$M", s.myCall.view(), nullptr);
  replaceMacro(out, "$C", paddedCall(qso).view(), &e.callSlot);
  e.text = std::move(out);
  return e;
}

}  // namespace zum
