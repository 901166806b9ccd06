// Object buffers: one world or added object of the current scene packed
// into a script text (a uint32 flag, then the mesh stream; for an added
// object the child's stream when the flag is 1) and unpacked into a new
// object or over an existing one; 32-bit words at byte offsets of a text;
// a table of 1,024 text slots.
//
// Every offset, length, slot and object number is checked (-1 outside), and
// an unpacked stream must be whole and sound or nothing changes. The slots
// keep copies, so a text freed through one variable leaves no other
// pointing at freed bytes. A world object with a bone tree is refused both
// ways: the scene has no skinned buffer for an unpacked tree yet.
#include <cstdlib>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/checked.h"
#include "foundation/firstuse.h"
#include "mesh/object3d.h"
#include "net/builtins/internal.h"
#include "net/builtins/net_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"
#include "script/runtime/builtin_kit.h"

namespace qor::netb {
namespace {

constexpr int BUFFER_SLOTS = 1024;

int32_t g_texture_offset = 0;  // texture_offset_unpack
struct SlotCopy {
  bool set = false;
  std::vector<char> bytes;  // the text's storage, its end included
};
// bufferstackptr, made by the first store: its 32 KB are not read at exit
// by a script that never kept a text.
qor::FirstUse<std::array<SlotCopy, BUFFER_SLOTS>> g_slots;

// The named variable: null when not found; *text says whether it is a text.
Variable* named(const char* name, bool* text) {
  Variable* v = qor::rt::find_var(qor::rt::calling_function(nullptr), name);
  *text = v && v->type == VAR_TEXT;
  return v;
}

void append(std::vector<uint8_t>& out, CObject3D* o) {
  uint8_t* bytes = nullptr;
  int size = 0;
  o->storeBytes(&bytes, &size);
  out.insert(out.end(), bytes, bytes + size);
  free(bytes);
}

// The packed bytes become the variable's text; their length.
int32_t pack(Variable* v, CObject3D* o, CObject3D* second) {
  std::vector<uint8_t> out(4, 0);
  out[0] = second ? 1 : 0;
  append(out, o);
  if (second) append(out, second);
  char* block = static_cast<char*>(malloc(out.size() + 1));
  if (!block) return -1;
  memcpy(block, out.data(), out.size());
  block[out.size()] = 0;
  adopt_text(*v, block, static_cast<int32_t>(out.size()));
  return static_cast<int32_t>(out.size());
}

bool has_object(CObject3D* const* table, int count, int n) {
  return n >= 0 && n < count && n < QOR_MAX_OBJECTS && table[n];
}

int32_t script_pakworld(Variable* a) {
  bool text;
  Variable* v = named(a[1].text, &text);
  QOR* s = ActualScene;
  int n = a[0].value_int;
  if (!v || !text || !s || !has_object(s->WorldObjects, s->nbWorldObjects, n) || s->WorldTrees[n]) return -1;
  return pack(v, s->WorldObjects[n], nullptr);
}

int32_t script_pakadded(Variable* a) {
  bool text;
  Variable* v = named(a[1].text, &text);
  QOR* s = ActualScene;
  int n = a[0].value_int;
  if (!v || !text || !s || !has_object(s->AddedObjects, s->nbAddedObjects, n)) return -1;
  return pack(v, s->AddedObjects[n], s->AddedObjects[n]->ObjSecond);
}

void shift_textures(CObject3D* o) {
  int16_t d = static_cast<int16_t>(g_texture_offset & 0xffff);
  if (!d) return;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = static_cast<int16_t>(o->Faces[f].nT + d);
}

}  // namespace
}  // namespace qor::netb

CObject3D* ObjectBufferUnpack(const char* bytes, int32_t cap, int ofs, int len, bool added) {
  using namespace qor::netb;
  if (!bytes || ofs < 0 || len < 4 || ofs > cap || len > cap - ofs) return nullptr;
  qor::ByteReader r(bytes + ofs, static_cast<size_t>(len));
  uint32_t flag = 0;
  if (!r.read(&flag, 4) || flag > 1 || (flag && !added)) return nullptr;
  auto* o = new CObject3D;
  if (!o->read(r)) {
    delete o;
    return nullptr;
  }
  if (flag) {
    auto* child = new CObject3D;
    if (!child->read(r)) {
      delete child;
      o->Free();
      delete o;
      return nullptr;
    }
    shift_textures(child);
    o->ObjSecond = child;
  }
  shift_textures(o);
  // The scene builds the buffers of a marked object at its next refresh.
  o->Modified = 1;
  return o;
}

namespace qor::netb {
namespace {

void release(QOR* s, int n, bool added) {
  CObject3D*& o = added ? s->AddedObjects[n] : s->WorldObjects[n];
  if (!o) return;
  if (added) s->SRCleanWOAdded(n);
  else s->SRCleanWO(n);
  o->Free();
  delete o;
  o = nullptr;
}

// Into a new object appended to the table (replace < 0) or over object
// replace; the index, 0 for a variable that is no text, -1 otherwise.
int32_t read_object(const char* var, int ofs, int len, bool added, int replace) {
  bool text;
  Variable* v = named(var, &text);
  if (!v) return -1;
  if (!text) return 0;
  QOR* s = ActualScene;
  if (!s) return -1;
  CObject3D** table = added ? s->AddedObjects : s->WorldObjects;
  int32_t& count = added ? s->nbAddedObjects : s->nbWorldObjects;
  if (replace >= 0 ? !has_object(table, count, replace) : count >= QOR_MAX_OBJECTS) return -1;
  if (replace >= 0 && !added && s->WorldTrees[replace]) return -1;
  CObject3D* o = ObjectBufferUnpack(v->text, qor::rt::text_capacity(*v), ofs, len, added);
  if (!o) return -1;
  int n = replace >= 0 ? replace : count;
  if (replace >= 0) release(s, n, added);
  table[n] = o;
  if (!added) s->WorldTrees[n] = nullptr;
  if (replace < 0) count++;
  return n;
}

int32_t script_unpakworld(Variable* a) { return read_object(a[0].text, a[1].value_int, a[2].value_int, false, -1); }
int32_t script_unpakadded(Variable* a) { return read_object(a[0].text, a[1].value_int, a[2].value_int, true, -1); }
int32_t script_unpakworld2(Variable* a) {
  if (a[0].value_int < 0) return -1;
  return read_object(a[1].text, a[2].value_int, a[3].value_int, false, a[0].value_int);
}
int32_t script_unpakadded2(Variable* a) {
  if (a[0].value_int < 0) return -1;
  int32_t r = read_object(a[1].text, a[2].value_int, a[3].value_int, true, a[0].value_int);
  return r >= 0 ? 1 : r;
}

// The word at byte offset ofs of the text, when 4 bytes lie there.
char* word_at(Variable& v, int ofs) {
  int32_t cap = qor::rt::text_capacity(v);
  return v.text && ofs >= 0 && cap >= 4 && ofs <= cap - 4 ? v.text + ofs : nullptr;
}

// The int or float at byte offset ofs of the named text; -1 when the
// variable is not found or the word lies outside, 0 when it is no text.
template <class T>
T get_word(Variable* a) {
  bool text;
  Variable* v = named(a[0].text, &text);
  if (!v) return T(-1);
  if (!text) return T(0);
  char* w = word_at(*v, a[1].value_int);
  if (!w) return T(-1);
  T x;
  memcpy(&x, w, 4);
  return x;
}

int32_t script_unpak_getint(Variable* a) { return get_word<int32_t>(a); }
float script_unpak_getfloat(Variable* a) { return get_word<float>(a); }

int32_t set_word(Variable* a, const void* value) {
  bool text;
  Variable* v = named(a[0].text, &text);
  if (!v) return -1;
  if (!text) return 0;
  if (v->shared_text == SCRIPT_TEXT_LITERAL) return -1;
  char* w = word_at(*v, a[1].value_int);
  if (!w) return -1;
  memcpy(w, value, 4);
  return 0;
}

int32_t script_unpak_setint(Variable* a) { return set_word(a, &a[2].value_int); }
int32_t script_unpak_setfloat(Variable* a) { return set_word(a, &a[2].value_float); }

int32_t script_unpak_settexofs(Variable* a) {
  g_texture_offset = a[0].value_int;
  return 0;
}

int32_t script_setcharptr(Variable* a) {
  bool text;
  Variable* v = named(a[1].text, &text);
  if (!v) return -1;
  if (!text) return 0;
  if (!qor::in_range(a[0].value_int, BUFFER_SLOTS)) return -1;
  SlotCopy& slot = g_slots.get()[a[0].value_int];
  int32_t cap = qor::rt::text_capacity(*v);
  slot.set = v->text != nullptr;
  slot.bytes.assign(v->text, v->text ? v->text + cap : v->text);
  return 1;
}

int32_t script_getcharptr(Variable* a) {
  bool text;
  Variable* v = named(a[1].text, &text);
  if (!v) return -1;
  if (!text) return 0;
  int ndx = a[0].value_int;
  if (ndx >= BUFFER_SLOTS) return -1;
  const auto* slots = g_slots.made();
  if (ndx < 0 || !slots || !(*slots)[ndx].set) {
    adopt_text(*v, nullptr, 0);
    return 1;
  }
  const std::vector<char>& bytes = (*slots)[ndx].bytes;
  char* block = static_cast<char*>(malloc(bytes.size() + 1));
  if (!block) return -1;
  memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0;
  adopt_text(*v, block, static_cast<int32_t>(bytes.size()));
  return 1;
}

}  // namespace

// initbufferstackptr: every slot empty when a script starts.
void clear_buffer_slots() {
  auto* slots = g_slots.made();
  if (!slots) return;
  for (SlotCopy& s : *slots) {
    s.set = false;
    s.bytes.clear();
    s.bytes.shrink_to_fit();
  }
}

int bind_object_buffers() {
  using Row = qor::registry::BuiltinRow<IntCallback>;
  using qor::registry_rows::as_int;
  static constexpr Row kRows[] = {
      {"bufferStoreObjectWorld", as_int<script_pakworld>},
      {"bufferStoreObjectAdded", as_int<script_pakadded>},
      {"bufferReadObjectWorld", as_int<script_unpakworld>},
      {"bufferReadObjectAdded", as_int<script_unpakadded>},
      {"bufferReadObjectWorldNum", as_int<script_unpakworld2>},
      {"bufferReadObjectAddedNum", as_int<script_unpakadded2>},
      {"bufferGetInt", as_int<script_unpak_getint>},
      {"bufferSetInt", as_int<script_unpak_setint>},
      {"bufferSetFloat", as_int<script_unpak_setfloat>},
      {"bufferSetObjectTextureOffset", as_int<script_unpak_settexofs>},
      {"bufferSetCharPtr", as_int<script_setcharptr>},
      {"bufferGetCharPtr", as_int<script_getcharptr>},
  };
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  bound += qor::registry::bind_builtin("bufferGetFloat", qor::registry_rows::as_float<script_unpak_getfloat>) ? 1 : 0;
  return bound;
}

}  // namespace qor::netb
