// Call frames: a function keeps its locals and parameters in its own
// record, so a call that enters it while it already runs (a self-call, or
// mutual recursion) saves them into a frame first and restores them after.
// The reader prepares the frames of functions that call themselves; any
// other function gets its frame tables the first time it is re-entered,
// and a frame's array and structure storage the first time it is used.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "script/compiler/program.h"

namespace {

size_t local_slots(const Fonction* f) { return static_cast<size_t>(SCRIPT_MAX_FRAMES) * (f->nlocals ? f->nlocals : 1); }
size_t param_slots(const Fonction* f) { return static_cast<size_t>(SCRIPT_MAX_FRAMES) * (f->nparams ? f->nparams : 1); }

// Bytes of the storage a frame record keeps for a local, 0 for scalars and
// texts (texts are not saved).
size_t saved_bytes(const Variable& v) {
  if (v.type == VAR_INT_ARRAY || v.type == VAR_FLOAT_ARRAY) {
    if (v.length <= 0) return 0;
    return static_cast<size_t>(v.length) * static_cast<size_t>(v.dim2 > 1 ? v.dim2 : 1) * 4;
  }
  if (v.type == VAR_STRUCT) return v.length > 0 ? static_cast<size_t>(v.length) : 0;
  return 0;
}

const void* source_data(const Variable& v) {
  return v.type == VAR_FLOAT_ARRAY ? static_cast<const void*>(v.data_float) : static_cast<const void*>(v.data_int);
}
void* source_data(Variable& v) {
  return v.type == VAR_FLOAT_ARRAY ? static_cast<void*>(v.data_float) : static_cast<void*>(v.data_int);
}

bool needs_storage(const Variable& r, const Variable& l) {
  const size_t bytes = saved_bytes(l);
  return bytes && source_data(l) && (!r.data_int || r.count != static_cast<int32_t>(bytes));
}

// Frame storage of a program's functions together, counted against
// SCRIPT_FRAME_BYTES_MAX: the frame that would pass it is not saved.
std::atomic<int64_t>* frame_counter(Fonction* f) { return f->program ? &f->program->frame_bytes : nullptr; }

bool reserve_frame_bytes(Fonction* f, int64_t bytes) {
  std::atomic<int64_t>* c = frame_counter(f);
  if (!c || bytes <= 0) return true;
  if (c->fetch_add(bytes) + bytes <= SCRIPT_FRAME_BYTES_MAX) return true;
  c->fetch_sub(bytes);
  return false;
}

void release_frame_bytes(Fonction* f, int64_t bytes) {
  if (std::atomic<int64_t>* c = frame_counter(f); c && bytes > 0) c->fetch_sub(bytes);
}

// The frame record's storage for local l, allocated on first use; null
// when the local has none to save or memory ran out.
void* frame_storage(Fonction* f, Variable& r, const Variable& l) {
  size_t bytes = saved_bytes(l);
  if (!bytes || !source_data(l)) return nullptr;
  if (!r.data_int || r.count != static_cast<int32_t>(bytes)) {
    if (r.data_int) release_frame_bytes(f, r.count);
    free(r.data_int);
    r.data_int = static_cast<int32_t*>(calloc(bytes, 1));
    r.data_float = nullptr;
    r.count = r.data_int ? static_cast<int32_t>(bytes) : 0;
    r.owned = 1;
  }
  return r.data_int;
}

bool ensure_tables(Fonction* f) {
  if (!f->frames_locals) {
    f->frames_locals = new (std::nothrow) Variable[local_slots(f)];
    if (!f->frames_locals) return false;
  }
  if (!f->frames_params) {
    f->frames_params = new (std::nothrow) Variable[param_slots(f)];
    if (!f->frames_params) return false;
  }
  return true;
}

// A call rebinds an int or float parameter's value and nothing else of its
// record (a variadic function retypes its records), so a frame keeps only
// the values of those.
bool scalar_param(const Fonction* f, const Variable& p) {
  return !f->variadic && (p.type == VAR_INT || p.type == VAR_FLOAT);
}

void save_param(const Fonction* f, Variable& dst, const Variable& src) {
  if (scalar_param(f, src) && dst.type == src.type) {
    dst.value_int = src.value_int;
    dst.value_float = src.value_float;
  } else {
    dst = src;
  }
}

}  // namespace

bool Fonction::PUSH() {
  if (frame_depth < 0) frame_depth = 0;
  if (frame_depth >= SCRIPT_MAX_FRAMES) return false;
  if (!ensure_tables(this)) return false;
  const size_t base_l = static_cast<size_t>(frame_depth) * nlocals;
  // The storage this frame still needs is reserved first; the replaced
  // blocks are given back as they are freed.
  int64_t need = 0;
  for (int i = 0; i < nlocals; i++)
    if (needs_storage(frames_locals[base_l + i], locals[i])) need += static_cast<int64_t>(saved_bytes(locals[i]));
  if (need && !reserve_frame_bytes(this, need)) return false;
  for (int i = 0; i < nlocals; i++) {
    const Variable& l = locals[i];
    Variable& r = frames_locals[base_l + i];
    r.value_int = l.value_int;
    r.value_float = l.value_float;
    const bool fresh = needs_storage(r, l);
    void* dst = frame_storage(this, r, l);
    if (fresh && !dst) release_frame_bytes(this, static_cast<int64_t>(saved_bytes(l)));
    if (dst) memcpy(dst, source_data(l), saved_bytes(l));
  }
  const size_t base_p = static_cast<size_t>(frame_depth) * nparams;
  for (int j = 0; j < nparams; j++) save_param(this, frames_params[base_p + j], params[j]);
  frame_depth++;
  return true;
}

bool ScriptFrameHoldsValuesOnly(const Fonction* f) {
  if (!ScriptValueParams(f)) return false;
  for (int i = 0; i < f->nlocals; i++) {
    const int32_t t = f->locals[i].type;
    if (t == VAR_INT_ARRAY || t == VAR_FLOAT_ARRAY || t == VAR_STRUCT) return false;
  }
  return true;
}

bool ScriptFrameTables(Fonction* f) { return ensure_tables(f); }

void Fonction::POP() {
  if (frame_depth <= 0 || !frames_locals || !frames_params) return;
  frame_depth--;
  const size_t base_l = static_cast<size_t>(frame_depth) * nlocals;
  for (int i = 0; i < nlocals; i++) {
    Variable& l = locals[i];
    const Variable& r = frames_locals[base_l + i];
    l.value_int = r.value_int;
    l.value_float = r.value_float;
    size_t bytes = saved_bytes(l);
    if (bytes && r.data_int && r.count == static_cast<int32_t>(bytes) && source_data(l))
      memcpy(source_data(l), r.data_int, bytes);
  }
  const size_t base_p = static_cast<size_t>(frame_depth) * nparams;
  for (int j = 0; j < nparams; j++) save_param(this, params[j], frames_params[base_p + j]);
}

void Fonction::VARSCOPY(Variable* dst, const Variable* src) {
  if (!dst || !src) return;
  dst->value_int = src->value_int;
  dst->value_float = src->value_float;
  size_t bytes = saved_bytes(*src);
  if (bytes && saved_bytes(*dst) >= bytes && source_data(*dst) && source_data(*src))
    memcpy(source_data(*dst), source_data(*src), bytes);
}

void Fonction::DUPLICATEVARS(Variable* dst, const Variable* src) {
  if (!dst || !src) return;
  dst->type = src->type;
  dst->name = src->name;
  dst->value_int = src->value_int;
  dst->value_float = src->value_float;
  dst->init_int = src->init_int;
  dst->init_float = src->init_float;
  dst->dim2 = src->dim2;
  dst->init_data = src->init_data;
  dst->count = src->count;
  dst->length = src->length;
  dst->structure = src->structure;
  dst->data_int = nullptr;
  dst->data_float = nullptr;
  size_t bytes = saved_bytes(*src);
  if (!bytes) return;
  void* block = malloc(bytes);
  if (src->type == VAR_INT_ARRAY) dst->data_int = static_cast<int32_t*>(block);
  else if (src->type == VAR_FLOAT_ARRAY) dst->data_float = static_cast<float*>(block);
  else {
    dst->data_int = static_cast<int32_t*>(block);
    dst->data_float = static_cast<float*>(block);
  }
}

// Frees both frame tables and the storage of every frame record. The
// parameter frames hold copies of parameter records: their names and
// texts belong to the parameters.
void FreeFrames(Fonction* f) {
  if (f->frames_locals) {
    for (size_t i = 0; i < local_slots(f); i++) {
      Variable& r = f->frames_locals[i];
      if (r.data_int) release_frame_bytes(f, r.count);
      r.name = nullptr;
      r.text = nullptr;
      r.init_data = nullptr;
      FreeVariable(r);
    }
    delete[] f->frames_locals;
  }
  delete[] f->frames_params;
  f->frames_locals = nullptr;
  f->frames_params = nullptr;
  f->frame_depth = 0;
}
