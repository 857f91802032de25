// zumcbr and zumadif on a log of 1,000,000 QSOs (with its .frq), each run as the real
// program and timed as a whole process, beside the floor measured in the same run: the C
// loop of bench/floor/ (floor_records) that reads the same records and formats a Cabrillo
// line for each, nothing more. Each figure is the best of the rounds; peak memory is the
// process's maximum resident set.
//
// Targets: zumcbr within 1.5 times the floor; zumcbr and zumadif at most 30 MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "converter_support.h"
#include "harness.h"

namespace {

using zum::test::TempDir;
constexpr int kQsos = 1000000;
constexpr double kCbrTarget = 1.5;
constexpr double kMemoryTargetMb = 30.0;

// The contest weekend of the tests, a fifth of it phone, with the radio's frequency for two
// QSOs in three.
struct LogFolder {
  TempDir dir;
  LogFolder() {
    std::vector<zum::QsoRecord> recs = zum::test::contestWeekend(kQsos, 7);
    std::mt19937 rng(3);
    std::vector<zum::QsoFrequency> freqs;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      zum::QsoRecord& r = recs[i];
      r.serial = static_cast<std::int16_t>(i % 30000 + 1);
      if (rng() % 5 == 0) r.mode = zum::kModePhone;
      r.rstIndex = static_cast<std::uint8_t>(rng() % 9);
      freqs.push_back(rng() % 3 ? static_cast<zum::QsoFrequency>(zum::kBandRanges[r.band].lowKhz * 10 + rng() % 1000) : 0);
    }
    dir.write("LOG.bin", zum::test::logBytes(recs));
    dir.write("LOG.frq", zum::test::frequencyBytes(freqs));
    std::filesystem::copy_file(zum::test::sourcePath("data/cqww.dat"), dir / "cqww.dat");
    dir.write("zum.cfg", "MYCALL JR1ZZZ\n");
  }
};

LogFolder& folder() {
  static LogFolder f;
  return f;
}

struct ProcessRun {
  double seconds = 0;
  double peakMb = 0;
  int status = -1;
};

// One run of a program in the log's folder, its output thrown away.
ProcessRun runProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> store = {program.string()};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(folder().dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProcessRun run;
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.peakMb = static_cast<double>(use.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

ProcessRun floorRun() {
  return runProcess(zum::test::binaryPath("floor_records"), {"LOG.bin", "LOG.frq", "FLOOR.out", "JR1ZZZ"});
}

// The program and the floor in turn, `rounds` times; the best of each.
void converterBench(benchmark::State& state, const std::string& program, double ratioTarget) {
  folder();
  ProcessRun best{std::numeric_limits<double>::max(), 0, 0}, floorBest{std::numeric_limits<double>::max(), 0, 0};
  for (auto _ : state) {
    ProcessRun f = floorRun();
    ProcessRun p = runProcess(zum::test::binaryPath(program), {"LOG"});
    if (p.status != 0 || f.status != 0) {
      state.SkipWithError((program + " or the floor failed").c_str());
      return;
    }
    if (p.seconds < best.seconds) best.seconds = p.seconds;
    best.peakMb = std::max(best.peakMb, p.peakMb);
    floorBest.seconds = std::min(floorBest.seconds, f.seconds);
    floorBest.peakMb = std::max(floorBest.peakMb, f.peakMb);
    state.SetIterationTime(p.seconds);
  }
  const double ratio = best.seconds / floorBest.seconds;
  state.counters["seconds"] = best.seconds;
  state.counters["floor_seconds"] = floorBest.seconds;
  state.counters["ratio"] = ratio;
  state.counters["peak_MB"] = best.peakMb;
  state.counters["floor_peak_MB"] = floorBest.peakMb;
  std::printf("%s, %d QSOs: %.3f s beside the C loop's %.3f s: %.2fx", program.c_str(), kQsos, best.seconds,
              floorBest.seconds, ratio);
  if (ratioTarget > 0) std::printf(" (target %.1fx)", ratioTarget);
  std::printf("; peak %.1f MB beside the loop's %.1f MB (target %.0f MB)\n", best.peakMb, floorBest.peakMb,
              kMemoryTargetMb);
  if ((ratioTarget > 0 && ratio > ratioTarget) || best.peakMb > kMemoryTargetMb) std::printf("ABOVE TARGET\n");
  std::fflush(stdout);
}

void BM_Zumcbr1M(benchmark::State& state) { converterBench(state, "zumcbr", kCbrTarget); }
void BM_Zumadif1M(benchmark::State& state) { converterBench(state, "zumadif", 0); }
BENCHMARK(BM_Zumcbr1M)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zumadif1M)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
