// hamlib's rigctld serving its dummy radio (model 1) on 127.0.0.1 at a free port: started
// once per test program (on first use) and stopped at its end. rigctl tunes the radio, as an
// operator's other software would.
#pragma once

#include <sys/types.h>

#include <string>

namespace zum::test {

class Rigctld {
 public:
  // The test program's rigctld, started on first use.
  static Rigctld& shared();
  ~Rigctld();
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  // The RIG setting of zum for it: model 2 with host:port.
  std::string rigSetting() const;
  // rigctl -m 2 tunes the radio; true when rigctl said so.
  bool tune(long hz) const;
  // The radio's frequency as rigctl reads it (0 when it cannot).
  long frequency() const;
  // Stopped (a radio gone away) and started again on the same port.
  void stop();
  bool start();
  // Frozen with SIGSTOP (a hung CAT link: connections are taken, nothing is answered) and
  // let go on with SIGCONT.
  void freeze();
  void thaw();

 private:
  Rigctld();
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace zum::test
