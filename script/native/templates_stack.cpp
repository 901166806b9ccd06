// The x87 register-stack pieces and the math function templates.
#include <bit>

#include "script/native/templates.h"
#include "script/native/x86.h"

const float VAL_PI = std::bit_cast<float>(0x40490FDBu);
const float VAL_PIsur2 = std::bit_cast<float>(0xBFC90FDBu);
const float VAL_B = std::bit_cast<float>(0x3FA2F983u);
const float VAL_C = std::bit_cast<float>(0xBECF817Au);
const float VAL_P = std::bit_cast<float>(0x3E666666u);

namespace {

int one(Fonction* f, uint8_t* out, const uint8_t* t, const void* a) { return code_emit(f, out, t, {fill8(a)}); }
int two(Fonction* f, uint8_t* out, const uint8_t* t, const void* a, const void* b) {
  return code_emit(f, out, t, {fill8(a), fill8(b)});
}

// movabs rax, S; <op> dword [rax]
#define MEMOP(a, b) {MOVABS_RAX, a, b, END}
const uint8_t fld_t[] = MEMOP(0xD9, 0x00);
const uint8_t fild_t[] = MEMOP(0xDB, 0x00);
const uint8_t fadd_t[] = MEMOP(0xD8, 0x00);
const uint8_t fsub_t[] = MEMOP(0xD8, 0x20);
const uint8_t fmul_t[] = MEMOP(0xD8, 0x08);
const uint8_t fdiv_t[] = MEMOP(0xD8, 0x30);
const uint8_t fiadd_t[] = MEMOP(0xDA, 0x00);
const uint8_t fisub_t[] = MEMOP(0xDA, 0x20);
const uint8_t fimul_t[] = MEMOP(0xDA, 0x08);
const uint8_t fidiv_t[] = MEMOP(0xDA, 0x30);
const uint8_t fstp_t[] = MEMOP(0xD9, 0x18);
const uint8_t fisttp_t[] = MEMOP(0xDB, 0x08);

// push rbx; xor rax, rax; mov eax, [I]; movabs rbx, B; <load> [rbx + rax*4]; pop rbx
#define TAB(load) {PUSH_RBX, XOR_RAX, LOAD_EAX_MOFFS, MOVABS_RBX, load, 0x04, 0x83, POP_RBX, END}
// ... movabs rbx, P; mov rbx, [rbx]; <load> [rbx + rax*4]; pop rbx
#define TABP(load) {PUSH_RBX, XOR_RAX, LOAD_EAX_MOFFS, MOVABS_RBX, 0x48, 0x8B, 0x1B, load, 0x04, 0x83, POP_RBX, END}
// push rbx; xor rax, rax; mov eax, 4s; movabs rbx, I; imul eax, [rbx];
// movabs rbx, B+4f; <load> [rbx + rax]; pop rbx
#define SV(load) {PUSH_RBX, XOR_RAX, MOV_EAX_IMM, MOVABS_RBX, 0x0F, 0xAF, 0x03, MOVABS_RBX, load, 0x04, 0x03, POP_RBX, END}
// ... movabs rbx, P; mov rbx, [rbx]; add eax, f; <load> [rbx + rax*4]; pop rbx
#define SVP(load) {PUSH_RBX, XOR_RAX, MOV_EAX_IMM, MOVABS_RBX, 0x0F, 0xAF, 0x03, MOVABS_RBX, 0x48, 0x8B, 0x1B, ADD_EAX_IMM, load, 0x04, 0x83, POP_RBX, END}
// push rbx; movabs rax, P; mov rbx, [rax]; xor rax, rax; mov eax, f; <load> [rbx + rax*4]; pop rbx
#define SVPZ(load) {PUSH_RBX, MOVABS_RAX, 0x48, 0x8B, 0x18, XOR_RAX, MOV_EAX_IMM, load, 0x04, 0x83, POP_RBX, END}

const uint8_t* plus4f(const void* b, int fo) {
  return static_cast<const uint8_t*>(b) + static_cast<int64_t>(static_cast<int32_t>(4u * static_cast<uint32_t>(fo)));
}

int fixed(uint8_t* out, std::initializer_list<uint8_t> b) {
  int n = 0;
  for (uint8_t x : b) out[n++] = x;
  return n;
}

// The sine series on st0, its cells the function's own. Quick: steps 1-13;
// full: steps 1-12, the precision step 12a-12f, step 13.
#define SERIES_HEAD                                                                                   \
  MOVABS_RAX, 0xD8, 0x30,       /* fdiv [VAL_PI]      x / pi           */                          \
      MOVABS_RAX, 0xDB, 0x10,   /* fist [VAL_INT]     n                */                          \
      MOVABS_RAX, 0xDA, 0x20,   /* fisub [VAL_INT]                     */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_PI]      r                */                          \
      MOVABS_RAX, 0xD9, 0x10,   /* fst [VAL_ROUND]                     */                          \
      0xD9, 0xE1,               /* fabs                                */                          \
      MOVABS_RAX, 0xD9, 0x10,   /* fst [VAL_ABS]                       */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_ROUND]   r |r|            */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_C]                        */                          \
      MOVABS_RAX, 0xD9, 0x00,   /* fld [VAL_ROUND]                     */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_B]                        */                          \
      0xDE, 0xC1                /* faddp              y                */
#define SERIES_PRECISION                                                                              \
  MOVABS_RAX, 0xD9, 0x10,       /* fst [VAL_ABS]      y                */                          \
      0xD9, 0xE1,               /* fabs                                */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_ABS]     y |y|            */                          \
      MOVABS_RAX, 0xD8, 0x20,   /* fsub [VAL_ABS]                      */                          \
      MOVABS_RAX, 0xD8, 0x08,   /* fmul [VAL_P]                        */                          \
      MOVABS_RAX, 0xD8, 0x00    /* fadd [VAL_ABS]                      */
#define SERIES_SIGN MOVABS_RAX, 0x83, 0x20, 0x01, 0x74, 0x02, 0xD9, 0xE0  // and [VAL_INT], 1; je +2; fchs
#define COS_PREFIX MOVABS_RAX, 0xD8, 0x20                               // fsub [VAL_PIsur2]
const uint8_t quick_t[] = {SERIES_HEAD, SERIES_SIGN, END};
const uint8_t full_t[] = {SERIES_HEAD, SERIES_PRECISION, SERIES_SIGN, END};
const uint8_t cos_t[] = {COS_PREFIX, END};

int series(Fonction* f, uint8_t* out, bool full) {
  NativeScratch& c = f->native;
  if (!full)
    return code_emit(f, out, quick_t,
                     {fill8(&VAL_PI), fill8(&c.val_int), fill8(&c.val_int), fill8(&VAL_PI), fill8(&c.val_round),
                      fill8(&c.val_abs), fill8(&c.val_round), fill8(&VAL_C), fill8(&c.val_round), fill8(&VAL_B),
                      fill8(&c.val_int)});
  return code_emit(f, out, full_t,
                   {fill8(&VAL_PI), fill8(&c.val_int), fill8(&c.val_int), fill8(&VAL_PI), fill8(&c.val_round),
                    fill8(&c.val_abs), fill8(&c.val_round), fill8(&VAL_C), fill8(&c.val_round), fill8(&VAL_B),
                    fill8(&c.val_abs), fill8(&c.val_abs), fill8(&c.val_abs), fill8(&VAL_P), fill8(&c.val_abs),
                    fill8(&c.val_int)});
}

int stack_sine(Fonction* f, uint8_t* out, bool cosine, bool full) {
  int n = cosine ? one(f, out, cos_t, &VAL_PIsur2) : 0;
  return n + series(f, out + n, full);
}

// [D] = fn [S] through the stack form: push S, the series, pop into D.
int memory_sine(Fonction* f, uint8_t* out, float* d, const float* s, bool cosine, bool full) {
  int n = one(f, out, fld_t, s);
  n += stack_sine(f, out + n, cosine, full);
  return n + one(f, out + n, fstp_t, d);
}

// movabs rax, S; <load> [rax]; <op>; movabs rax, D; fstp [rax]
int unary(Fonction* f, uint8_t* out, uint8_t load, uint8_t op, float* d, const void* s) {
  const uint8_t incode[] = {MOVABS_RAX, load, 0x00, 0xD9, op, MOVABS_RAX, FSTP_RAX, END};
  return two(f, out, incode, s, d);
}
// movabs rax, S; <load> [rax]; fcos; <load> [rax]; fsin; fdivrp; movabs rax, D; fstp [rax]
int tangent(Fonction* f, uint8_t* out, uint8_t load, float* d, const void* s) {
  const uint8_t incode[] = {MOVABS_RAX, load, 0x00, 0xD9, 0xFF, load, 0x00, 0xD9, 0xFE, 0xDE, 0xF1, MOVABS_RAX, FSTP_RAX, END};
  return two(f, out, incode, s, d);
}
// movabs rax, S; fild [rax]; <op>
int int_unary(Fonction* f, uint8_t* out, uint8_t op, const int32_t* s) {
  const uint8_t incode[] = {MOVABS_RAX, FILD_RAX, 0xD9, op, END};
  return one(f, out, incode, s);
}

constexpr uint8_t FABS = 0xE1, FSQRT = 0xFA, FSIN = 0xFE, FCOS = 0xFF;

}  // namespace

int code_fld(Fonction* f, uint8_t* out, const float* s) { return one(f, out, fld_t, s); }
int code_fild(Fonction* f, uint8_t* out, const int32_t* s) { return one(f, out, fild_t, s); }

int code_fldtabfloatptr(Fonction* f, uint8_t* out, const float* b, const int32_t* i) {
  static const uint8_t incode[] = TAB(0xD9);
  return two(f, out, incode, i, b);
}
int code_fldtabintptr(Fonction* f, uint8_t* out, const int32_t* b, const int32_t* i) {
  static const uint8_t incode[] = TAB(0xDB);
  return two(f, out, incode, i, b);
}
int code_fldtabfloatptr_p(Fonction* f, uint8_t* out, const void* p, const int32_t* i) {
  static const uint8_t incode[] = TABP(0xD9);
  return two(f, out, incode, i, p);
}
int code_fldtabintptr_p(Fonction* f, uint8_t* out, const void* p, const int32_t* i) {
  static const uint8_t incode[] = TABP(0xDB);
  return two(f, out, incode, i, p);
}
int code_fldstructvaluefloat(Fonction* f, uint8_t* out, const void* b, int fo, const int32_t* i, int s) {
  static const uint8_t incode[] = SV(0xD9);
  return code_emit(f, out, incode, {fill4(static_cast<int32_t>(4u * static_cast<uint32_t>(s))), fill8(i), fill8(plus4f(b, fo))});
}
int code_fldstructvalueint(Fonction* f, uint8_t* out, const void* b, int fo, const int32_t* i, int s) {
  static const uint8_t incode[] = SV(0xDB);
  return code_emit(f, out, incode, {fill4(static_cast<int32_t>(4u * static_cast<uint32_t>(s))), fill8(i), fill8(plus4f(b, fo))});
}
int code_fldstructvaluefloat_p(Fonction* f, uint8_t* out, const void* p, int fo, const int32_t* i, int s) {
  static const uint8_t incode[] = SVP(0xD9);
  return code_emit(f, out, incode, {fill4(s), fill8(i), fill8(p), fill4(fo)});
}
int code_fldstructvalueint_p(Fonction* f, uint8_t* out, const void* p, int fo, const int32_t* i, int s) {
  static const uint8_t incode[] = SVP(0xDB);
  return code_emit(f, out, incode, {fill4(s), fill8(i), fill8(p), fill4(fo)});
}
int code_fldstructvaluefloatzero(Fonction* f, uint8_t* out, const void* b, int fo) { return one(f, out, fld_t, plus4f(b, fo)); }
int code_fldstructvalueintzero(Fonction* f, uint8_t* out, const void* b, int fo) { return one(f, out, fild_t, plus4f(b, fo)); }
int code_fldstructvaluefloat_pzero(Fonction* f, uint8_t* out, const void* p, int fo) {
  static const uint8_t incode[] = SVPZ(0xD9);
  return code_emit(f, out, incode, {fill8(p), fill4(fo)});
}
int code_fldstructvalueint_pzero(Fonction* f, uint8_t* out, const void* p, int fo) {
  static const uint8_t incode[] = SVPZ(0xDB);
  return code_emit(f, out, incode, {fill8(p), fill4(fo)});
}
int code_fildstrptr(Fonction* f, uint8_t* out, float* d, char* const* t, const int32_t* i) {
  // push rbx; movabs rbx, T; xor rax, rax; mov rbx, [rbx]; mov eax, [I];
  // movzx eax, byte [rbx + rax]; movabs rbx, D; mov [rbx], eax; fild [rbx]; pop rbx
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, XOR_RAX, 0x48, 0x8B, 0x1B, LOAD_EAX_MOFFS, 0x0F, 0xB6, 0x04, 0x03,
                                   MOVABS_RBX, 0x89, 0x03, 0xDB, 0x03, POP_RBX, END};
  return code_emit(f, out, incode, {fill8(t), fill8(i), fill8(d)});
}
int code_int_return_stack(Fonction* f, uint8_t* out, int32_t* d) {
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, 0x89, 0x03, 0xDB, 0x03, POP_RBX, END};
  return one(f, out, incode, d);
}
int code_faddp(Fonction*, uint8_t* out) { return fixed(out, {0xDE, 0xC1}); }
int code_fsubp(Fonction*, uint8_t* out) { return fixed(out, {0xDE, 0xE9}); }
int code_fmulp(Fonction*, uint8_t* out) { return fixed(out, {0xDE, 0xC9}); }
int code_fdivp(Fonction*, uint8_t* out) { return fixed(out, {0xDE, 0xF9}); }
int code_fadd(Fonction* f, uint8_t* out, const float* s) { return one(f, out, fadd_t, s); }
int code_fsub(Fonction* f, uint8_t* out, const float* s) { return one(f, out, fsub_t, s); }
int code_fmul(Fonction* f, uint8_t* out, const float* s) { return one(f, out, fmul_t, s); }
int code_fdiv(Fonction* f, uint8_t* out, const float* s) { return one(f, out, fdiv_t, s); }
int code_fiadd(Fonction* f, uint8_t* out, const int32_t* s) { return one(f, out, fiadd_t, s); }
int code_fisub(Fonction* f, uint8_t* out, const int32_t* s) { return one(f, out, fisub_t, s); }
int code_fimul(Fonction* f, uint8_t* out, const int32_t* s) { return one(f, out, fimul_t, s); }
int code_fidiv(Fonction* f, uint8_t* out, const int32_t* s) { return one(f, out, fidiv_t, s); }
int code_float_return_float(Fonction* f, uint8_t* out, float* d) { return one(f, out, fstp_t, d); }
int code_float_return_int(Fonction* f, uint8_t* out, int32_t* d) { return one(f, out, fisttp_t, d); }
int code_fldistp(Fonction* f, uint8_t* out, const float* s, int32_t* d) {
  int n = code_fld(f, out, s);
  return n + code_float_return_int(f, out + n, d);
}
// movabs rax, D; <op> [rax]; <store> [rax]
#define COMPOUND(a, b, c, d) {MOVABS_RAX, a, b, c, d, END}
int code_addfstp(Fonction* f, uint8_t* out, float* d) {
  static const uint8_t incode[] = COMPOUND(0xD8, 0x00, 0xD9, 0x18);
  return one(f, out, incode, d);
}
int code_addfistp(Fonction* f, uint8_t* out, int32_t* d) {
  static const uint8_t incode[] = COMPOUND(0xDA, 0x00, 0xDB, 0x08);
  return one(f, out, incode, d);
}
int code_subfstp(Fonction* f, uint8_t* out, float* d) {
  static const uint8_t incode[] = COMPOUND(0xD8, 0x28, 0xD9, 0x18);
  return one(f, out, incode, d);
}
int code_subfistp(Fonction* f, uint8_t* out, int32_t* d) {
  static const uint8_t incode[] = COMPOUND(0xDA, 0x28, 0xDB, 0x08);
  return one(f, out, incode, d);
}
int code_int_return_int(Fonction* f, uint8_t* out, int32_t* d) {
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, 0x89, 0x03, POP_RBX, END};
  return one(f, out, incode, d);
}
int code_int_return_float(Fonction* f, uint8_t* out, float* d) {
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, 0x89, 0x03, 0xDB, 0x03, 0xD9, 0x1B, POP_RBX, END};
  return one(f, out, incode, d);
}

int code_floatfloatabs(Fonction* f, uint8_t* out, float* d, const float* s) { return unary(f, out, 0xD9, FABS, d, s); }
int code_floatfloatsqrt(Fonction* f, uint8_t* out, float* d, const float* s) { return unary(f, out, 0xD9, FSQRT, d, s); }
int code_floatfloatsinp(Fonction* f, uint8_t* out, float* d, const float* s) { return unary(f, out, 0xD9, FSIN, d, s); }
int code_floatfloatcosp(Fonction* f, uint8_t* out, float* d, const float* s) { return unary(f, out, 0xD9, FCOS, d, s); }
int code_floatfloattan(Fonction* f, uint8_t* out, float* d, const float* s) { return tangent(f, out, 0xD9, d, s); }
int code_floatintabs(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return unary(f, out, 0xDB, FABS, d, s); }
int code_floatintsqrt(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return unary(f, out, 0xDB, FSQRT, d, s); }
int code_floatintsin(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return unary(f, out, 0xDB, FSIN, d, s); }
int code_floatintcos(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return unary(f, out, 0xDB, FCOS, d, s); }
int code_floatinttan(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return tangent(f, out, 0xDB, d, s); }
int code_floatfloatsinquick(Fonction* f, uint8_t* out, float* d, const float* s) { return memory_sine(f, out, d, s, false, false); }
int code_floatfloatsin(Fonction* f, uint8_t* out, float* d, const float* s) { return memory_sine(f, out, d, s, false, true); }
int code_floatfloatcosquick(Fonction* f, uint8_t* out, float* d, const float* s) { return memory_sine(f, out, d, s, true, false); }
int code_floatfloatcos(Fonction* f, uint8_t* out, float* d, const float* s) { return memory_sine(f, out, d, s, true, true); }
int code_fldfloatabs(Fonction*, uint8_t* out) { return fixed(out, {0xD9, FABS}); }
int code_fldfloatsqrt(Fonction*, uint8_t* out) { return fixed(out, {0xD9, FSQRT}); }
int code_fldfloatsinp(Fonction*, uint8_t* out) { return fixed(out, {0xD9, FSIN}); }
int code_fldfloatcosp(Fonction*, uint8_t* out) { return fixed(out, {0xD9, FCOS}); }
int code_fldintabs(Fonction* f, uint8_t* out, const int32_t* s) { return int_unary(f, out, FABS, s); }
int code_fldintsqrt(Fonction* f, uint8_t* out, const int32_t* s) { return int_unary(f, out, FSQRT, s); }
int code_fldintsin(Fonction* f, uint8_t* out, const int32_t* s) { return int_unary(f, out, FSIN, s); }
int code_fldintcos(Fonction* f, uint8_t* out, const int32_t* s) { return int_unary(f, out, FCOS, s); }
int code_fldfloatsinquick(Fonction* f, uint8_t* out) { return stack_sine(f, out, false, false); }
int code_fldfloatsin(Fonction* f, uint8_t* out) { return stack_sine(f, out, false, true); }
int code_fldfloatcosquick(Fonction* f, uint8_t* out) { return stack_sine(f, out, true, false); }
int code_fldfloatcos(Fonction* f, uint8_t* out) { return stack_sine(f, out, true, true); }
