// Small text operations shared across the program: numbers to text and back, upper case,
// key and value split, ordered comparison, character replacement, the file-exists test.
#pragma once

#include <cstdint>
#include <string_view>

#include "logger/qso_record.h"
#include "platform/files.h"
#include "platform/short_string.h"

namespace zum {

ShortString<> ByteToText(std::uint8_t n);
ShortString<> IntToText(long n);
// Whole part cut to 3 characters, ".", first decimal digit.
ShortString<> RealToText(double x);
ShortString<> OnOffText(bool flag);
// Leading blanks skipped; 0 when empty or not a number.
long TextToInt(std::string_view text);
// Every `ch` replaced by `replacement`, in one left-to-right pass (a replacement holding
// `ch` itself is not replaced again).
ShortString<> ReplaceChar(char ch, std::string_view replacement, std::string_view text);
bool IsDigit(char c);
ShortString<10> CallOfQso(const QsoRecord& q);
ShortString<> UpperText(std::string_view text);
// a comes before b or equals it, comparing byte codes from the left.
bool SortsBefore(std::string_view a, std::string_view b);
ShortString<> RepeatChar(char ch, int count);
struct KeyValue {
  ShortString<> key;
  ShortString<> value;
};
KeyValue SplitKeyValue(std::string_view line);
bool FileExists(const FileSystem& fs, std::string_view name);

}  // namespace zum
