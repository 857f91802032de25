// The key view (zum --keys), for users and bug reports: for every key pressed, the bytes the
// terminal sent and the BIOS key code zum decodes from them, one line each, until Esc is
// pressed twice. The terminal gets the mode requests zum makes, so what shows is what zum
// reads; the lines stay on the terminal afterwards, to be copied into a report.
#pragma once

namespace zum {

// Returns the exit code: 0 after Esc twice; 128 + the signal for SIGTERM, SIGHUP or SIGINT;
// 129 when terminal input ends.
int runKeyView(int inFd, int outFd);

}  // namespace zum
