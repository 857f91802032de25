// Rounds of the real zum under a pseudo-terminal, killed with SIGKILL at random moments
// while QSOs are typed (and the log is written anew with Alt-B now and then). After every
// kill the folder's log is loaded as a start-up loads it, and every QSO that reached the
// disk before the next one was typed must still be there, in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "logger/qso_log.h"

namespace zum::test {

struct CrashRounds {
  std::vector<std::pair<std::string, std::string>> env;  // zum's extra environment
  int kills = 6;
  std::uint32_t seed = 20261218;
  // Before QSO n (1-based, its call JA<n>X, its serial n) is typed.
  std::function<void(int n)> beforeQso;
  // QSO n is on the disk; zum runs on.
  std::function<void(int n)> acknowledged;
  // After a kill: the log as the next start-up loads it (its files repaired), and how many
  // QSOs were acknowledged.
  std::function<void(const QsoLog& log, int acknowledged)> afterKill;
};

// The call of QSO n of the rounds.
std::string crashCall(int n);

// Runs the rounds on the log CRASH in `dir` (which holds the country file). False when the
// terminal gave zum no chance to run (the caller skips); test failures are reported as
// they happen.
bool runCrashRounds(const std::filesystem::path& dir, const CrashRounds& rounds);

// The folder's log CRASH as a start-up loads it.
QsoLog loadCrashLog(const std::filesystem::path& dir);

}  // namespace zum::test
