/*
 * Shows typed bytes beside the key codes decoded from them, in a single poll loop over the
 * terminal input and the signal descriptor. Bytes read are stamped and collect in a pending
 * buffer; decodeInput takes what it can decide from the front, and describe formats that part as
 * one line. Undecided bytes stay for the next pass and set the poll timeout. The terminal modes
 * switched on before the loop are undone after it, whichever way the loop ends.
 */
#include "platform/term/key_view.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/term/key_decoder.h"
#include "platform/term/term_modes.h"
#include "platform/term/term_signals.h"

namespace zum {

namespace {

// Arrival stamps and decode times must both come from this monotonic clock, since the ESC wait is
// the difference between them.
std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "1b 4f 50   ESC O P" and the codes of the keys those bytes made.
std::string describe(const std::vector<StampedByte>& bytes, const std::vector<InputEvent>& events) {
  std::string hex, shown;
  char b[8];
  for (const auto& s : bytes) {
    std::snprintf(b, sizeof b, "%02x ", s.byte);
    hex += b;
    if (!shown.empty()) shown += ' ';
    if (s.byte == 0x1B) shown += "ESC";
    else if (s.byte < 0x20 || s.byte == 0x7F) shown += '^', shown += static_cast<char>(s.byte ^ 0x40);
    else if (s.byte < 0x80) shown += static_cast<char>(s.byte);
    else shown += '.';
  }
  std::string keys;
  for (const auto& e : events) {
    if (!keys.empty()) keys += ", ";
    if (e.kind == InputEvent::Kind::Mouse) {
      keys += "mouse";
      continue;
    }
    std::snprintf(b, sizeof b, "%04X", e.code);
    keys += b;
    if (e.shift) keys += " (Shift)";
  }
  if (keys.empty()) keys = "none (zum ignores these bytes)";
  std::string line = hex;
  // Pads to 30 columns, room for ten bytes at three characters each; longer sequences push the
  // rest right instead of being cut.
  line.resize(std::max<std::size_t>(line.size(), 30), ' ');
  shown.resize(std::max<std::size_t>(shown.size(), 18), ' ');
  return line + " " + shown + "  key " + keys + "\r\n";
}

}  // namespace

int runKeyView(int inFd, int outFd) {
  TerminalSignals signals;
  RawMode raw(inFd);
  const bool keypad = wantsKeypadMode();
  const std::string reset = std::string(kAltEscOff) + (keypad ? kKeypadOff : "");
  signals.arm(outFd, raw.saved(), reset);
  writeAll(outFd, std::string(kAltEscOn) + (keypad ? kKeypadOn : "") +
                      "zum key view: press keys to see the bytes your terminal sends and the key code zum reads.\r\n"
                      "Esc twice ends.\r\n");
  const char* term = std::getenv("TERM");
  const TermFlavor flavor = flavorOfTerm(term != nullptr ? term : "");
  std::vector<StampedByte> pending;
  int code = 0, escapes = 0;
  bool done = false;
  while (!done) {
    int timeout = -1;
    if (!pending.empty()) {
      DecodeResult r = decodeInput(pending, nowMicros(), flavor);
      // Rounds up to whole milliseconds: 24300 µs left gives 25 ms. Rounding down would wake poll
      // before the bytes can be decided.
      timeout = r.decideAt < 0 ? 0 : static_cast<int>(std::max<std::int64_t>(0, (r.decideAt - nowMicros() + 999) / 1000));
    }
    pollfd fds[2] = {{inFd, POLLIN, 0}, {signals.readFd(), POLLIN, 0}};
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) break;
    unsigned char buf[256];
    if (n > 0 && (fds[1].revents & POLLIN) != 0) {
      ssize_t got = ::read(signals.readFd(), buf, sizeof buf);
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] != SIGWINCH) {
          code = 128 + buf[i];
          done = true;
        }
      }
    }
    // Tests for any event, not just POLLIN, so a hangup also reaches read and ends the loop.
    if (n > 0 && fds[0].revents != 0) {
      ssize_t got = ::read(inFd, buf, sizeof buf);
      if (got > 0) {
        std::int64_t stamp = nowMicros();
        for (ssize_t i = 0; i < got; ++i) pending.push_back({buf[i], stamp});
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        code = 128 + SIGHUP;
        done = true;
      }
    }
    // Runs after a timeout too, with no new bytes: that is when a lone ESC gets decided.
    DecodeResult r = decodeInput(pending, nowMicros(), flavor);
    if (r.consumed == 0) continue;
    std::vector<StampedByte> used(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(r.consumed));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(r.consumed));
    writeAll(outFd, describe(used, r.events));
    for (const auto& e : r.events) {
      // Any other event restarts the count; bytes dropped without an event leave it alone.
      escapes = e.kind == InputEvent::Kind::Key && e.code == 0x011B ? escapes + 1 : 0;
      if (escapes == 2) done = true;
    }
  }
  writeAll(outFd, reset);
  raw.restore();
  signals.disarm();
  return code;
}

}  // namespace zum
