#include <cstdlib>

#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "scene/scene_run.h"

NetScriptSettings& net_script_settings() {
  static NetScriptSettings s;
  return s;
}

namespace qor::netb {

// The block holds size bytes and a terminator after them. The variable's
// length is the size: reads of the text (buffer words, sends) stay within
// the bytes the block was given, and the terminator is there only for the
// text built-ins. An empty block still owns its one byte.
void adopt_text(Variable& v, char* block, int32_t size) {
  if (v.text && v.text != block && v.length > 0 && !v.shared_text) free(v.text);
  v.text = block;
  v.length = block ? (size > 0 ? size : 1) : 0;
  v.shared_text = 0;
}

}  // namespace qor::netb

int NetBuiltinsInstall() {
  int bound = qor::netb::bind_slots() + qor::netb::bind_messaging() + qor::netb::bind_broadcast() + qor::netb::bind_web() +
         qor::netb::bind_object_buffers();
  script_network_hooks.start = qor::netb::clear_buffer_slots;
  return bound;
}

void NetBuiltinsShutdown() {
  qor::netb::close_all_slots();
  qor::netb::stop_broadcast();
}
