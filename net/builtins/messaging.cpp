// Script messages: a named script value in a 24-byte header and at most
// 2,048 value bytes, queued per slot on arrival and taken by name and kind;
// large transfers in 2,048-byte chunks, one at a time for the whole
// program.
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/checked.h"
#include "foundation/textbuf.h"
#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "script/runtime/registry.h"
#include "script/runtime/builtin_kit.h"

namespace qor::netb {
namespace {

constexpr int LARGE_DONE = -666;
constexpr int LARGE_IDLE = -1;

// The one large transfer being received (temporary_large_buffer ...).
struct Large {
  std::mutex lock;
  std::vector<uint8_t> buffer;
  int32_t size = 0;
  int32_t pos = LARGE_IDLE;
};
Large g_large;

// A message in the wire layout.
struct Message {
  uint8_t bytes[SNET_MESSAGE_MAX] = {};
  int len = SNET_HEADER;
  void header(uint32_t kind, uint32_t count, const char* name) {
    memcpy(bytes, &kind, 4);
    memcpy(bytes + 4, &count, 4);
    if (name) memcpy(bytes + 8, name, strnlen(name, SNET_NAME_SIZE - 1));
  }
  uint8_t* value() { return bytes + SNET_HEADER; }
};

int32_t structure_size(Program* p, const Variable& v) {
  Program* owner = p;
  if (Fonction* f = qor::rt::calling_function(p)) owner = f->program ? f->program : p;
  if (!owner || !qor::in_range(v.structure, owner->nstructures)) return 0;
  return owner->structures[v.structure].size;
}

// The value bytes of a variable: kind, count and bytes by its type; false
// when nb lies outside what the variable holds or the value would not fit
// one message.
bool build(Program* p, Variable& v, int nb, const char* name, Message& m) {
  auto put = [&m](uint32_t kind, uint32_t count, const void* src, int64_t n, const char* nm) {
    if (n < 0 || n > SNET_VALUE_MAX) return false;
    m.header(kind, count, nm);
    if (n) memcpy(m.value(), src, static_cast<size_t>(n));
    m.len = SNET_HEADER + static_cast<int>(n);
    return true;
  };
  switch (v.type) {
    case VAR_FLOAT:
      return put(SNET_FLOAT, 1, &v.value_float, 4, name);
    case VAR_TEXT: {
      // The text whole, its end counted (the message was cleared).
      if (!v.text) return false;
      int32_t n = qor::rt::text_length(v.text, qor::rt::text_capacity(v));
      if (!put(SNET_STRING, static_cast<uint32_t>(n + 1), v.text, n, name) || n + 1 > SNET_VALUE_MAX) return false;
      m.len++;
      return true;
    }
    case VAR_INT_ARRAY:
    case VAR_FLOAT_ARRAY: {
      if (nb < 0 || nb > qor::rt::array_elements(v)) return false;
      const void* src = v.type == VAR_INT_ARRAY ? static_cast<const void*>(v.data_int) : v.data_float;
      if (!src && nb) return false;
      return put(v.type == VAR_INT_ARRAY ? SNET_INTS : SNET_FLOATS, static_cast<uint32_t>(nb), src, 4LL * nb, name);
    }
    case VAR_STRUCT: {
      int64_t n = static_cast<int64_t>(nb) * structure_size(p, v);
      if (nb < 0 || n > v.length || (!v.data_int && n)) return false;
      return put(SNET_STRUCTS, static_cast<uint32_t>(nb), v.data_int, n, name);
    }
    default:
      return put(SNET_INT, 1, &v.value_int, 4, name);
  }
}

// Sends the message to everybody (to < 0 ... as the caller says) or to one
// player.
bool send(TCP& t, bool all, int to, const Message& m) {
  return all ? t.SendToAll(m.bytes, network_name(), m.len) : t.SendTo(to, m.bytes, network_name(), m.len);
}

int32_t send_var(Program* p, bool all, int to, const char* name, const char* var_name, int nb) {
  TCP* t = in_use(p);
  if (!t) return 0;
  Variable* v = qor::rt::find_var(qor::rt::calling_function(p), var_name);
  if (!v) return -1;
  Message m;
  if (!build(p, *v, nb, name, m)) return -1;
  send(*t, all, to, m);
  return 0;
}

// nb bytes of a text as a text message.
int32_t send_str(Program* p, bool all, int to, const char* name, const char* var_name, int nb) {
  TCP* t = in_use(p);
  if (!t) return 0;
  Variable* v = qor::rt::find_text_var(qor::rt::calling_function(p), var_name);
  if (!v || nb < 0 || nb > qor::rt::text_capacity(*v) || nb > SNET_VALUE_MAX) return -1;
  Message m;
  m.header(SNET_STRING, static_cast<uint32_t>(nb), name);
  memcpy(m.value(), v->text, static_cast<size_t>(nb));
  m.len = SNET_HEADER + nb;
  send(*t, all, to, m);
  return 0;
}

int32_t script_send(Variable* a, Program* p) { return send_var(p, true, 0, a[0].text, a[1].text, a[2].value_int); }
int32_t script_sendto(Variable* a, Program* p) {
  return send_var(p, false, a[0].value_int, a[1].text, a[2].text, a[3].value_int);
}
int32_t script_send_str(Variable* a, Program* p) { return send_str(p, true, 0, a[0].text, a[1].text, a[2].value_int); }
int32_t script_sendto_str(Variable* a, Program* p) {
  return send_str(p, false, a[0].value_int, a[1].text, a[2].text, a[3].value_int);
}

uint32_t kind_of(const Variable& v) {
  switch (v.type) {
    case VAR_FLOAT: return SNET_FLOAT;
    case VAR_TEXT: return SNET_STRING;
    case VAR_INT_ARRAY: return SNET_INTS;
    case VAR_FLOAT_ARRAY: return SNET_FLOATS;
    case VAR_STRUCT: return SNET_STRUCTS;
    default: return SNET_INT;
  }
}

int64_t least(int64_t a, int64_t b) { return a < b ? a : b; }

// Copies a message into the variable: never more than came, than 2,048
// bytes, or than the variable holds.
void copy_into(Program* p, Variable& v, const Pok& m) {
  int64_t came = m.value_len;
  switch (m.kind) {
    case SNET_INT:
    case SNET_FLOAT: {
      uint8_t word[4] = {};
      memcpy(word, m.value, static_cast<size_t>(least(came, 4)));
      memcpy(m.kind == SNET_INT ? static_cast<void*>(&v.value_int) : &v.value_float, word, 4);
      break;
    }
    case SNET_INTS:
    case SNET_FLOATS: {
      void* dst = m.kind == SNET_INTS ? static_cast<void*>(v.data_int) : v.data_float;
      int64_t n = least(least(4LL * m.count, came), 4 * qor::rt::array_elements(v));
      if (dst && n > 0) memcpy(dst, m.value, static_cast<size_t>(n));
      break;
    }
    case SNET_STRING:
      qor::rt::set_text(qor::rt::text_out(v), reinterpret_cast<const char*>(m.value),
                        static_cast<size_t>(least(m.count, came)));
      break;
    case SNET_STRUCTS: {
      int64_t n = least(least(static_cast<int64_t>(m.count) * structure_size(p, v), came), v.length);
      if (v.data_int && n > 0) memcpy(v.data_int, m.value, static_cast<size_t>(n));
      break;
    }
    default:
      break;
  }
}

// The oldest queued message of that name whose kind fits the variable
// (only text for the text form).
int32_t recv(Program* p, const char* name, const char* var_name, bool text_only) {
  TCP* t = in_use(p);
  if (!t || !name) return -1;
  Fonction* f = qor::rt::calling_function(p);
  Variable* v = text_only ? qor::rt::find_text_var(f, var_name) : qor::rt::find_var(f, var_name);
  if (!v) return -1;
  uint32_t kind = text_only ? SNET_STRING : kind_of(*v);
  NetSlot& s = *program_slot(p);
  std::lock_guard<std::mutex> lock(s.lock);
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (it->kind != kind || strncmp(it->name, name, SNET_NAME_SIZE - 1) != 0) continue;
    copy_into(p, *v, *it);
    s.queue.erase(it);
    return 0;
  }
  return -1;
}

int32_t script_recv(Variable* a, Program* p) { return recv(p, a[0].text, a[1].text, false); }
int32_t script_recv_str(Variable* a, Program* p) { return recv(p, a[0].text, a[1].text, true); }

// A start message, then chunks of 2,048 bytes; the last is shorter (empty
// when the size is a multiple of 2,048) and marks the end.
int32_t script_sendlarge(Variable* a, Program* p) {
  TCP* t = in_use(p);
  if (!t) return 0;
  Variable* v = qor::rt::find_text_var(qor::rt::calling_function(p), a[1].text);
  int32_t size = a[2].value_int;
  if (!v || size < 0 || size > qor::rt::text_capacity(*v) || size > SNET_LARGE_MAX) return -1;
  bool all = a[0].value_int < 0;
  int to = a[0].value_int;
  Message start;
  start.header(SNET_LARGEINIT, static_cast<uint32_t>(size), "LARGEINIT");
  send(*t, all, to, start);
  for (int32_t k = 0; k <= size / SNET_VALUE_MAX; k++) {
    int32_t at = k * SNET_VALUE_MAX;
    int32_t n = size - at > SNET_VALUE_MAX ? SNET_VALUE_MAX : size - at;
    Message chunk;
    chunk.header(SNET_LARGE, static_cast<uint32_t>(n), "LARGE");
    memcpy(chunk.value(), v->text + at, static_cast<size_t>(n));
    chunk.len = SNET_MESSAGE_MAX;
    send(*t, all, to, chunk);
  }
  return 0;
}

int32_t script_getlargesize(Variable*, Program*) {
  std::lock_guard<std::mutex> lock(g_large.lock);
  if (g_large.pos != LARGE_DONE) return -1;
  g_large.pos = LARGE_IDLE;
  return g_large.size;
}

int32_t script_getlargedata(Variable* a, Program* p) {
  Variable* v = qor::rt::find_text_var(qor::rt::calling_function(p), a[0].text);
  if (!v) return -1;
  qor::rt::TextOut out = qor::rt::text_out(*v);
  if (!out.ok()) return -1;
  std::lock_guard<std::mutex> lock(g_large.lock);
  int64_t n = least(least(a[1].value_int, out.cap), static_cast<int64_t>(g_large.buffer.size()));
  if (n > 0) memcpy(out.s, g_large.buffer.data(), static_cast<size_t>(n));
  return 0;
}

// A start message: a new buffer of the announced size, refused past 16 MiB.
void large_reset();

void large_start(uint32_t count) {
  large_reset();
  if (count > static_cast<uint32_t>(SNET_LARGE_MAX)) return;
  std::lock_guard<std::mutex> lock(g_large.lock);
  g_large.buffer.assign(count, 0);
  g_large.size = static_cast<int32_t>(count);
  g_large.pos = 0;
}

// A chunk: written at its place, never past the announced size; a chunk
// with no transfer under way is ignored.
void large_chunk(uint32_t count, const uint8_t* value, int32_t came) {
  std::lock_guard<std::mutex> lock(g_large.lock);
  if (g_large.pos < 0) return;
  int64_t at = static_cast<int64_t>(g_large.pos) * SNET_VALUE_MAX;
  int64_t n = least(least(count, SNET_VALUE_MAX), came);
  n = least(n, g_large.size - at);
  if (n > 0) memcpy(g_large.buffer.data() + at, value, static_cast<size_t>(n));
  if (count == SNET_VALUE_MAX && at + SNET_VALUE_MAX <= g_large.size) g_large.pos++;
  else g_large.pos = LARGE_DONE;
}

void large_reset() {
  std::lock_guard<std::mutex> lock(g_large.lock);
  g_large.buffer.clear();
  g_large.buffer.shrink_to_fit();
  g_large.size = 0;
  g_large.pos = LARGE_IDLE;
}

}  // namespace

int bind_messaging() {
  using Row = qor::registry::BuiltinRow<ProgramCallback>;
  static constexpr Row kRows[] = {
      {"netsend", script_send},         {"netsendto", script_sendto},
      {"netsendStr", script_send_str},  {"netsendtoStr", script_sendto_str},
      {"netrecv", script_recv},         {"netrecvStr", script_recv_str},
      {"netsendlarge", script_sendlarge}, {"netgetlargesize", script_getlargesize},
      {"netgetlargedata", script_getlargedata},
  };
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  return bound;
}

}  // namespace qor::netb

bool SNET_NewMessageIncoming(RecvData* d, int slot) {
  using namespace qor::netb;
  if (!d || d->size < SNET_HEADER || !qor::in_range(slot, NET_SLOTS)) return true;
  uint32_t kind, count;
  memcpy(&kind, d->data, 4);
  memcpy(&count, d->data + 4, 4);
  int32_t came = d->size - SNET_HEADER;
  if (came > SNET_VALUE_MAX) came = SNET_VALUE_MAX;
  if (kind == SNET_LARGEINIT) {
    large_start(count);
    return true;
  }
  if (kind == SNET_LARGE) {
    large_chunk(count, d->data + SNET_HEADER, came);
    return true;
  }
  Pok m;
  m.kind = kind;
  m.count = count;
  memcpy(m.name, d->data + 8, SNET_NAME_SIZE - 1);
  m.value_len = came;
  memcpy(m.value, d->data + SNET_HEADER, static_cast<size_t>(came));
  NetSlot& s = slot_of(slot);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.queue.push_back(m);
  }
  s.queued.notify_all();
  return true;
}

bool SnetWaitQueued(int slot, int n, int ms) {
  if (!qor::in_range(slot, NET_SLOTS)) return false;
  qor::netb::NetSlot& s = qor::netb::slot_of(slot);
  std::unique_lock<std::mutex> lock(s.lock);
  return s.queued.wait_for(lock, std::chrono::milliseconds(ms), [&] { return static_cast<int>(s.queue.size()) >= n; });
}

int SnetQueued(int slot) {
  if (!qor::in_range(slot, NET_SLOTS)) return 0;
  qor::netb::NetSlot& s = qor::netb::slot_of(slot);
  std::lock_guard<std::mutex> lock(s.lock);
  return static_cast<int>(s.queue.size());
}

void SnetClearReceived() {
  for (int k = 0; k < NET_SLOTS; k++) {
    qor::netb::NetSlot& s = qor::netb::slot_of(k);
    std::lock_guard<std::mutex> lock(s.lock);
    s.queue.clear();
  }
  qor::netb::large_reset();
}
