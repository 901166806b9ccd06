// Network slots: opening a server or a client on a slot, closing it, the
// waits on the network, the queries of the players and the local address,
// and the companions "netsynchro", "join" and "waitMS".
#include <cstring>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/builtin_kit.h"

namespace qor::netb {
namespace {

NetSlot g_slots[NET_SLOTS];
char g_network_name[64] = "SNET";
int g_protocol = 0;      // protocole_tcp_script
float g_accelerator = 0;  // of "netsynchro"

void on_migrated(int) {}

// Opens the slot as a server (null host) or as a client of host; 0 once
// the endpoint is connected and every player is known, -1 when it could not
// start or the wait ran out (the slot is then closed).
int32_t open_slot(Program* p, int port, const char* host) {
  g_accelerator = 0;
  NetSlot* s = program_slot(p);
  if (!s || port <= 0 || port > 65535) return -1;
  if (s->in_use) close_slot(*s);
  const NetScriptSettings& cfg = net_script_settings();
  s->in_use = true;
  s->snet = std::make_unique<TCP>();
  TCP& t = *s->snet;
  t.settings = cfg.tcp;
  t.settings.port = static_cast<uint16_t>(port);
  t.Reset();
  t.slot = static_cast<int32_t>(s - g_slots);
  t.on_data_slot = SNET_NewMessageIncoming;
  t.on_migrated_slot = on_migrated;
  t.SetProtocol(g_protocol);
  bool ok = t.Init(host);
  if (ok && host) ok = t.WaitProcessed(cfg.wait_ms, [&t] { return t.logged_in.load() != 0; });
  if (ok) ok = t.SetName(g_network_name);
  if (ok) ok = t.WaitProcessed(cfg.wait_ms, [&t] { return t.all_connected.load() != 0; });
  if (!ok) {
    close_slot(*s);
    return -1;
  }
  return 0;
}

int32_t script_server(Variable* v, Program* p) { return open_slot(p, v[0].value_int, nullptr); }

int32_t script_client(Variable* v, Program* p) {
  if (!v[1].text || !v[1].text[0]) return -1;
  char host[NET_HOST_SIZE];
  qor::str_copy(host, sizeof host, v[1].text);
  return open_slot(p, v[0].value_int, host);
}

int32_t script_protocol(Variable* v, Program*) {
  if (v[0].value_int == 0 || v[0].value_int == 1) g_protocol = v[0].value_int;
  return 0;
}

int32_t script_netname(Variable* v, Program* p) {
  if (in_use(p) && v[0].text) qor::str_copy(g_network_name, sizeof g_network_name, v[0].text);
  return 0;
}

int32_t script_close(Variable*, Program* p) {
  NetSlot* s = program_slot(p);
  if (s && s->in_use) close_slot(*s);
  return 0;
}

int32_t script_wait(Variable*, Program* p) {
  TCP* t = in_use(p);
  if (!t) return 0;
  t->WaitSendPhase(net_script_settings().wait_ms, [t] {
    return t->send_list.count == 0 || t->server_lost || t->nb_players < 2;
  });
  return 0;
}

int32_t script_synchro(Variable*, Program*) {
  g_accelerator += LEVELEDIT_TIME_DT;
  if (g_accelerator > 1.0f) {
    g_accelerator -= 1.0f;
    return 1;
  }
  return 0;
}

int32_t script_snetnb(Variable*, Program* p) {
  NetSlot* s = program_slot(p);
  if (!s || !s->snet || s->snet->server_lost) return 0;
  return s->snet->nb_players;
}

// The oldest event; after a change of server the packets that came with it
// are handled first.
int32_t script_check(Variable*, Program* p) {
  TCP* t = in_use(p);
  if (!t) return -1;
  int code = t->TakeEvent();
  if (code == NET_EVENT_SERVER_CHANGED || code == NET_EVENT_BECAME_SERVER)
    t->WaitProcessed(net_script_settings().wait_ms, [t] { return t->recv_list.count == 0; });
  return code;
}

int32_t script_getipstr(Variable* v, Program* p) {
  TCP* t = in_use(p);
  if (!t) return -1;
  Variable* var = qor::rt::find_text_var(qor::rt::calling_function(p), v[1].text);
  if (!var) return -1;
  char ip[NET_IP_SIZE];
  t->GetIPString(v[0].value_int, ip, sizeof ip);
  qor::rt::set_text(qor::rt::text_out(*var), ip);
  return 1;
}

int32_t script_netok(Variable*, Program* p) {
  NetSlot* s = program_slot(p);
  return s && s->snet && s->snet->AllClientsConnected() ? 1 : 0;
}

void local_ip(char* out, size_t cap) { NetLocalIP(net_script_settings().tcp.local_address, out, cap); }

int32_t script_netgetip(Variable* v, Program*) {
  char ip[NET_HOST_SIZE];
  local_ip(ip, sizeof ip);
  qor::rt::set_text(qor::rt::text_out(v[0]), ip);
  return 0;
}

int32_t script_netmask(Variable* v, Program*) {
  char ip[NET_HOST_SIZE];
  local_ip(ip, sizeof ip);
  qor::rt::set_text(qor::rt::text_out(v[0]), NetSubnetMask(ip));
  return 0;
}

int32_t script_join(Variable*, Program* p) {
  if (!p) return 1;
  for (const auto& busy : p->parallel_slots)
    if (busy.load()) return 0;
  return 1;
}

constexpr int WAIT_MS_MAX = 3600 * 1000;

// The pause ends early when the running call is asked to end (a watchdog,
// the player closing), so a long wait never holds the script up.
int32_t script_sleep(Variable* v) {
  int ms = v[0].value_int;
  if (ms > 0) ScriptPauseUnlessInterrupted(ms < WAIT_MS_MAX ? ms : WAIT_MS_MAX);
  return 0;
}

}  // namespace

NetSlot& slot_of(int n) { return g_slots[n]; }

NetSlot* program_slot(Program* p) {
  int n = p ? p->net_slot : 0;
  return qor::in_range(n, NET_SLOTS) ? &g_slots[n] : nullptr;
}

TCP* in_use(Program* p) {
  NetSlot* s = program_slot(p);
  return s && s->in_use ? s->snet.get() : nullptr;
}

char* network_name() { return g_network_name; }

void close_slot(NetSlot& s) {
  s.in_use = false;
  if (s.snet) {
    s.snet->Migration();
    s.snet->Free();
    s.snet.reset();
  }
  std::lock_guard<std::mutex> lock(s.lock);
  s.queue.clear();
}

int bind_slots() {
  using Row = qor::registry::BuiltinRow<ProgramCallback>;
  static constexpr Row kRows[] = {
      {"netserver", script_server},   {"netconnect", script_client}, {"netprotocol", script_protocol},
      {"netname", script_netname},    {"netclose", script_close},    {"netwait", script_wait},
      {"netsynchro", script_synchro}, {"netnb", script_snetnb},      {"netcheck", script_check},
      {"netipstr", script_getipstr},  {"netok", script_netok},       {"netIP", script_netgetip},
      {"netmask", script_netmask},    {"join", script_join},
  };
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  bound += qor::registry::bind_builtin("waitMS", qor::registry_rows::as_int<script_sleep>) ? 1 : 0;
  return bound;
}

void close_all_slots() {
  for (NetSlot& s : g_slots)
    if (s.in_use || s.snet) close_slot(s);
}

}  // namespace qor::netb
