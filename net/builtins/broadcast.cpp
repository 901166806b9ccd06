// The built-ins of the LAN announcements: one broadcaster and one listener
// for the whole program.
#include "foundation/firstuse.h"
#include "foundation/textbuf.h"
#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "script/runtime/registry.h"
#include "script/runtime/builtin_kit.h"

namespace qor::netb {
namespace {

// Each object (some 9 KB) is made by the first built-in that uses it; a
// script that announces nothing never touches its pages.
qor::FirstUse<UDP> g_broadcasting;
qor::FirstUse<UDP> g_client;

UDP& broadcasting() { return g_broadcasting.get(); }
UDP& broadcast_client() { return g_client.get(); }

// Stops the object, takes the present settings (its thread is joined, so
// nothing reads them meanwhile) and starts it again.
void start(UDP& u, const char* how) {
  u.Free();
  u.settings = net_script_settings().udp;
  u.Init(how);
}

int32_t script_netbroadcast(Variable*, Program*) {
  start(broadcasting(), "INIT");
  return 0;
}

int32_t script_netbroadcast_setname(Variable* v, Program*) {
  if (v[0].text) broadcasting().SetName(v[0].text);
  return 0;
}

int32_t script_netbroadcastclient(Variable*, Program*) {
  start(broadcast_client(), "GET");
  return 0;
}

int32_t script_netbroadcastend(Variable*, Program*) {
  broadcasting().Free();
  return 0;
}

int32_t script_netbroadcastclientend(Variable*, Program*) {
  broadcast_client().Free();
  return 0;
}

int32_t script_netgetbroadcast(Variable* v, Program*) {
  char ip[64];
  if (broadcast_client().Ok(ip, sizeof ip)) qor::rt::set_text(qor::rt::text_out(v[0]), ip);
  return 0;
}

// The table, 16 bytes an entry, into the named variable as far as it holds.
int32_t copy_list(Program* p, const char* var_name, bool names) {
  Variable* var = qor::rt::find_text_var(qor::rt::calling_function(p), var_name);
  if (!var) return -1;
  qor::rt::TextOut out = qor::rt::text_out(*var);
  if (!out.ok()) return -1;
  UDP& c = broadcast_client();
  size_t cap = static_cast<size_t>(out.cap);
  return names ? c.ListNames(out.s, cap) : c.List(out.s, cap);
}

int32_t script_netgetallbroadcast(Variable* v, Program* p) { return copy_list(p, v[0].text, false); }
int32_t script_netgetallbroadcast_names(Variable* v, Program* p) { return copy_list(p, v[0].text, true); }

}  // namespace

int bind_broadcast() {
  using Row = qor::registry::BuiltinRow<ProgramCallback>;
  static constexpr Row kRows[] = {
      {"netbroadcast", script_netbroadcast},
      {"netbroadcastsetname", script_netbroadcast_setname},
      {"netbroadcastclient", script_netbroadcastclient},
      {"netbroadcastend", script_netbroadcastend},
      {"netbroadcastclientend", script_netbroadcastclientend},
      {"netbroadcastget", script_netgetbroadcast},
      {"netbroadcastgetlist", script_netgetallbroadcast},
      {"netbroadcastgetlistnames", script_netgetallbroadcast_names},
  };
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  return bound;
}

// Only what a built-in made has anything to stop.
void stop_broadcast() {
  for (const qor::FirstUse<UDP>* u : {&g_broadcasting, &g_client})
    if (UDP* made = u->made()) made->Free();
}

}  // namespace qor::netb
