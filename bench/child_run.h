// A program of the build run as a child process in a folder, as the benchmarks of the real
// binaries run it: its output thrown away, its wall time, its peak memory (the program's
// maximum resident set) and its exit status.
//
// A child forked straight from the bench process starts with a copy of the bench's own
// pages, and the kernel counts them in the child's peak: a program using 9 MB would show the
// 20 MB of a bench that holds its test log. So the bench program runs itself anew first (a
// fresh process of a few MB), and that launcher forks the program and reports the program's
// own figures on a pipe.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zum::bench {

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// The first argument that makes a bench program the launcher: <fd> <dir> <program> <args...>.
inline constexpr const char* kLaunchArgument = "--zum-bench-launch";

// The launcher's main: the program run in `dir` with its output thrown away, then "status
// peakKb seconds" written to the pipe. The shared bench main calls it first.
inline int launchMain(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[1], kLaunchArgument) != 0) return -1;
  const int report = std::atoi(argv[2]);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(argv[3]) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(report);
    ::execv(argv[4], argv + 4);
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%d %ld %.9f\n", code, use.ru_maxrss, seconds);
  return ::write(report, line, static_cast<std::size_t>(n)) == n ? 0 : 1;
}

inline ChildRun runChild(const std::filesystem::path& dir, const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  ChildRun run;
  int pipe[2];
  if (::pipe(pipe) != 0) return run;
  std::vector<std::string> store = {"/proc/self/exe", kLaunchArgument, std::to_string(pipe[1]), dir.string(),
                                    program.string()};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  char line[96] = {};
  const ssize_t n = ::read(pipe[0], line, sizeof line - 1);
  ::close(pipe[0]);
  if (n > 0) std::sscanf(line, "%d %ld %lf", &run.status, &run.peakKb, &run.seconds);
  return run;
}

}  // namespace zum::bench
