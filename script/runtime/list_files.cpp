// The script linked lists saved to and read from a script file.
#include <new>

#include "script/runtime/builtins.h"
#include "script/runtime/linked_lists.h"

using namespace qor::rt;

bool write_linked_lists(ByteOut& out) {
  out.put(static_cast<int32_t>(LINKED_LIST_SLOTS));
  for (LinkedListSlot& s : LinkedLists) {
    int32_t lists = s.lists ? s.count : 0;
    out.put(lists);
    for (int32_t j = 0; j < lists; j++) {
      CList<int>& l = s.lists[j].list;
      out.put(static_cast<int32_t>(l.count));
      for (l.cursor = l.first; l.cursor; l.cursor = l.cursor->next) out.put(static_cast<int32_t>(l.cursor->data));
    }
  }
  return !out.failed;
}

namespace {

// Each list of a slot takes at least its element count from the file.
bool read_slot(ByteIn& in, LinkedListSlot& s, int32_t lists) {
  free_linked_list_slot(s);
  if (lists <= 0) return true;
  if (lists > LINKED_LIST_MAX_LISTS || static_cast<uint64_t>(lists) * 4 > in.remaining()) return false;
  s.lists = new (std::nothrow) ScriptLinkedList[lists];
  if (!s.lists) return false;
  s.count = lists;
  for (int32_t j = 0; j < lists; j++) {
    int32_t n = in.i32();
    if (in.failed || (n > 0 && static_cast<uint64_t>(n) * 4 > in.remaining())) return false;
    CList<int>& l = s.lists[j].list;
    for (int32_t k = 0; k < n; k++) {
      int32_t value = in.i32();
      if (in.failed) return false;
      l.Add(value);
    }
  }
  return true;
}

}  // namespace

int32_t read_linked_lists(ByteIn& in) {
  int32_t slots = in.i32();
  if (in.failed || slots > LINKED_LIST_SLOTS) return -1;
  for (int32_t i = 0; i < slots; i++) {
    int32_t lists = in.i32();
    if (in.failed || !read_slot(in, LinkedLists[i], lists)) return -1;
  }
  return 0;
}

int32_t script_file_write_linked_lists(Variable* v) {
  ByteOut out;
  if (!handle_out(v[0].value_int, out) || !write_linked_lists(out) || !out.finish()) return -1;
  return static_cast<int32_t>(out.written);
}

int32_t script_file_read_linked_lists(Variable* v) {
  ByteIn in;
  if (!handle_in(v[0].value_int, in)) return -1;
  return read_linked_lists(in);
}
