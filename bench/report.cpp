// zumreport on contest weekends of 200,000 and 1,000,000 QSOs, each beside its floor
// measured in the same run: a plain C loop that reads the same records with fread and
// formats each as a Cabrillo QSO line with snprintf (what any converter must do at least).
//
// 200,000 QSOs: the page, written in this process, with its counts checked against the
// logger's own recalculation. Target (README): the page in under 1 s.
// 1,000,000 QSOs (the log of bench/logs.h): the real binary as a child process, its wall time and peak memory
// (ru_maxrss). Targets (README): at most 3x the floor, at most 30 MB.
// A figure that misses its target prints ABOVE TARGET on a line of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converter_support.h"
#include "harness.h"
#include "logs.h"
#include "logger/qso_log.h"
#include "logger/score.h"
#include "report/zumreport.h"

namespace {

using zum::test::Station;
using Clock = std::chrono::steady_clock;

constexpr double kPageSecondsTarget = 1.0;
constexpr double kFloorRatioTarget = 3.0;
constexpr double kPeakMegabytesTarget = 30.0;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The floor: read the records in runs and format each as a QSO line, into a file.
double floorSeconds(const std::filesystem::path& log, const std::filesystem::path& out) {
  const auto t0 = Clock::now();
  std::FILE* in = std::fopen(log.c_str(), "rb");
  std::FILE* o = std::fopen(out.c_str(), "wb");
  if (!in || !o) std::abort();
  static unsigned char buf[35 * 4096];
  char line[128];
  std::size_t got;
  while ((got = std::fread(buf, 35, 4096, in)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      const unsigned char* r = buf + i * 35;
      const int time = r[2] | (r[3] << 8), serial = r[28] | (r[29] << 8);
      char call[11];
      std::memcpy(call, r + 4, 10);
      call[10] = 0;
      const int n = std::snprintf(line, sizeof line, "QSO: %5d %s 2024-%02d-%02d %04d %-13s 599 %-6d %-13s 599 %.4s\n",
                                  r[19] * 7000, r[20] ? "CW" : "PH", r[0], r[1], time, "JR1ZZZ", serial, call, reinterpret_cast<const char*>(r + 15));
      std::fwrite(line, 1, static_cast<std::size_t>(n), o);
    }
  }
  std::fclose(in);
  std::fclose(o);
  return secondsSince(t0);
}

struct Weekend {
  Station station;
  std::vector<zum::QsoRecord> records;
  explicit Weekend(int qsos) : records(zum::test::contestWeekend(qsos, 11)) {
    // Calling CQ in the first three hours of every five.
    for (auto& r : records) r.cq = (r.time / 100) % 5 < 3 ? 1 : 0;
    station.log(records, "LOG.bin");
  }
};

std::string tileValue(const std::string& page, const std::string& key) {
  const std::string head = "<div class=\"k\">" + key + "</div><div class=\"v\">";
  std::size_t at = page.find(head);
  if (at == std::string::npos) return {};
  at += head.size();
  return page.substr(at, page.find("</div>", at) - at);
}

void report(const char* what, double figure, double floor, double target, bool ratioTarget, const char* unit) {
  const double ratio = floor > 0 ? figure / floor : 0;
  std::printf("%s: %.3f %s, floor %.3f %s, ratio %.2f (target %s %.2f%s)\n", what, figure, unit, floor, unit, ratio,
              ratioTarget ? "ratio <=" : "<", target, ratioTarget ? "" : unit);
  if ((ratioTarget ? ratio : figure) > target) std::printf("ABOVE TARGET\n");
  std::fflush(stdout);
}

void BM_Zumreport200k(benchmark::State& state) {
  Weekend w(200000);
  const auto dir = w.station.dir.path();
  // The counts, checked once: the claimed score is the logger's recalculation of the log as
  // it stands; every QSO of the weekend is in the rate sheet's 48 hours.
  {
    zum::FileSystem fs(dir);
    zum::BufferConsole con;
    zum::runZumreport({"--year", "2024", "LOG"}, fs, con);
    const std::string page = w.station.dir.read("LOG.html");
    zum::QsoLog log;
    for (const auto& r : w.records) log.append(r);
    zum::CountryTable countries;
    zum::CountryLoadReport loaded;
    countries.loadFile(fs, "cqww.dat", loaded);
    zum::ScoreTables tables(countries);
    tables.recalculate(log);
    if (tileValue(page, "Claimed score") != std::to_string(tables.score()) ||
        page.find("<tr class=\"total\"><td>48 hours</td>") == std::string::npos ||
        page.find("counted; 200000 in the period") == std::string::npos) {
      state.SkipWithError("the page's counts are wrong");
      return;
    }
  }
  std::vector<double> page, floor;
  for (auto _ : state) {
    zum::FileSystem fs(dir);
    zum::BufferConsole con;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(zum::runZumreport({"--year", "2024", "LOG"}, fs, con));
    page.push_back(secondsSince(t0));
    floor.push_back(floorSeconds(dir / "LOG.bin", dir / "FLOOR.cbr"));
    state.SetIterationTime(page.back());
  }
  const double p = *std::min_element(page.begin(), page.end()), f = *std::min_element(floor.begin(), floor.end());
  state.counters["page_s"] = p;
  state.counters["floor_s"] = f;
  state.counters["ratio"] = p / f;
  state.counters["page_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "LOG.html"));
  report("zumreport, 200,000 QSOs, the page", p, f, kPageSecondsTarget, false, "s");
}
BENCHMARK(BM_Zumreport200k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The real binary on the benchmarks' log of 1,000,000 QSOs (some 53,000 calls, every QSO
// on Saturday 27 May 2023, the times going round the clock): wall time and peak memory of
// the child.
void BM_Zumreport1MBinary(benchmark::State& state) {
  Station station;
  station.dir.write("LOG.bin", makeLog(1000000));
  const auto dir = station.dir.path();
  const std::string program = zum::test::binaryPath("zumreport").string();
  std::vector<double> wall, floor;
  long peakKb = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(127);
      ::execl(program.c_str(), program.c_str(), "--year", "2023", "LOG", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    wall.push_back(secondsSince(t0));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("zumreport did not end with status 0");
      return;
    }
    peakKb = std::max(peakKb, use.ru_maxrss);
    floor.push_back(floorSeconds(dir / "LOG.bin", dir / "FLOOR.cbr"));
    state.SetIterationTime(wall.back());
  }
  const double t = *std::min_element(wall.begin(), wall.end()), f = *std::min_element(floor.begin(), floor.end());
  const double mb = static_cast<double>(peakKb) / 1024.0;
  state.counters["zumreport_s"] = t;
  state.counters["floor_s"] = f;
  state.counters["ratio"] = t / f;
  state.counters["peak_MB"] = mb;
  report("zumreport, 1,000,000 QSOs, the binary", t, f, kFloorRatioTarget, true, "s");
  std::printf("zumreport, 1,000,000 QSOs, peak memory: %.1f MB (target <= %.0f MB)\n", mb, kPeakMegabytesTarget);
  if (mb > kPeakMegabytesTarget) std::printf("ABOVE TARGET\n");
  std::fflush(stdout);
}
BENCHMARK(BM_Zumreport1MBinary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
