#include "platform/machine.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/pc_bus.h"
#include "platform/term/term.h"

namespace zum {

InterruptLock::InterruptLock() {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&mutex_, &a);
  pthread_mutexattr_destroy(&a);
}

InterruptLock::~InterruptLock() { pthread_mutex_destroy(&mutex_); }
void InterruptLock::lock() { pthread_mutex_lock(&mutex_); }
void InterruptLock::unlock() { pthread_mutex_unlock(&mutex_); }
bool InterruptLock::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

Machine::Machine(std::vector<std::string> args, const std::filesystem::path& base)
    : files_(base), args_(std::move(args)),
      bus_(std::make_unique<PcBus>(interruptLock_)) {
  rng_.seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

Machine::~Machine() = default;

void Machine::enableQuitDeadline(std::function<void()> releaseKeyingLines, std::function<void()> restoreTerminal) {
  auto release = [this, releaseKeyingLines = std::move(releaseKeyingLines)] {
    // The keyer's tick must not key the line again once it is released: the interrupt lock
    // is taken (a holder that does not let go within 50 ms is not waited for) and kept until
    // the process ends.
    tryLockFor(interruptLock_, std::chrono::milliseconds(50));
    releaseKeyingLines();
  };
  quitDeadline_ = std::make_unique<QuitDeadline>(kQuitBudget, std::move(release), std::move(restoreTerminal));
}

void Machine::beginEnd(int code) {
  if (quitDeadline_) quitDeadline_->arm(code);
}

bool Machine::waitForDevice(const std::function<bool()>& ready, std::int64_t deadlineMicros) {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> g(deviceMutex_);
      seen = deviceProgress_;
    }
    if (ready()) return true;
    if (endRequested()) return false;
    const std::int64_t left = deadlineMicros - monotonicMicros();
    if (left <= 0) return false;
    std::unique_lock<std::mutex> lock(deviceMutex_);
    deviceCv_.wait_for(lock, std::chrono::microseconds(std::min<std::int64_t>(left, 50000)),
                       [&] { return deviceProgress_ != seen; });
  }
}

void Machine::deviceProgress() {
  {
    std::lock_guard<std::mutex> g(deviceMutex_);
    ++deviceProgress_;
  }
  deviceCv_.notify_all();
}

int Machine::codePage() {
  if (codePage_ == 0) codePage_ = getEnv("ZUM_CODEPAGE") == "437" ? 437 : 932;
  return codePage_;
}

Machine::HookId Machine::addHook(std::function<IdleNext()> hook) {
  HookId id = nextHookId_++;
  idleHooks_.emplace_back(id, std::move(hook));
  return id;
}

void Machine::removeIdleHook(HookId id) {
  for (auto& h : idleHooks_) {
    if (h.first == id) h.second = nullptr;  // erased after the current turn
  }
}

std::int64_t Machine::idle() {
  ++idleCalls_;
  const std::int64_t now = monotonicMicros();
  std::int64_t due = kNoDeadline;
  // A hook may add or remove hooks: walk by index and sweep removed ones afterwards.
  for (std::size_t i = 0; i < idleHooks_.size(); ++i) {
    if (idleHooks_[i].second) {
      auto hook = idleHooks_[i].second;
      due = std::min(due, hook().dueMicros(now));
    }
  }
  std::erase_if(idleHooks_, [](const auto& h) { return !h.second; });
  return due;
}

Machine::IdleNext Machine::atNextSecond() {
  DateTime t = now();
  return IdleNext::at(monotonicMicros() + (100 - t.hundredths) * 10000);
}

void Machine::readingPause(int ms) {
  if (readingPauses_) delay(ms);
  else terminal().updateDisplay();
}

void Machine::waitForInput(int maxMs) { waitUntil(monotonicMicros() + static_cast<std::int64_t>(std::max(maxMs, 0)) * 1000); }

int Machine::random(int n) {
  if (n <= 0) return 0;
  return static_cast<int>(rng_() % static_cast<std::uint64_t>(n));
}

void Machine::addExitHandler(std::function<void()> handler) { exitHandlers_.push_back(std::move(handler)); }

void Machine::exitProgram(int code) {
  beginEnd(code);
  throw ProgramExit(code);
}

void Machine::runExitHandlers() {
  // Each handler runs once; one that throws does not keep the earlier ones from running.
  while (!exitHandlers_.empty()) {
    auto h = std::move(exitHandlers_.back());
    exitHandlers_.pop_back();
    try {
      h();
    } catch (...) {
    }
  }
}

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

std::int64_t clockSeconds(const DateTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime clockDateTime(std::int64_t seconds) {
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rem = seconds - days * 86400;
  DateTime t;
  civilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  t.hundredths = 0;
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::optional<DateTime> localDateTime(std::int64_t seconds, int hundredths) {
  auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.hundredths = hundredths;
  d.dayOfWeek = tm.tm_wday;
  d.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return d;
}

std::optional<std::int64_t> secondsOfLocalDateTime(const DateTime& d) {
  // The date and time as if they were UTC (days from the civil calendar), less the local
  // offset from UTC at that moment. (mktime would do it, but it reads the time zone anew on
  // every call, which is not safe beside other threads.)
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
  const std::int64_t asUtc = days * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  auto t = static_cast<std::time_t>(asUtc);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return asUtc - tm.tm_gmtoff;
}

std::string formatIoErrorReport(const IoError& e) {
  return "Runtime error " + std::to_string(e.code()) + ": I/O error on file " + e.file();
}

int Machine::runProgram(const std::function<void()>& body) {
  try {
    body();
    beginEnd(0);
    runExitHandlers();
    restoreTerminal();
    return 0;
  } catch (const ProgramExit& e) {
    runExitHandlers();
    restoreTerminal();
    if (!endReport_.empty()) writeErrorReport(endReport_);
    return e.code();
  } catch (const IoError& e) {
    beginEnd(e.code());
    runExitHandlers();
    restoreTerminal();
    lastErrorReport_ = formatIoErrorReport(e);
    writeErrorReport(lastErrorReport_);
    return e.code();
  } catch (...) {
    runExitHandlers();
    restoreTerminal();
    throw;
  }
}

}  // namespace zum
