// The peer server's client side (peer_server.h): the shared server's
// worker or the process's own interpreter, and the requests to them.
#include "tests/support/peer_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

extern char** environ;

namespace qor_peer {

Server::Server() : Server(DefaultFolder(), QOR_SOURCE_DIR "/tests/support/peer_server.py") {}

// Runs `script` ("-c": the first word of `args` is a program) with `args`
// (words split as a shell splits them, quotes respected), the file at
// `input` its stdin (none when empty). A server that died is started
// again on the next request; a request it could not answer gives status
// -1.
Result Server::Run(const std::string& script, const std::string& args, const std::string& input) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (script.find('\n') != std::string::npos || input.find('\n') != std::string::npos) {
    std::fprintf(stderr, "peer request with a newline in its script or input: %s\n", script.c_str());
    return {};
  }
  if (fd_ >= 0 && owner_ != getpid()) {
    // A forked child (a death test) gets its own: the parent's server
    // answers the parent alone. Closing the child's copy of the socket
    // leaves the parent's open.
    close(fd_);
    Forget();
  }
  if (fd_ < 0 && !Start()) {
    std::fprintf(stderr, "could not start the python peer server for %s\n", script.c_str());
    return {};
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return {};
  const std::string request = std::string(cwd) + "\n" + script + "\n" + input + "\n" + args;
  Result r;
  if (SendAll(std::to_string(request.size()) + "\n" + request) && Answer(r)) return r;
  std::fprintf(stderr, "python peer server stopped while running %s %s\n", script.c_str(), args.c_str());
  Stop();
  return {};
}

bool Server::Start() {
  owner_ = getpid();
  return Join() || Spawn();
}

// A worker of the shared server, the server started first when there is
// none (under a lock, so that processes starting together make one).
bool Server::Join() {
  const std::string base = SocketBase();
  if (base.empty()) return false;
  const std::string path = base + ".sock";
  int fd = Connect(path);
  if (fd < 0) {
    const int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return false;
    while (flock(lock, LOCK_EX) < 0 && errno == EINTR) {
    }
    fd = Connect(path);
    if (fd < 0 && Launch(path)) fd = Connect(path);
    close(lock);
  }
  if (fd < 0) return false;
  const pid_t zygote = Handshake(fd);
  if (zygote <= 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  zygote_ = zygote;
  return true;
}

// The socket's path without its ending, in a folder only we can enter,
// named by what the server's answers depend on: the server's code and
// tree, the interpreter, and the environment it reads when it starts. An
// empty text when the folder is not private or the name too long.
std::string Server::SocketBase() const {
  mkdir(folder_.c_str(), 0700);
  struct stat st;
  if (lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 07777) != 0700)
    return {};
  std::ifstream in(script_, std::ios::binary);
  if (!in) return {};
  std::string key = script_ + '\0' + Python() + '\0';
  key.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  static const char* const kRead[] = {"PYTHON", "LANG=", "LC_", "HOME=", "LD_LIBRARY_PATH=", "LD_PRELOAD="};
  std::vector<std::string> startup;
  for (char** e = environ; *e; e++) {
    for (const char* prefix : kRead)
      if (std::strncmp(*e, prefix, std::strlen(prefix)) == 0) startup.emplace_back(*e);
  }
  std::sort(startup.begin(), startup.end());
  for (const std::string& e : startup) key += '\0' + e;
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "/z-%016llx", static_cast<unsigned long long>(hash));
  const std::string base = folder_ + name;
  // The server binds "NAME.sock.PID" first and renames it into place.
  if (base.size() + sizeof ".sock.4294967295" > sizeof(sockaddr_un{}.sun_path)) return {};
  return base;
}

// A connection to the server at `path`, which must run as our uid.
int Server::Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ucred cred{};
  socklen_t size = sizeof cred;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Starts the shared server, detached: a session of its own, /dev/null on
// its standard descriptors and none other of ours (a daemon holding a
// test's pipe would keep CI waiting). Its first process ends once the
// socket listens.
bool Server::Launch(const std::string& path) const {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::string python = Python();
  char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script_.c_str()),
                  const_cast<char*>("--zygote"), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Hands the worker our stdin and stderr, umask and environment; the
// shared server's pid, or -1 when the worker did not take them.
pid_t Server::Handshake(int fd) {
  const int mask = Umask();
  if (mask < 0) return -1;
  int fds[2] = {0, 2};
  char byte = 'F';
  iovec iov{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof fds);
  std::memcpy(CMSG_DATA(c), fds, sizeof fds);
  ssize_t sent;
  while ((sent = sendmsg(fd, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent != 1) return -1;
  std::string env;
  for (char** e = environ; *e; e++) env.append(*e).push_back('\0');
  char head[64];
  std::snprintf(head, sizeof head, "QORPEER 1 %o %zu\n", unsigned(mask), env.size());
  if (!SendAll(fd, head + env)) return -1;
  // A server that stopped without closing must not hold the test for
  // ever; the requests themselves may take as long as they take.
  timeval wait{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string line;
  while (line.empty() || line.back() != '\n') {
    char buf[64];
    size_t got = 0;
    if (!ReadSome(fd, buf, sizeof buf, got)) return -1;
    line.append(buf, got);
  }
  timeval never{0, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &never, sizeof never);
  int zygote = -1;
  char end = 0;
  if (std::sscanf(line.c_str(), "OK %d%c", &zygote, &end) != 2 || end != '\n') return -1;
  return zygote;
}

// The process's umask, read without changing it (other threads may be
// creating files).
int Server::Umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return int(mask);
  }
  return -1;
}

// An interpreter of the process's own, the peer's end of a socket pair on
// its fd 3.
bool Server::Spawn() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The peer's end on fd 3; its fd 1 is our stderr, so that nothing it
  // writes past sys.stdout can mix with the answers.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  const std::string python = Python();
  char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script_.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  child_ = pid;
  fd_ = fds[0];
  return true;
}

void Server::Stop() {
  // A forked child (a death test) leaves the parent's server alone.
  if (fd_ < 0 || owner_ != getpid()) return;
  close(fd_);  // the server (or worker) ends at the end of its input
  if (child_ > 0) {
    int st;
    while (waitpid(child_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  Forget();
}

void Server::Forget() {
  fd_ = -1;
  child_ = -1;
  zygote_ = -1;
}

bool Server::SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool Server::ReadSome(int fd, char* buf, size_t size, size_t& got) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got = size_t(n);
    return true;
  }
}

// "STATUS LENGTH\n" and then LENGTH bytes.
bool Server::Answer(Result& r) {
  std::string head;
  while (head.find('\n') == std::string::npos) {
    char buf[4096];
    size_t got = 0;
    if (!ReadSome(fd_, buf, sizeof buf, got)) return false;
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
    if (!ReadSome(fd_, buf, want, got)) return false;
    r.out.append(buf, got);
  }
  return true;
}
std::string Server::Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace qor_peer
