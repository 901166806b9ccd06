#pragma once
// One Debian python3 per test process and peer script, answering every
// request of the process (tests/scene/peer_session.py): a suite that asked
// its peer a dozen times started the interpreter and imported numpy, scipy
// or shapely a dozen times, a large part of a second each. The script runs
// afresh for each request, with the arguments a shell would have given it.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern char** environ;

namespace peer_session {

struct Result {
  int status = -1;  // the script's exit status; -1 when the session failed
  std::string out;  // what it wrote on stdout
};

class Session {
 public:
  explicit Session(const std::string& script) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string server = QOR_SOURCE_DIR "/tests/scene/peer_session.py";
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(server.c_str()),
                    const_cast<char*>(script.c_str()), nullptr};
    if (posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid_ > 0) {
      fd_ = fds[0];
    } else {
      close(fds[0]);
    }
  }
  ~Session() {
    if (fd_ >= 0) close(fd_);  // the server reads the end of its requests and leaves
    if (pid_ > 0) {
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The script's answer to the arguments (words split as by a shell), the
  // file at `input` its stdin (none when empty).
  Result run(const std::string& args, const std::string& input = "") {
    std::lock_guard<std::mutex> hold(lock_);
    Result r;
    if (fd_ < 0) return r;
    const std::string request = input + "\n" + args;
    if (!send_all(std::to_string(request.size()) + "\n" + request)) return fail();
    std::string head;
    char c;
    while (head.size() < 40) {
      if (!recv_all(&c, 1)) return fail();
      if (c == '\n') break;
      head += c;
    }
    int status = -1;
    size_t size = 0;
    if (sscanf(head.c_str(), "%d %zu", &status, &size) != 2) return fail();
    r.out.resize(size);
    if (size && !recv_all(r.out.data(), size)) return fail();
    r.status = status;
    return r;
  }

 private:
  bool send_all(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t n = send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  bool recv_all(char* p, size_t size) {
    for (size_t at = 0; at < size;) {
      const ssize_t n = recv(fd_, p + at, size - at, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  // A broken session answers every later request with a failure.
  Result fail() {
    close(fd_);
    fd_ = -1;
    return Result{};
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::mutex lock_;
};

// The process's session of the script (a path), started at its first use.
inline Session& shared(const std::string& script) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<Session>> sessions;
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<Session>& s = sessions[script];
  if (!s) s = std::make_unique<Session>(script);
  return *s;
}

// The script's answer through the process's session.
inline Result run(const std::string& script, const std::string& args, const std::string& input = "") {
  return shared(script).run(args, input);
}

// The text as one shell word, in single quotes.
inline std::string quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The answer of a program given as text (as to python3 -c), through the
// process's one session of such programs.
inline Result run_code(const std::string& code, const std::string& args = "", const std::string& input = "") {
  return shared("-c").run(quote(code) + (args.empty() ? "" : " " + args), input);
}

}  // namespace peer_session
