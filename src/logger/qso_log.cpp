#include "logger/qso_log.h"

namespace zum {

LogEntry makeEntry(const QsoRecord& r, QsoFrequency f) {
  LogEntry e;
  e.qso = r;
  e.frequency = frequencyInBand(f, r.band);
  std::string_view call = r.callView();
  std::size_t blank = call.find(' ');
  e.callText = call.substr(0, blank);
  std::string_view key = e.callText.view();
  std::size_t slash = key.find('/');
  // A '/' at position 5 or later (1-based) starts a portable suffix: JA1ABC/1 gives JA1ABC,
  // while W1/JA1ABC and K1A/3 stay whole.
  if (slash != std::string_view::npos && slash >= 4) key = key.substr(0, slash);
  e.dupeKey = key;
  return e;
}

}  // namespace zum
