// Message macros: the stored CW messages filled in from the QSO in hand when they are sent
// ($M own call, $C the other station's call, $S the serial number as cut figures, $R the
// report, $Q the own exchange, $P nothing), and the call and number formats they use.
#pragma once

#include <string>
#include <string_view>

#include "keyer/config.h"
#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

struct ExpandedMessage {
  std::string text;  // at most 255 characters
  int callSlot = 0;  // 1-based position of the last inserted call, 0 = none
};

// The message for sending: with PTT control wrapped in "(" and ")" (a speed prefix stays in
// front), then every macro replaced in the order $P $S $R $Q $M $C. The search goes on
// after each inserted text, so a setting that holds its own macro is inserted once.
ExpandedMessage expandMacros(std::string_view text, const QsoRecord& qso, const Settings& s);

// The serial number as sent: 9, 1 and 0 as the cut letters, padded to three figures.
std::string cutSerial(int n, const Settings& s);
// The 10 call characters with every blank as "%" (the keyer skips to the end of the call).
ShortString<10> paddedCall(const QsoRecord& qso);
// The call up to its first blank.
ShortString<10> trimmedCall(const QsoRecord& qso);
// Every `pattern` in `text` replaced by `replacement` (cut to 255); nothing when both are
// the same text.
void replaceChar(char pattern, std::string_view replacement, std::string& text);

}  // namespace zum
