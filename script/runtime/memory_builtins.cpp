// The storage of named text variables and numeric arrays as blocks of
// bytes: saturating add, reversed subtract, fixed-point multiply, copies,
// clears and fills, and the line stepper over a text of fixed-length lines.
// A count or offset that reaches past either storage is refused with -1.
#include <cstring>

#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

// A variable's storage as bytes; unit is the bytes an offset counts.
struct Block {
  uint8_t* p = nullptr;
  int64_t bytes = 0;
  int32_t unit = 1;
};

Block text_block(Variable* v) {
  if (!v || v->type != VAR_TEXT || !v->text) return {};
  return {reinterpret_cast<uint8_t*>(v->text), text_capacity(*v), 1};
}

Block any_block(Variable* v) {
  if (!v) return {};
  if (v->type == VAR_TEXT) return text_block(v);
  if (v->type == VAR_INT_ARRAY && v->data_int)
    return {reinterpret_cast<uint8_t*>(v->data_int), array_elements(*v) * 4, 4};
  if (v->type == VAR_FLOAT_ARRAY && v->data_float)
    return {reinterpret_cast<uint8_t*>(v->data_float), array_elements(*v) * 4, 4};
  return {};
}

// The byte range [ofs units, + nb bytes) of the block, or null past it.
uint8_t* range(const Block& b, int64_t ofs, int64_t nb) {
  if (!b.p || ofs < 0) return nullptr;
  int64_t at = ofs * b.unit;
  if (at > b.bytes || nb > b.bytes - at) return nullptr;
  return b.p + at;
}

Variable* dest_named(Variable* v, Program* p) { return find_var(calling_function(p), v[0].text); }
Variable* source_named(const char* name) { return find_var(function_in_execution, name); }

template <class Combine>
int32_t combine(Variable* v, Program* p, Combine op) {
  Block d = text_block(dest_named(v, p));
  Block s = text_block(source_named(v[1].text));
  if (!d.p || !s.p) return -1;
  int32_t nb = v[2].value_int;
  if (nb <= 0) return 0;
  uint8_t* dp = range(d, 0, nb);
  const uint8_t* sp = range(s, 0, nb);
  if (!dp || !sp) return -1;
  for (int32_t i = 0; i < nb; i++) dp[i] = op(dp[i], sp[i]);
  return 0;
}

int32_t copy(Block d, int64_t dofs, Block s, int64_t sofs, int32_t nb) {
  if (!d.p || !s.p) return -1;
  if (nb <= 0) return 0;
  uint8_t* dp = range(d, dofs, nb);
  const uint8_t* sp = range(s, sofs, nb);
  if (!dp || !sp) return -1;
  memmove(dp, sp, static_cast<size_t>(nb));
  return 0;
}

int32_t fill(Variable* v, Program* p, uint8_t value, int32_t nb) {
  Block d = any_block(dest_named(v, p));
  if (!d.p) return -1;
  if (nb <= 0) return 0;
  uint8_t* dp = range(d, 0, nb);
  if (!dp) return -1;
  memset(dp, value, static_cast<size_t>(nb));
  return 0;
}

}  // namespace

int32_t script_memadd(Variable* v, Program* p) {
  return combine(v, p, [](int d, int s) { return static_cast<uint8_t>(d + s > 255 ? 255 : d + s); });
}

int32_t script_memsub(Variable* v, Program* p) {
  return combine(v, p, [](int d, int s) { return static_cast<uint8_t>(s - d < 0 ? 0 : s - d); });
}

int32_t script_memmul(Variable* v, Program* p) {
  return combine(v, p, [](int d, int s) { return static_cast<uint8_t>((d * s) >> 8); });
}

int32_t script_memcopy(Variable* v, Program* p) {
  Block d = any_block(dest_named(v, p));
  Variable* src = source_named(v[1].text);
  return copy(d, 0, any_block(src), 0, v[2].value_int);
}

int32_t script_memcopyofs(Variable* v, Program* p) {
  Block d = any_block(dest_named(v, p));
  Block s = any_block(source_named(v[2].text));
  return copy(d, v[1].value_int, s, v[3].value_int, v[4].value_int);
}

int32_t script_memzero(Variable* v, Program* p) { return fill(v, p, 0, v[1].value_int); }

int32_t script_memset(Variable* v, Program* p) {
  return fill(v, p, static_cast<uint8_t>(v[1].value_int & 0xFF), v[2].value_int);
}

int32_t script_memmove(Variable* v) {
  Block d{reinterpret_cast<uint8_t*>(v[0].text), text_capacity(v[0]), 1};
  Block s{reinterpret_cast<uint8_t*>(v[2].text), text_capacity(v[2]), 1};
  return copy(d, v[1].value_int, s, v[3].value_int, v[4].value_int);
}

int32_t script_nextline(Variable* v) {
  const char* code = v[0].text;
  int32_t line = v[1].value_int, size = v[2].value_int, lines = v[3].value_int;
  if (!code || size <= 0) return -1;
  // Only the lines that lie whole inside the text are examined.
  int64_t whole = text_capacity(v[0]) / size;
  if (lines > whole) lines = static_cast<int32_t>(whole);
  for (int64_t k = line < 0 ? 0 : static_cast<int64_t>(line) + 1; k < lines; k++)
    if (code[k * size] != 0) return static_cast<int32_t>(k);
  return -1;
}
