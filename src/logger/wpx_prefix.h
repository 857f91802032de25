// The WPX prefix of a call: the multiplier of the CQ WPX contest.
#pragma once

#include <string_view>

#include "logger/qso_record.h"
#include "platform/short_string.h"

namespace zum {

// The prefix of a call text (the call up to its first blank): normally the call up to and
// including its last digit; for portable calls the designator before or after the "/"
// decides. Consumers keep at most 6 characters of it.
ShortString<10> wpxPrefix(std::string_view callText);
// The prefix of the record's call.
ShortString<10> wpxPrefix(const QsoRecord& r);

}  // namespace zum
