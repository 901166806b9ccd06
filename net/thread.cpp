// The network thread of a TCP endpoint: send, accept, upkeep, receive and
// dispatch, in a loop that waits in poll() until a socket is ready, the
// endpoint is woken (a packet queued, a stop) or the next deadline comes: a
// keep-alive, a link's silence or blocked-send time-out, a names request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "net/tcp.h"

namespace {

// Sends what the connection's buffer holds without blocking; false when the
// link failed or stayed blocked longer than the silence time.
bool Flush(Connexion& c, std::atomic<size_t>& out_bytes, int64_t now, int silence_ms) {
  if (c.outlen == 0) return true;
  ssize_t r = send(c.sock, c.outbuf, c.outlen, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
  if (r > 0) {
    size_t n = static_cast<size_t>(r);
    memmove(c.outbuf, c.outbuf + n, c.outlen - n);
    c.outlen -= n;
    out_bytes -= n;
    c.last_tx_ms = now;
    c.out_stuck_ms = 0;
  } else if (c.out_stuck_ms == 0) {
    c.out_stuck_ms = now;
  } else if (now - c.out_stuck_ms > silence_ms) {
    return false;
  }
  return true;
}

}  // namespace

void TCP::ThreadProc() {
  while (!stop_request) {
    bool send_again = SendPhase();
    if (is_server || peer_mode) AcceptPhase();
    int64_t upkeep_due = is_server ? -1 : Upkeep();
    ReceivePhase(send_again, upkeep_due);
    retry_refused = !ProcessPhase();
    processed.notify_all();
    signal->Notify();
  }
  processed.notify_all();
  sent.notify_all();
  signal->Notify();
}

// True when packets are left that could go at once (a buffer drained in the
// last round), so the next wait must not block.
bool TCP::SendPhase() {
  int lost[NET_MAX_CONNEXIONS];
  bool send_again = false;
  int nlost = 0;
  int64_t now = NetNowMs();
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    // Each round moves queued frames into the connections' buffers in list
    // order and flushes them; a full buffer keeps the rest of its
    // connection's packets queued, in order, for the next round or cycle.
    bool full[NET_MAX_CONNEXIONS] = {};
    const int n = nb_connexions;
    int open = 0;
    for (int i = 0; i < n; i++)
      if (connexions[i].sock >= 0) open++;
    // The first round runs on an empty list too: it flushes what a direct
    // send (Post) left in a buffer.
    for (int round = 0; round < 8 && (round == 0 || send_list.first); round++) {
      memset(full, 0, sizeof full);
      // Once every open link's buffer is full the rest of the list waits:
      // the walk stops there, so a long queue costs a round its buffers'
      // worth, not its length.
      int nfull = 0;
      for (PAQUET* p = send_list.first; p && nfull < open;) {
        PAQUET* next = p->next;
        int i = p->connexion;
        if (i < 0 || i >= n || connexions[i].sock < 0) {
          send_list.Remove(p);
        } else if (!full[i]) {
          Connexion& c = connexions[i];
          size_t size = EncodeFrame(*p, c.outbuf + c.outlen, sizeof c.outbuf - c.outlen);
          if (size) {
            c.outlen += size;
            out_bytes += size;
            send_list.Remove(p);
          } else if (p->len < 0 || p->len > NET_MAX_PAYLOAD) {
            send_list.Remove(p);
          } else {
            full[i] = true;
            nfull++;
          }
        }
        p = next;
      }
      for (int i = 0; i < n; i++) {
        Connexion& c = connexions[i];
        if (c.sock >= 0 && !Flush(c, out_bytes, now, settings.silence_ms)) {
          lost[nlost++] = i;
        }
      }
      if (nlost) break;
    }
    // What is left waits for a buffer that was full in the last round: it
    // goes when its socket can take more (the wait asks for POLLOUT), or now
    // when the flush emptied that buffer or a link was lost.
    if (send_list.first) {
      send_again = nlost > 0;
      for (int i = 0; i < n && !send_again; i++)
        if (full[i] && connexions[i].outlen == 0) send_again = true;
    }
  }
  for (int k = 0; k < nlost; k++) LinkFailed(lost[k]);
  sent.notify_all();
  return send_again;
}

void TCP::Post(PAQUET* p) {
  if (std::this_thread::get_id() == thread.get_id()) return Queue(p);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    const int i = p->connexion;
    Connexion* c = i >= 0 && i < nb_connexions ? &connexions[i] : nullptr;
    // Only on an idle link: a queued packet or buffered bytes go first.
    size_t size = 0;
    if (send_list.count == 0 && c && c->sock >= 0 && c->outlen == 0)
      size = EncodeFrame(*p, c->outbuf, sizeof c->outbuf);
    if (size) {
      delete p;
      c->outlen = size;
      out_bytes += size;
      // A partial send or a failed link is the network thread's to finish:
      // its send phase flushes the rest or finds the link lost.
      const bool ok = Flush(*c, out_bytes, NetNowMs(), settings.silence_ms);
      wake = !ok || c->outlen != 0;
    } else {
      wake = send_list.count == 0;
      send_list.Append(p);
    }
  }
  if (wake) Wake();
}

void TCP::AcceptPhase() {
  if (listen_sock < 0 || !listen_ready) return;
  listen_ready = false;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int s = accept(listen_sock, reinterpret_cast<sockaddr*>(&a), &len);
  if (s < 0) return;
  std::lock_guard<std::recursive_mutex> lock(tables);
  int n = nb_connexions;
  if (n + 1 >= max_connections) {
    close(s);
    return;
  }
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  char text[64];
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  // The address of the next player number, unless a player already holds
  // that number (a re-login after a migration records its own).
  if (n + 1 >= nb_players) qor::str_copy(ip_strings[n + 1], text);
  AddConnexion(s, a, text);
  connexions[n].remote_number = -1;  // no player until its login
  all_connected = 0;
  if (!is_server) names_wanted = true;
}

static bool Queued(PacketList& list, int type) {
  std::lock_guard<std::mutex> lock(list.busy);
  for (PAQUET* p = list.first; p; p = p->next)
    if (p->type == type) return true;
  return false;
}

// Returns the time of the next names request, -1 when none is due.
int64_t TCP::Upkeep() {
  std::lock_guard<std::recursive_mutex> lock(tables);
  int n = nb_players < NET_MAX_CONNEXIONS ? nb_players.load() : NET_MAX_CONNEXIONS;
  bool unknown = false, any_status = false;
  for (int i = 0; i < n; i++) {
    if (strcmp(names[i].name, "UNKNOWN") == 0) unknown = true;
    if (names[i].status == 1) any_status = true;
  }
  // A client asks for the names while one is unknown, and then until an
  // answer comes (ALL_CONNECTED). A server may drop a request while it misses
  // a name (this engine's keeps it, others need not), and the name it misses may be one the client already holds: its
  // own, announced after the request, or one the server relays to it. Asking
  // only while a name is unknown here would leave such a client never
  // answered. One request per interval: the server answers every request it
  // can with packets to every connection, so a request per cycle would pile
  // up answers by the thousand while one name is missing.
  const bool ask = (unknown || names_wanted) && nb_connexions > 0;
  int64_t now = NetNowMs();
  if (ask && now - last_names_request_ms >= settings.names_request_ms && !Queued(send_list, NET_REQUEST_NAMES)) {
    AddDatas(0, NET_REQUEST_NAMES, nullptr, nullptr, 0);
    last_names_request_ms = now;
    names_wanted = true;
  }
  int me = own_number;
  if (!any_status && all_connected && qor::in_range(me, NET_MAX_CONNEXIONS)) {
    names[me].status = 1;
    QueueInt(0, NET_GETSET_STATUS, me);
  }
  if (wait_mark && !all_connected) {
    AddDatas(0, NET_WAIT_MESSAGE, nullptr, nullptr, 0);
    wait_mark = 0;
  }
  return ask ? last_names_request_ms + settings.names_request_ms : -1;
}

// The earliest of the deadlines of the live links: the next keep-alive on a
// link with nothing buffered, the end of its silence time, the end of the
// time a blocked send may take. -1 when there is none.
int64_t TCP::NextDeadline() const {
  int64_t due = -1;
  auto sooner = [&due](int64_t t) {
    if (due < 0 || t < due) due = t;
  };
  int n = nb_connexions;
  for (int i = 0; i < n; i++) {
    const Connexion& c = connexions[i];
    if (c.sock < 0) continue;
    if (c.outlen == 0) sooner(c.last_tx_ms + settings.keepalive_ms);
    else if (c.out_stuck_ms) sooner(c.out_stuck_ms + settings.silence_ms + 1);
    sooner(c.last_rx_ms + settings.silence_ms + 1);
  }
  return due;
}

// Waits in poll() for the sockets, the wake and the next deadline, then
// polls every connection once.
void TCP::ReceivePhase(bool send_again, int64_t upkeep_due) {
  pollfd fds[NET_MAX_CONNEXIONS + 2];
  int at[NET_MAX_CONNEXIONS];  // each connection's entry in fds, -1: none
  int nfds = 0;
  int n = nb_connexions;
  // The buffers' lengths and send times change under send_list.busy (a
  // direct send from the script side).
  std::unique_lock<std::mutex> buffers(send_list.busy);
  for (int i = 0; i < n; i++) {
    const Connexion& c = connexions[i];
    at[i] = -1;
    if (c.sock < 0) continue;
    at[i] = nfds;
    fds[nfds++] = {c.sock, static_cast<short>(c.outlen ? POLLIN | POLLOUT : POLLIN), 0};
  }
  int64_t due = NextDeadline();
  buffers.unlock();
  int listen_at = -1;
  if (listen_sock >= 0) {
    listen_at = nfds;
    fds[nfds++] = {listen_sock, POLLIN, 0};
  }
  int wake_at = -1;
  if (wake_fd >= 0) {
    wake_at = nfds;
    fds[nfds++] = {wake_fd, POLLIN, 0};
  }
  if (upkeep_due >= 0 && (due < 0 || upkeep_due < due)) due = upkeep_due;
  // A packet a data callback refused is offered again a millisecond later.
  if (retry_refused) {
    int64_t soon = NetNowMs() + 1;
    if (due < 0 || soon < due) due = soon;
  }
  int timeout = -1;
  if (send_again) {
    timeout = 0;
  } else if (due >= 0) {
    int64_t left = due - NetNowMs();
    timeout = left <= 0 ? 0 : static_cast<int>(left < 60000 ? left : 60000);
  }
  poll(fds, static_cast<nfds_t>(nfds), timeout);
  if (wake_at >= 0 && (fds[wake_at].revents & POLLIN)) {
    uint64_t count;
    (void)!read(wake_fd, &count, sizeof count);
  }
  if (listen_at >= 0 && fds[listen_at].revents) listen_ready = true;
  int64_t now = NetNowMs();
  const short ready = POLLIN | POLLERR | POLLHUP;
  for (int i = 0; i < nb_connexions; i++)
    PollConnexion(i, now, i < n && at[i] >= 0 && (fds[at[i]].revents & ready));
}

// Keep-alive, then whatever has arrived: whole frames go to recv_list, a
// partial frame waits in the connection's buffer. A length outside 0..8192,
// a closed link or a silent one is a lost link.
void TCP::PollConnexion(int i, int64_t now, bool readable) {
  Connexion& c = connexions[i];
  if (c.sock < 0) return;
  bool sent_ok = true;
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    if (now - c.last_tx_ms >= settings.keepalive_ms && c.outlen + 2 <= sizeof c.outbuf) {
      int16_t k = NET_KEEPALIVE;
      memcpy(c.outbuf + c.outlen, &k, 2);
      c.outlen += 2;
      out_bytes += 2;
      sent_ok = Flush(c, out_bytes, now, settings.silence_ms);
    }
  }
  if (!sent_ok) return LinkFailed(i);
  if (!readable) {
    if (now - c.last_rx_ms > settings.silence_ms) LinkFailed(i);
    return;
  }
  ssize_t r = recv(c.sock, c.inbuf + c.inlen, sizeof c.inbuf - c.inlen, MSG_DONTWAIT);
  if (r == 0) return LinkFailed(i);
  if (r < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return LinkFailed(i);
    if (now - c.last_rx_ms > settings.silence_ms) return LinkFailed(i);
    return;
  }
  c.inlen += static_cast<size_t>(r);
  c.last_rx_ms = now;
  size_t at = 0;
  bool bad = false;
  while (at < c.inlen) {
    PAQUET* p = new PAQUET;
    size_t used = 0;
    FrameResult f = DecodeFrame(c.inbuf + at, c.inlen - at, p, &used);
    if (f == FrameResult::Frame) {
      p->connexion = static_cast<int16_t>(i);
      std::lock_guard<std::mutex> lock(recv_list.busy);
      recv_list.Append(p);
      c.lost_count = 0;
    } else {
      delete p;
    }
    if (f == FrameResult::Bad) bad = true;
    if (f == FrameResult::NeedMore || bad) break;
    at += used;
  }
  memmove(c.inbuf, c.inbuf + at, c.inlen - at);
  c.inlen -= at;
  if (bad) LinkFailed(i);
}

void TCP::LinkFailed(int i) {
  Connexion& c = connexions[i];
  // What waits to leave on a failed link never will.
  {
    std::lock_guard<std::mutex> lock(send_list.busy);
    out_bytes -= c.outlen;
    c.outlen = 0;
  }
  if (c.lost_count != 0) {
    c.lost_count++;
    return;
  }
  if (error_manage) {
    {
      std::lock_guard<std::mutex> lock(send_list.busy);
      for (PAQUET* p = send_list.first; p;) {
        PAQUET* next = p->next;
        if (p->connexion == i) send_list.Remove(p);
        p = next;
      }
    }
    ErrorManage(i, true);
  }
  c.lost_count = 1;
}

// The loss of connection i becomes a packet the protocol handles: LOGOUT on
// the server, the start of a migration on a client.
void TCP::ErrorManage(int i, bool report) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  std::lock_guard<std::mutex> recv(recv_list.busy);
  for (PAQUET* p = recv_list.first; p;) {
    PAQUET* next = p->next;
    if (p->connexion == i) recv_list.Remove(p);
    p = next;
  }
  if (!report || peer_mode) return;
  Connexion& c = connexions[i];
  if (is_server) {
    recv_list.Append(NewPacket(i, NET_LOGOUT, nullptr, nullptr, 0));
  } else {
    const char* ip = ip_strings[1];
    int type = connexions[0].local_number == 1 ? NET_SERVER_MIGRATED_HERE : NET_NEWSERVER;
    recv_list.Append(NewPacket(i, type, ip, nullptr, static_cast<int>(strnlen(ip, NET_IP_SIZE - 1)) + 1));
  }
  if (c.sock >= 0) close(c.sock);
  out_bytes -= c.outlen;
  c.outlen = c.inlen = 0;
  c.sock = -1;
}

// False when a data callback refused a packet, which then waits behind the
// others for the next cycle.
bool TCP::ProcessPhase() {
  std::lock_guard<std::recursive_mutex> lock(tables);
  std::lock_guard<std::mutex> recv(recv_list.busy);
  dispatching = std::this_thread::get_id();
  bool all = true;
  for (int budget = recv_list.count; budget > 0 && recv_list.first && !stop_request; budget--) {
    PAQUET* p = recv_list.first;
    if (!Dispatch(p)) {
      PopPushReceived();
      all = false;
      break;
    }
    if (recv_list.Contains(p)) recv_list.Remove(p);
  }
  dispatching = std::thread::id();
  return all;
}
