#include "net/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"

std::atomic<int> TCP_Error{0};

int64_t NetNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ResolveHost(const char* name, uint16_t port, sockaddr_in* a) {
  memset(a, 0, sizeof *a);
  a->sin_family = AF_INET;
  a->sin_port = htons(port);
  if (!name) {
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (inet_pton(AF_INET, name, &a->sin_addr) == 1) return a->sin_addr.s_addr != INADDR_NONE;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
  a->sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return a->sin_addr.s_addr != INADDR_NONE;
}

void NetLocalIP(const char* pinned, char* out, size_t cap) {
  out[0] = 0;
  if (pinned && pinned[0]) {
    qor::str_copy(out, cap, pinned);
    return;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  in_addr best_c{}, best_b{};
  bool has_c = false, has_b = false;
  int seen = 0;
  for (ifaddrs* i = list; i && seen < 4; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    seen++;
    in_addr a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    int first = static_cast<int>(ntohl(a.s_addr) >> 24);
    if (first >= 192 && first <= 223) best_c = a, has_c = true;
    else if (first >= 129 && first <= 191) best_b = a, has_b = true;
  }
  freeifaddrs(list);
  if (has_c || has_b) inet_ntop(AF_INET, has_c ? &best_c : &best_b, out, static_cast<socklen_t>(cap));
}

const char* NetSubnetMask(const char* ip) {
  in_addr a{};
  if (!ip || !ip[0] || inet_pton(AF_INET, ip, &a) != 1) return "255,255,255,255";
  int first = static_cast<int>(ntohl(a.s_addr) >> 24);
  if (first < 128) return "255.0.0.0";
  if (first < 192) return "255.255.0.0";
  if (first < 224) return "255.255.255.0";
  return "255,255,255,255";
}

static void SetNoDelay(int s) {
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

static void SetNonBlocking(int s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK); }

void TCP::Reset() {
  port = settings.port;
  peer_mode = 0;
  logged_in = 0;
  all_connected = 0;
  active = 0;
  ClearLists();
  nb_players = 0;
  max_connections = NET_MAX_CONNEXIONS;
  stop_request = 0;
  leaving = 0;
  on_data = nullptr;
  on_migrated = nullptr;
  on_data_slot = nullptr;
  on_migrated_slot = nullptr;
  for (PlayerName& n : names) {
    memset(n.name, 0, sizeof n.name);
    n.status = 0;
  }
  listen_sock = -1;
  own_number = 0;
  for (Connexion& c : connexions) {
    c.sock = -1;
    c.host[0] = 0;
    c.client_number = c.local_number = c.remote_number = c.lost_count = 0;
    c.names_asked = false;
    c.asked_before = false;
    c.inlen = c.outlen = 0;
  }
  memset(ip_strings, 0, sizeof ip_strings);
  nb_connexions = 0;
  is_server = 0;
  error_manage = 1;
  nb_events = 0;
  wait_mark = 0;
  names_wanted = false;
  last_names_request_ms = 0;
  names_due = false;
  out_bytes = 0;
}

void TCP::SetProtocol(int variant) {
  if (variant != 0 && variant != 1) return;
  peer_mode = static_cast<uint8_t>(variant);
  max_connections = NET_MAX_CONNEXIONS;
}

bool TCP::CreateListen() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  const char* bind_to = settings.local_address[0] ? settings.local_address : nullptr;
  if (!ResolveHost(bind_to, port, &a) || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(s, 5) != 0) {
    TCP_Error = 1;
    close(s);
    return false;
  }
  SetNonBlocking(s);
  SetNoDelay(s);
  listen_sock = s;
  listen_ready = true;
  return true;
}

// Connects to host on `port` within the connect time; the socket is made
// non-blocking for the thread. -1 (TCP_Error 2) on failure, -2 when the name
// does not resolve.
int TCP::Dial(const char* host, sockaddr_in* addr) {
  if (!ResolveHost(host, port, addr)) return -2;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  if (settings.local_address[0]) {
    sockaddr_in local{};
    if (ResolveHost(settings.local_address, 0, &local))
      bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  SetNonBlocking(s);
  SetNoDelay(s);
  int r = connect(s, reinterpret_cast<sockaddr*>(addr), sizeof *addr);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd pf{s, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (poll(&pf, 1, settings.connect_ms) == 1 &&
        getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
      r = 0;
  }
  if (r != 0) {
    TCP_Error = 2;
    close(s);
    return -1;
  }
  return s;
}

void TCP::AddConnexion(int sock, const sockaddr_in& addr, const char* host) {
  Connexion& c = connexions[nb_connexions];
  c.addr = addr;
  c.sock = sock;
  qor::str_copy(c.host, host);
  c.client_number = c.local_number = c.remote_number = c.lost_count = 0;
  c.names_asked = false;
  c.asked_before = false;
  c.inlen = c.outlen = 0;
  c.last_rx_ms = NetNowMs();
  c.last_tx_ms = 0;  // the first poll sends a keep-alive
  c.out_stuck_ms = 0;
  nb_connexions++;
}

bool TCP::Init(const char* server) {
  if (active) return false;
  port = settings.port;
  server_lost = server_changed = 0;
  nb_events = 0;
  TCP_Error = 0;
  error_manage = 1;
  all_connected = 0;
  ClearLists();
  for (PlayerName& n : names) {
    qor::str_copy(n.name, "UNKNOWN");
    n.status = 0;
  }
  stop_request = 0;
  leaving = 0;
  logged_in = 0;
  wait_mark = 0;
  names_wanted = false;
  names_due = false;
  char local_ip[NET_HOST_SIZE];
  NetLocalIP(settings.local_address, local_ip, sizeof local_ip);
  if (gethostname(host_name, sizeof host_name) != 0) host_name[0] = 0;
  host_name[sizeof host_name - 1] = 0;
  // A pinned address is always this endpoint's IP text; a chosen one only
  // when it is not the loopback address.
  if (settings.local_address[0] || strcmp(local_ip, "127.0.0.1") != 0) qor::str_copy(host_name, local_ip);
  bool ok;
  if (server) {
    nb_players = 0;
    own_number = 0;
    is_server = 0;
    nb_connexions = 0;
    sockaddr_in a{};
    int s = Dial(server, &a);
    ok = s >= 0;
    if (ok) {
      AddConnexion(s, a, server);
      if (peer_mode) ok = CreateListen();
      AddDatas(0, NET_LOGIN, host_name, nullptr, static_cast<int>(strlen(host_name)) + 1);
    }
  } else {
    nb_players = 1;
    nb_connexions = 0;
    is_server = 1;
    ok = CreateListen();
    own_number = 0;
    names[0].status = 1;
    all_connected = 1;
    qor::str_copy(ip_strings[0], host_name);
  }
  if (ok && TCP_Error == 0) {
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
      thread = std::thread([this] { ThreadProc(); });
    } catch (...) {
      ok = false;
    }
  } else {
    ok = false;
  }
  if (!ok) {
    for (int i = 0; i < nb_connexions; i++)
      if (connexions[i].sock >= 0) close(connexions[i].sock);
    if (listen_sock >= 0) close(listen_sock);
    listen_sock = -1;
    if (wake_fd >= 0) close(wake_fd);
    wake_fd = -1;
    nb_connexions = 0;
  }
  active = ok;
  return ok;
}

void TCP::Free() {
  if (active) {
    stop_request = 1;
    Wake();
    if (thread.joinable()) thread.join();
    for (int i = 0; i < nb_connexions; i++) {
      if (connexions[i].sock >= 0) close(connexions[i].sock);
      connexions[i].sock = -1;
      connexions[i].host[0] = 0;
    }
    if (listen_sock >= 0) close(listen_sock);
    listen_sock = -1;
    if (wake_fd >= 0) close(wake_fd);
    wake_fd = -1;
    active = 0;
  }
  nb_connexions = 0;
}

void TCP::Queue(PAQUET* p, bool first) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    was_empty = send_list.count == 0;
    if (first) send_list.Prepend(p); else send_list.Append(p);
  }
  if (was_empty && dispatching.load(std::memory_order_relaxed) != std::this_thread::get_id()) Wake();
}

void TCP::Wake() {
  if (wake_fd < 0) return;
  uint64_t one = 1;
  (void)!write(wake_fd, &one, sizeof one);
}

// The wake is taken here; what was queued meanwhile goes out at the next
// send phase, which does not wait when the list is not empty.
void TCP::PauseUnlessWoken(int ms) {
  if (wake_fd < 0) {
    poll(nullptr, 0, ms);
    return;
  }
  pollfd p{wake_fd, POLLIN, 0};
  if (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
    uint64_t n;
    (void)!read(wake_fd, &n, sizeof n);
  }
}

int TCP::AddDatas(int connexion, int type, const void* data, const char* tag, int len) {
  Queue(NewPacket(connexion, type, data, tag, len));
  return connexion;
}

int TCP::AddDatasFirst(int connexion, int type, const void* data, const char* tag, int len) {
  Queue(NewPacket(connexion, type, data, tag, len), true);
  return connexion;
}

void TCP::ClearLists() {
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    send_list.Clear();
  }
  std::lock_guard<std::mutex> lock(recv_list.busy);
  recv_list.Clear();
}

bool TCP::Status() {
  std::lock_guard<std::mutex> lock(send_list.busy);
  return send_list.count == 0;
}

bool TCP::StatusRecv() {
  std::lock_guard<std::mutex> lock(recv_list.busy);
  return recv_list.count == 0;
}

// Caller holds recv_list.busy.
void TCP::PopPushReceived() {
  if (recv_list.count < 2) return;
  PAQUET* p = recv_list.first;
  recv_list.Unlink(p);
  recv_list.Append(p);
}

// Caller holds tables and recv_list.busy. Connection k has gone: incoming
// packets of later connections move down with their entries, those of k
// (but `keep`, being handled) and the outgoing packets for k go.
void TCP::UpdateLists(int k, const PAQUET* keep) {
  for (PAQUET* p = recv_list.first; p;) {
    PAQUET* next = p->next;
    if (p != keep) {
      if (p->connexion == k) recv_list.Remove(p);
      else if (p->connexion > k) p->connexion--;
    }
    p = next;
  }
  std::lock_guard<std::mutex> lock(send_list.busy);
  for (PAQUET* p = send_list.first; p;) {
    PAQUET* next = p->next;
    if (p->connexion == k) send_list.Remove(p);
    else if (p->connexion > k) p->connexion--;
    p = next;
  }
}

void TCP::SupprConnexion(int i) {
  int n = nb_connexions;
  if (i < 0 || i >= n) return;
  for (int k = i; k + 1 < n; k++) {
    Connexion& d = connexions[k];
    const Connexion& s = connexions[k + 1];
    d.addr = s.addr;
    d.sock = s.sock;
    memcpy(d.host, s.host, sizeof d.host);
    d.client_number = s.client_number;
    d.local_number = s.local_number;
    d.remote_number = s.remote_number;
    d.lost_count = s.lost_count;
    d.names_asked = s.names_asked;
    d.asked_before = s.asked_before;
    d.last_rx_ms = s.last_rx_ms;
    d.last_tx_ms = s.last_tx_ms;
    d.out_stuck_ms = s.out_stuck_ms;
    d.inlen = s.inlen;
    d.outlen = s.outlen;
    memcpy(d.inbuf, s.inbuf, s.inlen);
    memcpy(d.outbuf, s.outbuf, s.outlen);
  }
  connexions[n - 1].sock = -1;
  connexions[n - 1].inlen = connexions[n - 1].outlen = 0;
  nb_connexions = n - 1;
}

void TCP::PushEvent(int code) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  if (nb_events >= 64) return;
  events[nb_events++] = code;
}

int TCP::TakeEvent() {
  std::lock_guard<std::recursive_mutex> lock(tables);
  if (nb_events == 0) return -1;
  int code = events[0];
  memmove(events, events + 1, sizeof(int32_t) * static_cast<size_t>(nb_events - 1));
  nb_events--;
  return code;
}

// Taking the lock before notifying: a waiter that checked its condition
// before this cycle's changes is then already waiting, and is woken.
void NetSignal::Notify() {
  { std::lock_guard<std::mutex> l(lock); }
  cycled.notify_all();
}

bool NetSignal::Wait(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> l(lock);
  return cycled.wait_for(l, std::chrono::milliseconds(ms), done);
}

bool TCP::WaitProcessed(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(recv_list.busy);
  return processed.wait_for(lock, std::chrono::milliseconds(ms), done);
}

bool TCP::WaitSendPhase(int ms, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(send_list.busy);
  return sent.wait_for(lock, std::chrono::milliseconds(ms), done);
}

// ---- script side -----------------------------------------------------------

static bool FitsPacket(const void* data, int len, int prefix) {
  return len >= 0 && len <= NET_MAX_PAYLOAD - prefix && (data || len == 0);
}

// A packet whose payload is an int32 then len bytes of data.
static PAQUET* PrefixedPacket(int connexion, int type, int32_t number, const void* data,
                              const char* tag, int len) {
  PAQUET* p = NewPacket(connexion, type, nullptr, tag, len + 4);
  memcpy(p->data, &number, 4);
  if (len) memcpy(p->data + 4, data, static_cast<size_t>(len));
  return p;
}

bool TCP::SendToAll(const void* data, const char* tag, int len) {
  if (!active || !FitsPacket(data, len, 0)) return false;
  std::lock_guard<std::recursive_mutex> lock(tables);
  for (int i = 0; i < nb_connexions; i++)
    Post(NewPacket(i, peer_mode ? NET_DATAS : NET_MSG_DATAS_CSC, data, tag, len));
  return true;
}

bool TCP::SendToAllExcept(int number, const void* data, const char* tag, int len) {
  if (!active || !FitsPacket(data, len, is_server || peer_mode ? 0 : 4)) return false;
  std::lock_guard<std::recursive_mutex> lock(tables);
  if (peer_mode || is_server) {
    for (int i = 0; i < nb_connexions; i++)
      if (connexions[i].remote_number != number)
        Post(NewPacket(i, peer_mode ? NET_DATAS : NET_MSG, data, tag, len));
    return true;
  }
  Post(PrefixedPacket(0, NET_MSG_EXCEPT, number, data, tag, len));
  return true;
}

bool TCP::SendTo(int number, const void* data, const char* tag, int len) {
  bool client = !(is_server || peer_mode);
  if (!active || !FitsPacket(data, len, client && number != 0 ? 4 : 0)) return false;
  std::lock_guard<std::recursive_mutex> lock(tables);
  if (!client) {
    for (int i = 0; i < nb_connexions; i++)
      if (connexions[i].remote_number == number) {
        Post(NewPacket(i, peer_mode ? NET_DATAS : NET_MSG, data, tag, len));
        return true;
      }
    return false;
  }
  if (number == 0) {
    Post(NewPacket(0, NET_MSG, data, tag, len));
    return true;
  }
  Post(PrefixedPacket(0, NET_MSGTO, number, data, tag, len));
  return true;
}

bool TCP::SetName(const char* name) {
  if (!active || !name) return false;
  std::lock_guard<std::recursive_mutex> lock(tables);
  if (is_server) {
    qor::str_copy(names[own_number].name, name);
    QueueInt(-1, NET_GETSET_NAME, own_number, name);
    // A names request may have waited for this very name.
    AnswerNameRequests();
    return true;
  }
  if (!logged_in) return false;
  int me = connexions[0].local_number;
  if (!qor::in_range(me, NET_MAX_CONNEXIONS)) return false;
  qor::str_copy(names[me].name, name);
  QueueInt(0, NET_GETSET_NAME, me, name);
  return true;
}

int TCP::GetConnectionNumber() {
  if (!active) return -1;
  if (is_server) return 0;
  std::lock_guard<std::recursive_mutex> lock(tables);
  return logged_in ? connexions[0].local_number : -1;
}

int TCP::GetClientNumber(const char* name) {
  if (!all_connected) return -2;
  std::lock_guard<std::recursive_mutex> lock(tables);
  for (int i = 0; i < nb_players && i < NET_MAX_CONNEXIONS; i++)
    if (strcmp(names[i].name, name) == 0) return i;
  return -1;
}

void TCP::GetIPString(int n, char* out, size_t cap) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  qor::str_copy(out, cap, n >= 0 && n < nb_players && n < NET_MAX_CONNEXIONS ? ip_strings[n] : "127.0.0.1");
}

void TCP::GetName(int n, char* out, size_t cap) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  qor::str_copy(out, cap, qor::in_range(n, NET_MAX_CONNEXIONS) ? names[n].name : "");
}

int TCP::GetStatus(int n) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  return qor::in_range(n, NET_MAX_CONNEXIONS) ? names[n].status : 0;
}

// Departure of this endpoint: tell the others, so that a new server takes
// over, and wait (bounded) until the packets have left.
void TCP::Migration() {
  if (!active) return;
  // A network thread still dialling a new server holds the tables for up to
  // a silence time: nobody is there to tell yet, so the dialling ends now.
  leaving = 1;
  Wake();
  error_manage = 0;
  ClearLists();
  auto wait_sent = [this] {
    std::unique_lock<std::mutex> lock(send_list.busy);
    sent.wait_for(lock, std::chrono::milliseconds(settings.migration_wait_ms), [this] {
      return (send_list.count == 0 && out_bytes == 0) || nb_connexions == 0;
    });

  };
  {
    std::lock_guard<std::recursive_mutex> lock(tables);
    if (!is_server) {
      if (peer_mode) {
        for (int i = 0; i < nb_connexions; i++) AddDatas(i, NET_LOGOUT, nullptr, nullptr, 0);
      } else if (!server_lost) {
        AddDatas(0, NET_LOGOUT, nullptr, nullptr, 0);
      }
    } else if (nb_connexions > 0) {
      const char* ip = ip_strings[1];
      AddDatas(0, NET_SERVER_MIGRATED_HERE, ip, nullptr, static_cast<int>(strnlen(ip, NET_IP_SIZE - 1)) + 1);
    }
  }
  if (is_server && nb_connexions > 0) {
    wait_sent();
    std::lock_guard<std::recursive_mutex> lock(tables);
    const char* ip = ip_strings[1];
    for (int i = 1; i < nb_connexions; i++)
      AddDatas(i, NET_NEWSERVER, ip, nullptr, static_cast<int>(strnlen(ip, NET_IP_SIZE - 1)) + 1);
  }
  wait_sent();
}
