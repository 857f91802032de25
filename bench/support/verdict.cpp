// The main of every bench program: it runs the benchmarks as Google Benchmark's own main
// does, keeps each figure they report, and ends with the rows of the target table
// (targets.h) that belong to this program: figure, floor, ratio and target, and
// "ABOVE TARGET" on a line of its own after each row whose figure misses its target.
// ZUM_BENCH_TABLE=file appends the same rows to that file as lines of README's benchmark
// table (`make bench` collects them in build/bench-table.md).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "targets.h"

namespace {

using zum::bench::Bound;
using zum::bench::figureText;
using zum::bench::Target;

// The console reporter, keeping what it reports: per benchmark its real time per iteration
// and its counters (a run's median where it was repeated).
class FigureKeeper : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) keep(r);
  }

  // The value that `key` names, in `unit`; nothing when no run reported it. A counter whose
  // name ends in a time unit ("_ms", "_us", ...) is turned into a row's time unit.
  std::optional<double> value(std::string_view key, std::string_view unit) const {
    static const std::map<std::string_view, double> kPerSecond = {{"s", 1}, {"ms", 1e3}, {"µs", 1e6}, {"ns", 1e9}};
    static const std::map<std::string_view, double> kSuffixPerSecond = {{"_s", 1}, {"_ms", 1e3}, {"_us", 1e6}, {"_ns", 1e9}};
    const std::size_t colon = key.find(':');
    auto run = kept_.find(key.substr(0, colon));
    if (run == kept_.end()) return std::nullopt;
    auto scale = kPerSecond.find(unit);
    if (colon != std::string_view::npos) {
      const std::string_view name = key.substr(colon + 1);
      auto c = run->second.counters.find(name);
      if (c == run->second.counters.end()) return std::nullopt;
      const std::size_t underscore = name.rfind('_');
      auto from = underscore == std::string_view::npos ? kSuffixPerSecond.end() : kSuffixPerSecond.find(name.substr(underscore));
      if (from == kSuffixPerSecond.end() || scale == kPerSecond.end()) return c->second;
      return c->second / from->second * scale->second;
    }
    if (scale == kPerSecond.end()) return std::nullopt;
    return run->second.seconds * scale->second;
  }

 private:
  struct Kept {
    double seconds = 0;
    std::map<std::string, double, std::less<>> counters;
  };

  void keep(const Run& r) {
    if (r.error_occurred) return;
    if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") return;
    std::string key = r.run_name.function_name;
    if (!r.run_name.args.empty()) key += "/" + r.run_name.args;
    Kept k;
    k.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    for (const auto& [name, counter] : r.counters) k.counters[name] = counter.value;
    kept_[key] = std::move(k);  // a median comes after the runs it is taken of
  }

  std::map<std::string, Kept, std::less<>> kept_;
};

struct Row {
  const Target* target = nullptr;
  std::optional<double> figure, floor;
  bool met = false;
  std::string ratio;
};

std::string withUnit(double v, std::string_view unit) { return zum::bench::withUnit(figureText(v), unit); }

Row judge(const Target& t, const FigureKeeper& keeper) {
  Row row;
  row.target = &t;
  row.figure = keeper.value(t.figure, t.unit);
  row.floor = keeper.value(t.floorOf, t.unit);
  if (!row.figure || !row.floor) return row;
  row.met = zum::bench::meetsTarget(t, *row.figure, *row.floor);
  row.ratio = *row.floor > 0 ? figureText(*row.figure / *row.floor) + "×" : "—";
  if (t.bound == Bound::kOverFloor) {
    const double over = *row.figure - *row.floor;
    row.ratio += " (" + std::string(over >= 0 ? "+" : "") + withUnit(over, t.unit) + ")";
  }
  return row;
}

void printRows(const std::vector<Row>& rows) {
  std::cout << "\nFigures against their floors (targets as README's benchmark table gives them):\n";
  for (const Row& r : rows) {
    const Target& t = *r.target;
    if (!r.figure || !r.floor) {
      std::cout << t.measure << ": not measured in this run (" << (r.figure ? t.floorOf : t.figure) << ")\n";
      continue;
    }
    std::cout << t.measure << ": " << withUnit(*r.figure, t.unit) << "; " << t.floor << ": " << withUnit(*r.floor, t.unit)
              << "; " << r.ratio << "; target " << zum::bench::targetText(t) << "\n";
    if (!r.met) std::cout << "ABOVE TARGET\n";
  }
  std::cout.flush();
}

void appendTable(const std::vector<Row>& rows, const char* path) {
  std::ofstream out(path, std::ios::app);
  for (const Row& r : rows) {
    const Target& t = *r.target;
    if (!r.figure || !r.floor) continue;
    out << "| " << t.program << " | " << t.measure << " | " << withUnit(*r.figure, t.unit) << " | " << t.floor << " | "
        << withUnit(*r.floor, t.unit) << " | " << r.ratio << " | " << zum::bench::targetText(t) << " | "
        << (r.met ? "met" : "ABOVE TARGET") << " |\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Run anew as the launcher of a program whose memory a benchmark measures (child_run.h).
  if (const int launched = zum::bench::launchMain(argc, argv); launched >= 0) return launched;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureKeeper keeper(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();

  const std::string program = std::filesystem::path(argv[0]).filename().string();
  std::vector<Row> rows;
  for (const Target& t : zum::bench::kTargets) {
    if (t.program == program) rows.push_back(judge(t, keeper));
  }
  if (rows.empty()) {
    std::cout << "\n" << program << " has no rows in bench/targets.h: its figures have no floor or target yet\n";
    return 0;
  }
  printRows(rows);
  if (const char* table = std::getenv("ZUM_BENCH_TABLE"); table != nullptr && *table != '\0') appendTable(rows, table);
  return 0;
}
