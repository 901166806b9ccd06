#pragma once
// Wall time of a whole child process, for the benchmarks that time programs
// as a user runs them.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qor_bench {

// Wall time in ms of one child process running argv (the parent's core
// pinning is inherited); its standard output (and, with err_too, its
// standard error) goes to out when out is set, else to /dev/null. Negative
// when it could not be started or did not exit with status 0.
inline double time_child(const std::vector<std::string>& argv, std::string* out = nullptr, bool err_too = false) {
  int pipe_fd[2] = {-1, -1};
  if (out && pipe(pipe_fd) != 0) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (out) {
      dup2(pipe_fd[1], STDOUT_FILENO);
      if (err_too) dup2(pipe_fd[1], STDERR_FILENO);
      close(pipe_fd[0]);
      close(pipe_fd[1]);
    } else if (FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), STDOUT_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (out) {
    close(pipe_fd[1]);
    char buf[4096];
    for (ssize_t got; (got = read(pipe_fd[0], buf, sizeof buf)) > 0;) out->append(buf, size_t(got));
    close(pipe_fd[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace qor_bench
