// Runs the tests' python peer scripts in one interpreter kept for the test
// process (tests/support/peer_server.py), in place of a new python3 per peer
// run: a run that imports numpy, scipy or shapely spends most of its time
// starting, and a suite asks its peer once per case. A script runs there as
// its own program does (its argv, its stdin, its stdout, its exit status),
// so the answers are the same.
//
// That interpreter is a worker forked for the process by a shared server
// (the "zygote", one per user and tree) that has imported the peers' modules
// once for every test process; without one the first process starts it.
// Whatever goes wrong on that way (no private folder for its socket, a
// refused connection, a failed handshake) falls back to an interpreter
// started for the process alone, as the server was before: a test never
// fails because of the shared server.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "tests/support/support.h"

namespace qor_peer {

struct Result {
  int status = -1;  // the script's exit status; -1 when the peer could not run
  std::string out;  // what it wrote on stdout
};

// The folder of the user's shared servers' sockets.
inline std::string DefaultFolder() { return "/tmp/qor-peer-" + std::to_string(getuid()); }

class Server {
 public:
  // Requests go to a worker of the shared server whose socket lives in
  // `folder` and which runs `script` (the tests' peer_server.py).
  Server(std::string folder, std::string script) : folder_(std::move(folder)), script_(std::move(script)) {}
  Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() { Stop(); }

  // Runs `script` ("-c": the first word of `args` is a program) with `args`
  // (words split as a shell splits them, quotes respected), the file at
  // `input` its stdin (none when empty). A server that died is started
  // again on the next request; a request it could not answer gives status
  // -1.
  Result Run(const std::string& script, const std::string& args, const std::string& input);

  // The shared server the requests go to, -1 when they go to an interpreter
  // of the process's own (or none was asked yet).
  pid_t Zygote() const { return zygote_; }

 private:
  bool Start();

  // A worker of the shared server, the server started first when there is
  // none (under a lock, so that processes starting together make one).
  bool Join();

  // The socket's path without its ending, in a folder only we can enter,
  // named by what the server's answers depend on: the server's code and
  // tree, the interpreter, and the environment it reads when it starts. An
  // empty text when the folder is not private or the name too long.
  std::string SocketBase() const;

  // A connection to the server at `path`, which must run as our uid.
  static int Connect(const std::string& path);

  // Starts the shared server, detached: a session of its own, /dev/null on
  // its standard descriptors and none other of ours (a daemon holding a
  // test's pipe would keep CI waiting). Its first process ends once the
  // socket listens.
  bool Launch(const std::string& path) const;

  // Hands the worker our stdin and stderr, umask and environment; the
  // shared server's pid, or -1 when the worker did not take them.
  static pid_t Handshake(int fd);

  // The process's umask, read without changing it (other threads may be
  // creating files).
  static int Umask();

  // An interpreter of the process's own, the peer's end of a socket pair on
  // its fd 3.
  bool Spawn();

  static std::string Python();

  void Stop();

  void Forget();

  bool SendAll(const std::string& s) const { return SendAll(fd_, s); }

  static bool SendAll(int fd, const std::string& s);

  static bool ReadSome(int fd, char* buf, size_t size, size_t& got);

  // "STATUS LENGTH\n" and then LENGTH bytes.
  bool Answer(Result& r);

  const std::string folder_;
  const std::string script_;
  std::mutex mutex_;
  int fd_ = -1;         // the socket to the worker or to our own interpreter
  pid_t owner_ = -1;    // the process that started it
  pid_t child_ = -1;    // our own interpreter, when the requests go there
  pid_t zygote_ = -1;   // the shared server, when they go to its worker
};

inline Server& server() {
  static Server s;
  return s;
}

// The script's answer to `args` through the process's server, the file at
// `input` its stdin (none when empty).
inline Result Run(const std::string& script, const std::string& args, const std::string& input = "") {
  return server().Run(script, args, input);
}

// The text as one shell word, in single quotes.
inline std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The answer of a program given as text, as python3 -c runs it.
inline Result RunCode(const std::string& code, const std::string& args = "", const std::string& input = "") {
  return Run("-c", Quote(code) + (args.empty() ? "" : " " + args), input);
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
  return Split(cmd, script, args) ? Run(script, args).out : qor_test::run_output(cmd);
}

// The same without the trailing newlines, as qor_test::run_output_line.
inline std::string OutputLine(const std::string& cmd) { return qor_test::without_trailing_newlines(Output(cmd)); }

// True when `cmd` exits 0, as qor_test::run.
inline bool Succeeds(const std::string& cmd) {
  std::string script, args;
  return Split(cmd, script, args) ? Run(script, args).status == 0 : qor_test::run(cmd);
}

}  // namespace qor_peer
