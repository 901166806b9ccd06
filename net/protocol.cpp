// What each packet does when the network thread dispatches it: login, names,
// statuses and addresses, relays, departure and server migration. Every
// number and text a peer sends is checked before it indexes a table: a bad
// packet is dropped.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "foundation/bytereader.h"
#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "net/tcp.h"

namespace {

bool ReadInt(const PAQUET* p, int at, int32_t* v) {
  qor::ByteReader r(p->data, static_cast<size_t>(p->len < 0 ? 0 : p->len));
  return r.seek(static_cast<size_t>(at)) && r.get(*v);
}

// The NUL-terminated text at `at` in the payload, cut to cap - 1 bytes.
void ReadText(const PAQUET* p, int at, char* out, size_t cap) {
  out[0] = 0;
  if (at >= p->len) return;
  size_t n = strnlen(reinterpret_cast<const char*>(p->data + at), static_cast<size_t>(p->len - at));
  if (n >= cap) n = cap - 1;
  memcpy(out, p->data + at, n);
  out[n] = 0;
}

// The tag as a name: at most 8 characters.
void TagName(const PAQUET* p, char* out, size_t cap) {
  size_t n = strnlen(p->tag, NET_TAG_SIZE);
  if (n >= cap) n = cap - 1;
  memcpy(out, p->tag, n);
  out[n] = 0;
}

bool IsPlayer(int32_t n) { return qor::in_range(n, NET_MAX_CONNEXIONS); }

}  // namespace

// Every connection but `except` that holds a player. A link accepted but
// not logged in yet (remote number -1) is left out: an ALL_CONNECTED or a
// player count reaching a newcomer before its own number would have it
// announce its status under a number it does not have yet, and what it
// misses comes to it with its login (the count, the addresses) or with the
// answer to its names request.
void TCP::QueueAll(int type, const void* data, const char* tag, int len, int except) {
  std::lock_guard<std::recursive_mutex> lock(tables);
  for (int i = 0; i < nb_connexions; i++)
    if (i != except && connexions[i].remote_number != -1) AddDatas(i, type, data, tag, len);
}

void TCP::QueueInt(int connexion, int type, int32_t value, const char* tag) {
  if (connexion < 0) QueueAll(type, &value, tag, 4);
  else AddDatas(connexion, type, &value, tag, 4);
}

void TCP::SendIPs() {
  uint8_t buf[4 + NET_IP_SIZE];
  for (int32_t k = 0; k < nb_players && k < NET_MAX_CONNEXIONS; k++) {
    size_t n = strnlen(ip_strings[k], NET_IP_SIZE - 1);
    memcpy(buf, &k, 4);
    memcpy(buf + 4, ip_strings[k], n);
    buf[4 + n] = 0;
    QueueAll(NET_IP, buf, nullptr, static_cast<int>(n) + 5);
  }
}

void TCP::ShiftNames(int from) {
  if (!IsPlayer(from)) return;
  memmove(&names[from], &names[from + 1], sizeof(PlayerName) * static_cast<size_t>(NET_MAX_CONNEXIONS - 1 - from));
  qor::str_copy(names[NET_MAX_CONNEXIONS - 1].name, "UNKNOWN");
  names[NET_MAX_CONNEXIONS - 1].status = 0;
}

void TCP::ShiftIPs(int from) {
  if (!IsPlayer(from)) return;
  memmove(ip_strings[from], ip_strings[from + 1], NET_IP_SIZE * static_cast<size_t>(NET_MAX_CONNEXIONS - 1 - from));
  ip_strings[NET_MAX_CONNEXIONS - 1][0] = 0;
}

// Removes connection j: its packets go, the numbers above `above` on the
// later entries move down by one, its socket is closed.
void TCP::RemoveConnexion(int j, int above) {
  if (!qor::in_range(j, nb_connexions.load())) return;
  UpdateLists(j, recv_list.first);
  for (int i = j; i < nb_connexions; i++) {
    Connexion& c = connexions[i];
    if (c.client_number > above) c.client_number--;
    if (c.local_number > above) c.local_number--;
    if (c.remote_number > above) c.remote_number--;
  }
  Connexion& c = connexions[j];
  if (c.sock >= 0) close(c.sock);
  out_bytes -= c.outlen;
  c.outlen = 0;
  c.sock = -1;
  SupprConnexion(j);
}

bool TCP::Deliver(const PAQUET* p, int skip, int sender) {
  if (p->len <= skip) return true;
  // One record serves every delivery: the callbacks use it during the call.
  if (!delivery) delivery = std::make_unique<RecvData>();
  RecvData* d = delivery.get();
  d->tag = p->tag;
  d->size = p->len - skip;
  memcpy(d->data, p->data + skip, static_cast<size_t>(d->size));
  d->sender = sender;
  bool ok = true;
  if (on_data) ok = on_data(d);
  if (on_data_slot) ok = on_data_slot(d, slot);
  return ok;
}

bool TCP::NamesKnown() const {
  for (int i = 0; i < nb_players && i < NET_MAX_CONNEXIONS; i++)
    if (strcmp(names[i].name, "UNKNOWN") == 0) return false;
  return true;
}

// The server answers a names request once it knows every player's name. A
// request that comes while a name is missing is kept on its link rather
// than dropped: a client that asks once would otherwise never be answered.
// Each waiting link gets the other players' names and the server's own,
// then everybody gets ALL_CONNECTED and the addresses, once for all of them.
// After a change of the player count the first whole list is answered so
// even when no request waits, to every link that asked before: a client
// that asks only while it misses a name, and that took the new count and
// the last name it missed in one go, never asks again, and ALL_CONNECTED
// comes to it only with an answer.
void TCP::AnswerNameRequests() {
  if (!is_server || !NamesKnown()) return;
  bool answered = names_due;
  if (names_due)
    for (int j = 0; j < nb_connexions; j++)
      if (connexions[j].asked_before) connexions[j].names_asked = true;
  names_due = false;
  for (int j = 0; j < nb_connexions; j++) {
    if (!connexions[j].names_asked) continue;
    connexions[j].names_asked = false;
    answered = true;
    for (int i = 0; i < nb_connexions; i++) {
      int32_t r = connexions[i].remote_number;
      if (i != j && IsPlayer(r)) QueueInt(j, NET_GETSET_NAME, r, names[r].name);
    }
    QueueInt(j, NET_GETSET_NAME, own_number, names[own_number].name);
  }
  if (!answered) return;
  QueueAll(NET_ALL_CONNECTED, nullptr, nullptr, 0);
  SendIPs();
  all_connected = 1;
}

void TCP::OnLogin(int j) {
  int32_t n = nb_players;
  if (!IsPlayer(n)) return;
  Connexion& c = connexions[j];
  c.remote_number = c.client_number = n;
  c.local_number = own_number;
  int32_t numbers[2] = {n, own_number};
  AddDatas(j, NET_GETSET_CONNECTION_NUMBER, numbers, nullptr, 8);
  names[n].status = 1;
  qor::str_copy(ip_strings[n], c.host);
  QueueInt(-1, NET_GETSET_NUMBER_OF_CONNECTED, n + 1);
  if (peer_mode) {
    // The peer table: the player count before this login, then this
    // endpoint's other links to players (count - 1 of them) for the
    // newcomer to dial. A link that has not logged in yet holds no player.
    uint8_t table[NET_PEER_TABLE_SIZE] = {};
    int32_t listed = 0;
    for (int i = 0; i < nb_connexions && listed < n - 1 && listed < NET_PEER_TABLE_ENTRIES; i++) {
      if (i == j || !IsPlayer(connexions[i].remote_number)) continue;
      size_t len = strnlen(connexions[i].host, NET_PEER_HOST_SIZE - 1);
      memcpy(table + NET_PEER_HOSTS_AT + NET_PEER_HOST_SIZE * listed, connexions[i].host, len);
      memcpy(table + NET_PEER_NUMBERS_AT + 4 * listed, &connexions[i].remote_number, 4);
      listed++;
    }
    memcpy(table, &n, 4);
    AddDatas(j, NET_GETSET_CONNECTIONS, table, nullptr, NET_PEER_TABLE_SIZE);
  }
  nb_players = n + 1;
  names_due = true;
  SendIPs();
}

void TCP::Departure(int j, PAQUET* p) {
  if (!qor::in_range(j, nb_connexions.load())) return;
  int32_t u = connexions[j].remote_number;
  if (u == -1) {
    // A link that never logged in holds no player: only the link goes.
    RemoveConnexion(j, NET_MAX_CONNEXIONS);
    return;
  }
  if (!IsPlayer(u)) return;
  if (is_server) PushEvent(u);
  ShiftIPs(u);
  if (nb_connexions > 0) {
    (void)p;
    RemoveConnexion(j, u);
    ShiftNames(u);
    if (nb_players > 0) nb_players--;
    names_due = is_server != 0;
  }
  if (!is_server) server_lost = 1;
  if (is_server && !peer_mode) QueueInt(-1, NET_DISABLING, u);
  if (nb_connexions > 0) {
    QueueInt(-1, NET_GETSET_NUMBER_OF_CONNECTED, nb_players);
    SendIPs();
  }
}

void TCP::BecomeServer(const char* ip) {
  int32_t old_own = connexions[0].local_number;
  own_number = old_own - 1;
  ShiftIPs(0);
  if (nb_connexions > 0) {
    RemoveConnexion(0, old_own);
    server_changed = 1;
  }
  is_server = 1;
  names_wanted = false;
  // The count that follows is settled by the WAIT MESSAGE count.
  names_due = false;
  if (nb_players > 0) nb_players--;
  ShiftNames(0);
  for (PlayerName& n : names) n.status = 0;
  QueueInt(-1, NET_GETSET_NUMBER_OF_CONNECTED, nb_players);
  if (!peer_mode) {
    all_connected = 0;
    nb_connexions = 0;
    if (listen_sock < 0 && !CreateListen()) TCP_Error = 1;
    own_number = 0;
  }
  qor::str_copy(ip_strings[0], ip);
  if (IsPlayer(own_number)) names[own_number].status = 1;
  if (on_migrated) on_migrated();
  if (on_migrated_slot) on_migrated_slot(slot);
  PushEvent(NET_EVENT_BECAME_SERVER);
  wait_mark = 0;
}

// The number this client holds on its server link (its own number before
// any link).
int32_t TCP::LinkNumber() const { return nb_connexions > 0 ? connexions[0].local_number : own_number.load(); }

void TCP::FollowNewServer(const char* ip) {
  int32_t old_own = LinkNumber();
  ShiftNames(0);
  PushEvent(NET_EVENT_SERVER_CHANGED);
  ShiftIPs(0);
  if (nb_connexions > 0) {
    RemoveConnexion(0, old_own);
    server_changed = 1;
    // The flag can be waited on (its atomic wait): the dialling below may
    // hold this thread, and the tables, for a silence time.
    server_changed.notify_all();
  }
  if (!peer_mode) {
    all_connected = 0;
    nb_connexions = 0;
    // The new server may still be opening its listener: each endpoint
    // notices a silent server on its own, a silence time after the last
    // byte it read, and the new server's thread may come to it later than
    // this one by as long as a loaded machine keeps it from running. A
    // refused attempt is tried again 50 ms apart for a silence time (a
    // second at least); a stop or this endpoint's departure ends the wait
    // at once.
    sockaddr_in a{};
    int s = -1;
    const int attempts = settings.silence_ms / 50 > 20 ? settings.silence_ms / 50 : 20;
    for (int attempt = 0; attempt < attempts && s == -1 && !stop_request && !leaving; attempt++) {
      s = Dial(ip, &a);
      if (s == -1) PauseUnlessWoken(50);
    }
    if (s >= 0) {
      TCP_Error = 0;
      AddConnexion(s, a, ip);
      connexions[0].local_number = old_own - 1;
      connexions[0].client_number = old_own - 1;
    }
    int32_t relogin[2] = {-1, old_own - 1};
    AddDatas(0, NET_RE_LOGIN, relogin, nullptr, 8);
  }
  qor::str_copy(ip_strings[0], ip);
  if (nb_players > 0) nb_players--;
  is_server = 0;
  for (PlayerName& n : names) n.status = 0;
  all_connected = 0;
  // The new server's count of WAIT MESSAGE packets brings all_connected back.
  names_wanted = false;
  own_number = old_own - 1;
  wait_mark = 1;
}

// A newcomer in the peer variant dials every listed peer it is not linked to
// yet (itself excluded). The sender lists count - 1 peers, entries 0 to
// count - 2. A table that is not whole, counts more players than the
// protocol holds, names a player it cannot have, lists a player or an
// address twice, or holds a host text without its end, is refused before
// anything is dialled: it leaves nothing behind.
bool TCP::PeerTableValid(const PAQUET* p, int32_t* listed) const {
  if (p->len != NET_PEER_TABLE_SIZE) return false;
  int32_t count = 0;
  memcpy(&count, p->data, 4);
  if (count < 1 || count > NET_MAX_CONNEXIONS) return false;
  *listed = count - 1;
  auto number_of = [p](int e) {
    int32_t number = 0;
    memcpy(&number, p->data + NET_PEER_NUMBERS_AT + 4 * e, 4);
    return number;
  };
  auto host_of = [p](int e) {
    return reinterpret_cast<const char*>(p->data + NET_PEER_HOSTS_AT + NET_PEER_HOST_SIZE * e);
  };
  for (int e = 0; e < *listed; e++) {
    const int32_t number = number_of(e);
    const size_t len = strnlen(host_of(e), NET_PEER_HOST_SIZE);
    if (!IsPlayer(number) || number >= count || len == 0 || len == NET_PEER_HOST_SIZE) return false;
    // Each player is listed once, each at its own address.
    for (int k = 0; k < e; k++)
      if (number_of(k) == number || strcmp(host_of(k), host_of(e)) == 0) return false;
  }
  return true;
}

void TCP::OnPeerTable(const PAQUET* p) {
  int32_t listed = 0;
  if (!peer_mode || !PeerTableValid(p, &listed)) return;
  for (int e = 0; e < listed && nb_connexions < max_connections; e++) {
    int32_t number = 0;
    memcpy(&number, p->data + NET_PEER_NUMBERS_AT + 4 * e, 4);
    if (number == own_number) continue;
    bool linked = false;
    for (int i = 0; i < nb_connexions; i++)
      if (connexions[i].remote_number == number) linked = true;
    if (linked) continue;
    char host[NET_PEER_HOST_SIZE];
    memcpy(host, p->data + NET_PEER_HOSTS_AT + NET_PEER_HOST_SIZE * e, NET_PEER_HOST_SIZE);
    sockaddr_in a{};
    int s = Dial(host, &a);
    if (s < 0) continue;
    int k = nb_connexions;
    AddConnexion(s, a, host);
    connexions[k].remote_number = number;
    connexions[k].local_number = own_number;
    int32_t relogin[2] = {number, own_number};
    AddDatas(k, NET_RE_LOGIN, relogin, nullptr, 8);
  }
  if (IsPlayer(own_number)) names[own_number].status = 1;
}

bool TCP::Dispatch(PAQUET* p) {
  int j = p->connexion;
  if (!qor::in_range(j, NET_MAX_CONNEXIONS)) return true;
  Connexion& c = connexions[j];
  int32_t a = 0, b = 0;
  char text[NET_IP_SIZE];
  if (p->type != NET_WAIT_MESSAGE && !is_server) wait_mark = 0;
  // A link that has not logged in yet may only log in (or re-login after a
  // migration) and leave; nothing else it sends is relayed or believed.
  if (j < nb_connexions && c.remote_number == -1 && p->type != NET_LOGIN && p->type != NET_RE_LOGIN &&
      p->type != NET_LOGOUT)
    return true;
  switch (p->type) {
    case NET_LOGIN:
      if ((is_server || peer_mode) && j < nb_connexions) OnLogin(j);
      return true;
    case NET_MSG_DATAS_CSC:
      if (is_server && !peer_mode) QueueAll(NET_MSG, p->data, p->tag, p->len, j);
      return Deliver(p, 0, c.remote_number);
    case NET_SERVER_MIGRATED_HERE:
      if (is_server || peer_mode) return true;
      ReadText(p, 0, text, sizeof text);
      BecomeServer(text);
      return true;
    case NET_LOGOUT:
      Departure(j, p);
      // The name a request waited for may have been the departed player's.
      AnswerNameRequests();
      return true;
    case NET_NEWSERVER:
      if (is_server || peer_mode) return true;
      // A follower takes the number below its own, and player 1 is the one
      // that becomes the server: only numbers 2 and above follow. Another
      // NEWSERVER (a server that repeats it, a client not logged in yet)
      // is dropped, so the number stays a player's; when it stands for the
      // loss of the link, this client has no server left.
      if (LinkNumber() < 2) {
        if (c.sock < 0) server_lost = 1;
        return true;
      }
      ReadText(p, 0, text, sizeof text);
      FollowNewServer(text);
      return true;
    case NET_RE_LOGIN:
      if (!ReadInt(p, 0, &a) || !ReadInt(p, 4, &b) || !IsPlayer(b) || j >= nb_connexions) return true;
      if (a == -1) a = own_number;
      if (!IsPlayer(a)) return true;
      c.local_number = a;
      c.remote_number = b;
      {
        int32_t numbers[2] = {b, a};
        AddDatas(j, NET_GETSET_CONNECTION_NUMBER, numbers, nullptr, 8);
      }
      names[b].status = 1;
      // The address follows the number the player keeps, not the order in
      // which the links were accepted.
      if (is_server && !peer_mode) qor::str_copy(ip_strings[b], c.host);
      return true;
    case NET_GETSET_CONNECTION_NUMBER:
      if (is_server || !ReadInt(p, 0, &a) || !ReadInt(p, 4, &b) || !IsPlayer(a) || !IsPlayer(b)) return true;
      if (peer_mode) {
        // Each link keeps its own numbers.
        c.client_number = a;
        c.local_number = a;
        c.remote_number = b;
      } else {
        connexions[0].client_number = a;
        connexions[0].local_number = a;
        connexions[0].remote_number = b;
      }
      own_number = a;
      logged_in = 1;
      return true;
    case NET_GETSET_NAME:
      if (!ReadInt(p, 0, &a) || !IsPlayer(a)) return true;
      TagName(p, names[a].name, sizeof names[a].name);
      names[a].status = 1;
      if (is_server) QueueAll(NET_GETSET_NAME, p->data, p->tag, p->len, j);
      AnswerNameRequests();
      return true;
    case NET_GETSET_NUMBER_OF_CONNECTED:
      if (is_server || !ReadInt(p, 0, &a) || a < 0 || a > NET_MAX_CONNEXIONS) return true;
      nb_players = a;
      all_connected = 0;
      names_wanted = true;
      return true;
    case NET_REQUEST_NAMES:
      if (!is_server) return true;
      c.names_asked = c.asked_before = true;
      AnswerNameRequests();
      return true;
    case NET_MSGTO:
      if (!is_server || !ReadInt(p, 0, &a)) return true;
      for (int i = 0; i < nb_connexions; i++)
        if (connexions[i].remote_number == a) {
          AddDatas(i, NET_MSG, p->data + 4, p->tag, p->len - 4);
          break;
        }
      return true;
    case NET_GETSET_CONNECTIONS:
      OnPeerTable(p);
      return true;
    case NET_DATAS:
    case NET_MSG:
      return Deliver(p, 0, c.remote_number);
    case NET_ALL_CONNECTED:
      // Before its number a client has no player to be connected as. The
      // server sends ALL_CONNECTED to everybody when it answers one
      // player's request, and it may reach a newcomer before the answer to
      // its own: a client that misses a name keeps asking, and counts
      // itself connected with the ALL_CONNECTED after its names, so that
      // from then on it finds every player's number by name.
      if (is_server || !logged_in || !NamesKnown()) return true;
      all_connected = 1;
      names_wanted = false;
      return true;
    case NET_GETSET_STATUS:
      if (!ReadInt(p, 0, &a) || !IsPlayer(a)) return true;
      names[a].status = 1;
      if (is_server) {
        QueueAll(NET_GETSET_STATUS, &a, nullptr, 4, j);
        QueueInt(j, NET_GETSET_STATUS, own_number);
      }
      return true;
    case NET_DISABLING:
      if (!ReadInt(p, 0, &a) || a == -1 || !IsPlayer(a)) return true;
      qor::str_copy(names[a].name, "Disabled");
      if (a < nb_players) ShiftNames(a);
      if (is_server && !peer_mode) QueueAll(NET_DISABLING, p->data, nullptr, 4);
      return true;
    case NET_WAIT_MESSAGE:
      if (!is_server) return true;
      // Every client that re-logs in after a migration sends one; the count
      // waits for as many as there are clients, not for the links that
      // happen to be open yet, as the others may still be dialling.
      // Everybody then learns the addresses under the numbers kept, and the
      // new server counts itself connected too.
      if (++wait_mark >= nb_connexions && nb_connexions >= nb_players - 1) {
        SendIPs();
        QueueAll(NET_ALL_CONNECTED, nullptr, nullptr, 0);
        all_connected = 1;
        wait_mark = 0;
      }
      return true;
    case NET_MSG_EXCEPT:
      if (!is_server || !ReadInt(p, 0, &a)) return true;
      for (int i = 0; i < nb_connexions; i++)
        if (connexions[i].remote_number != a) AddDatas(i, NET_MSG, p->data + 4, p->tag, p->len - 4);
      if (a == 0) return true;
      return Deliver(p, 4, c.remote_number);
    case NET_IP:
      if (!ReadInt(p, 0, &a) || !IsPlayer(a)) return true;
      ReadText(p, 4, ip_strings[a], NET_IP_SIZE);
      return true;
    default:
      return true;
  }
}
