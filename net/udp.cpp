#include "net/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "foundation/textbuf.h"

std::atomic<int> UDP_Error{0};

void UDP::Reset() {
  Free();
  UDP_Error = 0;
  std::lock_guard<std::mutex> l(lock_);
  count_ = 0;
  memset(addresses_, 0, sizeof addresses_);
  memset(senders_, 0, sizeof senders_);
  qor::str_copy(name, settings.default_name);
}

void UDP::SetName(const char* text) {
  char cut[UDP_TEXT_SIZE];
  qor::str_copy(cut, text ? text : "");
  qor::str_copy(name, cut);
}

int UDP::BuildDatagram(uint8_t* out) const {
  memset(out, 0, UDP_DATAGRAM_MAX);
  if (strcmp(name, settings.default_name) == 0) {
    out[0] = UDP_MARKER_DEFAULT;
    return 4;
  }
  out[0] = UDP_MARKER_NAMED;
  memcpy(out + 1, name, strnlen(name, UDP_TEXT_SIZE - 1));
  return UDP_DATAGRAM_MAX;
}

void UDP::Heard(const uint8_t* data, size_t n, const char* from) {
  if (n < 1 || (data[0] != UDP_MARKER_DEFAULT && data[0] != UDP_MARKER_NAMED)) return;
  std::lock_guard<std::mutex> l(lock_);
  qor::str_copy(last_heard_, from);
  heard_ = true;
  heard_cv_.notify_all();
  for (int i = 0; i < count_; i++)
    if (strcmp(addresses_[i], from) == 0) return;
  if (count_ >= UDP_MAX_SENDERS) return;
  qor::str_copy(addresses_[count_], from);
  char* who = senders_[count_];
  if (data[0] == UDP_MARKER_NAMED) {
    size_t len = n > 1 ? strnlen(reinterpret_cast<const char*>(data + 1), n - 1) : 0;
    if (len > UDP_TEXT_SIZE - 1) len = UDP_TEXT_SIZE - 1;
    memcpy(who, data + 1, len);
    who[len] = 0;
  } else {
    qor::str_copy(who, UDP_TEXT_SIZE, name);
  }
  count_++;
}

bool UDP::Init(const char* how) {
  Free();
  UDP_Error = 0;
  {
    std::lock_guard<std::mutex> l(lock_);
    heard_ = false;
    count_ = 0;
    memset(addresses_, 0, sizeof addresses_);
  }
  mode = how && strcmp(how, "INIT") == 0 ? 1 : 0;
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  int yes = 1;
  if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
    UDP_Error = 6;
    close(s);
    return false;
  }
  if (mode == 0) {
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(settings.port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      UDP_Error = 7;
      close(s);
      return false;
    }
    // Announcements that come by the multicast fallback; a host where the
    // group cannot be joined still hears the broadcasts.
    ip_mreq m{};
    if (inet_pton(AF_INET, settings.multicast_group, &m.imr_multiaddr) == 1 &&
        inet_pton(AF_INET, settings.multicast_interface, &m.imr_interface) == 1)
      setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
  } else {
    in_addr itf{};
    uint8_t loop = 1;
    if (inet_pton(AF_INET, settings.multicast_interface, &itf) == 1)
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf);
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(s);
    return false;
  }
  sock_ = s;
  datagram_len_ = BuildDatagram(datagram_);
  stop_ = false;
  try {
    thread_ = std::thread([this] { ThreadProc(); });
  } catch (...) {
    Free();
    return false;
  }
  running = true;
  return true;
}

void UDP::Free() {
  if (thread_.joinable()) {
    stop_ = true;
    char b = 1;
    (void)!write(wake_[1], &b, 1);
    thread_.join();
  }
  for (int* fd : {&sock_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  mode = 0;
  running = false;
}

void UDP::ThreadProc() {
  sockaddr_in dest[2]{}, group{};
  int ndest = 0;
  bool has_group = false;
  if (mode == 1) {
    for (const char* addr : {settings.broadcast_address, settings.second_address}) {
      if (!addr[0]) continue;
      dest[ndest].sin_family = AF_INET;
      dest[ndest].sin_port = htons(settings.port);
      if (inet_pton(AF_INET, addr, &dest[ndest].sin_addr) == 1) ndest++;
    }
    group.sin_family = AF_INET;
    group.sin_port = htons(settings.port);
    has_group = inet_pton(AF_INET, settings.multicast_group, &group.sin_addr) == 1;
  }
  auto send_to = [this](const sockaddr_in& to) {
    return sendto(sock_, datagram_, static_cast<size_t>(datagram_len_), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) == datagram_len_;
  };
  while (!stop_) {
    if (mode == 1) {
      // The wait for the next announcement ends early when Free wakes it.
      pollfd pf{wake_[0], POLLIN, 0};
      if (poll(&pf, 1, settings.period_ms) > 0) break;
      bool sent = false;
      for (int i = 0; i < ndest; i++) sent = send_to(dest[i]) || sent;
      // No broadcast went out (no route, as on a loopback-only host, or
      // none set): the multicast group on the loopback interface.
      if (!sent && has_group) send_to(group);
    } else {
      pollfd pf[2] = {{sock_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(pf, 2, -1) <= 0 || (pf[1].revents & POLLIN)) break;
      uint8_t buf[UDP_DATAGRAM_MAX] = {};
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t r = recvfrom(sock_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (r <= 0) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
      Heard(buf, static_cast<size_t>(r), text);
    }
  }
}

bool UDP::Ok(char* out, size_t cap) {
  std::unique_lock<std::mutex> l(lock_);
  if (!heard_cv_.wait_for(l, std::chrono::milliseconds(settings.ok_wait_ms), [this] { return heard_; })) return false;
  qor::str_copy(out, cap, last_heard_);
  return true;
}

int UDP::nbList() {
  std::lock_guard<std::mutex> l(lock_);
  return count_;
}

int UDP::CopyTable(const char (*table)[UDP_TEXT_SIZE], char* out, size_t cap) {
  std::lock_guard<std::mutex> l(lock_);
  size_t whole = cap / UDP_TEXT_SIZE;
  size_t n = static_cast<size_t>(count_) < whole ? static_cast<size_t>(count_) : whole;
  memcpy(out, table, n * UDP_TEXT_SIZE);
  return count_;
}

int UDP::List(char* out, size_t cap) { return CopyTable(addresses_, out, cap); }
int UDP::ListNames(char* out, size_t cap) { return CopyTable(senders_, out, cap); }
