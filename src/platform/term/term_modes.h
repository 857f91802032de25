// What zum asks of the terminal while it runs, shared by the terminal machine and the key
// view: raw mode, the keypad mode inside tmux, Alt as an ESC prefix.
#pragma once

#include <termios.h>

#include <string>

namespace zum {

// Inside tmux the keypad Enter key reaches the program as LF, the byte of Ctrl-J, unless the
// program asks for the application keypad: then it comes as SS3 M (keypad Enter, E00Dh) and
// the keypad's digits and operators as SS3 p..y, j..o, which the decoder knows. Elsewhere
// the keypad stays numeric: on the Linux console the application keypad would turn the
// arrows of a keypad without Num Lock into digits.
constexpr const char* kKeypadOn = "\x1b=";
constexpr const char* kKeypadOff = "\x1b>";
bool wantsKeypadMode();  // running inside tmux

// Alt as an ESC prefix while zum runs: xterm's default sets the eighth bit instead, which
// turns Alt-x into a character (U+00F8). The modes are saved first and restored on the way
// out (metaSendsEscape 1036, altSendsEscape 1039); terminals without them ignore all of it.
constexpr const char* kAltEscOn = "\x1b[?1036s\x1b[?1039s\x1b[?1036h\x1b[?1039h";
constexpr const char* kAltEscOff = "\x1b[?1039r\x1b[?1036r";

// Raw mode on a terminal: no signals from Ctrl-C/Z, no flow control on Ctrl-S/Q, no line
// editing, no echo; input bytes as they are; output processing stays as it was. Nothing
// happens when `fd` is no terminal.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode() { restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  void restore();  // the settings found, once
  // The settings found (null when `fd` is no terminal), for a crash handler to put back.
  const termios* saved() const { return haveSaved_ ? &saved_ : nullptr; }

 private:
  int fd_;
  bool haveSaved_ = false, active_ = false;
  termios saved_{};
};

// Writes all of `bytes` to `fd`; a terminal that went away takes the rest.
void writeAll(int fd, const std::string& bytes);

}  // namespace zum
