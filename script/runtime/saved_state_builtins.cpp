// Built-ins that save the calling program's globals into a script file or
// into a block held by a local text, and restore them; the block's cursor
// belongs to each call, so script threads may use them at the same time.
#include <climits>
#include <cstdlib>
#include <vector>

#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/saved_state.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

struct Globals {
  Variable* v = nullptr;
  int32_t n = 0;
};

Globals globals_of(Fonction* f) {
  if (!f || !f->globals) return {};
  return {f->globals, f->nglobals};
}

StateFilter list_filter(const char* list) {
  StateFilter f;
  f.kind = StateFilter::LIST;
  f.list = list;
  return f;
}

// The name-table arguments (list, size, nb) that follow the handle.
StateFilter table_filter(Variable* v) {
  StateFilter f;
  f.kind = StateFilter::TABLE;
  f.table = v[1].text;
  f.table_bytes = text_capacity(v[1]);
  f.size = v[2].value_int;
  f.nb = v[3].value_int;
  return f;
}

int32_t clamp_result(int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// Writers answer the plain size of what they write, or -1 when a write
// failed or the handle names no file that can be written.
int32_t file_write(Variable* v, StateEncoding e, const StateFilter& f) {
  Globals g = globals_of(function_in_execution);
  ByteOut out;
  if (!handle_out(v[0].value_int, out)) return -1;
  if (!write_state(out, g.v, g.n, e, f) || !out.finish()) return -1;
  return clamp_result(state_plain_size(g.v, g.n, f));
}

int32_t file_read(Variable* v, StateEncoding e, const StateFilter& f) {
  Globals g = globals_of(function_in_execution);
  ByteIn in;
  if (!handle_in(v[0].value_int, in)) return -1;
  return read_state(in, g.v, g.n, e, f);
}

// The local text that holds a block: named by the first argument, among
// the calling function's locals only.
Variable* block_holder(Variable* v) {
  Fonction* f = function_in_execution;
  if (!f || !v[0].text) return nullptr;
  Variable* h = f->QuelleVarLocale(v[0].text);
  return h && h->type == VAR_TEXT ? h : nullptr;
}

int32_t mem_write(Variable* v, const StateFilter& f) {
  Variable* holder = block_holder(v);
  if (!holder) return -1;
  Globals g = globals_of(function_in_execution);
  std::vector<uint8_t> stream;
  ByteOut sink = vector_out(stream);
  if (!write_state(sink, g.v, g.n, StateEncoding::Zlib, f) || stream.size() >= INT32_MAX) return -1;
  const int64_t size = static_cast<int64_t>(stream.size());
  // One byte past the block ends it as a text too.
  auto* block = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (!block) return -1;
  block[size] = 0;
  MemoryCursor c;
  msInit(c, block, size);
  msWrite(c, stream.data(), 1, size);
  if (holder->text && holder->length > 0 && !holder->shared_text) free(holder->text);
  holder->text = block;
  holder->length = static_cast<int32_t>(size);
  holder->shared_text = 0;
  return static_cast<int32_t>(size);
}

int32_t mem_read(Variable* v, const StateFilter& f) {
  Variable* holder = block_holder(v);
  if (!holder) return -1;
  Globals g = globals_of(function_in_execution);
  MemoryCursor c;
  msInit(c, holder->text, text_capacity(*holder));
  ByteIn in = memory_in(c);
  return read_state(in, g.v, g.n, StateEncoding::Zlib, f);
}

}  // namespace

int32_t script_file_write_machine_state(Variable* v) { return file_write(v, StateEncoding::Plain, {}); }
int32_t script_file_read_machine_state(Variable* v) { return file_read(v, StateEncoding::Plain, {}); }
int32_t script_file_write_machine_state_ex(Variable* v) {
  return file_write(v, StateEncoding::Plain, table_filter(v));
}
int32_t script_file_read_machine_state_ex(Variable* v) {
  return file_read(v, StateEncoding::Plain, table_filter(v));
}
int32_t script_file_write_machine_state_zlib(Variable* v) { return file_write(v, StateEncoding::Zlib, {}); }
int32_t script_file_read_machine_state_zlib(Variable* v) { return file_read(v, StateEncoding::Zlib, {}); }
int32_t script_file_write_machine_state_zlib_except(Variable* v) {
  return file_write(v, StateEncoding::Zlib, list_filter(v[1].text));
}
int32_t script_file_read_machine_state_zlib_except(Variable* v) {
  return file_read(v, StateEncoding::Zlib, list_filter(v[1].text));
}

int32_t script_mem_write_machine_state_zlib(Variable* v) { return mem_write(v, {}); }
int32_t script_mem_read_machine_state_zlib(Variable* v) { return mem_read(v, {}); }
int32_t script_mem_write_machine_state_zlib_except(Variable* v) { return mem_write(v, list_filter(v[1].text)); }
int32_t script_mem_read_machine_state_zlib_except(Variable* v) { return mem_read(v, list_filter(v[1].text)); }

int32_t script_memory_machine_state(Variable*) {
  Globals g = globals_of(function_in_execution);
  return clamp_result(state_memory_size(g.v, g.n));
}

int32_t script_log_machine_state(Variable*) { return 0; }

int32_t script_log_script(Variable* v) {
  Fonction* f = function_in_execution;
  int32_t toggle = v[0].value_int;
  if (f && f->program && (toggle == 0 || toggle == 1)) f->program->log = static_cast<uint8_t>(toggle);
  return 0;
}
