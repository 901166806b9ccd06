#pragma once
// The player run as a user runs it, one process per measure: QORPlayer
// --headless on a package, its stderr read line by line. The time to the
// line that reports the first frame is the start-up; the process is
// sampled (threads, resident memory) while it runs, and its peak resident
// memory comes from wait4. It runs on four cores with four rasteriser
// threads.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace player_process {

inline std::string player_path() { return std::string(QOR_BINARY_DIR) + "/player/QORPlayer/QORPlayer"; }
inline std::string demo_path() { return std::string(QOR_BINARY_DIR) + "/player/QORPlayer/Contents/Resources/data/scene.qor"; }

struct Run {
  bool ok = false;
  double first_frame_s = 0;  // start to the first frame's line
  double total_s = 0;        // start to exit
  long peak_rss_kb = 0;      // wait4's peak resident memory
  int threads_at_first = 0;  // threads when the first frame was reported
  int max_threads = 0;       // the most threads any sample saw
  std::string err;           // stderr
};

// The first four cores this process may run on, as a set and as taskset's list.
inline cpu_set_t four_core_set() {
  cpu_set_t four, mine;
  CPU_ZERO(&four);
  CPU_ZERO(&mine);
  sched_getaffinity(0, sizeof mine, &mine);
  for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < 4; c++)
    if (CPU_ISSET(c, &mine)) CPU_SET(c, &four), kept++;
  return four;
}

inline std::string four_cores() {
  const cpu_set_t four = four_core_set();
  std::string list;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &four)) list += (list.empty() ? "" : ",") + std::to_string(c);
  return list;
}

// Threads and resident memory of a running process; false once it is gone.
inline bool sample(pid_t pid, int& threads, long& rss_kb) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  if (!f) return false;
  bool any = false;
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("Threads:", 0) == 0) threads = atoi(line.c_str() + 8), any = true;
    if (line.rfind("VmRSS:", 0) == 0) rss_kb = atol(line.c_str() + 6);
  }
  return any;
}

// QORPlayer PACKAGE --headless --frames N. The process is sampled every
// sample_ms while it runs: the most threads seen over the N frames.
inline Run run(const std::string& package, int frames, int sample_ms = 20) {
  Run r;
  int fd[2];
  if (pipe(fd) != 0) return r;
  const std::string frames_text = std::to_string(frames);
  const std::string home = (std::filesystem::temp_directory_path() / "qor_bench_home").string();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    dup2(fd[1], 2);
    close(fd[0]);
    close(fd[1]);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // Four threads: the software rasteriser's and, through the cores the
    // process may use, the engine's thread budget.
    setenv("LP_NUM_THREADS", "4", 1);
    const cpu_set_t four = four_core_set();
    sched_setaffinity(0, sizeof four, &four);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string exe = player_path();
    execl(exe.c_str(), exe.c_str(), package.c_str(), "--headless", "--frames", frames_text.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fd[1]);
  auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::string pending;
  for (;;) {
    pollfd p{fd[0], POLLIN, 0};
    if (poll(&p, 1, sample_ms) > 0) {
      char buf[4096];
      const ssize_t n = read(fd[0], buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, (size_t)n);
      r.err.append(buf, (size_t)n);
      if (r.first_frame_s == 0 && pending.find("QORPlayer: the first frame ") != std::string::npos) {
        r.first_frame_s = since();
        long rss = 0;
        sample(pid, r.threads_at_first, rss);
      }
    }
    int threads = 0;
    long rss = 0;
    if (sample(pid, threads, rss) && threads > r.max_threads) r.max_threads = threads;
  }
  close(fd[0]);
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  r.total_s = since();
  r.peak_rss_kb = use.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.first_frame_s > 0;
  return r;
}

}  // namespace player_process
