// The console of the line-oriented programs of the shell (zumtxt, zumcbr): text to standard
// output, one key from standard input without echo, messages to standard error. Nothing is
// full-screen, so what the programs printed stays on the terminal after they end.
//
// Line ends on the console are LF, as the shell expects; only the files the programs write
// carry CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/machine.h"

namespace zum {

class LineConsole {
 public:
  virtual ~LineConsole() = default;
  // Bytes exactly as they are (console codes included).
  virtual void write(std::string_view bytes) = 0;
  // The program's own texts, Japanese ones in code page 932: a terminal that takes UTF-8
  // shows them as their characters; a file or a pipe gets the code page 932 bytes.
  virtual void writeText(std::string_view cp932) = 0;
  // The DOS console's clear-screen code, ESC "*": on a terminal the terminal's own
  // clear-screen sequence, into a file or a pipe the two bytes as they stand.
  virtual void writeClearScreenCode() = 0;
  // The switch to the 80x25 text mode at start: it clears a terminal and writes nothing
  // into a file or a pipe.
  virtual void startTextMode() = 0;
  // One key, read without echo: its first byte (0..255), or -1 when no key can be read
  // (the input has ended).
  virtual int readKey() = 0;
  // A message to standard error (run-time error reports, wrong options).
  virtual void writeError(std::string_view text) = 0;
  virtual void flush() {}
};

// The real console: standard input, output and error of the process.
class StdConsole : public LineConsole {
 public:
  StdConsole();
  ~StdConsole() override;
  StdConsole(const StdConsole&) = delete;
  StdConsole& operator=(const StdConsole&) = delete;

  bool outputIsTerminal() const { return outTerminal_; }

  void write(std::string_view bytes) override;
  void writeText(std::string_view cp932) override;
  void writeClearScreenCode() override;
  void startTextMode() override;
  int readKey() override;
  void writeError(std::string_view text) override;
  void flush() override;

 private:
  void clearTerminal();
  bool outTerminal_ = false;
  bool utf8Terminal_ = false;
  std::string clearSequence_;
  std::string buf_;  // output not yet written (a file or a pipe)
};

// A console in memory, for tests: output collected, keys given in advance.
class BufferConsole : public LineConsole {
 public:
  explicit BufferConsole(std::string keys = {}) : keys_(std::move(keys)) {}
  void write(std::string_view bytes) override { out.append(bytes); }
  void writeText(std::string_view cp932) override { out.append(cp932); }
  void writeClearScreenCode() override { out.append("\x1b*"); }
  void startTextMode() override {}
  int readKey() override;
  void writeError(std::string_view text) override { err.append(text); }

  std::string out;
  std::string err;
  int keysRead = 0;

 private:
  std::string keys_;
};

// The local date and time at which the named file was last written; none when the file
// does not exist.
std::optional<DateTime> fileModifiedDate(const FileSystem& fs, std::string_view name);

}  // namespace zum
