// Placeholder until the table-driven decoder lands.
#include "platform/key_decoder.h"

namespace zum {

DecodeResult decodeInput(std::span<const StampedByte> input, std::int64_t) {
  DecodeResult r;
  for (const auto& b : input) r.events.push_back({InputEvent::Kind::Key, keyCodeForChar(b.byte), false, 0});
  r.consumed = input.size();
  return r;
}

std::vector<InputEvent> KeyDecoder::take(std::int64_t now) {
  DecodeResult r = decodeInput(pending_, now);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(r.consumed));
  return r.events;
}

std::int64_t KeyDecoder::microsUntilDecided(std::int64_t) const { return -1; }

}  // namespace zum
