// The machine: the services the system takes from DOS, the BIOS and the PC. Two builds share
// this interface: the terminal machine (ncursesw, the system clock, Linux devices) and the
// headless machine of the tests (readable video memory, a key queue, a clock the test sets,
// recording devices).
//
// This header is the machine's core, what every subsystem may need: the clock and the
// keyer's timer, the interrupt lock, the key waits and the idle hooks they run, the
// environment and command line, the files, and the end of the program. The PC's devices
// are not here. The platform layer keeps them in rooms, one folder each with the device's
// register model and its Linux and test backends behind one small interface, and the
// machine hands out each room's part:
//
//   terminal()      platform/term/term.h          video memory and the console, refresh,
//                                                 cursor, keyboard, mouse, bell
//   bus()           platform/pc_bus.h             the I/O ports, the 8259s, the vector table
//   serialPorts()   platform/serial/serial.h      the keying ports; COM1 and COM2's UARTs and
//                                                 the lines behind them
//   soundCard()     platform/sound/sound.h        the sound card, its memories, BLASTER
//   speaker()       platform/sound/sound.h        the PC speaker's tone
//   rigPort()       platform/rig.h                the radio's backend and its poller
//   stationLinks()  platform/link/net_link.h      the station network's links
//
// A subsystem takes the parts it uses in its constructor, beside the machine when it needs
// the core (the keyer: the machine, the serial ports, the speaker, the console), and
// includes only those rooms' headers; the program object, which builds the subsystems,
// hands each its parts. The terminal and the speaker are faces of the machine itself (its
// key waits and clock drive them); the devices are objects of their rooms that each
// machine fits with its own backends.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/files.h"
#include "platform/quit_deadline.h"

namespace zum {

// The rooms' parts (see above).
class Terminal;
struct PcBus;
class SerialPorts;
class SoundCard;
class Speaker;
class RigPort;
class StationLinks;

// The end of the program with an exit code. Thrown by Machine::exitProgram (after nothing
// else); Machine::runProgram catches it, runs the exit handlers and returns the code.
class ProgramExit : public std::exception {
 public:
  explicit ProgramExit(int code) : code_(code) {}
  int code() const { return code_; }
  const char* what() const noexcept override { return "program exit"; }

 private:
  int code_;
};

struct DateTime {
  int year = 1999, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int dayOfWeek = 5;  // 0 = Sunday
  int utcOffsetMinutes = 0;  // this local time less UTC (540 on Japan time, -300 in New York's winter)
};

// The PC timer's tick rate at divisor 1024, the keyer's clock.
constexpr double kTimerTickHz = 1193180.0 / 1024.0;

// The interrupt flag: holding this lock is "interrupts disabled". Handlers on other threads
// hold it for one run of the handler. It is recursive, and it lends the priority of a
// waiting thread to its holder, so that the main flow, holding it for a moment on a busy
// machine, cannot keep the real-time timer thread waiting behind other work.
class InterruptLock {
 public:
  InterruptLock();
  ~InterruptLock();
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  pthread_mutex_t mutex_;
};
using InterruptGuard = std::lock_guard<InterruptLock>;

class Machine {
 public:
  explicit Machine(std::vector<std::string> args, const std::filesystem::path& base = ".");
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- the key waits ----
  // One turn of a key wait: blocks until a key is buffered, wakeWaits() was called since the
  // last turn, the machine itself has news for the main flow (the terminal was resized, an
  // end signal came), or monotonicMicros() reached `deadlineMicros` (kNoDeadline: none). A
  // deadline already passed returns at once. The headless machine lets scripted pauses pass
  // here (up to the deadline, or until a timer tick wakes the waits), and ends the run when
  // its key queue is empty and no hook has work at once.
  static constexpr std::int64_t kNoDeadline = INT64_MAX;
  virtual void waitUntil(std::int64_t deadlineMicros) = 0;
  // waitUntil(now + maxMs).
  void waitForInput(int maxMs);
  // Ends the current or next key wait at once. Any thread may call it, at any time, with or
  // without the interrupt lock held; it never blocks, and wakes coalesce (one pending wake
  // ends one wait). A device thread calls it when it has news for its idle hook: the packet
  // link's bytes arrived, the rig link read a new frequency. A delay is not ended by it.
  virtual void wakeWaits() = 0;

  // ---- waits on a device, outside the key waits ----
  // A driver whose device is slow to take data (the packet link's full transmit ring)
  // waits here: until `ready()` holds (true), monotonicMicros() reaches `deadlineMicros`
  // (false) or the program is to end (false: an end signal, the terminal gone). The wait
  // sleeps between deviceProgress() calls (and looks again every 50 ms); `ready` runs on
  // the waiting thread and takes the locks it needs. The headless machine lets its clock
  // run towards the deadline meanwhile and pumps its serial stand-ins.
  virtual bool waitForDevice(const std::function<bool()>& ready, std::int64_t deadlineMicros);
  // A device thread moved something a waitForDevice may be waiting for. Any thread, never
  // blocks for long.
  void deviceProgress();
  // An end signal came or the terminal went away, and the program has not ended yet.
  virtual bool endRequested() { return false; }

  // ---- the DOS idle call (int 28h): the hook chain the keyboard waits run ----
  //
  // The key waits (Keyboard::WaitKey, KeyAvailableIdle) run every hook once, on the main
  // thread, then wait (waitUntil) for a key, a wake or the earliest moment a hook asked for.
  // A hook touching state it shares with another thread takes the interrupt lock (or that
  // state's own lock) itself. Its return value says when it needs to run next:
  //   IdleNext::whenWoken()  nothing due until something wakes the waits (a key, a mouse
  //                          report, wakeWaits() from the hook's device thread);
  //   IdleNext::at(t)        by monotonicMicros() == t at the latest (a clock's next minute);
  //   IdleNext::now()        more work at once (a byte moved and more are waiting): the waits
  //                          run the hooks again without sleeping;
  //   IdleNext::poll()       it polls a device without events (a paddle on a printer port):
  //                          again about a millisecond from now. Only this keeps the waits
  //                          turning at 1 kHz, and only while such a hook asks for it.
  // A hook may run earlier than it asked (any key, wake or other hook's deadline ends the
  // wait for all). Hooks run only in key waits: not during a delay, not in screens that read
  // keys without the idle call. A hook registered as std::function<void()> polls: it runs
  // in every turn, about once a millisecond.
  //
  // An idle zum at its entry line therefore sleeps: no hook polls, the keyer's timer is
  // parked (see startTimer), and the main thread waits for a key or a device's wake.
  class IdleNext {
   public:
    static IdleNext whenWoken() { return IdleNext(kNoDeadline, false); }
    static IdleNext at(std::int64_t micros) { return IdleNext(micros, false); }
    static IdleNext now() { return IdleNext(INT64_MIN, false); }
    static IdleNext poll() { return IdleNext(kNoDeadline, true); }
    // What a hook that does the work of two asks: the sooner of both.
    IdleNext soonest(IdleNext other) const { return IdleNext(std::min(due_, other.due_), poll_ || other.poll_); }
    // The moment asked for, given the time the turn began.
    std::int64_t dueMicros(std::int64_t nowMicros) const {
      return poll_ ? std::min(due_, nowMicros + kPollMicros) : due_;
    }
    static constexpr std::int64_t kPollMicros = 1000;

   private:
    IdleNext(std::int64_t due, bool poll) : due_(due), poll_(poll) {}
    std::int64_t due_;
    bool poll_;
  };
  using HookId = int;
  template <class Hook>
  HookId addIdleHook(Hook&& hook) {
    if constexpr (std::is_void_v<std::invoke_result_t<Hook&>>) {
      return addHook([h = std::forward<Hook>(hook)]() mutable {
        h();
        return IdleNext::poll();
      });
    } else {
      return addHook(std::function<IdleNext()>(std::forward<Hook>(hook)));
    }
  }
  void removeIdleHook(HookId id);
  // Runs every hook once, in the order of registration; returns the earliest moment one
  // asked for (kNoDeadline: none), for waitUntil.
  std::int64_t idle();
  std::uint64_t idleCalls() const { return idleCalls_; }  // how many so far
  // For a hook that shows the time: the moment the clock's second changes next.
  IdleNext atNextSecond();

  // ---- clock ----
  virtual DateTime now() = 0;
  virtual std::int64_t monotonicMicros() = 0;
  virtual void delay(int ms) = 0;
  // A pause for the operator to read a text of the start-up screen. While reading pauses
  // are off (the quick start) the text is shown and the start goes on at once.
  void readingPause(int ms);
  void setReadingPauses(bool on) { readingPauses_ = on; }
  bool readingPauses() const { return readingPauses_; }
  // The keyer's timer: `tick` runs on a grid of kTimerTickHz ticks a second, counted from
  // startTimer, under the interrupt lock, until stopTimer. The terminal machine runs it on a
  // thread of its own; the headless one runs it as its clock advances.
  // The tick returns whether it needs the next tick. Once it returned false the timer is
  // parked: it sleeps, without waking, until resumeTimer(), and then runs the next tick due
  // on the same grid (the ticks in between are skipped), so the timing of what follows is
  // exact to the tick. Whoever gives the tick work makes that change under the interrupt
  // lock and calls resumeTimer() after it (with or without the lock held); it is cheap when
  // the timer is not parked, never blocks, and may be called from any thread.
  virtual void startTimer(std::function<bool()> tick) = 0;
  virtual void resumeTimer() = 0;
  virtual void stopTimer() = 0;
  InterruptLock& interruptLock() { return interruptLock_; }

  // ---- environment, command line, random numbers, heap ----
  virtual std::string getEnv(std::string_view name) = 0;  // empty when absent
  const std::vector<std::string>& args() const { return args_; }  // without the program name
  int random(int n);  // 0 <= r < n; seeded from the clock at start
  void seedRandom(std::uint64_t seed) { rng_.seed(seed); }
  virtual std::uint64_t freeHeapBytes() = 0;

  // The code page of the texts: 932, or 437 when ZUM_CODEPAGE says so.
  int codePage();

  // ---- files ----
  FileSystem& files() { return files_; }

  // ---- program end ----
  // Exit handlers run in reverse order of registration on every end of the program.
  void addExitHandler(std::function<void()> handler);
  // Ends the program with `code`: the quit deadline starts (beginEnd), then the end
  // unwinds to runProgram.
  [[noreturn]] void exitProgram(int code);
  // The program is ending with `code` (a confirmed quit, before its devices are stopped):
  // the terminal machine ends the process within kQuitBudget from the first call, whatever
  // a device does (see QuitDeadline); the headless machine leaves the end to the test.
  void beginEnd(int code);
  bool ending() const { return quitDeadline_ && quitDeadline_->armed(); }
  // From the first call of beginEnd (or the end signal) to the process's end at the latest,
  // leaving the terminal's own restore time (QuitDeadline::kRestoreBudget) within a second.
  static constexpr std::chrono::milliseconds kQuitBudget{700};
  // Runs the program body; returns its exit code. Catches the end of the program, the
  // run-time I/O error (report first, after the terminal is restored) and runs the exit
  // handlers. Anything else is rethrown after the exit handlers ran.
  int runProgram(const std::function<void()>& body);
  const std::string& lastErrorReport() const { return lastErrorReport_; }
  // Lines the program wrote on its screen just before it ends, shown again on the terminal
  // once the screen is gone (the terminal machine's screen goes with the program).
  void setEndReport(std::string text) { endReport_ = std::move(text); }
  const std::string& endReport() const { return endReport_; }

  // ---- the parts: each room's, for the subsystems that use it ----
  virtual Terminal& terminal() = 0;
  // The bus every device model sits on: the machine's own, under its interrupt lock.
  PcBus& bus() { return *bus_; }
  virtual SerialPorts& serialPorts() = 0;
  virtual SoundCard& soundCard() = 0;
  virtual Speaker& speaker() = 0;
  virtual RigPort& rigPort() = 0;
  virtual StationLinks& stationLinks() = 0;

 protected:
  // The quit deadline of the real machine: `releaseKeyingLines` (key up, PTT off on every
  // keying port open) and then `restoreTerminal` (the terminal put back) run on the
  // watchdog's thread; neither may wait on the program's own locks. The interrupt lock is
  // taken before the lines are released and kept, so that the keyer's tick cannot key them
  // again.
  void enableQuitDeadline(std::function<void()> releaseKeyingLines, std::function<void()> restoreTerminal);
  // Where a signal handler writes an end signal's number for the deadline (-1: none).
  int quitSignalFd() const { return quitDeadline_ ? quitDeadline_->signalFd() : -1; }
  // Puts the terminal back as it was (the terminal machine); called before an error report
  // and at every end.
  virtual void restoreTerminal() {}
  virtual void writeErrorReport(const std::string& text) = 0;
  void runExitHandlers();

 private:
  FileSystem files_;
  std::vector<std::string> args_;
  int codePage_ = 0;
  InterruptLock interruptLock_;
  std::mutex deviceMutex_;
  std::condition_variable deviceCv_;
  std::uint64_t deviceProgress_ = 0;
  // Declared before everything whose destruction may wait on a device thread, so that it
  // still guards the end while they go (members are destroyed in reverse order).
  std::unique_ptr<QuitDeadline> quitDeadline_;
  std::uint64_t idleCalls_ = 0;
  bool readingPauses_ = true;
  std::unique_ptr<PcBus> bus_;
  HookId addHook(std::function<IdleNext()> hook);
  std::vector<std::pair<HookId, std::function<IdleNext()>>> idleHooks_;
  HookId nextHookId_ = 1;
  std::vector<std::function<void()>> exitHandlers_;
  std::mt19937_64 rng_;
  std::string lastErrorReport_;
  std::string endReport_;
};

// An idle hook for the life of a scope (a screen that watches something while it waits).
class ScopedIdleHook {
 public:
  template <class Hook>
  ScopedIdleHook(Machine& m, Hook&& hook) : m_(m), id_(m.addIdleHook(std::forward<Hook>(hook))) {}
  ~ScopedIdleHook() { m_.removeIdleHook(id_); }
  ScopedIdleHook(const ScopedIdleHook&) = delete;
  ScopedIdleHook& operator=(const ScopedIdleHook&) = delete;

 private:
  Machine& m_;
  Machine::HookId id_;
};

// Formats the run-time I/O error report.
std::string formatIoErrorReport(const IoError& e);

// The PC clock's date and time as seconds counted from 1970-01-01 00:00 of that clock (its
// own reading, no time zone), and back (the day of the week too).
std::int64_t clockSeconds(const DateTime& t);
DateTime clockDateTime(std::int64_t seconds);

// The local date and time of a moment of the system clock (seconds since 1970); nothing when
// the system cannot tell.
std::optional<DateTime> localDateTime(std::int64_t seconds, int hundredths = 0);
// The moment (seconds since 1970) of a local date and time; nothing when the system cannot tell.
std::optional<std::int64_t> secondsOfLocalDateTime(const DateTime& d);

}  // namespace zum
