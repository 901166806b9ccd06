#pragma once
// Shared state of the networking built-ins: the eight network slots, the
// player name every message carries, and the variant of the next
// connection.
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "net/builtins/net_builtins.h"
#include "script/compiler/program.h"

namespace qor::netb {

// One received script message: its header and the value bytes that came.
struct Pok {
  uint32_t kind = 0;
  uint32_t count = 0;
  char name[SNET_NAME_SIZE] = {};
  int32_t value_len = 0;
  uint8_t value[SNET_VALUE_MAX];
};

struct NetSlot {
  std::unique_ptr<TCP> snet;
  bool in_use = false;  // TAG_SNET; script side only
  std::mutex lock;      // guards queue (the network thread appends)
  std::condition_variable queued;
  std::list<Pok> queue;  // an empty list allocates nothing
};

NetSlot& slot_of(int n);
// The slot the program runs on; null when its number lies outside 0..7.
NetSlot* program_slot(Program* p);
// The slot's endpoint when the slot is in use, else null.
TCP* in_use(Program* p);
// sNETWORKNAME: the local player name and the tag of every message.
char* network_name();

// Closes the slot: departure, thread stopped, messages dropped.
void close_slot(NetSlot& s);
void close_all_slots();

// The variable's text becomes block (size bytes, malloc'd, one more byte
// holding a NUL); its former own block is freed.
void adopt_text(Variable& v, char* block, int32_t size);

// Each unit binds its own registry rows; the count bound.
int bind_slots();
int bind_messaging();
int bind_broadcast();
int bind_web();
int bind_object_buffers();
// Empties the 1,024 text slots of the object buffers (a script starts).
void clear_buffer_slots();
void stop_broadcast();

}  // namespace qor::netb
