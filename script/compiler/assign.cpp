// Stores by encoded target text: a variable with its element, member and
// member index, a registry row or a class constant. Storage is found the
// way the direct evaluator reads it, so a value written here reads back
// the same; every index is checked against what it indexes.
#include <cstdlib>
#include <cstring>

#include "foundation/checked.h"
#include "script/compiler/structref.h"
#include "script/compiler/textexpr_internal.h"

namespace script_text {

namespace {

// The registry row number r when it lies before the table's end row.
TranslationVars* registry_row(Fonction* f, int r) {
  for (int i = 0; f->registry && i <= r; i++) {
    if (f->registry[i].kind == TR_END) break;
    if (i == r) return &f->registry[i];
  }
  return nullptr;
}

// Bytes of a structure variable's storage.
long long structure_bytes(const Variable* v, const UDStructure* s) {
  if (v->length > 0) return v->length;
  return static_cast<long long>(v->count > 0 ? v->count : 1) * s->size;
}

}  // namespace

Variable* RefVariable(Fonction* f, char tag, int number) {
  if (tag == 'V') return qor::slot(f->locals, f->nlocals, number);
  if (tag == 'G') return qor::slot(f->globals, f->nglobals, number);
  if (tag == 'P') return qor::slot(f->params, SCRIPT_MAX_PARAMS, number);
  return nullptr;
}

const UDStructure* StructureOf(Fonction* f, const Variable* v) {
  if (!v || !f->structures || !f->nstructures || !qor::in_range(v->structure, *f->nstructures)) return nullptr;
  return &f->structures[v->structure];
}

TextRef ParseRef(Fonction* f, const char* t, int s, int n) {
  TextRef r;
  if (n < 1) return r;
  r.tag = t[s];
  if (n >= 2) r.number = r.tag == 'T' ? static_cast<uint8_t>(t[s + 1]) : static_cast<uint8_t>(t[s + 1]) - 128;
  const int end = s + n;
  int from = s + 2;
  if (n >= 3 && t[s + 2] == ':') {
    r.indexed = true;
    int close = r.tag == 'T' ? -1 : RSScript::poslenrs_str_char_prths(t, s + 3, end - s - 3);
    if (close < 0 || close >= end) {
      r.element = f->IntRecursEvalueSymbolicExpression(t, s + 3, end - s - 3);
      from = end;
    } else {
      r.element = f->IntRecursEvalueSymbolicExpression(t, s + 3, close - s - 2);
      from = close + 1;
    }
  }
  if (r.tag != 'V' && r.tag != 'G' && r.tag != 'P') return r;
  int mark = -1;
  for (char want : {'~', '@'}) {
    for (int i = from; i + 1 < end && mark < 0; i++) {
      if (t[i] == want) mark = i;
      else if (RSScript::TEST_TOKEN(t[i])) i++;
    }
    if (mark >= 0) break;
  }
  if (mark < 0) return r;
  const int b = static_cast<uint8_t>(t[mark + 1]);
  r.member = t[mark] == '~' ? b - 128 : b;
  if (r.member < 0) r.member = 0x7FFFFFFF;  // a byte no member has: checked below
  if (mark + 2 < end && t[mark + 2] == ':') r.member_index = f->IntRecursEvalueSymbolicExpression(t, mark + 3, end - mark - 3);
  return r;
}

Place Locate(Fonction* f, const TextRef& r) {
  Place p;
  if (r.tag == 'T') {
    TranslationVars* row = registry_row(f, r.number);
    if (!row) {
      SEGFAULT();
      return p;
    }
    if (!r.indexed) {
      if (row->kind == TR_INT) p.i = row->target_int;
      else p.f = row->target_float;
    } else if (!RegistryElementInRange(row, r.element)) {
      SEGFAULT();
    } else if (row->kind == TR_INT_ARRAY) {
      p.i = row->target_int ? row->target_int + r.element : nullptr;
    } else {
      p.f = row->target_float ? row->target_float + r.element : nullptr;
    }
    if (!p.i && !p.f) PTRFAULT();
    return p;
  }
  if (r.tag == 'C') {
    if (!qor::in_range(r.number, f->nclasses) || !f->classes) {
      SEGFAULT();
      return p;
    }
    if (f->classes[r.number].kind == TR_INT) p.i = f->class_ints ? f->class_ints + r.number : nullptr;
    else p.f = f->class_floats ? f->class_floats + r.number : nullptr;
    return p;
  }
  Variable* v = RefVariable(f, r.tag, r.number);
  if (!v) {
    if (r.tag == 'V' || r.tag == 'G' || r.tag == 'P') SEGFAULT();
    return p;
  }
  if (v->type == VAR_STRUCT) {
    const UDStructure* s = StructureOf(f, v);
    const int m = r.member < 0 ? 0 : r.member;
    const int32_t count = v->count > 0 ? v->count : 1;
    if (!s || !v->data_int) {
      PTRFAULT();
      return p;
    }
    if (r.element < 0 || r.element >= count || !qor::in_range(m, s->nfields)) {
      SEGFAULT();
      return p;
    }
    const int code = s->members[m].type;
    const long long limit = s->members[m].count > 1 ? s->members[m].count : 1;
    if (r.member_index < 0 || r.member_index >= limit) {
      SEGFAULT();
      return p;
    }
    const long long word = static_cast<long long>(s->size / 4) * r.element + s->members[m].offset;
    const long long bytes = structure_bytes(v, s);
    char* base = reinterpret_cast<char*>(v->data_int);
    if (code == MEMBER_CHARS) {
      const long long at = word * 4 + r.member_index;
      if (at < 0 || at >= bytes) SEGFAULT();
      else p.byte = reinterpret_cast<uint8_t*>(base + at);
      return p;
    }
    const bool ints = code == MEMBER_INT || code == MEMBER_INT_ARRAY;
    const bool floats = code == MEMBER_FLOAT || code == MEMBER_FLOAT_ARRAY;
    if (!ints && !floats) return p;
    const long long at = (word + r.member_index) * 4;
    if (at < 0 || at + 4 > bytes) {
      SEGFAULT();
      return p;
    }
    if (ints) p.i = reinterpret_cast<int32_t*>(base + at);
    else p.f = reinterpret_cast<float*>(base + at);
    return p;
  }
  if (!r.indexed) {
    if (v->type == VAR_INT) p.i = &v->value_int;
    else if (v->type == VAR_FLOAT) p.f = &v->value_float;
    return p;
  }
  if (v->type == VAR_INT_ARRAY || v->type == VAR_FLOAT_ARRAY) {
    const long long count = static_cast<long long>(v->length) * (v->dim2 > 0 ? v->dim2 : 1);
    void* data = v->type == VAR_INT_ARRAY ? static_cast<void*>(v->data_int) : static_cast<void*>(v->data_float);
    if (!data) {
      PTRFAULT();
      return p;
    }
    if (r.element < 0 || r.element >= count) {
      SEGFAULT();
      return p;
    }
    if (v->type == VAR_INT_ARRAY) p.i = v->data_int + r.element;
    else p.f = v->data_float + r.element;
    return p;
  }
  if (v->type == VAR_TEXT) {
    TextBuffer b{v->text, v->text ? (v->length > 0 ? static_cast<size_t>(v->length) : strlen(v->text) + 1) : 0, v};
    if (!b.p) {
      PTRFAULT();
      return p;
    }
    if (r.element < 0 || static_cast<size_t>(r.element) >= b.cap) {
      SEGFAULT();
      return p;
    }
    p.byte = reinterpret_cast<uint8_t*>(b.p) + r.element;
  }
  return p;
}

float* LocateWords(Fonction* f, const TextRef& r, int count) {
  Variable* v = RefVariable(f, r.tag, r.number);
  if (!v || v->type != VAR_STRUCT || count <= 0) return nullptr;
  const UDStructure* s = StructureOf(f, v);
  if (!s || !v->data_float) {
    PTRFAULT();
    return nullptr;
  }
  const int m = r.member < 0 ? 0 : r.member;
  const int32_t elements = v->count > 0 ? v->count : 1;
  if (r.element < 0 || r.element >= elements || !qor::in_range(m, s->nfields) || r.member_index < 0) {
    SEGFAULT();
    return nullptr;
  }
  const long long word = static_cast<long long>(s->size / 4) * r.element + s->members[m].offset + r.member_index;
  if (word < 0 || (word + count) * 4 > structure_bytes(v, s)) {
    SEGFAULT();
    return nullptr;
  }
  return v->data_float + word;
}

TextBuffer TargetBuffer(Fonction* f, const char* arg) {
  TextBuffer b;
  if (!arg || (arg[0] != 'V' && arg[0] != 'G' && arg[0] != 'P') || !arg[1]) return b;
  Variable* v = RefVariable(f, arg[0], static_cast<uint8_t>(arg[1]) - 128);
  if (!v) {
    SEGFAULT();
    return b;
  }
  if (v->text) {
    b.p = v->text;
    b.cap = v->length > 0 ? static_cast<size_t>(v->length) : strlen(v->text) + 1;
    b.owner = v;
    return b;
  }
  if (v->type != VAR_STRUCT) return b;
  // A text member of a structure: its declared size from the member's byte.
  const int n = static_cast<int>(strlen(arg));
  TextRef r = ParseRef(f, arg, 0, n);
  const UDStructure* s = StructureOf(f, v);
  if (!s || r.member < 0 || !qor::in_range(r.member, s->nfields) || s->members[r.member].type != MEMBER_CHARS) return b;
  r.member_index = 0;
  Place p = Locate(f, r);
  if (!p.byte) return b;
  const long long used = p.byte - reinterpret_cast<uint8_t*>(v->data_int);
  const long long room = structure_bytes(v, s) - used;
  const long long member = s->members[r.member].count > 0 ? s->members[r.member].count : 1;
  b.p = reinterpret_cast<char*>(p.byte);
  b.cap = static_cast<size_t>(member < room ? member : room);
  return b;
}

TextBuffer WrittenBuffer(Fonction* f, const char* arg) {
  TextBuffer b = TargetBuffer(f, arg);
  if (b.p || ScriptFaultPending()) return b;
  Variable* v = arg && (arg[0] == 'V' || arg[0] == 'G' || arg[0] == 'P') && arg[1]
                    ? RefVariable(f, arg[0], static_cast<uint8_t>(arg[1]) - 128)
                    : nullptr;
  if (v && v->type == VAR_TEXT) ScriptRecordFaultIn(SCRIPT_FAULT_NO_BUFFER, function_in_execution);
  return b;
}

size_t BoundedLength(const TextBuffer& b) {
  if (!b.p || !b.cap) return 0;
  const void* nul = memchr(b.p, 0, b.cap);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - b.p) : b.cap;
}

bool WriteText(const TextBuffer& b, size_t at, const char* src, size_t n) {
  if (!b.p || !b.cap) return false;
  if (at >= b.cap) {
    b.p[b.cap - 1] = 0;
    SEGFAULT();
    return false;
  }
  const size_t room = b.cap - 1 - at;
  const bool fits = n <= room;
  const size_t k = fits ? n : room;
  if (k) memmove(b.p + at, src, k);
  b.p[at + k] = 0;
  if (!fits) SEGFAULT();
  return fits;
}

}  // namespace script_text

using namespace script_text;

namespace {

Place target_place(Fonction* f, const char* target) {
  if (!target) return {};
  return Locate(f, ParseRef(f, target, 0, static_cast<int>(strlen(target))));
}

}  // namespace

void Fonction::AffectationInt(const char* target, int32_t value) {
  Place p = target_place(this, target);
  if (p.i) *p.i = value;
  else if (p.f) *p.f = static_cast<float>(value);
  else if (p.byte) *p.byte = static_cast<uint8_t>(value);
}

void Fonction::AffectationFloat(const char* target, float value) {
  Place p = target_place(this, target);
  if (p.i) *p.i = ToInt(value);
  else if (p.f) *p.f = value;
  else if (p.byte) *p.byte = static_cast<uint8_t>(ToInt(value));
}

void Fonction::VariableFloatsRead(const char* target, float* out, int count) {
  if (!target || !out) return;
  TextRef r = ParseRef(this, target, 0, static_cast<int>(strlen(target)));
  if (const float* w = LocateWords(this, r, count)) memcpy(out, w, sizeof(float) * static_cast<size_t>(count));
}

void Fonction::AffectationFloats(const char* target, const float* in, int count) {
  if (!target || !in) return;
  TextRef r = ParseRef(this, target, 0, static_cast<int>(strlen(target)));
  if (float* w = LocateWords(this, r, count)) memmove(w, in, sizeof(float) * static_cast<size_t>(count));
}

Variable* Fonction::Translate(const char* text) {
  if (!text || !text[0] || !text[1]) return nullptr;
  return RefVariable(this, text[0], static_cast<uint8_t>(text[1]) - 128);
}

void Fonction::AffectationCharPtr(const char* target, char* block, int32_t size) {
  Variable* v = Translate(target);
  if (!v) {
    free(block);
    return;
  }
  // The variable's own block goes; a text a parameter shares with its
  // caller stays with the caller.
  if (v->text && v->text != block && v->length > 0 && !v->shared_text) free(v->text);
  v->text = block;
  v->length = block ? size : 0;
  v->shared_text = 0;
}

char* Fonction::CharPtr(const char* text) { return TargetBuffer(this, text).p; }

char* strptr(char* dst, size_t cap, const char* src) {
  if (!dst || !cap) return dst;
  const size_t n = src ? strlen(src) : 0;
  if (n < 2) {
    dst[0] = 0;
    return dst;
  }
  const size_t k = n - 2 < cap - 1 ? n - 2 : cap - 1;
  memcpy(dst, src + 1, k);
  dst[k] = 0;
  return dst;
}
