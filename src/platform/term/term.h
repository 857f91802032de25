// The terminal room's part of the machine, as the screen layer and the subsystems see it:
// video memory with the console that writes into it, the refresh of what changed, the
// cursor, the keyboard (BIOS int 16h), the mouse buttons and the console's bell. The
// terminal machine draws it on the terminal; the headless machine keeps it for the tests to
// read and scripts its keys.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace zum {

class Terminal {
 public:
  Terminal() : console_(*this) {}
  virtual ~Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // ---- screen ----
  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }
  Console& console() { return console_; }
  // The DOS/V refresh: cells first..first+count-1 (0-based) are to be shown. The display
  // draws all of video memory that changed at its next update.
  virtual void refreshCells(int /*firstCell*/, int /*count*/) { ++refreshCount_; }
  // Cursor visibility (BIOS cursor shape); the cursor itself follows the console cursor.
  virtual void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }
  // Shows what video memory holds now (flushes pending refreshes).
  virtual void updateDisplay() {}
  std::uint64_t refreshCount() const { return refreshCount_; }
  virtual void bell() = 0;  // the console's BEL

  // ---- keyboard (BIOS int 16h) ----
  // The key waits themselves are the machine's (Machine::waitUntil): they also end for a
  // device's news.
  virtual bool keyAvailable() = 0;     // a key is buffered; it stays there
  virtual std::uint16_t readKey() = 0;  // waits for a key (without idle calls)
  virtual bool shiftPressed() = 0;     // Shift is held with the key read last
  virtual bool capsLockOn() = 0;

  // ---- mouse (the paddle may key with its buttons) ----
  // Mouse reports on or off; off at start.
  virtual void enableMouse(bool /*on*/) {}
  // The buttons held: bit 0 left, bit 1 right, bit 2 middle.
  virtual std::uint8_t mouseButtons() { return 0; }

 private:
  std::uint64_t refreshCount_ = 0;
  VideoMemory video_;
  Console console_;
  bool cursorVisible_ = true;
};

}  // namespace zum
