// A DX cluster's spot line read field by field:
//
//   DX de W3LPL:     14025.0  JA1ABC       cq                             1204Z
//
// the spotter (between "DX de" and the colon), the frequency in kHz, the spotted call, and
// the time of the spot (the last "hhmmZ" word after the call). What stands before "DX de"
// (a TNC's header) is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "logger/qso_record.h"

namespace zum {

struct SpotCall {
  std::string call;           // upper case
  std::size_t callAt = 0;     // the call's 0-based position in the line
  int band = -1;              // band code 0..5 of the frequency, -1 outside the six bands
  QsoFrequency frequency = 0; // kHz x 10, rounded to the 100 Hz step
  std::string spotter;        // as the line has it (blanks around it dropped)
  std::string time;           // "hhmm" of the spot's "hhmmZ", empty when the line has none
};

// False when the line is not a spot of that form: no "DX de", no colon after it, no
// frequency, no blank between frequency and call, or a call of other characters than
// letters, digits and "/".
bool parseSpotLine(std::string_view line, SpotCall& out);

// The band code of a frequency in kHz (-1 outside the six bands).
int bandOfKilohertz(double khz);

// Whether a parsed spot is one the band map takes: on one of the six bands, a call the log
// can hold (3 to 10 characters with a letter and a digit), and a spotter of 1 to 15 printable
// characters.
bool spotFitsMap(const SpotCall& s);

// The frequency as the lists show it: "14025.0".
std::string frequencyText(QsoFrequency f);

}  // namespace zum
