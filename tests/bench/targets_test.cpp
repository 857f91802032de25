// The benchmark targets as the bench programs judge them (bench/targets.h) and as README's
// benchmark table shows them: the same rows, word for word, and each for a bench program
// that exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "../../bench/targets.h"
#include "harness.h"

namespace {

using Row = std::tuple<std::string, std::string, std::string, std::string>;  // bench, figure, floor, target

std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  if (!out.empty() && out.back().empty()) out.pop_back();  // after the last bar
  return out;
}

// The rows of README's benchmark table: the table whose heading starts "| bench | figure |".
std::vector<Row> readmeRows() {
  std::ifstream readme(zum::test::sourcePath("README.md"));
  std::vector<Row> rows;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (!inTable) {
      inTable = line.rfind("| bench | figure |", 0) == 0;
      continue;
    }
    if (line.rfind("|", 0) != 0) break;
    if (line.rfind("|---", 0) == 0) continue;
    const std::vector<std::string> c = cells(line);
    // bench, figure, value, floor or peer, value, ratio, target, verdict
    if (c.size() != 8) {
      ADD_FAILURE() << "README's benchmark table has a row of " << c.size() << " cells: " << line;
      continue;
    }
    rows.emplace_back(c[0], c[1], c[3], c[6]);
  }
  return rows;
}

TEST(BenchTargets, ReadmeTableAndCodeHoldTheSameRows) {
  std::multiset<Row> code, readme;
  for (const zum::bench::Target& t : zum::bench::kTargets)
    code.emplace(std::string(t.program), std::string(t.measure), std::string(t.floor), zum::bench::targetText(t));
  for (const Row& r : readmeRows()) readme.insert(r);
  ASSERT_FALSE(readme.empty()) << "README has no benchmark table";
  for (const Row& r : code)
    EXPECT_EQ(readme.count(r), 1u) << "code: " << std::get<0>(r) << " | " << std::get<1>(r) << " | " << std::get<2>(r) << " | "
                                   << std::get<3>(r) << " (README shows it " << readme.count(r) << " times)";
  for (const Row& r : readme)
    EXPECT_EQ(code.count(r), 1u) << "README: " << std::get<0>(r) << " | " << std::get<1>(r) << " | " << std::get<2>(r)
                                 << " | " << std::get<3>(r) << " (the code has it " << code.count(r) << " times)";
}

TEST(BenchTargets, EveryRowNamesABenchProgramAndItsFigures) {
  for (const zum::bench::Target& t : zum::bench::kTargets) {
    const std::string program(t.program);
    ASSERT_EQ(program.rfind("bench_", 0), 0u) << program;
    EXPECT_TRUE(std::filesystem::exists(zum::test::sourcePath("bench/" + program.substr(6) + ".cpp"))) << program;
    EXPECT_EQ(t.figure.rfind("BM_", 0), 0u) << t.measure;
    EXPECT_EQ(t.floorOf.rfind("BM_", 0), 0u) << t.measure;
    EXPECT_GE(t.limit, 0) << t.measure;
  }
}

const zum::bench::Target& target(std::string_view program, std::string_view measure) {
  for (const zum::bench::Target& t : zum::bench::kTargets)
    if (t.program == program && t.measure == measure) return t;
  throw std::runtime_error("no such target");
}

// Each kind of bound on a real row: the terminal's p99 that once passed at 4,088 µs beside
// cat's 552 µs, the quick start's ratio, the 20,000-QSO ceiling.
TEST(BenchTargets, AFigureMeetsItsTargetOnlyWithinItsBound) {
  struct Case {
    std::string_view program, measure;
    double figure, floor;
    bool met;
  };
  const Case cases[] = {
      {"bench_terminal", "key to echo p99, empty log", 4088, 552, false},
      {"bench_terminal", "key to echo p99, empty log", 1552, 552, true},
      {"bench_terminal", "key to echo p99, empty log", 1553, 552, false},
      {"bench_startup", "start-up to the first key, /Q, empty log", 21, 7, true},
      {"bench_startup", "start-up to the first key, /Q, empty log", 22, 7, false},
      {"bench_startup", "start-up to the first key, /Q, empty log", 1, 0, false},  // no floor measured
      {"bench_startup", "start-up to the first key, /Q, 20,000 QSOs", 100, 3, true},
      {"bench_startup", "start-up to the first key, /Q, 20,000 QSOs", 101, 90, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zum::bench::meetsTarget(target(c.program, c.measure), c.figure, c.floor), c.met)
        << c.measure << ": " << c.figure << " beside " << c.floor;
  }
}

}  // namespace
