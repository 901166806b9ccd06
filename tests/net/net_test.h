#pragma once
// Helpers of the network tests: free loopback ports, endpoints pinned to
// their own loopback address, collectors of delivered data, and a raw peer
// that writes bytes straight to a socket. Everything stays on 127.0.0.0/8.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp.h"

namespace net_test {

// A TCP port that is free on 127.0.0.1 and stays this process's. It is taken
// below the kernel's ephemeral range (32768 and up), so no connection that
// another test process dials in the meantime can be handed the same port;
// the start is random so that parallel test processes rarely probe alike.
// The probe socket is bound without SO_REUSEADDR (so it fails while any
// other socket holds the port) and is then kept open, bound but never
// listening, for the rest of the process with SO_REUSEADDR set: another
// process's probe cannot take the port between this probe and the test's
// own listener, while the test's listeners (which set SO_REUSEADDR, as the
// TCP layer does) still bind it. Closing the probe at once left that gap.
inline uint16_t FreePort() {
  static uint32_t next = [] {
    return static_cast<uint32_t>(getpid()) * 2654435761u ^
           static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  static std::mutex held_lock;
  static std::vector<int> held;  // closed when the process ends
  for (int attempt = 0; attempt < 1000; attempt++) {
    next = next * 1664525u + 1013904223u;
    const uint16_t port = static_cast<uint16_t>(20000 + (next >> 8) % 12000);
    // Not handed to the players and relays the tests start.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      continue;
    }
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    std::lock_guard<std::mutex> hold(held_lock);
    held.push_back(s);
    return port;
  }
  return 0;
}

// Starts python3 with one of the tests' scripts and its arguments as a
// child: its input is the pipe *in (the scripts end when it closes), its
// output the stream *out. The child's pid, or -1.
inline pid_t StartPythonPeer(const std::string& script, const std::vector<std::string>& args, int* in, FILE** out) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0) return -1;
  if (pipe(from_child) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    std::vector<std::string> all = {"python3", script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("python3", argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  *in = to_child[1];
  *out = fdopen(from_child[0], "r");
  return pid;
}

// A listener on 127.0.0.1:port that accepts into its backlog and never
// answers; -1 when the port cannot be had.
inline int SilentListener(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;  // FreePort's probe still holds the port
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 5) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// The endpoints the tests make share one signal, so that a wait can cover
// a condition on several of them.
inline NetSignal g_signal;

// Waits, at most ms milliseconds, for a condition the endpoints' network
// threads make true; it is checked again after each of their cycles.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) { return g_signal.Wait(ms, done); }

// What the data callbacks delivered, per endpoint slot.
struct Inbox {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> items;
  std::vector<int> senders;
};
inline Inbox g_inboxes[16];

inline bool Collect(RecvData* d, int slot) {
  Inbox& box = g_inboxes[slot];
  std::lock_guard<std::mutex> l(box.lock);
  box.items.emplace_back(reinterpret_cast<const char*>(d->data), static_cast<size_t>(d->size));
  box.senders.push_back(d->sender);
  box.arrived.notify_all();
  return true;
}

inline bool WaitItems(int slot, size_t n, int ms = 3000) {
  Inbox& box = g_inboxes[slot];
  std::unique_lock<std::mutex> l(box.lock);
  return box.arrived.wait_for(l, std::chrono::milliseconds(ms), [&] { return box.items.size() >= n; });
}

inline std::vector<std::string> Items(int slot) {
  std::lock_guard<std::mutex> l(g_inboxes[slot].lock);
  return g_inboxes[slot].items;
}

inline void ClearInboxes() {
  for (Inbox& b : g_inboxes) {
    std::lock_guard<std::mutex> l(b.lock);
    b.items.clear();
    b.senders.clear();
  }
}

// An endpoint on 127.0.0.<host>, collecting its data in inbox `slot`.
inline std::unique_ptr<TCP> Endpoint(int slot, int host, uint16_t port, int silence_ms = 5000) {
  auto t = std::make_unique<TCP>();
  t->settings.port = port;
  t->settings.silence_ms = silence_ms;
  std::string ip = "127.0.0." + std::to_string(host);
  memcpy(t->settings.local_address, ip.c_str(), ip.size() + 1);
  t->Reset();
  t->slot = slot;
  t->on_data_slot = Collect;
  t->signal = &g_signal;
  return t;
}

// A raw TCP peer: connects from 127.0.0.<host> and writes frames as given.
struct RawPeer {
  int sock = -1;
  bool Connect(uint16_t port, int host = 9) {
    sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    inet_pton(AF_INET, ("127.0.0." + std::to_string(host)).c_str(), &me.sin_addr);
    bind(sock, reinterpret_cast<sockaddr*>(&me), sizeof me);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Write(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t r = send(sock, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (r <= 0) return;
      at += static_cast<size_t>(r);
    }
  }
  // True once the other end has closed the link (within ms).
  bool SeesClose(int ms = 3000) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t buf[4096];
    for (int guard = 0; guard < 10000; guard++) {
      ssize_t r = recv(sock, buf, sizeof buf, 0);
      if (r == 0) return true;
      if (r < 0) return errno == ECONNRESET;
    }
    return false;
  }
  ~RawPeer() {
    if (sock >= 0) close(sock);
  }
};

// socat relaying one connection on listen_host:port (a free port unless
// given) to to_host:to_port, its
// own side bound to from_host (empty: any) so that the far end sees that
// address, block bytes at a time (0: socat's own size). Start returns once
// socat says it listens.
struct Relay {
  pid_t pid = -1;
  uint16_t port = 0;
  bool Start(const std::string& listen_host, uint16_t listen_port, const std::string& to_host, uint16_t to_port,
             const std::string& from_host = "", int block = 0) {
    port = listen_port ? listen_port : FreePort();
    int err[2];
    if (pipe(err) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(err[1], 2);
      close(err[0]);
      std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=" + listen_host + ",reuseaddr";
      std::string target = "TCP:" + to_host + ":" + std::to_string(to_port);
      if (!from_host.empty()) target += ",bind=" + from_host;
      std::string size = std::to_string(block > 0 ? block : 8192);
      execlp("socat", "socat", "-d", "-d", "-b", size.c_str(), listen.c_str(), target.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    FILE* log = fdopen(err[0], "r");
    if (!log) return false;
    bool listening = false;
    char line[512];
    while (!listening && fgets(line, sizeof line, log)) listening = strstr(line, "listening on") != nullptr;
    // The rest of its log goes nowhere; socat's writes to a closed pipe fail
    // quietly.
    fclose(log);
    return listening;
  }
  ~Relay() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

inline std::vector<uint8_t> Frame(int16_t len, int16_t type, const std::vector<uint8_t>& payload,
                                  const char* tag = nullptr) {
  std::vector<uint8_t> f(12);
  memcpy(f.data(), &len, 2);
  memcpy(f.data() + 2, &type, 2);
  if (tag) memcpy(f.data() + 4, tag, strnlen(tag, 8));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

inline std::vector<uint8_t> Int(int32_t v) {
  std::vector<uint8_t> b(4);
  memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace net_test
