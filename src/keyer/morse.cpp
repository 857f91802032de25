#include "keyer/morse.h"

#include "platform/files.h"

namespace zum {

using namespace element;

void MorseTable::set(char ch, std::initializer_list<std::uint8_t> codes) {
  MorseSlot& s = table_[static_cast<std::uint8_t>(ch)];
  std::size_t i = 0;
  for (auto c : codes) s[i++] = c;
}

void MorseTable::setPattern(char ch, std::string_view p) {
  MorseSlot& s = table_[static_cast<std::uint8_t>(ch)];
  std::size_t i = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    s[i++] = p[k] == '-' ? Dash : Dot;
    s[i++] = k + 1 < p.size() ? Space : CharSpace;
  }
  s[i] = NextSlot;
}

void MorseTable::buildDefaults() {
  for (auto& s : table_) s.fill(End);
  static constexpr std::string_view kLetters[26] = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",   ".---", "-.-",  ".-..", "--",
      "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--",  "-..-", "-.--", "--.."};
  static constexpr std::string_view kFigures[10] = {"-----", ".----", "..---", "...--", "....-",
                                                    ".....", "-....", "--...", "---..", "----."};
  for (int i = 0; i < 26; ++i) setPattern(static_cast<char>('A' + i), kLetters[i]);
  for (int i = 0; i < 10; ++i) setPattern(static_cast<char>('0' + i), kFigures[i]);
  // I, M and N leave one element space more after the character.
  set('I', {Dot, Space, Dot, Space, CharSpace, NextSlot});
  set('M', {Dash, Space, Dash, Space, CharSpace, NextSlot});
  set('N', {Dash, Space, Dot, Space, CharSpace, NextSlot});
  setPattern('.', ".-.-.-");
  setPattern(',', "--..--");
  setPattern('-', "-....-");
  setPattern('/', "-..-.");
  setPattern('=', "-...-");
  setPattern('?', "..--..");
  setPattern('a', ".-.-.");
  setPattern('k', "-.--.");
  setPattern('s', "...-.-");
  setPattern('~', "-...-.-");
  set('p', {Dot, Space, NextSlot});
  set('q', {Dash, Space, NextSlot});
  set(' ', {Space, CharSpace, NextSlot});
  set('_', {Space, NextSlot});
  set('(', {PttOn, PttLead, NextSlot});
  set(')', {PttOff, NextSlot});
  set('@', {RepeatWait, RepeatRandom});
  set('<', {VoiceStart, ShortWait, VoiceWait, RepeatWait, Repeat});
  set('|', {VoiceRepeatWait, Repeat});
  set(']', {TriggerOn, TriggerOff, NextSlot});
  set('#', {Hold});
  table_['%'].fill(SkipCall);
  table_['{'].fill(NoOp);
}

void MorseTable::applyCodeLine(std::string_view line) {
  if (auto c = line.find(';'); c != std::string_view::npos) line = line.substr(0, c);
  auto tab = line.find('\t');
  if (tab == std::string_view::npos) return;
  std::string_view p = line.substr(tab + 1, 14);
  // A slot holds two elements a symbol plus NextSlot: a pattern of more than 7 characters
  // does not fit, and such a line is ignored.
  if (p.size() > 7) return;
  MorseSlot& s = table_[static_cast<std::uint8_t>(line[0])];
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '-') {
      s[2 * i] = Dash;
      s[2 * i + 1] = Space;
    } else if (p[i] == kCodeFileDot) {
      s[2 * i] = Dot;
      s[2 * i + 1] = Space;
    }
  }
  if (n >= 1) {
    s[2 * n - 1] = CharSpace;
    s[2 * n] = NextSlot;
  } else {
    s[0] = NextSlot;
  }
}

void MorseTable::readCodeFile(const FileSystem& fs, std::string_view name) {
  LineReader in(fs);
  if (!in.open(fs.dataFile(name))) return;
  while (!in.eof()) applyCodeLine(in.readLine());
  in.close();
}

}  // namespace zum
