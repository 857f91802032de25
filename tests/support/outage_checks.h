// What every test of the real zum whose outside partner stops answering (a link, a device,
// a server) ends with: a key typed on the entry line still echoes, a QSO still logs, the
// quit (Alt-X and a key) or an end signal ends zum within a second with the right exit
// code, the key line and PTT end released, and the log holds every QSO typed.
//
// The keying port is a line log (ZUM_PORT_LOG) on COM3, so the key line and PTT can be read
// back without a rig: pass keyingFiles() and keyingEnv() to the ZumInTmux, and add
// keyingConfig() to its zum.cfg.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "zum_tmux.h"

namespace zum::test {

using NamedText = std::pair<std::string, std::string>;
std::vector<NamedText> keyingFiles(const std::string& cfg);  // zum.cfg (with the keying port) and the line log
std::vector<NamedText> keyingEnv(std::vector<NamedText> env = {});
// The key line (DTR) or PTT (RTS) was left on by the last write of the line log in `dir`;
// empty: both released. Also empty when zum never wrote the port.
std::string linesLeftOn(const TempDir& dir);
// The calls of the log `name` (TEST.bin) in `dir`, in order.
std::vector<std::string> loggedCalls(const TempDir& dir, const std::string& name = "TEST.bin");
// Waits until zum ended (its exit code noted) or `ms` passed; the time it took, or
// std::chrono::milliseconds::max() when it still runs.
std::chrono::milliseconds waitForEnd(const ZumInTmux& zum, int ms = 3000);
// True when any row of the screen shows `text` within `ms`.
bool waitForScreen(const ZumInTmux& zum, const std::string& text, int ms = 10000);

// `call` is typed on the entry line (it must echo), then Space, `number`, Enter (the QSO
// must reach the log); then Alt-X and y: zum must end within a second with exit code 1,
// the lines released, and the log holding `calls` and this one, in order.
void expectLogsAndQuitsInTime(const ZumInTmux& zum, std::vector<std::string> calls, const std::string& call = "JA1QRT",
                              const std::string& number = "001");

}  // namespace zum::test
