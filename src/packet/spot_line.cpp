/*
 * Turns one line of cluster text into a SpotCall, judges whether the band map can take it, and
 * formats its frequency. parseSpotLine moves one index from left to right over the figure, the
 * blanks and the call, then has spotTime search behind the call. It fills the result only after
 * its last check, so a rejected line leaves the caller's SpotCall as it was. spotFitsMap expects
 * such a parsed result, since it counts only upper-case letters.
 */
#include "packet/spot_line.h"

#include <cmath>
#include <cstdio>

namespace zum {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The last "hhmmZ" word from `from` on: four digits after a blank, a Z, then the end of the
// line, a blank or a control byte (cluster nodes ring bells after the time).
std::string spotTime(std::string_view line, std::size_t from) {
  std::string found;
  for (std::size_t i = from; i + 5 <= line.size(); ++i) {
    // In "91204Z" the "1204Z" is not taken, because a digit stands before it. The loop runs on
    // after a match, so a later time replaces an earlier one.
    if (i > 0 && line[i - 1] != ' ') continue;
    if (!(isDigit(line[i]) && isDigit(line[i + 1]) && isDigit(line[i + 2]) && isDigit(line[i + 3]) && line[i + 4] == 'Z'))
      continue;
    // Compared unsigned, so that a byte of 0x80 or more counts as text and not as a control byte.
    if (i + 5 < line.size() && static_cast<std::uint8_t>(line[i + 5]) > ' ') continue;
    found.assign(line.substr(i, 4));
  }
  return found;
}

}  // namespace

int bandOfKilohertz(double khz) {
  auto band = bandOfFrequency(qsoFrequencyFromHz(khz * 1000.0));
  return band ? *band : -1;
}

bool parseSpotLine(std::string_view line, SpotCall& out) {
  std::size_t pos = line.find("DX de");
  if (pos == std::string_view::npos) return false;
  std::size_t colon = line.find(':', pos + 5);
  if (colon == std::string_view::npos) return false;
  std::size_t i = colon + 1;
  auto blanks = [&] {
    std::size_t from = i;
    while (i < line.size() && line[i] == ' ') ++i;
    return i - from;
  };
  blanks();
  // scale is 0 until the point is met, then the weight of the digit last read: in "14025.5" the
  // final 5 adds 5 x 0.1. A second point finds it nonzero and rejects the line.
  double khz = 0, scale = 0;
  std::size_t start = i;
  for (; i < line.size() && (isDigit(line[i]) || line[i] == '.'); ++i) {
    if (line[i] == '.') {
      if (scale != 0) return false;
      scale = 1;
    } else if (scale == 0) {
      khz = khz * 10 + (line[i] - '0');
    } else {
      scale /= 10;
      khz += (line[i] - '0') * scale;
    }
  }
  // blanks() also moves i, so after this test i stands on the first character of the call.
  if (i == start || blanks() == 0) return false;
  std::size_t callAt = i;
  std::string call;
  for (; i < line.size() && line[i] != ' '; ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!(isLetter(c) || isDigit(c) || c == '/')) return false;
    call.push_back(c);
  }
  if (call.empty()) return false;
  // For "DX de W3LPL:" pos is 0 and colon 11, so six characters from 5 on are taken, " W3LPL", and
  // then trimmed.
  std::string_view spotter = line.substr(pos + 5, colon - pos - 5);
  while (!spotter.empty() && spotter.front() == ' ') spotter.remove_prefix(1);
  while (!spotter.empty() && spotter.back() == ' ') spotter.remove_suffix(1);
  out.call = call;
  out.callAt = callAt;
  out.band = bandOfKilohertz(khz);
  // Beyond any radio's frequency the figure means nothing; it stays out of the bands.
  out.frequency = khz < 4.0e8 ? static_cast<QsoFrequency>(std::llround(khz * 10.0)) : 0;
  out.spotter.assign(spotter);
  out.time = spotTime(line, i);
  return true;
}

bool spotFitsMap(const SpotCall& s) {
  if (s.band < 0 || s.call.size() < 3 || s.call.size() > 10) return false;
  bool letter = false, digit = false;
  for (char c : s.call) {
    letter |= isLetter(c);
    digit |= isDigit(c);
  }
  if (!letter || !digit) return false;
  if (s.spotter.empty() || s.spotter.size() > 15) return false;
  for (char c : s.spotter) {
    auto u = static_cast<std::uint8_t>(c);
    if (u <= ' ' || u >= 0x7F) return false;
  }
  return true;
}

std::string frequencyText(QsoFrequency f) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%u.%u", static_cast<unsigned>(f / 10), static_cast<unsigned>(f % 10));
  return buf;
}

}  // namespace zum
