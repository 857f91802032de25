// Test support for the keyer: a keyer on a headless machine with a recorder on its keying
// port, ticks run by the machine's clock, and a decoder of recorded key-line edges.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "keyer/keyer.h"

namespace zum::test {

// Key-line edges back to text: marks up to two dots are dots; gaps of five element spaces
// or more are word spaces, of two or more character ends.
inline std::string decodeEdges(const std::vector<PortRecorder::Edge>& edges, double unit) {
  static const std::map<std::string, char> codes = [] {
    MorseTable t;
    std::map<std::string, char> m;
    for (int c = 33; c < 127; ++c) {
      if (c >= 'a' && c <= 'z') continue;
      std::string p;
      for (auto e : t[static_cast<std::uint8_t>(c)]) {
        if (e == element::Dot) p += '.';
        if (e == element::Dash) p += '-';
        if (e == element::NextSlot || e == element::End) break;
      }
      if (!p.empty()) m.emplace(p, static_cast<char>(c));
    }
    return m;
  }();
  std::string out, sym;
  auto flush = [&] {
    if (sym.empty()) return;
    auto it = codes.find(sym);
    out += it == codes.end() ? '*' : it->second;
    sym.clear();
  };
  for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
    if (!edges[i].down) continue;
    if (i > 0) {
      double gap = static_cast<double>(edges[i].when - edges[i - 1].when) / unit;
      if (gap >= 5) {
        flush();
        out += ' ';
      } else if (gap >= 2) {
        flush();
      }
    }
    double mark = static_cast<double>(edges[i + 1].when - edges[i].when) / unit;
    sym += mark <= 2 ? '.' : '-';
  }
  flush();
  return out;
}

// A keyer whose recorder stamps each write with the number of the tick that made it.
struct KeyerRig {
  HeadlessMachine m;
  Settings s;
  Keyer k{m, m.serialPorts(), m.speaker(), m.console(), s};
  PortRecorder* rec = nullptr;
  std::int64_t start = 0;

  explicit KeyerRig(std::uint16_t portKind = 1) {
    s.keyPortKind = portKind;
    auto r = std::make_unique<PortRecorder>([this] { return static_cast<std::int64_t>(m.timerTicks()); });
    rec = r.get();
    k.setKeyingDevice(std::move(r));
    start = m.monotonicMicros();
    k.startKeyer();
  }
  // Runs n timer ticks.
  void run(std::int64_t n) {
    auto target = static_cast<double>(m.timerTicks() + static_cast<std::uint64_t>(n));
    auto due = static_cast<std::int64_t>(std::ceil(target * 1e6 / kTimerTickHz)) + start;
    m.advanceMicros(due - m.monotonicMicros());
  }
  // Runs ticks until the keyer is idle (at most `limit`).
  void runIdle(std::int64_t limit = 2000000) {
    for (std::int64_t i = 0; i < limit && k.sending(); i += 100) run(100);
  }
  std::vector<PortRecorder::Edge> edges() const { return rec->keyEdges(); }
  std::string decoded() const { return decodeEdges(edges(), k.dotTicks() + 1.0); }
};

}  // namespace zum::test
