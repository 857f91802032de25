// A program of the build run as a child process in a folder, as the benchmarks of the real
// binaries run it: its output thrown away, its wall time, its peak memory (the child's
// maximum resident set) and its exit status.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zum::bench {

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

inline ChildRun runChild(const std::filesystem::path& dir, const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  std::vector<std::string> store = {program.string()};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.peakKb = use.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace zum::bench
