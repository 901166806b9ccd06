// Memory-to-memory arithmetic and the element reads of texts and arrays.
#include "script/native/templates.h"
#include "script/native/x86.h"

namespace {

// The x87 rows: movabs rax, S1; <load> [rax]; movabs rax, S2; <op> [rax];
// movabs rax, D; <store> [rax]. Second opcode bytes of each family member.
constexpr uint8_t LD_float = 0xD9, LD_int = 0xDB;
constexpr uint8_t ST_float = 0xD9, ST_int = 0xDB;   // fstp /3, fisttp /1
constexpr uint8_t ST2_float = 0x18, ST2_int = 0x08;
constexpr uint8_t OP_float = 0xD8, OP_int = 0xDA;
constexpr uint8_t MOD_add = 0x00, MOD_sub = 0x20, MOD_mul = 0x08, MOD_div = 0x30;

int x87(Fonction* f, uint8_t* out, uint8_t load, uint8_t op, uint8_t modrm, uint8_t store, uint8_t store2,
        const void* d, const void* s1, const void* s2) {
  const uint8_t incode[] = {MOVABS_RAX, load, 0x00, MOVABS_RAX, op, modrm, MOVABS_RAX, store, store2, END};
  return code_emit(f, out, incode, {fill8(s1), fill8(s2), fill8(d)});
}

// The operation of each x87 name, by its suffix.
#define QN_OP_floatfloatadd MOD_add
#define QN_OP_floatfloatintadd MOD_add
#define QN_OP_floatintintadd MOD_add
#define QN_OP_floatintfloatadd MOD_add
#define QN_OP_intfloatfloatadd MOD_add
#define QN_OP_intfloatintadd MOD_add
#define QN_OP_intintfloatadd MOD_add
#define QN_OP_floatfloatsub MOD_sub
#define QN_OP_floatintsub MOD_sub
#define QN_OP_floatfloatmul MOD_mul
#define QN_OP_floatfloatintmul MOD_mul
#define QN_OP_floatintintmul MOD_mul
#define QN_OP_floatintfloatmul MOD_mul
#define QN_OP_intfloatfloatmul MOD_mul
#define QN_OP_intfloatintmul MOD_mul
#define QN_OP_intintfloatmul MOD_mul
#define QN_OP_floatfloatdiv MOD_div
#define QN_OP_floatfloatintdiv MOD_div
#define QN_OP_floatintintdiv MOD_div
#define QN_OP_floatintfloatdiv MOD_div

// Text and array element reads.
#define STR_HEAD PUSH_RBX, MOVABS_RBX, 0x48, 0x8B, 0x1B, XOR_RAX, LOAD_EAX_MOFFS, 0x0F, 0xB6, 0x04, 0x03
const uint8_t strint_t[] = {STR_HEAD, STORE_EAX_MOFFS, POP_RBX, END};
const uint8_t strfloat_t[] = {STR_HEAD, MOVABS_RBX, 0x89, 0x03, 0xDB, 0x03, 0xD9, 0x1B, POP_RBX, END};
#define TAB_HEAD PUSH_RBX, XOR_RAX, LOAD_EAX_MOFFS, MOVABS_RBX
const uint8_t tabff_t[] = {TAB_HEAD, 0x8B, 0x04, 0x83, STORE_EAX_MOFFS, POP_RBX, END};
const uint8_t tabfi_t[] = {TAB_HEAD, 0xDB, 0x04, 0x83, MOVABS_RBX, 0xD9, 0x1B, POP_RBX, END};
const uint8_t tabif_t[] = {TAB_HEAD, 0xD9, 0x04, 0x83, MOVABS_RBX, 0xDB, 0x0B, POP_RBX, END};
#define TABP_HEAD PUSH_RBX, MOVABS_RAX, 0x48, 0x8B, 0x18, XOR_RAX, LOAD_EAX_MOFFS
const uint8_t tabffp_t[] = {TABP_HEAD, 0x8B, 0x04, 0x83, STORE_EAX_MOFFS, POP_RBX, END};
const uint8_t tabfip_t[] = {TABP_HEAD, 0xDB, 0x04, 0x83, MOVABS_RAX, FSTP_RAX, POP_RBX, END};
const uint8_t tabifp_t[] = {TABP_HEAD, 0xD9, 0x04, 0x83, MOVABS_RAX, FISTTP_RAX, POP_RBX, END};

int three(Fonction* f, uint8_t* out, const uint8_t* t, const void* a, const void* b, const void* c) {
  return code_emit(f, out, t, {fill8(a), fill8(b), fill8(c)});
}

// The unguarded integer division and remainder: idiv traps on a zero divisor
// and on INT_MIN / -1, so the guarded emitters below run them only for
// other divisors.
const uint8_t idiv_t[] = {PUSH_RBX, PUSH_RDX, XOR_RDX, LOAD_EAX_MOFFS, MOVABS_RBX, 0x99, 0xF7, 0x3B,
                          POP_RDX, POP_RBX, STORE_EAX_MOFFS, END};
const uint8_t imod_t[] = {PUSH_RBX, PUSH_RDX, 0x31, 0xD2, LOAD_EAX_MOFFS, 0x99, MOVABS_RBX, 0xF7, 0x3B,
                          MOVABS_RBX, 0x89, 0x13, POP_RDX, POP_RBX, END};

// Guarded division: the divisor is tested first and 0 or -1 take a short
// branch of their own. The branches are relative within this piece, so the
// piece still moves anywhere unchanged.
//   movabs rax, S2; mov eax, [rax]; cmp eax, -1; je MINUS; test eax, eax;
//   je ZERO; <idiv template>; jmp END; MINUS: <minus>; jmp END; ZERO: <zero>
int guarded_division(Fonction* f, uint8_t* out, const uint8_t* body, bool modulo, int32_t* D, const int32_t* S1,
                     const int32_t* S2) {
  static const uint8_t test_t[] = {MOVABS_RAX, 0x8B, 0x00, 0x83, 0xF8, 0xFF, 0x74, 0x00, 0x85, 0xC0, 0x74, 0x00, END};
  // Division by -1 is the wrapped negation: mov eax, [S1]; neg eax; mov [D], eax.
  static const uint8_t neg_t[] = {LOAD_EAX_MOFFS, 0xF7, 0xD8, STORE_EAX_MOFFS, END};
  // A constant result: movabs rax, D; mov dword [rax], V.
  static const uint8_t set_t[] = {MOVABS_RAX, 0xC7, 0x00, QN_P4, END};
  // The unchanged dividend: mov eax, [S1]; mov [D], eax.
  static const uint8_t keep_t[] = {LOAD_EAX_MOFFS, STORE_EAX_MOFFS, END};
  int n = code_emit(f, out, test_t, {fill8(S2)});
  const int je_minus = 16, je_zero = 20;  // displacement bytes of the two je
  n += code_emit(f, out + n, body, {fill8(S1), fill8(S2), fill8(D)});
  out[n] = 0xEB;  // jmp END, displacement patched below
  int jmp1 = n + 1;
  n += 2;
  int minus = n;
  n += modulo ? code_emit(f, out + n, set_t, {fill8(D), fill4(0)}) : code_emit(f, out + n, neg_t, {fill8(S1), fill8(D)});
  out[n] = 0xEB;
  int jmp2 = n + 1;
  n += 2;
  int zero = n;
  n += modulo ? code_emit(f, out + n, keep_t, {fill8(S1), fill8(D)}) : code_emit(f, out + n, set_t, {fill8(D), fill4(999999)});
  out[je_minus] = static_cast<uint8_t>(minus - (je_minus + 1));
  out[je_zero] = static_cast<uint8_t>(zero - (je_zero + 1));
  out[jmp1] = static_cast<uint8_t>(n - (jmp1 + 1));
  out[jmp2] = static_cast<uint8_t>(n - (jmp2 + 1));
  return n;
}

}  // namespace

#define QN_DEFINE_X87(name, d, a, b)                                                                   \
  int code_##name(Fonction* f, uint8_t* out, QN_T_##d* D, const QN_T_##a* S1, const QN_T_##b* S2) {     \
    return x87(f, out, LD_##a, OP_##b, QN_OP_##name, ST_##d, ST2_##d, D, S1, S2);                        \
  }
QN_X87_ARITH(QN_DEFINE_X87)
#undef QN_DEFINE_X87

int code_intintadd(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, 0x8B, 0x03, MOVABS_RBX, 0x03, 0x03, MOVABS_RBX, 0x89, 0x03, POP_RBX, END};
  return three(f, out, incode, S1, S2, D);
}
int code_intintmul(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RBX, 0x8B, 0x03, MOVABS_RBX, 0xF7, 0x2B, MOVABS_RBX, 0x89, 0x03, POP_RBX, END};
  return three(f, out, incode, S1, S2, D);
}
int code_intintsub(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = {PUSH_RBX, LOAD_EAX_MOFFS, MOVABS_RBX, 0x2B, 0x03, STORE_EAX_MOFFS, POP_RBX, END};
  return three(f, out, incode, S1, S2, D);
}
int code_intintdiv(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  return guarded_division(f, out, idiv_t, false, D, S1, S2);
}
int code_intintmodulo(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  return guarded_division(f, out, imod_t, true, D, S1, S2);
}

#define SHIFT(op) {PUSH_RCX, MOVABS_RAX, 0x8B, 0x08, LOAD_EAX_MOFFS, 0xD3, op, STORE_EAX_MOFFS, POP_RCX, END}
#define FSHIFT(op) {PUSH_RCX, LOAD_EAX_MOFFS, MOVABS_RCX, 0x8B, 0x09, 0xD3, op, MOVABS_RCX, 0x89, 0x01, 0xDB, 0x01, 0xD9, 0x19, POP_RCX, END}
int code_intintshl(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = SHIFT(0xE0);
  return three(f, out, incode, S2, S1, D);
}
int code_intintshr(Fonction* f, uint8_t* out, int32_t* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = SHIFT(0xF8);
  return three(f, out, incode, S2, S1, D);
}
int code_floatintintshl(Fonction* f, uint8_t* out, float* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = FSHIFT(0xE0);
  return three(f, out, incode, S1, S2, D);
}
int code_floatintintshr(Fonction* f, uint8_t* out, float* D, const int32_t* S1, const int32_t* S2) {
  static const uint8_t incode[] = FSHIFT(0xF8);
  return three(f, out, incode, S1, S2, D);
}

int code_strintptr(Fonction* f, uint8_t* out, int32_t* d, char* const* t, const int32_t* i) { return three(f, out, strint_t, t, i, d); }
int code_strfloatptr(Fonction* f, uint8_t* out, float* d, char* const* t, const int32_t* i) { return three(f, out, strfloat_t, t, i, d); }
int code_tabfloatfloatptr(Fonction* f, uint8_t* out, void* d, const void* b, const int32_t* i) { return three(f, out, tabff_t, i, b, d); }
int code_tabfloatintptr(Fonction* f, uint8_t* out, float* d, const int32_t* b, const int32_t* i) { return three(f, out, tabfi_t, i, b, d); }
int code_tabintfloatptr(Fonction* f, uint8_t* out, int32_t* d, const float* b, const int32_t* i) { return three(f, out, tabif_t, i, b, d); }
int code_tabfloatfloatptr_p(Fonction* f, uint8_t* out, void* d, const void* p, const int32_t* i) { return three(f, out, tabffp_t, p, i, d); }
int code_tabfloatintptr_p(Fonction* f, uint8_t* out, float* d, const void* p, const int32_t* i) { return three(f, out, tabfip_t, p, i, d); }
int code_tabintfloatptr_p(Fonction* f, uint8_t* out, int32_t* d, const void* p, const int32_t* i) { return three(f, out, tabifp_t, p, i, d); }
