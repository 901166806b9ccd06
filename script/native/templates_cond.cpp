// The comparison and combination pieces of compiled conditions. Each writes
// one byte flag, 1 for true and 0 for false.
//
// The x87 forms compare the two values on top of the register stack, the
// first operand on top and the second below it, and pop both. Their tests
// are those of the bytecode's float comparisons, all false on an unordered
// (NaN) pair: <= and < exchange the two first and test >= and >, since
// fcomip's "below" flags are set by an unordered pair too.
#include "script/native/templates.h"
#include "script/native/x86.h"

namespace {

// movabs rax, F; fcomip st(0), st(1); setcc byte [rax]; fstp st(0), with
// fxch first for the swapped forms
#define X87_TEST(cc) {MOVABS_RAX, 0xDF, 0xF1, 0x0F, cc, 0x00, 0xDD, 0xD8, END}
#define X87_TEST_SWAPPED(cc) {MOVABS_RAX, 0xD9, 0xC9, 0xDF, 0xF1, 0x0F, cc, 0x00, 0xDD, 0xD8, END}
const uint8_t sup_t[] = X87_TEST(0x97);            // seta: first > second
const uint8_t supeq_t[] = X87_TEST(0x93);          // setae: first >= second
const uint8_t infeq_t[] = X87_TEST_SWAPPED(0x93);  // setae: second >= first
const uint8_t inf_t[] = X87_TEST_SWAPPED(0x97);    // seta: second > first

// push rbx; movabs rbx, A; mov eax, [rbx]; movabs rbx, B; cmp eax, [rbx];
// movabs rbx, F; setcc byte [rbx]; pop rbx
#define INT_TEST(cc) {PUSH_RBX, MOVABS_RBX, 0x8B, 0x03, MOVABS_RBX, 0x3B, 0x03, MOVABS_RBX, 0x0F, cc, 0x03, POP_RBX, END}
// push rbx; movabs rbx, A; mov eax, [rbx]; cmp eax, K; movabs rbx, F;
// setcc byte [rbx]; pop rbx
#define INT_TEST_K(cc) {PUSH_RBX, MOVABS_RBX, 0x8B, 0x03, 0x3D, QN_P4, MOVABS_RBX, 0x0F, cc, 0x03, POP_RBX, END}
const uint8_t supii_t[] = INT_TEST(0x9F);
const uint8_t infii_t[] = INT_TEST(0x9C);
const uint8_t supiieq_t[] = INT_TEST(0x9D);
const uint8_t infiieq_t[] = INT_TEST(0x9E);
const uint8_t equal_t[] = INT_TEST(0x94);
const uint8_t notequal_t[] = INT_TEST(0x95);
const uint8_t supiistatic_t[] = INT_TEST_K(0x9F);
const uint8_t infiistatic_t[] = INT_TEST_K(0x9C);
const uint8_t supiistaticeq_t[] = INT_TEST_K(0x9D);
const uint8_t infiistaticeq_t[] = INT_TEST_K(0x9E);
const uint8_t equalstatic_t[] = INT_TEST_K(0x94);
const uint8_t notequalstatic_t[] = INT_TEST_K(0x95);

// push rbx; movabs rbx, F1; mov al, [rbx]; movabs rbx, F2; and/or al, [rbx];
// movabs rbx, F; mov [rbx], al; pop rbx
#define COMBINE(op) {PUSH_RBX, MOVABS_RBX, 0x8A, 0x03, MOVABS_RBX, op, 0x03, MOVABS_RBX, 0x88, 0x03, POP_RBX, END}
const uint8_t and_t[] = COMBINE(0x22);
const uint8_t or_t[] = COMBINE(0x0A);

// movabs rax, F; movzx eax, byte [rax]
const uint8_t setjump_t[] = {MOVABS_RAX, 0x0F, 0xB6, 0x00, END};

int x87(Fonction* f, uint8_t* out, const uint8_t* t, uint8_t* flag) { return code_emit(f, out, t, {fill8(flag)}); }
int ints(Fonction* f, uint8_t* out, const uint8_t* t, uint8_t* flag, const int32_t* a, const int32_t* b) {
  return code_emit(f, out, t, {fill8(a), fill8(b), fill8(flag)});
}
int ints_k(Fonction* f, uint8_t* out, const uint8_t* t, uint8_t* flag, const int32_t* a, const int32_t* k) {
  return code_emit(f, out, t, {fill8(a), fill4(*k), fill8(flag)});
}

}  // namespace

int code_sup(Fonction* f, uint8_t* out, uint8_t* flag) { return x87(f, out, sup_t, flag); }
int code_supeq(Fonction* f, uint8_t* out, uint8_t* flag) { return x87(f, out, supeq_t, flag); }
int code_infeq(Fonction* f, uint8_t* out, uint8_t* flag) { return x87(f, out, infeq_t, flag); }
int code_inf(Fonction* f, uint8_t* out, uint8_t* flag) { return x87(f, out, inf_t, flag); }

// The int tests: against a second int ([B]) or a constant (K).
#define QN_INT_TESTS(X) \
  X(supii, ints) X(infii, ints) X(supiieq, ints) X(infiieq, ints) X(equal, ints) X(notequal, ints) \
  X(supiistatic, ints_k) X(infiistatic, ints_k) X(supiistaticeq, ints_k) X(infiistaticeq, ints_k) \
  X(equalstatic, ints_k) X(notequalstatic, ints_k)
#define QN_DEFINE_TEST(name, form)                                                               \
  int code_##name(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b) { \
    return form(f, out, name##_t, flag, a, b);                                                   \
  }
QN_INT_TESTS(QN_DEFINE_TEST)
#undef QN_DEFINE_TEST

int code_and(Fonction* f, uint8_t* out, uint8_t* flag, const uint8_t* f1, const uint8_t* f2) {
  return code_emit(f, out, and_t, {fill8(f1), fill8(f2), fill8(flag)});
}
int code_or(Fonction* f, uint8_t* out, uint8_t* flag, const uint8_t* f1, const uint8_t* f2) {
  return code_emit(f, out, or_t, {fill8(f1), fill8(f2), fill8(flag)});
}
int code_setjump(Fonction* f, uint8_t* out, const uint8_t* flag) { return code_emit(f, out, setjump_t, {fill8(flag)}); }
