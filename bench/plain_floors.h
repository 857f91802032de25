// Floors that several benchmarks measure in their own process: the least work a reader of
// the same file must do.
#pragma once

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace zum::bench {

// The file at `path` read line by line, each iteration anew, as every reader of it must.
inline void readLinesOf(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::ifstream in(path);
    std::size_t bytes = 0;
    for (std::string line; std::getline(in, line);) bytes += line.size();
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace zum::bench
