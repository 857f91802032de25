// The real zum under a pseudo-terminal, killed with SIGKILL at random moments while QSOs
// are being typed: every QSO that reached a new entry line is still in the log, and the
// log always loads, whatever moment the kill hit (an append, a full rewrite, a key). With a
// radio (rigctld) tuned anew for every QSO, each QSO keeps the frequency it was logged with.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "crash_rounds.h"
#include "harness.h"
#include "logger_run.h"
#include "rigctld.h"

namespace zum::test {
namespace {

TEST(Crash, KilledAtRandomMomentsZumLosesNoLoggedQsoAndAlwaysLeavesALoadableLog) {
  TempDir dir;
  copyCountryFile(dir.path());
  CrashRounds rounds;
  Rigctld& radio = Rigctld::shared();
  // What the .frq held for each QSO once the QSO was on the disk.
  std::map<int, QsoFrequency> logged;
  if (radio.running()) {
    rounds.env = {{"ZUM_RIG", radio.rigSetting()}};
    rounds.beforeQso = [&](int n) {
      radio.tune(14000000 + 1000L * n);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));  // pacing: a poll or so
    };
    rounds.acknowledged = [&](int n) {
      std::string frq = dir.read("CRASH.frq");
      const std::size_t at = static_cast<std::size_t>(n - 1) * kFrequencyRecordSize;
      ASSERT_GE(frq.size(), at + kFrequencyRecordSize) << "QSO " << n << " is on the disk before its frequency";
      logged[n] = decodeFrequency(reinterpret_cast<const std::uint8_t*>(frq.data() + at));
    };
    rounds.afterKill = [&](const QsoLog& log, int acknowledged) {
      EXPECT_EQ(dir.read("CRASH.frq").size(), log.size() * kFrequencyRecordSize);
      for (int n = 1; n <= acknowledged; ++n) EXPECT_EQ(log.frequency(static_cast<std::size_t>(n - 1)), logged[n]) << "QSO " << n;
      // A QSO logged at the moment of the kill has the frequency it was typed on, or the one before.
      for (std::size_t i = static_cast<std::size_t>(acknowledged); i < log.size(); ++i) {
        const auto n = static_cast<long>(i) + 1;
        QsoFrequency f = log.frequency(i);
        EXPECT_TRUE(f == 0 || f == static_cast<QsoFrequency>(140000 + 10 * n) || f == static_cast<QsoFrequency>(140000 + 10 * (n - 1)))
            << "QSO " << n << ": " << f;
        logged[static_cast<int>(n)] = f;  // from now on it must stay
      }
    };
  }
  if (!runCrashRounds(dir.path(), rounds)) GTEST_SKIP() << "zum got no keys from the terminal";
  if (radio.running()) {
    int known = 0;
    for (const auto& [n, f] : logged) known += f == static_cast<QsoFrequency>(140000 + 10 * n) ? 1 : 0;
    // The radio is polled every 200 ms and the pacing waits longer: most QSOs carry the
    // frequency they were typed on.
    EXPECT_GE(2 * known, static_cast<int>(logged.size())) << known << " of " << logged.size();
  }
}

}  // namespace
}  // namespace zum::test
