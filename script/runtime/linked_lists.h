#pragma once
// The script linked lists: 128 numbered slots (LinkedLists, startup_state.h),
// each an array of independent lists of ints that the script allocates.
#include <cstdint>

#include "foundation/list.h"
#include "script/runtime/startup_state.h"

struct ScriptLinkedList {
  CList<int> list;
};

// Lists one slot may hold; a longer allocation is refused.
constexpr int32_t LINKED_LIST_MAX_LISTS = 1 << 16;

// Frees every slot: each script run starts and ends with no lists.
void FreeAllLinkedList();
// The list (slot, index), or null when the pair names none.
CList<int>* linked_list_at(int32_t slot, int32_t index);
