// Element stores of the native back end, computed as the bytecode's
// element stores compute them: the value first (an int or float location
// read in place, anything else into float temporary 0), then the index,
// then the guarded store.
//   int element:   int value: =, wrapping + and -; float value: the element
//                  converted to float, combined, truncated toward zero.
//   float element: an int value converted to float first; = copies bits.
//   text byte:     int value: the low 8 bits of =, + or -; float value: the
//                  byte (0 to 255, as every read of a text byte) converted
//                  to float, combined, truncated, its low 8 bits kept.
#include <cstring>

#include "foundation/checked.h"
#include "script/codegen/bytecode.h"
#include "script/codegen/operands.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

namespace {

// A piece written byte by byte.
struct Piece {
  uint8_t* o;
  int n = 0;
  void b(std::initializer_list<uint8_t> bytes) {
    for (uint8_t x : bytes) o[n++] = x;
  }
  void q(const void* p) {
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    std::memcpy(o + n, &a, 8);
    n += 8;
  }
  void movabs_rax(const void* p) { b({0x48, 0xB8}), q(p); }
  void movabs_rcx(const void* p) { b({0x48, 0xB9}), q(p); }
};

}  // namespace

// The index of a store: an int location in place, a float one truncated
// into an int temporary, anything else computed.
const int32_t* NativeWalker::store_index(OpNode* ix) {
  if (!ix) return fail(), nullptr;
  if (!ix->loc_float || ix->loc_int) return index_of(ix);
  int32_t* t = take_int();
  const float* src = ix->loc_float;
  put([&](uint8_t* o) { return codegen::float_literal(ix) ? code_intfloatptrstatic(f, o, t, src) : code_intfloatptr(f, o, t, src); });
  return t;
}

bool NativeWalker::element_store(OpNode* target, OpNode* value, int op) {
  ElementAccess a;
  if (!target || !value || !element_access(target, &a)) {
    fail();
    return false;
  }
  // The value.
  const bool value_int = value->loc_int != nullptr && !codegen::int_literal(value);
  const void* v;
  if (value_int) {
    v = value->loc_int;
  } else if (value->loc_float && !codegen::float_literal(value)) {
    v = value->loc_float;
  } else if (value->loc_int) {
    // An int literal: its value built in, through an int temporary.
    v = int_value(value);
  } else {
    v = float_value(value, &f->temp_float[0]);
  }
  const bool vint = value->loc_int != nullptr;
  if (!v) return fail(), false;
  // A value computed into float temporary 0 must outlive the index code.
  if (v == &f->temp_float[0] && f->ntemp_float < 1) f->ntemp_float = 1;
  const int32_t* index = store_index(target->index);
  if (!index || !guard(a, index)) return fail(), false;
  int32_t* scratch = &f->native.temp_value[0];
  const bool chars = a.chars, ints = a.ints;
  put([&](uint8_t* o) {
    Piece p{o};
    // movabs rax, index; movsxd rax, dword [rax]
    p.movabs_rax(index);
    p.b({0x48, 0x63, 0x00});
    // movabs rcx, data (or field; mov rcx, [rcx])
    if (a.field) {
      p.movabs_rcx(a.field);
      p.b({0x48, 0x8B, 0x09});
    } else {
      p.movabs_rcx(a.data);
    }
    // lea rcx, [rcx + rax*scale]
    if (chars) p.b({0x48, 0x8D, 0x0C, 0x01});
    else p.b({0x48, 0x8D, 0x0C, 0x81});
    p.movabs_rax(v);  // rax: the value's address
    if (chars && vint) {
      p.b({0x8B, 0x00});  // mov eax, [rax]
      p.b({static_cast<uint8_t>(op == 0 ? 0x88 : op == 1 ? 0x00 : 0x28), 0x01});  // mov/add/sub byte [rcx], al
    } else if (chars) {
      // The float value truncated first, then stored, added or subtracted
      // as a byte (modulo 256): fld dword [rax]; movabs rdx, scratch;
      // fisttp dword [rdx]; mov eax, [rdx]; mov/add/sub byte [rcx], al
      p.b({0xD9, 0x00});
      p.b({0x48, 0xBA});
      p.q(scratch);
      p.b({0xDB, 0x0A, 0x8B, 0x02});
      p.b({static_cast<uint8_t>(op == 0 ? 0x88 : op == 1 ? 0x00 : 0x28), 0x01});
    } else if (ints && vint) {
      p.b({0x8B, 0x00});  // mov eax, [rax]
      p.b({static_cast<uint8_t>(op == 0 ? 0x89 : op == 1 ? 0x01 : 0x29), 0x01});  // mov/add/sub [rcx], eax
    } else if (ints) {
      if (op != 0) {
        // fild dword [rcx]; fstp dword [scratch]; fld dword [scratch]:
        // the element rounded to float first
        p.b({0xDB, 0x01, 0x48, 0xBA});
        p.q(scratch);
        p.b({0xD9, 0x1A, 0xD9, 0x02});
        p.b({0xD8, static_cast<uint8_t>(op == 1 ? 0x00 : 0x20)});  // fadd/fsub dword [rax]
      } else {
        p.b({0xD9, 0x00});
      }
      p.b({0xDB, 0x09});  // fisttp dword [rcx]
    } else {
      // Float element.
      if (vint) {
        // fild dword [rax]; movabs rax, scratch; fstp dword [rax]: the
        // value rounded to float
        p.b({0xDB, 0x00});
        p.movabs_rax(scratch);
        p.b({0xD9, 0x18});
      }
      if (op == 0) {
        p.b({0x8B, 0x00, 0x89, 0x01});  // mov eax, [rax]; mov [rcx], eax
      } else {
        // fld dword [rcx]; fadd/fsub dword [rax]; fstp dword [rcx]
        p.b({0xD9, 0x01, 0xD8, static_cast<uint8_t>(op == 1 ? 0x00 : 0x20), 0xD9, 0x19});
      }
    }
    return p.n;
  });
  g.resume_here();
  return ok();
}

// A member of one record of a local or global structure array, as the
// bytecode stores it: the value always computed into float temporary 0,
// then the index (an int location in place, a float one truncated,
// anything else computed), the record checked against the variable's
// record count of generation time, then the word stored:
//   int member:   = truncates the value; + and - combine the member
//                 converted to float with it, then truncate;
//   float member: = copies the bits; + and - combine in float.
bool NativeWalker::member_store(OpNode* target, OpNode* value, int op) {
  Variable* v = target ? codegen::node_variable(f, target) : nullptr;
  const UDStructure* s = codegen::structure_of(f, v);
  if (!v || !s || !value || !qor::in_range(target->member, s->nfields) || !target->index) return fail(), false;
  const bool member_float = (target->kind & 1) != 0;  // odd kinds are float members
  int32_t* data = member_float ? reinterpret_cast<int32_t*>(v->data_float) : v->data_int;
  if (!data) return fail(), false;
  int32_t* place = data + s->members[target->member].offset;
  const int32_t stride = s->size / 4;
  float* val = float_value(value, &f->temp_float[0]);
  if (!val) return fail(), false;
  // The index code must not overwrite the value.
  if (f->ntemp_float < 1) f->ntemp_float = 1;
  const int32_t* index = store_index(target->index);
  if (!index || !g.guard_index(index, NativeBound{nullptr, ByteCodeRecordBound(v)}, 0, line_)) return fail(), false;
  int32_t* scratch = &f->native.temp_value[0];
  put([&](uint8_t* o) {
    Piece p{o};
    // movabs rax, index; movsxd rax, dword [rax]; imul rax, rax, stride
    p.movabs_rax(index);
    p.b({0x48, 0x63, 0x00, 0x48, 0x69, 0xC0});
    std::memcpy(p.o + p.n, &stride, 4);
    p.n += 4;
    // movabs rcx, place; lea rcx, [rcx + rax*4]; movabs rax, value
    p.movabs_rcx(place);
    p.b({0x48, 0x8D, 0x0C, 0x81});
    p.movabs_rax(val);
    const uint8_t combine = op == 1 ? 0x00 : 0x20;  // fadd / fsub dword [rax]
    if (!member_float) {
      if (op == 0) {
        p.b({0xD9, 0x00});  // fld dword [rax]
      } else {
        // fild dword [rcx]; movabs rdx, scratch; fstp dword [rdx];
        // fld dword [rdx]: the member rounded to float first
        p.b({0xDB, 0x01, 0x48, 0xBA});
        p.q(scratch);
        p.b({0xD9, 0x1A, 0xD9, 0x02, 0xD8, combine});
      }
      p.b({0xDB, 0x09});  // fisttp dword [rcx]
    } else if (op == 0) {
      p.b({0x8B, 0x00, 0x89, 0x01});  // mov eax, [rax]; mov [rcx], eax
    } else {
      p.b({0xD9, 0x01, 0xD8, combine, 0xD9, 0x19});  // fld [rcx]; fadd/fsub [rax]; fstp [rcx]
    }
    return p.n;
  });
  g.resume_here();
  return ok();
}
