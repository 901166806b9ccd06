// Capacities, bounded writes, slot arrays and named-variable lookups that
// every text and memory built-in shares.
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/fault.h"
#include "script/runtime/text_internal.h"

namespace qor::rt {

int32_t text_capacity(const Variable& v) {
  if (!v.text) return 0;
  if (v.length > 0) return v.length;
  return static_cast<int32_t>(strlen(v.text)) + 1;
}

// A literal of the compiled program is no place to write: it would change
// the program's text for every later call.
TextOut text_out(Variable& v) {
  if (v.shared_text == SCRIPT_TEXT_LITERAL) return {nullptr, 0};
  return {v.text, text_capacity(v)};
}

int32_t text_length(const char* s, int32_t cap) {
  if (!s || cap <= 0) return 0;
  return static_cast<int32_t>(strnlen(s, static_cast<size_t>(cap)));
}

bool set_text(TextOut d, const char* src, size_t n) {
  if (!d.ok()) return false;
  size_t room = static_cast<size_t>(d.cap) - 1;
  size_t k = n < room ? n : room;
  // src may lie inside the destination (a part of the same text).
  if (k) memmove(d.s, src, k);
  d.s[k] = 0;
  return k == n;
}

bool set_text(TextOut d, const char* src) { return set_text(d, src, src ? strlen(src) : 0); }

bool append_text(TextOut d, const char* src) {
  if (!d.ok()) return false;
  int32_t len = text_length(d.s, d.cap);
  if (len >= d.cap) {
    // No end inside the storage: end it at the last byte.
    d.s[d.cap - 1] = 0;
    return false;
  }
  return set_text({d.s + len, d.cap - len}, src);
}

Fonction* calling_function(Program* p) {
  if (Fonction* f = p ? p->executing.load() : nullptr) return f;
  return function_in_execution;
}

Variable* find_var(Fonction* f, const char* name) {
  if (!f || !name) return nullptr;
  return f->QuelleVar(name);
}

Variable* find_text_var(Fonction* f, const char* name) {
  Variable* v = find_var(f, name);
  return v && v->type == VAR_TEXT && v->text ? v : nullptr;
}

void Slots::read(int32_t k, TextOut dst) const {
  const char* s = at(k);
  set_text(dst, s, static_cast<size_t>(text_length(s, size > 1 ? size - 1 : 0)));
}

void Slots::write(int32_t k, const char* src, size_t n) const { set_text({at(k), size}, src, n); }

Slots slots_of(char* base, int32_t cap, int32_t size) {
  Slots s;
  if (!base || size < 1 || cap < 1) return s;
  s.base = base;
  s.size = size;
  s.count = cap / size;
  return s;
}

Slots slots_of(Variable& v, int32_t size) { return slots_of(v.text, text_capacity(v), size); }

int64_t array_elements(const Variable& v) {
  if (v.length <= 0) return 0;
  // A structure block's length counts bytes.
  if (v.type == VAR_STRUCT) return v.length / 4;
  if (v.type != VAR_INT_ARRAY && v.type != VAR_FLOAT_ARRAY) return 0;
  return static_cast<int64_t>(v.length) * (v.dim2 > 1 ? v.dim2 : 1);
}

}  // namespace qor::rt
