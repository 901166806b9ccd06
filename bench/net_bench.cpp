// Two endpoints on loopback against a plain C poll() loop and a python
// asyncio server framing alike: 100,000 28-byte messages one way (messages
// per second) and 10,000 round trips (median round trip).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp.h"
#include "bench/smoke.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kTrips = 10000;

uint16_t FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

struct Counter {
  std::mutex lock;
  std::condition_variable cv;
  int count = 0;
  void Add() {
    {
      std::lock_guard<std::mutex> l(lock);
      count++;
    }
    cv.notify_all();
  }
  // False when fewer than n arrived within 30 s.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> l(lock);
    return cv.wait_for(l, std::chrono::seconds(30), [&] { return count >= n; });
  }
  void Restart() {
    std::lock_guard<std::mutex> l(lock);
    count = 0;
  }
};
Counter g_server_got, g_client_got;
TCP* g_server = nullptr;
bool g_echo = false;

bool ServerData(RecvData* d, int) {
  if (g_echo) g_server->SendTo(d->sender, d->data, d->tag, d->size);
  g_server_got.Add();
  return true;
}
// With a ping-pong running, the client's callback times the answer and
// sends the next message itself, from the network thread.
struct PingPong {
  std::atomic<bool> on{false};
  int left = 0;
  std::chrono::steady_clock::time_point t0;
  std::vector<double> us;
  char msg[28] = "twenty-eight byte message..";
} g_ping;
TCP* g_client = nullptr;

bool ClientData(RecvData*, int) {
  if (g_ping.on.load()) {
    auto now = std::chrono::steady_clock::now();
    g_ping.us.push_back(std::chrono::duration<double, std::micro>(now - g_ping.t0).count());
    if (--g_ping.left > 0) {
      g_ping.t0 = std::chrono::steady_clock::now();
      g_client->SendTo(0, g_ping.msg, nullptr, 28);
      return true;
    }
  }
  g_client_got.Add();
  return true;
}

// Medians of the round trips by contender, for the ratios after the run;
// with repetitions (run in turns) the least disturbed, the smallest, is kept.
std::map<std::string, double> g_median_us;
double Keep(const char* who, double median) {
  auto it = g_median_us.find(who);
  if (it == g_median_us.end() || median < it->second) g_median_us[who] = median;
  return median;
}

struct Pair {
  TCP server, client;
  Pair() {
    uint16_t port = FreePort();
    for (TCP* t : {&server, &client}) {
      t->settings.port = port;
      t->Reset();
    }
    server.on_data_slot = ServerData;
    client.on_data_slot = ClientData;
    g_server = &server;
    g_client = &client;
    server.Init(nullptr);
    client.Init("127.0.0.1");
    client.signal->Wait(3000, [this] { return client.logged_in.load() != 0; });
  }
  ~Pair() {
    client.Free();
    server.Free();
  }
};

void BM_EngineOneWay(benchmark::State& state) {
  g_echo = false;
  Pair p;
  char msg[28] = "twenty-eight byte message..";
  for (auto _ : state) {
    g_server_got.Restart();
    for (int i = 0; i < kMessages; i++) p.client.SendTo(0, msg, nullptr, 28);
    if (!g_server_got.WaitFor(kMessages)) return state.SkipWithError("messages lost");
  }
  state.counters["msg/s"] = benchmark::Counter(kMessages * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineRoundTrip(benchmark::State& state) {
  g_echo = true;
  Pair p;
  char msg[28] = "twenty-eight byte message..";
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    g_client_got.Restart();
    for (int i = 0; i < kTrips; i++) {
      auto t0 = std::chrono::steady_clock::now();
      p.client.SendTo(0, msg, nullptr, 28);
      if (!g_client_got.WaitFor(i + 1)) return state.SkipWithError("an answer was lost");
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = Keep("engine", us[us.size() / 2]);
}

// The same trips driven from the client's data callback: each answer sends
// the next message on the client's network thread, as a blocking client
// sends after its read; no hand-over to another thread is timed.
void BM_EngineCallbackRoundTrip(benchmark::State& state) {
  g_echo = true;
  Pair p;
  for (auto _ : state) {
    g_client_got.Restart();
    g_ping.us.clear();
    g_ping.us.reserve(kTrips);
    g_ping.left = kTrips;
    g_ping.on = true;
    {
      // Under the tables lock, so that the first answer cannot overtake t0.
      std::lock_guard<std::recursive_mutex> lock(p.client.tables);
      g_ping.t0 = std::chrono::steady_clock::now();
      p.client.SendTo(0, g_ping.msg, nullptr, 28);
    }
    if (!g_client_got.WaitFor(1)) return state.SkipWithError("an answer was lost");
    g_ping.on = false;
  }
  std::sort(g_ping.us.begin(), g_ping.us.end());
  state.counters["median_us"] = Keep("engine_callback", g_ping.us[g_ping.us.size() / 2]);
}

// The C reference: a poll() loop that reads frames and echoes them (or only
// counts them), against a blocking client.
struct CEcho {
  int listen_sock = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  bool echo;
  uint16_t port = FreePort();
  explicit CEcho(bool e) : echo(e) {
    listen_sock = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listen_sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_sock, 5);
    thread = std::thread([this] { Run(); });
  }
  void Run() {
    int s = accept(listen_sock, nullptr, nullptr);
    int yes = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::vector<uint8_t> buf(1 << 16);
    size_t have = 0;
    while (!stop) {
      pollfd pf{s, POLLIN, 0};
      if (poll(&pf, 1, 100) <= 0) continue;
      ssize_t r = recv(s, buf.data() + have, buf.size() - have, 0);
      if (r <= 0) break;
      have += static_cast<size_t>(r);
      size_t at = 0;
      while (have - at >= 12) {
        int16_t len;
        memcpy(&len, buf.data() + at, 2);
        if (have - at < static_cast<size_t>(len) + 12) break;
        if (echo) send(s, buf.data() + at, static_cast<size_t>(len) + 12, MSG_NOSIGNAL);
        g_server_got.Add();
        at += static_cast<size_t>(len) + 12;
      }
      memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
    }
    close(s);
  }
  int Dial() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
  }
  ~CEcho() {
    stop = true;
    thread.join();
    close(listen_sock);
  }
};

std::vector<uint8_t> Frame28() {
  std::vector<uint8_t> f(40, 'x');
  int16_t len = 28, type = NET_MSG;
  memcpy(f.data(), &len, 2);
  memcpy(f.data() + 2, &type, 2);
  return f;
}

void BM_COneWay(benchmark::State& state) {
  CEcho echo(false);
  int s = echo.Dial();
  auto f = Frame28();
  for (auto _ : state) {
    g_server_got.Restart();
    for (int i = 0; i < kMessages; i++) send(s, f.data(), f.size(), MSG_NOSIGNAL);
    if (!g_server_got.WaitFor(kMessages)) return state.SkipWithError("messages lost");
  }
  state.counters["msg/s"] = benchmark::Counter(kMessages * double(state.iterations()), benchmark::Counter::kIsRate);
  close(s);
}

void BM_CRoundTrip(benchmark::State& state) {
  CEcho echo(true);
  int s = echo.Dial();
  auto f = Frame28();
  uint8_t back[40];
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kTrips; i++) {
      auto t0 = std::chrono::steady_clock::now();
      send(s, f.data(), f.size(), MSG_NOSIGNAL);
      size_t got = 0;
      while (got < sizeof back) {
        ssize_t r = recv(s, back + got, sizeof back - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = Keep("c", us[us.size() / 2]);
  close(s);
}

// The asyncio reference (bench/net_echo.py), on its own process: a blocking
// client sends the frames and reads the one answer (one way) or each echo.
struct PythonEcho {
  FILE* proc = nullptr;
  int sock = -1;
  explicit PythonEcho(const std::string& args) {
    std::string cmd = "exec python3 " QOR_SOURCE_DIR "/bench/net_echo.py " + args;
    proc = popen(cmd.c_str(), "r");
    int port = 0;
    if (!proc || fscanf(proc, "%d", &port) != 1) return;
    sock = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(sock);
      sock = -1;
    }
  }
  // One 40-byte frame back; false when the link ended first.
  bool ReadFrame() {
    uint8_t back[40];
    size_t got = 0;
    while (got < sizeof back) {
      ssize_t r = recv(sock, back + got, sizeof back - got, 0);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  ~PythonEcho() {
    if (sock >= 0) close(sock);
    if (proc) pclose(proc);
  }
};

void BM_PythonOneWay(benchmark::State& state) {
  PythonEcho echo("count " + std::to_string(kMessages));
  if (echo.sock < 0) return state.SkipWithError("python3 echo did not start");
  auto f = Frame28();
  for (auto _ : state) {
    // One frame a call, as the C client writes them.
    for (int i = 0; i < kMessages; i++) send(echo.sock, f.data(), f.size(), MSG_NOSIGNAL);
    if (!echo.ReadFrame()) return state.SkipWithError("messages lost");
  }
  state.counters["msg/s"] = benchmark::Counter(kMessages * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PythonRoundTrip(benchmark::State& state) {
  PythonEcho echo("echo");
  if (echo.sock < 0) return state.SkipWithError("python3 echo did not start");
  auto f = Frame28();
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < kTrips; i++) {
      auto t0 = std::chrono::steady_clock::now();
      send(echo.sock, f.data(), f.size(), MSG_NOSIGNAL);
      if (!echo.ReadFrame()) return state.SkipWithError("an answer was lost");
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
}

BENCHMARK(BM_EngineOneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_COneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineCallbackRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonOneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  const auto of = [](const char* k) { return g_median_us.count(k) ? g_median_us[k] : 0.0; };
  const double c = of("c");
  if (c > 0 && of("engine") > 0)
    std::printf("round trip, script thread waits: %.1f us ours, %.1f us C echo: %.2fx\n", of("engine"), c,
                of("engine") / c);
  if (c > 0 && of("engine_callback") > 0)
    std::printf("round trip, answered in the callback: %.1f us ours, %.1f us C echo: %.2fx\n",
                of("engine_callback"), c, of("engine_callback") / c);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
