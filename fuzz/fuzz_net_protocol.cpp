// Packets from peers dispatched by an endpoint that is not started, as a
// server or as a client (first byte) of three links. Whatever the packets
// say, the tables stay in bounds and their texts NUL-terminated. Packets
// that would dial the address they carry (migration) are left out: a fuzzer
// opens no connection.
#include <cstdint>
#include <cstring>

#include "net/tcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TCP* t = new TCP;
  t->Reset();
  t->is_server = data[0] & 1;
  t->listen_sock = 1 << 20;  // never a real socket: a migration opens none
  for (PlayerName& n : t->names) memcpy(n.name, "UNKNOWN", 8);
  t->nb_players = 4;
  t->nb_connexions = 3;
  for (int i = 0; i < 3; i++) t->connexions[i].remote_number = i + 1;
  size_t at = 1;
  for (int guard = 0; guard < 1000 && at < size; guard++) {
    PAQUET* p = new PAQUET;
    size_t used = 0;
    FrameResult r = DecodeFrame(data + at, size - at, p, &used);
    if (r != FrameResult::Frame) {
      delete p;
      if (r != FrameResult::KeepAlive) break;
      at += used;
      continue;
    }
    at += used;
    p->connexion = static_cast<int16_t>(p->tag[7] & 3);
    if (p->type == NET_SERVER_MIGRATED_HERE || p->type == NET_NEWSERVER) {
      delete p;
      continue;
    }
    std::lock_guard<std::recursive_mutex> tables(t->tables);
    std::lock_guard<std::mutex> recv(t->recv_list.busy);
    t->recv_list.Append(p);
    t->Dispatch(p);
    if (t->recv_list.Contains(p)) t->recv_list.Remove(p);
    if (t->nb_players < 0 || t->nb_players > NET_MAX_CONNEXIONS) __builtin_trap();
    if (t->nb_connexions < 0 || t->nb_connexions > NET_MAX_CONNEXIONS) __builtin_trap();
  }
  for (int i = 0; i < NET_MAX_CONNEXIONS; i++) {
    if (strnlen(t->ip_strings[i], NET_IP_SIZE) >= size_t(NET_IP_SIZE)) __builtin_trap();
    if (strnlen(t->names[i].name, NET_NAME_SIZE) >= size_t(NET_NAME_SIZE)) __builtin_trap();
  }
  t->listen_sock = -1;
  t->ClearLists();
  return 0;
}
