#pragma once
// The script linked lists: 128 numbered slots (LinkedLists, startup_state.h),
// each an array of independent lists of ints that the script allocates.
#include <cstdint>

#include "foundation/list.h"
#include "script/runtime/record_io.h"
#include "script/runtime/startup_state.h"

struct ScriptLinkedList {
  CList<int> list;
};

// Lists one slot may hold; a longer allocation is refused.
constexpr int32_t LINKED_LIST_MAX_LISTS = 1 << 16;

// Frees a slot's lists and leaves it empty.
void free_linked_list_slot(LinkedListSlot& s);
// Frees every slot: each script run starts and ends with no lists.
void FreeAllLinkedList();
// The list (slot, index), or null when the pair names none.
CList<int>* linked_list_at(int32_t slot, int32_t index);

// The list-table file: int32 slot count (128 when written), then per slot
// an int32 list count (0 or less: empty, nothing follows) and per list an
// int32 element count and the values from first to last.
// Writes every slot; false when a write failed.
bool write_linked_lists(qor::rt::ByteOut& out);
// Replaces the slots the file names, one by one as they are read. 0 when
// the whole file was read; -1 when a count is beyond its table or the
// bytes left, or the data ends early (the slots read until then stay).
int32_t read_linked_lists(qor::rt::ByteIn& in);
