#include "net/event.h"

#include <cstring>

#include "platform/link/net_link.h"

namespace zum {
namespace {

constexpr char kMagic[4] = {'Z', 'N', 'E', '1'};

void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t getU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

EventBytes encodeEvent(const NetEvent& e) {
  EventBytes b{};
  std::memcpy(b.data(), kMagic, 4);
  b[4] = static_cast<std::uint8_t>(e.op);
  for (std::size_t i = 0; i < 8; ++i) b[5 + i] = static_cast<std::uint8_t>(i < e.position.size() ? e.position[i] : ' ');
  putU32(&b[13], e.number);
  putU32(&b[17], e.index);
  QsoBytes q = encodeQso(e.qso);
  std::memcpy(&b[21], q.data(), q.size());
  putU32(&b[56], static_cast<std::uint32_t>(e.frequencyHz));
  putU32(&b[60], static_cast<std::uint32_t>(e.frequencyHz >> 32));
  return b;
}

std::string eventData(const NetEvent& e) {
  EventBytes b = encodeEvent(e);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::optional<NetEvent> decodeEvent(std::string_view data) {
  if (data.size() != kEventSize || std::memcmp(data.data(), kMagic, 4) != 0) return std::nullopt;
  const auto* b = reinterpret_cast<const std::uint8_t*>(data.data());
  NetEvent e;
  if (b[4] < 1 || b[4] > 4) return std::nullopt;
  e.op = static_cast<EventOp>(b[4]);
  std::string pos(data.substr(5, 8));
  while (!pos.empty() && pos.back() == ' ') pos.pop_back();
  if (!validNetName(pos)) return std::nullopt;
  e.position = pos;
  e.number = getU32(b + 13);
  e.index = getU32(b + 17);
  if (e.number == 0 || e.index >= kMaxEventIndex) return std::nullopt;
  e.qso = decodeQso(b + 21);
  const QsoRecord& q = e.qso;
  if (q.band >= kBandCount || q.mode > 1 || q.rstIndex > 8 || q.newPrefixLen > 6) return std::nullopt;
  e.frequencyHz = getU32(b + 56) | (static_cast<std::uint64_t>(getU32(b + 60)) << 32);
  return e;
}

std::string encodeSpot(const SpotMessage& s) {
  std::string out(s.announcement ? "A " : "S ");
  out += s.line;
  return out;
}

std::optional<SpotMessage> decodeSpot(std::string_view data, std::size_t maxLine) {
  if (data.size() < 2 || (data[0] != 'S' && data[0] != 'A') || data[1] != ' ') return std::nullopt;
  SpotMessage s;
  s.announcement = data[0] == 'A';
  for (char c : data.substr(2)) {
    if (s.line.size() >= maxLine) break;
    if (c != '\r' && c != '\n' && c != '\0') s.line += c;
  }
  return s;
}

}  // namespace zum
