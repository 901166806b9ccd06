// The 84 element store emitters over 42 templates.
#include "script/native/stores.h"
#include "script/native/x86.h"

namespace {

// Pieces shared by the templates.
#define MOV_RDX_RAX 0x48, 0x89, 0xC2
#define ADD_RDX_RAX 0x48, 0x01, 0xC2
#define SHL_RAX2 0x48, 0xC1, 0xE0, 0x02
#define SHL_RDX2 0x48, 0xC1, 0xE2, 0x02
#define LOAD_RDX_RAX 0x48, 0x8B, 0x10   // mov rdx, [rax]
#define ADD_RDX_MRAX 0x48, 0x03, 0x10   // add rdx, [rax]
#define TRUNC_VIA_SCRATCH FLD_RAX, MOVABS_RAX, FISTTP_RAX, MOVABS_RAX
#define STRIDE_HEAD PUSH_RDX, XOR_RDX, MOV_EDX_IMM, 0x48, 0x0F, 0xAF, 0xD0, SHL_RDX2

// One template per form and operation. OP is the final byte operation
// (char: 88/00/28, int: 89/01/29); FOP the float load/operation bytes.
#define CHARDII(OP) {PUSH_RDX, MOVABS_RAX, LOAD_RDX_RAX, XOR_RAX, LOAD_EAX_MOFFS, ADD_RDX_RAX, MOVABS_RAX, 0x8A, 0x00, OP, 0x02, POP_RDX, END}
#define EAXCHARDI(OP) {PUSH_RDX, MOV_RDX_RAX, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, 0x8A, 0x00, OP, 0x02, POP_RDX, END}
#define CHARDIF(OP) {PUSH_RDX, MOVABS_RAX, LOAD_RDX_RAX, XOR_RAX, LOAD_EAX_MOFFS, ADD_RDX_RAX, MOVABS_RAX, TRUNC_VIA_SCRATCH, 0x8A, 0x00, OP, 0x02, POP_RDX, END}
#define EAXCHARDF(OP) {PUSH_RDX, MOV_RDX_RAX, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, TRUNC_VIA_SCRATCH, 0x8A, 0x00, OP, 0x02, POP_RDX, END}
#define INTDII(OP) {PUSH_RDX, XOR_RAX, LOAD_EAX_MOFFS, SHL_RAX2, MOV_RDX_RAX, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, 0x8B, 0x00, OP, 0x02, POP_RDX, END}
#define EAXINTDI(OP) {PUSH_RDX, MOV_RDX_RAX, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, 0x8B, 0x00, OP, 0x02, POP_RDX, END}
#define INTDIF(OP) {PUSH_RDX, XOR_RAX, LOAD_EAX_MOFFS, MOV_RDX_RAX, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, TRUNC_VIA_SCRATCH, 0x8B, 0x00, OP, 0x02, POP_RDX, END}
#define EAXINTDF(OP) {PUSH_RDX, MOV_RDX_RAX, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, TRUNC_VIA_SCRATCH, 0x8B, 0x00, OP, 0x02, POP_RDX, END}
#define FLOATDII(...) {PUSH_RDX, XOR_RDX, MOVABS_RAX, 0x8B, 0x10, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, __VA_ARGS__, 0xD9, 0x1A, POP_RDX, END}
#define EAXFLOATD(...) {PUSH_RDX, MOV_RDX_RAX, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, __VA_ARGS__, 0xD9, 0x1A, POP_RDX, END}
#define FLOATDIF(...) {PUSH_RDX, MOVABS_RAX, XOR_RDX, 0x8B, 0x10, SHL_RDX2, MOVABS_RAX, ADD_RDX_MRAX, MOVABS_RAX, __VA_ARGS__, 0xD9, 0x1A, POP_RDX, END}
// Structure forms: value then member ("=", "+="), member then value ("-=").
#define STRUCT_VM(...) {STRIDE_HEAD, MOVABS_RAX, FLD_RAX, MOVABS_RAX, ADD_RDX_RAX, __VA_ARGS__, POP_RDX, END}
#define STRUCT_MV(load, ...) {STRIDE_HEAD, MOVABS_RAX, ADD_RDX_RAX, load, 0x02, MOVABS_RAX, 0xD8, 0x20, __VA_ARGS__, POP_RDX, END}

// Value bytes of the float forms: "=" loads, "+=" adds the destination,
// "-=" loads the destination and subtracts the value.
#define FI_store 0xDB, 0x00
#define FI_addstore 0xDB, 0x00, 0xD8, 0x02
#define FI_substore 0xD9, 0x02, 0xDA, 0x20
#define FF_store 0xD9, 0x00
#define FF_addstore 0xD9, 0x00, 0xD8, 0x02
#define FF_substore 0xD9, 0x02, 0xD8, 0x20
#define BYTE_store 0x88
#define BYTE_addstore 0x00
#define BYTE_substore 0x28
#define WORD_store 0x89
#define WORD_addstore 0x01
#define WORD_substore 0x29

struct StoreTemplates {
  const uint8_t chardii[64], eaxchardi[64], chardif[96], eaxchardf[96], intdii[64], eaxintdi[64], intdif[96],
      eaxintdf[96], floatdii[64], eaxfloatdi[64], floatdif[64], eaxfloatdf[64], intstructf[64], floatstructf[64];
};

const StoreTemplates templates[3] = {
    {CHARDII(BYTE_store), EAXCHARDI(BYTE_store), CHARDIF(BYTE_store), EAXCHARDF(BYTE_store), INTDII(WORD_store),
     EAXINTDI(WORD_store), INTDIF(WORD_store), EAXINTDF(WORD_store), FLOATDII(FI_store), EAXFLOATD(FI_store),
     FLOATDIF(FF_store), EAXFLOATD(FF_store), STRUCT_VM(0xDB, 0x0A), STRUCT_VM(0xD9, 0x1A)},
    {CHARDII(BYTE_addstore), EAXCHARDI(BYTE_addstore), CHARDIF(BYTE_addstore), EAXCHARDF(BYTE_addstore),
     INTDII(WORD_addstore), EAXINTDI(WORD_addstore), INTDIF(WORD_addstore), EAXINTDF(WORD_addstore),
     FLOATDII(FI_addstore), EAXFLOATD(FI_addstore), FLOATDIF(FF_addstore), EAXFLOATD(FF_addstore),
     STRUCT_VM(0xDA, 0x02, 0xDB, 0x0A), STRUCT_VM(0xD8, 0x02, 0xD9, 0x1A)},
    {CHARDII(BYTE_substore), EAXCHARDI(BYTE_substore), CHARDIF(BYTE_substore), EAXCHARDF(BYTE_substore),
     INTDII(WORD_substore), EAXINTDI(WORD_substore), INTDIF(WORD_substore), EAXINTDF(WORD_substore),
     FLOATDII(FI_substore), EAXFLOATD(FI_substore), FLOATDIF(FF_substore), EAXFLOATD(FF_substore),
     STRUCT_MV(0xDB, 0xDB, 0x0A), STRUCT_MV(0xD9, 0xD9, 0x1A)},
};

enum { OP_store, OP_addstore, OP_substore };

const uint8_t* scratch(Fonction* f) { return reinterpret_cast<const uint8_t*>(f->native.temp_value); }

// Fill orders: the char forms and every eax form begin with the base; the
// int and float forms read from memory begin with the index.
int base_first(Fonction* f, uint8_t* out, const uint8_t* t, void* base, const void* index, const void* value,
               bool truncates) {
  if (index && truncates)
    return code_emit(f, out, t, {fill8(base), fill8(index), fill8(value), fill8(scratch(f)), fill8(scratch(f))});
  if (index) return code_emit(f, out, t, {fill8(base), fill8(index), fill8(value)});
  if (truncates) return code_emit(f, out, t, {fill8(base), fill8(value), fill8(scratch(f)), fill8(scratch(f))});
  return code_emit(f, out, t, {fill8(base), fill8(value)});
}
int index_first(Fonction* f, uint8_t* out, const uint8_t* t, void* base, const void* index, const void* value,
                bool truncates) {
  if (truncates)
    return code_emit(f, out, t, {fill8(index), fill8(base), fill8(value), fill8(scratch(f)), fill8(scratch(f))});
  return code_emit(f, out, t, {fill8(index), fill8(base), fill8(value)});
}
int structure(Fonction* f, uint8_t* out, const uint8_t* t, unsigned char** member, const float* value, int stride,
              bool member_first) {
  if (member_first) return code_emit(f, out, t, {fill4(stride), fill8(member), fill8(value)});
  return code_emit(f, out, t, {fill4(stride), fill8(value), fill8(member)});
}

}  // namespace

#define QN_DEFINE_STORES(op)                                                                                         \
  int code_##op##chardii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                               \
    return base_first(f, o, templates[OP_##op].chardii, b, i, v, false);                                             \
  }                                                                                                                  \
  int code_##op##eaxchardi(Fonction* f, uint8_t* o, unsigned char** b, int* v) {                                     \
    return base_first(f, o, templates[OP_##op].eaxchardi, b, nullptr, v, false);                                     \
  }                                                                                                                  \
  int code_##op##chardif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                             \
    return base_first(f, o, templates[OP_##op].chardif, b, i, v, true);                                              \
  }                                                                                                                  \
  int code_##op##eaxchardf(Fonction* f, uint8_t* o, unsigned char** b, float* v) {                                   \
    return base_first(f, o, templates[OP_##op].eaxchardf, b, nullptr, v, true);                                      \
  }                                                                                                                  \
  int code_##op##intdii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                                \
    return index_first(f, o, templates[OP_##op].intdii, b, i, v, false);                                             \
  }                                                                                                                  \
  int code_##op##eaxintdi(Fonction* f, uint8_t* o, unsigned char** b, int* v) {                                      \
    return base_first(f, o, templates[OP_##op].eaxintdi, b, nullptr, v, false);                                      \
  }                                                                                                                  \
  int code_##op##intdif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                              \
    return index_first(f, o, templates[OP_##op].intdif, b, i, v, true);                                              \
  }                                                                                                                  \
  int code_##op##eaxintdf(Fonction* f, uint8_t* o, unsigned char** b, float* v) {                                    \
    return base_first(f, o, templates[OP_##op].eaxintdf, b, nullptr, v, true);                                       \
  }                                                                                                                  \
  int code_##op##floatdii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                              \
    return index_first(f, o, templates[OP_##op].floatdii, b, i, v, false);                                           \
  }                                                                                                                  \
  int code_##op##eaxfloatdi(Fonction* f, uint8_t* o, unsigned char** b, int* v) {                                    \
    return base_first(f, o, templates[OP_##op].eaxfloatdi, b, nullptr, v, false);                                    \
  }                                                                                                                  \
  int code_##op##floatdif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                            \
    return index_first(f, o, templates[OP_##op].floatdif, b, i, v, false);                                           \
  }                                                                                                                  \
  int code_##op##eaxfloatdf(Fonction* f, uint8_t* o, unsigned char** b, float* v) {                                  \
    return base_first(f, o, templates[OP_##op].eaxfloatdf, b, nullptr, v, false);                                    \
  }                                                                                                                  \
  int code_##op##intstructf(Fonction* f, uint8_t* o, unsigned char** m, float* v, int stride) {                      \
    return structure(f, o, templates[OP_##op].intstructf, m, v, stride, OP_##op == OP_substore);                     \
  }                                                                                                                  \
  int code_##op##floatstructf(Fonction* f, uint8_t* o, unsigned char** m, float* v, int stride) {                    \
    return structure(f, o, templates[OP_##op].floatstructf, m, v, stride, OP_##op == OP_substore);                   \
  }                                                                                                                  \
  int code_p_##op##chardii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                             \
    return code_##op##chardii(f, o, b, i, v);                                                                        \
  }                                                                                                                  \
  int code_p_##op##eaxchardi(Fonction* f, uint8_t* o, unsigned char** b, int* v) { return code_##op##eaxchardi(f, o, b, v); } \
  int code_p_##op##chardif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                           \
    return code_##op##chardif(f, o, b, i, v);                                                                        \
  }                                                                                                                  \
  int code_p_##op##eaxchardf(Fonction* f, uint8_t* o, unsigned char** b, float* v) { return code_##op##eaxchardf(f, o, b, v); } \
  int code_p_##op##intdii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                              \
    return code_##op##intdii(f, o, b, i, v);                                                                         \
  }                                                                                                                  \
  int code_p_##op##eaxintdi(Fonction* f, uint8_t* o, unsigned char** b, int* v) { return code_##op##eaxintdi(f, o, b, v); } \
  int code_p_##op##intdif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                            \
    return code_##op##intdif(f, o, b, i, v);                                                                         \
  }                                                                                                                  \
  int code_p_##op##eaxintdf(Fonction* f, uint8_t* o, unsigned char** b, float* v) { return code_##op##eaxintdf(f, o, b, v); } \
  int code_p_##op##floatdii(Fonction* f, uint8_t* o, unsigned char** b, int* i, int* v) {                            \
    return code_##op##floatdii(f, o, b, i, v);                                                                       \
  }                                                                                                                  \
  int code_p_##op##eaxfloatdi(Fonction* f, uint8_t* o, unsigned char** b, int* v) { return code_##op##eaxfloatdi(f, o, b, v); } \
  int code_p_##op##floatdif(Fonction* f, uint8_t* o, unsigned char** b, int* i, float* v) {                          \
    return code_##op##floatdif(f, o, b, i, v);                                                                       \
  }                                                                                                                  \
  int code_p_##op##eaxfloatdf(Fonction* f, uint8_t* o, unsigned char** b, float* v) { return code_##op##eaxfloatdf(f, o, b, v); }
QN_STORE_OPS(QN_DEFINE_STORES)
#undef QN_DEFINE_STORES
