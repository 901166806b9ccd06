// Runs the tests' python peer scripts in one interpreter kept for the test
// process (peer_server.py), in place of a new python3 per peer run: a run
// that imports numpy or scipy spends most of its time starting, and a suite
// asks its peer once per case. A script runs there as its own program does
// (its argv, its stdout, its exit status), so the answers are the same.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tests/support/support.h"

extern char** environ;

namespace qor_peer {

struct Result {
  int status = -1;  // the script's exit status; -1 when the peer could not run
  std::string out;  // what it wrote on stdout
};

class Server {
 public:
  ~Server() { Stop(); }

  // Runs `script` with `args` (words split as a shell splits them, without
  // redirections or pipes). A server that died is started again on the next
  // request; a request it could not answer gives status -1.
  Result Run(const std::string& script, const std::string& args) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (script.find('\n') != std::string::npos || args.find('\n') != std::string::npos) {
      std::fprintf(stderr, "peer request with a newline: %s %s\n", script.c_str(), args.c_str());
      return {};
    }
    if (pid_ > 0 && owner_ != getpid()) {
      // A forked child (a death test) starts its own: the parent's server
      // answers the parent alone. Closing the child's copy of the socket
      // leaves the parent's open.
      close(fd_);
      pid_ = -1;
      fd_ = -1;
    }
    if (pid_ <= 0 && !Start()) {
      std::fprintf(stderr, "could not start the python peer server for %s\n", script.c_str());
      return {};
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return {};
    Result r;
    if (SendAll(std::string(cwd) + "\n" + script + "\n" + args + "\n") && Answer(r)) return r;
    std::fprintf(stderr, "python peer server stopped while running %s %s\n", script.c_str(), args.c_str());
    Stop();
    return {};
  }

 private:
  bool Start() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The peer's end on fd 3; its fd 1 is our stderr, so that nothing it
    // writes past sys.stdout can mix with the answers.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string server = QOR_SOURCE_DIR "/tests/mesh/peer_server.py";
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(server.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    pid_ = pid;
    owner_ = getpid();
    fd_ = fds[0];
    return true;
  }

  void Stop() {
    // A forked child (a death test) leaves the parent's server alone.
    if (pid_ <= 0 || owner_ != getpid()) return;
    close(fd_);  // the server ends at the end of its input
    int st;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    fd_ = -1;
  }

  bool SendAll(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  bool ReadSome(char* buf, size_t size, size_t& got) {
    for (;;) {
      const ssize_t n = read(fd_, buf, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got = size_t(n);
      return true;
    }
  }

  // "STATUS LENGTH\n" and then LENGTH bytes.
  bool Answer(Result& r) {
    std::string head;
    while (head.find('\n') == std::string::npos) {
      char buf[4096];
      size_t got = 0;
      if (!ReadSome(buf, sizeof buf, got)) return false;
      head.append(buf, got);
    }
    const size_t eol = head.find('\n');
    int status = 0;
    unsigned long long length = 0;
    if (std::sscanf(head.substr(0, eol).c_str(), "%d %llu", &status, &length) != 2) return false;
    r.status = status;
    r.out = head.substr(eol + 1);
    if (r.out.size() > length) return false;  // one answer per request: nothing may follow it
    r.out.reserve(length);
    while (r.out.size() < length) {
      char buf[65536];
      size_t got = 0;
      const size_t want = std::min<size_t>(sizeof buf, length - r.out.size());
      if (!ReadSome(buf, want, got)) return false;
      r.out.append(buf, got);
    }
    return true;
  }

  std::mutex mutex_;
  pid_t pid_ = -1;
  pid_t owner_ = -1;
  int fd_ = -1;
};

inline Server& server() {
  static Server s;
  return s;
}

// Splits a shell command "PYTHON SCRIPT.py ARGS" into its script and its
// arguments when the server can run it as the shell would: PYTHON is
// python3 (by path or by name) and ARGS are plain words, quoted or not,
// without redirections, pipes, expansions or globs.
inline bool Split(const std::string& cmd, std::string& script, std::string& args) {
  const auto word_end = [&](size_t from) { return std::min(cmd.find(' ', from), cmd.size()); };
  const size_t py_end = word_end(0);
  const std::string python = cmd.substr(0, py_end);
  if (python != "python3" && python != "/usr/bin/python3") return false;
  if (py_end >= cmd.size()) return false;
  const size_t script_at = py_end + 1;
  const size_t script_end = word_end(script_at);
  script = cmd.substr(script_at, script_end - script_at);
  if (script.size() < 4 || script.compare(script.size() - 3, 3, ".py") != 0 ||
      script.find_first_of("'\"\\$`<>|;&*?[]{}()~#") != std::string::npos)
    return false;
  args = script_end < cmd.size() ? cmd.substr(script_end + 1) : std::string();
  return args.find_first_of("\\$`<>|;&*?[]{}()~#\n") == std::string::npos;
}

// What the shell command `cmd` writes on stdout, as qor_test::run_output
// gives it; a python peer's run goes to the server.
inline std::string Output(const std::string& cmd) {
  std::string script, args;
  return Split(cmd, script, args) ? server().Run(script, args).out : qor_test::run_output(cmd);
}

// The same without the trailing newlines, as qor_test::run_output_line.
inline std::string OutputLine(const std::string& cmd) {
  std::string out = Output(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// True when `cmd` exits 0, as qor_test::run.
inline bool Succeeds(const std::string& cmd) {
  std::string script, args;
  return Split(cmd, script, args) ? server().Run(script, args).status == 0 : qor_test::run(cmd);
}

}  // namespace qor_peer
