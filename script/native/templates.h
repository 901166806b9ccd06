#pragma once
// The leaf emitters of the x86-64 back end: calls of built-ins, copies and
// conversions, member and element reads, memory-to-memory arithmetic, the
// x87 stack pieces and the math series. Each writes one template at out
// (the caller makes NATIVE_MAX_PIECE bytes of room), patches it and returns
// its length. D destination, S source, S1/S2 operands (result S1 op S2), B
// array base, P address of a data pointer, T address of a text pointer, I
// address of an int index, f member offset and s structure size in words.
//
// Int destinations are written truncated toward zero (fisttp), as the
// bytecode interpreter converts; the scratch cells used are the function's
// own (Fonction::native).
#include <cstdint>

#include "script/native/emit.h"

using NativeFn = const void*;

// ---- calls, copies, conversions, member reads ----
int code_addcall(Fonction* f, uint8_t* out, NativeFn fn, Variable* args);
int code_addcallfloat(Fonction* f, uint8_t* out, NativeFn fn, Variable* args);
// fn(caller, node, live) of a script function's call node, or
// fn(caller, node, live, words) when the routine computed its argument
// words; its int (eax) or float (xmm0) answer stored at d.
int code_scriptcall(Fonction* f, uint8_t* out, NativeFn fn, Fonction* caller, const OpNode* node, int32_t live,
                    const int32_t* words, void* d, bool int_answer);
int code_setzero(Fonction* f, uint8_t* out, int32_t* d);
int code_ptrptrstatic(Fonction* f, uint8_t* out, void* d, uint32_t v);
int code_ptrptrstatic64(Fonction* f, uint8_t* out, void* d, const void* v);
int code_intintptrstatic(Fonction* f, uint8_t* out, int32_t* d, const int32_t* s);
int code_floatfloatptrstatic(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatintptrstatic(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_intfloatptrstatic(Fonction* f, uint8_t* out, int32_t* d, const float* s);
int code_intintptr(Fonction* f, uint8_t* out, int32_t* d, const int32_t* s);
int code_floatintptr(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_intfloatptr(Fonction* f, uint8_t* out, int32_t* d, const float* s);
int code_floatfloatptr(Fonction* f, uint8_t* out, float* d, const float* s);

// Member f of element [I] of a structure array of s words at B (the _p
// forms: B is the address of the data pointer); the zero forms read element 0.
int code_floatstructvalueint(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s);
int code_floatstructvaluefloat(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s);
int code_floatstructvalueint_p(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s);
int code_floatstructvaluefloat_p(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s);
int code_floatstructvalueintzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo);
int code_floatstructvaluefloatzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo);
int code_floatstructvalueint_pzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo);
int code_floatstructvaluefloat_pzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo);
int code_intstructvalueint(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s);
int code_intstructvaluefloat(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s);
int code_intstructvalueint_p(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s);
int code_intstructvaluefloat_p(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s);
int code_intstructvalueintzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo);
int code_intstructvaluefloatzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo);
int code_intstructvalueint_pzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo);
int code_intstructvaluefloat_pzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo);

// ---- memory-to-memory arithmetic ----
// The x87 family: one row per (destination, operands, operation).
#define QN_X87_ARITH(X)                                                        \
  X(floatfloatadd, float, float, float) X(floatfloatintadd, float, float, int) \
  X(floatintintadd, float, int, int) X(floatintfloatadd, float, int, float)    \
  X(intfloatfloatadd, int, float, float) X(intfloatintadd, int, float, int)    \
  X(intintfloatadd, int, int, float) X(floatfloatsub, float, float, float)     \
  X(floatintsub, float, float, int) X(floatfloatmul, float, float, float)      \
  X(floatfloatintmul, float, float, int) X(floatintintmul, float, int, int)    \
  X(floatintfloatmul, float, int, float) X(intfloatfloatmul, int, float, float) \
  X(intfloatintmul, int, float, int) X(intintfloatmul, int, int, float)        \
  X(floatfloatdiv, float, float, float) X(floatfloatintdiv, float, float, int) \
  X(floatintintdiv, float, int, int) X(floatintfloatdiv, float, int, float)
#define QN_INT_ARITH(X)                                                              \
  X(intintadd, int, int, int) X(intintmul, int, int, int) X(intintsub, int, int, int) \
  X(intintdiv, int, int, int) X(intintmodulo, int, int, int) X(intintshl, int, int, int) \
  X(intintshr, int, int, int) X(floatintintshl, float, int, int) X(floatintintshr, float, int, int)
#define QN_T_int int32_t
#define QN_T_float float
#define QN_DECLARE_ARITH(name, d, a, b) \
  int code_##name(Fonction* f, uint8_t* out, QN_T_##d* D, const QN_T_##a* S1, const QN_T_##b* S2);
QN_X87_ARITH(QN_DECLARE_ARITH)
QN_INT_ARITH(QN_DECLARE_ARITH)
#undef QN_DECLARE_ARITH

// Element reads: bytes of a text (through its pointer field T), words of an
// array at B, words of an array whose pointer is at P.
int code_strintptr(Fonction* f, uint8_t* out, int32_t* d, char* const* t, const int32_t* i);
int code_strfloatptr(Fonction* f, uint8_t* out, float* d, char* const* t, const int32_t* i);
int code_tabfloatfloatptr(Fonction* f, uint8_t* out, void* d, const void* b, const int32_t* i);
int code_tabfloatintptr(Fonction* f, uint8_t* out, float* d, const int32_t* b, const int32_t* i);
int code_tabintfloatptr(Fonction* f, uint8_t* out, int32_t* d, const float* b, const int32_t* i);
int code_tabfloatfloatptr_p(Fonction* f, uint8_t* out, void* d, const void* p, const int32_t* i);
int code_tabfloatintptr_p(Fonction* f, uint8_t* out, float* d, const void* p, const int32_t* i);
int code_tabintfloatptr_p(Fonction* f, uint8_t* out, int32_t* d, const void* p, const int32_t* i);

// ---- x87 stack pieces ----
int code_fld(Fonction* f, uint8_t* out, const float* s);
int code_fild(Fonction* f, uint8_t* out, const int32_t* s);
int code_fldtabfloatptr(Fonction* f, uint8_t* out, const float* b, const int32_t* i);
int code_fldtabintptr(Fonction* f, uint8_t* out, const int32_t* b, const int32_t* i);
int code_fldtabfloatptr_p(Fonction* f, uint8_t* out, const void* p, const int32_t* i);
int code_fldtabintptr_p(Fonction* f, uint8_t* out, const void* p, const int32_t* i);
int code_fldstructvaluefloat(Fonction* f, uint8_t* out, const void* b, int fo, const int32_t* i, int s);
int code_fldstructvalueint(Fonction* f, uint8_t* out, const void* b, int fo, const int32_t* i, int s);
int code_fldstructvaluefloat_p(Fonction* f, uint8_t* out, const void* p, int fo, const int32_t* i, int s);
int code_fldstructvalueint_p(Fonction* f, uint8_t* out, const void* p, int fo, const int32_t* i, int s);
int code_fldstructvaluefloatzero(Fonction* f, uint8_t* out, const void* b, int fo);
int code_fldstructvalueintzero(Fonction* f, uint8_t* out, const void* b, int fo);
int code_fldstructvaluefloat_pzero(Fonction* f, uint8_t* out, const void* p, int fo);
int code_fldstructvalueint_pzero(Fonction* f, uint8_t* out, const void* p, int fo);
int code_fildstrptr(Fonction* f, uint8_t* out, float* d, char* const* t, const int32_t* i);
int code_int_return_stack(Fonction* f, uint8_t* out, int32_t* d);
int code_faddp(Fonction* f, uint8_t* out);
int code_fsubp(Fonction* f, uint8_t* out);
int code_fmulp(Fonction* f, uint8_t* out);
int code_fdivp(Fonction* f, uint8_t* out);
int code_fadd(Fonction* f, uint8_t* out, const float* s);
int code_fsub(Fonction* f, uint8_t* out, const float* s);
int code_fmul(Fonction* f, uint8_t* out, const float* s);
int code_fdiv(Fonction* f, uint8_t* out, const float* s);
int code_fiadd(Fonction* f, uint8_t* out, const int32_t* s);
int code_fisub(Fonction* f, uint8_t* out, const int32_t* s);
int code_fimul(Fonction* f, uint8_t* out, const int32_t* s);
int code_fidiv(Fonction* f, uint8_t* out, const int32_t* s);
int code_float_return_float(Fonction* f, uint8_t* out, float* d);
int code_float_return_int(Fonction* f, uint8_t* out, int32_t* d);
int code_fldistp(Fonction* f, uint8_t* out, const float* s, int32_t* d);
int code_addfstp(Fonction* f, uint8_t* out, float* d);
int code_addfistp(Fonction* f, uint8_t* out, int32_t* d);
int code_subfstp(Fonction* f, uint8_t* out, float* d);
int code_subfistp(Fonction* f, uint8_t* out, int32_t* d);
int code_int_return_int(Fonction* f, uint8_t* out, int32_t* d);
int code_int_return_float(Fonction* f, uint8_t* out, float* d);

// ---- math: memory forms [D] = fn [S], stack forms on st0 ----
int code_floatfloatabs(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatsqrt(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatsinp(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatcosp(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloattan(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatintabs(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_floatintsqrt(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_floatintsin(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_floatintcos(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_floatinttan(Fonction* f, uint8_t* out, float* d, const int32_t* s);
int code_floatfloatsinquick(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatsin(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatcosquick(Fonction* f, uint8_t* out, float* d, const float* s);
int code_floatfloatcos(Fonction* f, uint8_t* out, float* d, const float* s);
int code_fldfloatabs(Fonction* f, uint8_t* out);
int code_fldfloatsqrt(Fonction* f, uint8_t* out);
int code_fldfloatsinp(Fonction* f, uint8_t* out);
int code_fldfloatcosp(Fonction* f, uint8_t* out);
int code_fldintabs(Fonction* f, uint8_t* out, const int32_t* s);
int code_fldintsqrt(Fonction* f, uint8_t* out, const int32_t* s);
int code_fldintsin(Fonction* f, uint8_t* out, const int32_t* s);
int code_fldintcos(Fonction* f, uint8_t* out, const int32_t* s);
int code_fldfloatsinquick(Fonction* f, uint8_t* out);
int code_fldfloatsin(Fonction* f, uint8_t* out);
int code_fldfloatcosquick(Fonction* f, uint8_t* out);
int code_fldfloatcos(Fonction* f, uint8_t* out);

// Constant cells of the series (bits as the series expects them).
extern const float VAL_PI, VAL_PIsur2, VAL_B, VAL_C, VAL_P;

// ---- conditions: one byte flag per comparison or combination ----
// x87 forms: the first operand on top of the stack, the second below; both
// popped. Int forms: [A] against [B], or against the constant at K read
// when the code is generated.
int code_sup(Fonction* f, uint8_t* out, uint8_t* flag);    // first > second
int code_supeq(Fonction* f, uint8_t* out, uint8_t* flag);  // first >= second
int code_infeq(Fonction* f, uint8_t* out, uint8_t* flag);  // first <= second (true on NaN)
int code_inf(Fonction* f, uint8_t* out, uint8_t* flag);    // first < second (true on NaN)
int code_supii(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_infii(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_supiieq(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_infiieq(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_equal(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_notequal(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* b);
int code_supiistatic(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_infiistatic(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_supiistaticeq(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_infiistaticeq(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_equalstatic(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_notequalstatic(Fonction* f, uint8_t* out, uint8_t* flag, const int32_t* a, const int32_t* k);
int code_and(Fonction* f, uint8_t* out, uint8_t* flag, const uint8_t* f1, const uint8_t* f2);
int code_or(Fonction* f, uint8_t* out, uint8_t* flag, const uint8_t* f1, const uint8_t* f2);
// eax = the flag, zero-extended: the routine's answer.
int code_setjump(Fonction* f, uint8_t* out, const uint8_t* flag);
