// Script linked lists: slots of arrays of int lists, appended to, read by
// position with a remembered place, searched, deleted from and copied into
// int arrays of the script.
#include <new>

#include "foundation/checked.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/linked_lists.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr int32_t kGlobalBias = 32768;

// Copies the list into the int array from element ofs, cut at the array's
// end; answers the list's count, or 0 for a pair that names no list.
int32_t dump(int32_t slot, int32_t index, Variable* dst, int32_t ofs) {
  CList<int>* l = linked_list_at(slot, index);
  if (!l) return 0;
  if (!dst || dst->type != VAR_INT_ARRAY || !dst->data_int || ofs < 0) return l->count;
  int64_t room = array_elements(*dst) - ofs;
  int64_t k = 0;
  for (l->cursor = l->first; l->cursor; l->cursor = l->cursor->next) {
    if (k < room) dst->data_int[ofs + k] = l->cursor->data;
    k++;
  }
  return l->count;
}

Variable* by_handle(int32_t h) {
  Fonction* f = function_in_execution;
  if (!f || h < 0) return nullptr;
  if (h < kGlobalBias) return qor::slot(f->locals, f->nlocals, h);
  return qor::slot(f->globals, f->nglobals, h - kGlobalBias);
}

}  // namespace

void free_linked_list_slot(LinkedListSlot& s) {
  // An empty slot is left unwritten: every run clears all 128 slots twice.
  if (!s.lists && s.count == 0) return;
  delete[] s.lists;
  s.lists = nullptr;
  s.count = 0;
}

CList<int>* linked_list_at(int32_t slot, int32_t index) {
  LinkedListSlot* s = qor::slot(LinkedLists, slot);
  if (!s || !s->lists || !qor::in_range(index, s->count)) return nullptr;
  return &s->lists[index].list;
}

void FreeAllLinkedList() {
  for (LinkedListSlot& s : LinkedLists) free_linked_list_slot(s);
}

int32_t script_alloc_linked_list_array(Variable* v) {
  LinkedListSlot* s = qor::slot(LinkedLists, v[0].value_int);
  if (!s) return 0;
  int32_t len = v[1].value_int < 0 ? 0 : v[1].value_int;
  if (len > LINKED_LIST_MAX_LISTS) return -1;
  // A slot that still holds an array gives it back first.
  free_linked_list_slot(*s);
  if (len == 0) return 0;
  s->lists = new (std::nothrow) ScriptLinkedList[len];
  if (!s->lists) return -1;
  s->count = len;
  return 0;
}

int32_t script_free_linked_list_array(Variable* v) {
  if (LinkedListSlot* s = qor::slot(LinkedLists, v[0].value_int)) free_linked_list_slot(*s);
  return 0;
}

int32_t script_clear_linked_list_array(Variable* v) {
  if (CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int)) l->Free();
  return 0;
}

int32_t script_add_linked_list_array(Variable* v) {
  if (CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int)) l->Add(v[2].value_int);
  return 0;
}

int32_t script_get_linked_list_array(Variable* v) {
  CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int);
  if (!l) return 0;
  CElement<int>* e = (*l)[v[2].value_int];
  return e ? e->data : 0;
}

int32_t script_getpos_linked_list_array(Variable* v) {
  CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int);
  if (!l) return -1;
  int32_t pos = 0;
  for (l->cursor = l->first; l->cursor; l->cursor = l->cursor->next, pos++)
    if (l->cursor->data == v[2].value_int) return pos;
  return -1;
}

int32_t script_del_linked_list_array(Variable* v) {
  CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int);
  if (!l) return -1;
  l->cached_index = -1;
  for (CElement<int>* e = l->first; e; e = e->next)
    if (e->data == v[2].value_int) {
      l->DelEl(e);
      break;
    }
  return -1;
}

int32_t script_delndx_linked_list_array(Variable* v) {
  CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int);
  if (!l) return -1;
  l->cached_index = -1;
  l->Del(v[2].value_int);
  return -1;
}

int32_t script_len_linked_list_array(Variable* v) {
  CList<int>* l = linked_list_at(v[0].value_int, v[1].value_int);
  return l ? l->count : 0;
}

int32_t script_dump_linked_list_array(Variable* v) {
  return dump(v[0].value_int, v[1].value_int, find_var(function_in_execution, v[2].text), 0);
}

int32_t script_dump_linked_list_array_p(Variable* v) {
  Variable* dst = by_handle(v[2].value_int);
  return dst ? dump(v[0].value_int, v[1].value_int, dst, 0) : 0;
}

int32_t script_dump_linked_list_array2(Variable* v) {
  return dump(v[0].value_int, v[1].value_int, find_var(function_in_execution, v[2].text), v[3].value_int);
}

int32_t script_dump_linked_list_array2_p(Variable* v) {
  Variable* dst = by_handle(v[2].value_int);
  return dst ? dump(v[0].value_int, v[1].value_int, dst, v[3].value_int) : 0;
}
