#include "platform/term/console_program.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>

#include "platform/term/codepage.h"

// terminfo, for the terminal's own clear-screen sequence; its macros stay below this line.
#include <curses.h>
#include <term.h>

namespace zum {

namespace {

void writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console is no reason to stop a conversion
    }
    done += static_cast<std::size_t>(w);
  }
}

// The "clear" capability of the terminal named by TERM; the ANSI sequence when terminfo
// does not know it.
std::string terminalClearSequence() {
  std::string seq = "\x1b[H\x1b[2J";
  int err = 0;
  if (::setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    char cap[] = "clear";
    const char* s = ::tigetstr(cap);
    if (s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0') {
      // Padding marks ("$<5>") are for slow terminals; leave them out.
      std::string out;
      for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
          const char* end = std::strchr(p, '>');
          if (end != nullptr) {
            p = end;
            continue;
          }
        }
        out.push_back(*p);
      }
      if (!out.empty()) seq = out;
    }
    ::del_curterm(cur_term);
  }
  return seq;
}

}  // namespace

StdConsole::StdConsole() {
  outTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  if (outTerminal_) {
    std::setlocale(LC_CTYPE, "");
    const char* cs = ::nl_langinfo(CODESET);
    utf8Terminal_ = cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
    clearSequence_ = terminalClearSequence();
  }
}

StdConsole::~StdConsole() { flush(); }

void StdConsole::write(std::string_view bytes) {
  if (outTerminal_) {
    // The operator watches the progress marks appear.
    writeAll(STDOUT_FILENO, bytes);
    return;
  }
  buf_.append(bytes);
  if (buf_.size() >= 65536) flush();
}

void StdConsole::writeText(std::string_view cp932) {
  if (utf8Terminal_) {
    write(cp932ToUtf8(cp932));
  } else {
    write(cp932);
  }
}

void StdConsole::clearTerminal() { write(clearSequence_); }

void StdConsole::writeClearScreenCode() {
  if (outTerminal_) {
    clearTerminal();
  } else {
    write("\x1b*");
  }
}

void StdConsole::startTextMode() {
  if (outTerminal_) clearTerminal();
}

void StdConsole::flush() {
  if (buf_.empty()) return;
  writeAll(STDOUT_FILENO, buf_);
  buf_.clear();
}

void StdConsole::writeError(std::string_view text) {
  flush();
  writeAll(STDERR_FILENO, text);
}

int StdConsole::readKey() {
  flush();
  unsigned char c = 0;
  termios saved{};
  bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (!terminal) {
    for (;;) {
      ssize_t r = ::read(STDIN_FILENO, &c, 1);
      if (r == 1) return c;
      if (r < 0 && errno == EINTR) continue;
      return -1;
    }
  }
  // One key without echo and without line editing; Ctrl-C is a key like any other. The
  // signals that would end the program are held back while the terminal is changed, so
  // that it is always put back first.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGQUIT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  int key = -1;
  for (;;) {
    ssize_t r = ::read(STDIN_FILENO, &c, 1);
    if (r == 1) {
      key = c;
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  // The rest of a multi-byte key (a function key's escape sequence) is not left for the shell.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return key;
}

int BufferConsole::readKey() {
  if (static_cast<std::size_t>(keysRead) >= keys_.size()) return -1;
  return static_cast<unsigned char>(keys_[static_cast<std::size_t>(keysRead++)]);
}

std::optional<DateTime> fileModifiedDate(const FileSystem& fs, std::string_view name) {
  struct stat st {};
  if (::stat(fs.resolve(name).c_str(), &st) != 0) return std::nullopt;
  return localDateTime(st.st_mtime);
}

}  // namespace zum
