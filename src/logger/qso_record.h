// The QSO record: one logged contact, 35 bytes on disk, packed, integers little-endian.
// The same layout is the log file, its backup copies and the converter's input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zum {

constexpr std::size_t kQsoRecordSize = 35;
constexpr std::size_t kMemoRecordSize = 256;

// Band codes 0..5.
constexpr int kBandCount = 6;
constexpr std::array<std::string_view, kBandCount> kBandTexts = {"1.9", "3.5", "7", "14", "21", "28"};

// The frequency of a QSO: kHz x 10 (steps of 100 Hz), 0 = unknown. The <logName>.frq side
// file holds one per QSO, in the order of the log file, as 4 bytes little-endian.
using QsoFrequency = std::uint32_t;
constexpr std::size_t kFrequencyRecordSize = 4;

// The six bands in kHz, lower and upper edge (both inside), by band code: the widest
// allocation of the IARU regions, so that every station's band counts.
struct BandRange {
  int lowKhz, highKhz;
};
constexpr std::array<BandRange, kBandCount> kBandRanges = {
    {{1800, 2000}, {3500, 4000}, {7000, 7300}, {14000, 14350}, {21000, 21450}, {28000, 29700}}};

// A time hhmm that is a clock time, 0000..2359.
constexpr bool isClockTime(long hhmm) { return hhmm >= 0 && hhmm <= 2359 && hhmm % 100 <= 59; }
// The days of `month` (1..12) in `year` of the Gregorian calendar, 0 for a month outside
// 1..12: the calendar a record's date is judged by.
int daysInMonth(int year, int month);

// The band code of a frequency, none outside the six bands.
std::optional<std::uint8_t> bandOfFrequency(QsoFrequency f);
// `f` when it lies in `band`, else 0: a frequency counts only on its QSO's band.
QsoFrequency frequencyInBand(QsoFrequency f, std::uint8_t band);
// A frequency in Hz as a QSO frequency (to the nearest 100 Hz); 0 for one that is not a
// frequency of the six bands (zero, negative, not a number, out of the bands).
QsoFrequency qsoFrequencyFromHz(double hz);

std::array<std::uint8_t, kFrequencyRecordSize> encodeFrequency(QsoFrequency f);
QsoFrequency decodeFrequency(const std::uint8_t* bytes);  // 4 bytes

// Report texts by rstIndex 0..8, CW and phone.
constexpr std::array<std::string_view, 9> kCwReports = {"519", "529", "539", "549", "559", "569", "579", "589", "599"};
constexpr std::array<std::string_view, 9> kPhoneReports = {" 51", " 52", " 53", " 54", " 55", " 56", " 57", " 58", " 59"};

constexpr std::uint8_t kModeCw = 1;
constexpr std::uint8_t kModePhone = 0;

struct QsoRecord {
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::int16_t time = 0;                       // hour * 100 + minute, UTC
  std::array<char, 10> call{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // blank-padded
  std::uint8_t rstIndex = 8;
  std::array<char, 4> rcvdNumber{' ', ' ', ' ', ' '};  // as typed, blank-padded
  std::uint8_t band = 1;
  std::uint8_t mode = kModePhone;
  std::uint8_t newPrefixLen = 6;               // length byte of newPrefix
  std::array<char, 6> newPrefix{' ', ' ', ' ', ' ', ' ', ' '};
  std::uint16_t serial = 0;                    // serial number sent, 0..65535 (the 16 bits unsigned)
  std::uint8_t points = 0;
  std::uint8_t isNewPrefix = 0;
  std::int16_t memo = 0;                       // 1-based memo record, 0 = none
  std::uint8_t cq = 0;

  // The serial number sent as every program shows it: the stored 16 bits read unsigned, so
  // 32768..65535 print as themselves.
  std::uint16_t serialNumber() const { return serial; }

  std::string_view callView() const { return std::string_view(call.data(), call.size()); }
  std::string_view rcvdView() const { return std::string_view(rcvdNumber.data(), rcvdNumber.size()); }
  std::string_view newPrefixView() const {
    return std::string_view(newPrefix.data(), newPrefixLen <= 6 ? newPrefixLen : 6);
  }
  void setCall(std::string_view s);        // blank-padded, cut to 10
  void setRcvdNumber(std::string_view s);  // blank-padded, cut to 4
  void setNewPrefix(std::string_view s);   // length-prefixed, cut to 6, rest blank
  void clearNewPrefix();                   // six blanks, length 6

  bool operator==(const QsoRecord&) const = default;
};

// The place of a QSO in time order: month, day and time as one number (records with the
// same number keep their order in the log).
inline std::int32_t qsoTimeKey(const QsoRecord& r) { return (r.month * 32 + r.day) * 10000 + r.time; }
using QsoBytes = std::array<std::uint8_t, kQsoRecordSize>;

QsoBytes encodeQso(const QsoRecord& r);
QsoRecord decodeQso(const std::uint8_t* bytes);  // 35 bytes

// The memo record: a length byte and up to 255 bytes of text.
using MemoBytes = std::array<std::uint8_t, kMemoRecordSize>;
MemoBytes encodeMemo(std::string_view text);
std::string_view decodeMemo(const MemoBytes& bytes);

}  // namespace zum
