#include "tests/script/native/template_cases.h"

#include <tuple>
#include <bit>

namespace native_test {

namespace {

const uint64_t D = u(fake(1)), S = u(fake(2)), S2 = u(fake(3)), I = u(fake(4)), B = u(fake(5));
constexpr int FO = 3, SW = 5;  // member offset and structure size in words
const uint64_t B4F = B + 4 * FO;

#define ARITH_CASE(name, d, a, b)                                                                                  \
  out.push_back({"code_" #name, 36, [](Fonction* fn, uint8_t* o) {                                                 \
                   return code_##name(fn, o, fake<QN_T_##d>(1), fake<QN_T_##a>(2), fake<QN_T_##b>(3));             \
                 }, {S, S2, D}});

void arithmetic(std::vector<TemplateCase>& out) {
  QN_X87_ARITH(ARITH_CASE)
  auto int3 = [&](const char* name, int len, int (*e)(Fonction*, uint8_t*, int32_t*, const int32_t*, const int32_t*),
                  std::vector<uint64_t> fills) {
    out.push_back({name, len, [e = e](Fonction* fn, uint8_t* o) { return e(fn, o, fake<int32_t>(1), fake<int32_t>(2), fake<int32_t>(3)); }, fills});
  };
  int3("code_intintadd", 38, code_intintadd, {S, S2, D});
  int3("code_intintmul", 38, code_intintmul, {S, S2, D});
  int3("code_intintsub", 32, code_intintsub, {S, S2, D});
  // The guarded forms: the divisor test, the template, the two short cases.
  int3("code_intintdiv", 21 + 38 + 2 + 20 + 2 + 16, code_intintdiv, {S2, S, S2, D, S, D, D, 999999});
  int3("code_intintmodulo", 21 + 40 + 2 + 16 + 2 + 18, code_intintmodulo, {S2, S, S2, D, D, 0, S, D});
  int3("code_intintshl", 34, code_intintshl, {S2, S, D});
  int3("code_intintshr", 34, code_intintshr, {S2, S, D});
  out.push_back({"code_floatintintshl", 41, [](Fonction* fn, uint8_t* o) { return code_floatintintshl(fn, o, fake<float>(1), fake<int32_t>(2), fake<int32_t>(3)); }, {S, S2, D}});
  out.push_back({"code_floatintintshr", 41, [](Fonction* fn, uint8_t* o) { return code_floatintintshr(fn, o, fake<float>(1), fake<int32_t>(2), fake<int32_t>(3)); }, {S, S2, D}});
  // Element reads: T/B/P is fake(5), I fake(4).
  out.push_back({"code_strintptr", 40, [](Fonction* fn, uint8_t* o) { return code_strintptr(fn, o, fake<int32_t>(1), fake<char*>(5), fake<int32_t>(4)); }, {B, I, D}});
  out.push_back({"code_strfloatptr", 47, [](Fonction* fn, uint8_t* o) { return code_strfloatptr(fn, o, fake<float>(1), fake<char*>(5), fake<int32_t>(4)); }, {B, I, D}});
  out.push_back({"code_tabfloatfloatptr", 36, [](Fonction* fn, uint8_t* o) { return code_tabfloatfloatptr(fn, o, fake(1), fake(5), fake<int32_t>(4)); }, {I, B, D}});
  out.push_back({"code_tabfloatintptr", 39, [](Fonction* fn, uint8_t* o) { return code_tabfloatintptr(fn, o, fake<float>(1), fake<int32_t>(5), fake<int32_t>(4)); }, {I, B, D}});
  out.push_back({"code_tabintfloatptr", 39, [](Fonction* fn, uint8_t* o) { return code_tabintfloatptr(fn, o, fake<int32_t>(1), fake<float>(5), fake<int32_t>(4)); }, {I, B, D}});
  out.push_back({"code_tabfloatfloatptr_p", 39, [](Fonction* fn, uint8_t* o) { return code_tabfloatfloatptr_p(fn, o, fake(1), fake(5), fake<int32_t>(4)); }, {B, I, D}});
  out.push_back({"code_tabfloatintptr_p", 42, [](Fonction* fn, uint8_t* o) { return code_tabfloatintptr_p(fn, o, fake<float>(1), fake(5), fake<int32_t>(4)); }, {B, I, D}});
  out.push_back({"code_tabintfloatptr_p", 42, [](Fonction* fn, uint8_t* o) { return code_tabintfloatptr_p(fn, o, fake<int32_t>(1), fake(5), fake<int32_t>(4)); }, {B, I, D}});
}

void moves(std::vector<TemplateCase>& out, Fonction* f) {
  out.push_back({"code_addcall", 32, [](Fonction* fn, uint8_t* o) { return code_addcall(fn, o, fake(2), fake<Variable>(3)); }, {S, S2}});
  out.push_back({"code_addcallfloat", 48, [](Fonction* fn, uint8_t* o) { return code_addcallfloat(fn, o, fake(2), fake<Variable>(3)); }, {S, S2, u(&f->native.return_float)}});
  out.push_back({"code_setzero", 16, [](Fonction* fn, uint8_t* o) { return code_setzero(fn, o, fake<int32_t>(1)); }, {D, 0}});
  out.push_back({"code_ptrptrstatic", 16, [](Fonction* fn, uint8_t* o) { return code_ptrptrstatic(fn, o, fake(1), 0x2468); }, {D, 0x2468}});
  out.push_back({"code_ptrptrstatic64", 25, [](Fonction* fn, uint8_t* o) { return code_ptrptrstatic64(fn, o, fake(1), fake(2)); }, {D, S}});
  static const int32_t i2007 = 2007;
  static const float f275 = -2.75f;
  out.push_back({"code_intintptrstatic", 16, [](Fonction* fn, uint8_t* o) { return code_intintptrstatic(fn, o, fake<int32_t>(1), &i2007); }, {D, 2007}});
  out.push_back({"code_floatfloatptrstatic", 16, [](Fonction* fn, uint8_t* o) { return code_floatfloatptrstatic(fn, o, fake<float>(1), &f275); }, {D, std::bit_cast<uint32_t>(f275)}});
  out.push_back({"code_floatintptrstatic", 16, [](Fonction* fn, uint8_t* o) { return code_floatintptrstatic(fn, o, fake<float>(1), &i2007); }, {D, std::bit_cast<uint32_t>(2007.0f)}});
  out.push_back({"code_intfloatptrstatic", 16, [](Fonction* fn, uint8_t* o) { return code_intfloatptrstatic(fn, o, fake<int32_t>(1), &f275); }, {D, 0xFFFFFFFEu}});
  out.push_back({"code_intintptr", 26, [](Fonction* fn, uint8_t* o) { return code_intintptr(fn, o, fake<int32_t>(1), fake<int32_t>(2)); }, {S, D}});
  out.push_back({"code_floatintptr", 24, [](Fonction* fn, uint8_t* o) { return code_floatintptr(fn, o, fake<float>(1), fake<int32_t>(2)); }, {S, D}});
  out.push_back({"code_intfloatptr", 24, [](Fonction* fn, uint8_t* o) { return code_intfloatptr(fn, o, fake<int32_t>(1), fake<float>(2)); }, {S, D}});
  out.push_back({"code_floatfloatptr", 24, [](Fonction* fn, uint8_t* o) { return code_floatfloatptr(fn, o, fake<float>(1), fake<float>(2)); }, {S, D}});
#define MEMBER_CASE(name, len, T, ...) \
  out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<T>(1), fake(5), FO, fake<int32_t>(4), SW); }, {__VA_ARGS__}});
#define MEMBER_ZERO(name, len, T, ...) \
  out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<T>(1), fake(5), FO); }, {__VA_ARGS__}});
  MEMBER_CASE(floatstructvalueint, 50, float, I, 4 * SW, B4F, D)
  MEMBER_CASE(floatstructvaluefloat, 50, float, I, 4 * SW, B4F, D)
  MEMBER_CASE(floatstructvalueint_p, 60, float, I, SW, B, FO, D)
  MEMBER_CASE(floatstructvaluefloat_p, 60, float, I, SW, B, FO, D)
  MEMBER_ZERO(floatstructvalueintzero, 24, float, B4F, D)
  MEMBER_ZERO(floatstructvaluefloatzero, 24, float, B4F, D)
  MEMBER_ZERO(floatstructvalueint_pzero, 38, float, B, FO, D)
  MEMBER_ZERO(floatstructvaluefloat_pzero, 38, float, B, FO, D)
  MEMBER_CASE(intstructvalueint, 50, int32_t, I, 4 * SW, B4F, D)
  MEMBER_CASE(intstructvaluefloat, 53, int32_t, I, 4 * SW, B4F, D)
  MEMBER_CASE(intstructvalueint_p, 58, int32_t, I, SW, B, FO, D)
  MEMBER_CASE(intstructvaluefloat_p, 61, int32_t, I, SW, B, FO, D)
  MEMBER_ZERO(intstructvalueintzero, 26, int32_t, B4F, D)
  MEMBER_ZERO(intstructvaluefloatzero, 24, int32_t, B4F, D)
  MEMBER_ZERO(intstructvalueint_pzero, 38, int32_t, B, FO, D)
  MEMBER_ZERO(intstructvaluefloat_pzero, 38, int32_t, B, FO, D)
}

void stack(std::vector<TemplateCase>& out, Fonction* f) {
  out.push_back({"code_fld", 12, [](Fonction* fn, uint8_t* o) { return code_fld(fn, o, fake<float>(2)); }, {S}});
  out.push_back({"code_fild", 12, [](Fonction* fn, uint8_t* o) { return code_fild(fn, o, fake<int32_t>(2)); }, {S}});
  out.push_back({"code_fldtabfloatptr", 27, [](Fonction* fn, uint8_t* o) { return code_fldtabfloatptr(fn, o, fake<float>(5), fake<int32_t>(4)); }, {I, B}});
  out.push_back({"code_fldtabintptr", 27, [](Fonction* fn, uint8_t* o) { return code_fldtabintptr(fn, o, fake<int32_t>(5), fake<int32_t>(4)); }, {I, B}});
  out.push_back({"code_fldtabfloatptr_p", 30, [](Fonction* fn, uint8_t* o) { return code_fldtabfloatptr_p(fn, o, fake(5), fake<int32_t>(4)); }, {I, B}});
  out.push_back({"code_fldtabintptr_p", 30, [](Fonction* fn, uint8_t* o) { return code_fldtabintptr_p(fn, o, fake(5), fake<int32_t>(4)); }, {I, B}});
#define FLD_MEMBER(name, len, ...) \
  out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake(5), FO, fake<int32_t>(4), SW); }, {__VA_ARGS__}});
#define FLD_ZERO(name, len, ...) \
  out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake(5), FO); }, {__VA_ARGS__}});
  FLD_MEMBER(fldstructvaluefloat, 36, 4 * SW, I, B4F)
  FLD_MEMBER(fldstructvalueint, 36, 4 * SW, I, B4F)
  FLD_MEMBER(fldstructvaluefloat_p, 44, SW, I, B, FO)
  FLD_MEMBER(fldstructvalueint_p, 44, SW, I, B, FO)
  FLD_ZERO(fldstructvaluefloatzero, 12, B4F)
  FLD_ZERO(fldstructvalueintzero, 12, B4F)
  FLD_ZERO(fldstructvaluefloat_pzero, 26, B, FO)
  FLD_ZERO(fldstructvalueint_pzero, 26, B, FO)
  out.push_back({"code_fildstrptr", 45, [](Fonction* fn, uint8_t* o) { return code_fildstrptr(fn, o, fake<float>(1), fake<char*>(5), fake<int32_t>(4)); }, {B, I, D}});
#define D_ONLY(name, len, T) out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<T>(1)); }, {D}});
#define S_ONLY(name, len, T) out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<T>(2)); }, {S}});
#define NONE(name, len) out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o); }, {}});
  D_ONLY(int_return_stack, 16, int32_t)
  NONE(faddp, 2) NONE(fsubp, 2) NONE(fmulp, 2) NONE(fdivp, 2)
  S_ONLY(fadd, 12, float) S_ONLY(fsub, 12, float) S_ONLY(fmul, 12, float) S_ONLY(fdiv, 12, float)
  S_ONLY(fiadd, 12, int32_t) S_ONLY(fisub, 12, int32_t) S_ONLY(fimul, 12, int32_t) S_ONLY(fidiv, 12, int32_t)
  D_ONLY(float_return_float, 12, float) D_ONLY(float_return_int, 12, int32_t)
  out.push_back({"code_fldistp", 24, [](Fonction* fn, uint8_t* o) { return code_fldistp(fn, o, fake<float>(2), fake<int32_t>(1)); }, {S, D}});
  D_ONLY(addfstp, 14, float) D_ONLY(addfistp, 14, int32_t) D_ONLY(subfstp, 14, float) D_ONLY(subfistp, 14, int32_t)
  D_ONLY(int_return_int, 14, int32_t) D_ONLY(int_return_float, 18, float)
  // Math.
#define UNARY(name, len, T) out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<float>(1), fake<T>(2)); }, {S, D}});
  UNARY(floatfloatabs, 26, float) UNARY(floatfloatsqrt, 26, float) UNARY(floatfloatsinp, 26, float)
  UNARY(floatfloatcosp, 26, float) UNARY(floatfloattan, 32, float) UNARY(floatintabs, 26, int32_t)
  UNARY(floatintsqrt, 26, int32_t) UNARY(floatintsin, 26, int32_t) UNARY(floatintcos, 26, int32_t)
  UNARY(floatinttan, 32, int32_t)
  NONE(fldfloatabs, 2) NONE(fldfloatsqrt, 2) NONE(fldfloatsinp, 2) NONE(fldfloatcosp, 2)
  S_ONLY(fldintabs, 14, int32_t) S_ONLY(fldintsqrt, 14, int32_t) S_ONLY(fldintsin, 14, int32_t) S_ONLY(fldintcos, 14, int32_t)
  const NativeScratch& c = f->native;
  std::vector<uint64_t> quick = {u(&VAL_PI), u(&c.val_int), u(&c.val_int), u(&VAL_PI), u(&c.val_round), u(&c.val_abs),
                                 u(&c.val_round), u(&VAL_C), u(&c.val_round), u(&VAL_B)};
  std::vector<uint64_t> full = quick;
  for (const void* p : {(const void*)&c.val_abs, (const void*)&c.val_abs, (const void*)&c.val_abs, (const void*)&VAL_P, (const void*)&c.val_abs})
    full.push_back(u(p));
  quick.push_back(u(&c.val_int));
  full.push_back(u(&c.val_int));
  auto with = [](std::vector<uint64_t> head, const std::vector<uint64_t>& v, std::vector<uint64_t> tail) {
    head.insert(head.end(), v.begin(), v.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const uint64_t pis2 = u(&VAL_PIsur2);
  out.push_back({"code_fldfloatsinquick", 141, [](Fonction* fn, uint8_t* o) { return code_fldfloatsinquick(fn, o); }, quick});
  out.push_back({"code_fldfloatsin", 203, [](Fonction* fn, uint8_t* o) { return code_fldfloatsin(fn, o); }, full});
  out.push_back({"code_fldfloatcosquick", 153, [](Fonction* fn, uint8_t* o) { return code_fldfloatcosquick(fn, o); }, with({pis2}, quick, {})});
  out.push_back({"code_fldfloatcos", 215, [](Fonction* fn, uint8_t* o) { return code_fldfloatcos(fn, o); }, with({pis2}, full, {})});
#define SERIES(name, len, ...) out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<float>(1), fake<float>(2)); }, __VA_ARGS__});
  SERIES(floatfloatsinquick, 165, with({S}, quick, {D}))
  SERIES(floatfloatsin, 227, with({S}, full, {D}))
  SERIES(floatfloatcosquick, 177, with({S, pis2}, quick, {D}))
  SERIES(floatfloatcos, 239, with({S, pis2}, full, {D}))
}

// Stores: base fake(5), index fake(4), value fake(3), member fake(6).
void stores(std::vector<TemplateCase>& out, Fonction* f) {
  const uint64_t sc = u(f->native.temp_value), V = S2, M = u(fake(6));
#define STORE_FORMS(op, plen)                                                                                         \
  out.push_back({"code_" #op "chardii", 44, [](Fonction* fn, uint8_t* o) { return code_##op##chardii(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<int>(3)); }, {B, I, V}}); \
  out.push_back({"code_" #op "eaxchardi", 32, [](Fonction* fn, uint8_t* o) { return code_##op##eaxchardi(fn, o, fake<unsigned char*>(5), fake<int>(3)); }, {B, V}}); \
  out.push_back({"code_" #op "chardif", 68, [](Fonction* fn, uint8_t* o) { return code_##op##chardif(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<float>(3)); }, {B, I, V, sc, sc}}); \
  out.push_back({"code_" #op "eaxchardf", 56, [](Fonction* fn, uint8_t* o) { return code_##op##eaxchardf(fn, o, fake<unsigned char*>(5), fake<float>(3)); }, {B, V, sc, sc}}); \
  out.push_back({"code_" #op "intdii", 48, [](Fonction* fn, uint8_t* o) { return code_##op##intdii(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<int>(3)); }, {I, B, V}}); \
  out.push_back({"code_" #op "eaxintdi", 36, [](Fonction* fn, uint8_t* o) { return code_##op##eaxintdi(fn, o, fake<unsigned char*>(5), fake<int>(3)); }, {B, V}}); \
  out.push_back({"code_" #op "intdif", 72, [](Fonction* fn, uint8_t* o) { return code_##op##intdif(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<float>(3)); }, {I, B, V, sc, sc}}); \
  out.push_back({"code_" #op "eaxintdf", 60, [](Fonction* fn, uint8_t* o) { return code_##op##eaxintdf(fn, o, fake<unsigned char*>(5), fake<float>(3)); }, {B, V, sc, sc}}); \
  out.push_back({"code_" #op "floatdii", 48 + plen, [](Fonction* fn, uint8_t* o) { return code_##op##floatdii(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<int>(3)); }, {I, B, V}}); \
  out.push_back({"code_" #op "eaxfloatdi", 36 + plen, [](Fonction* fn, uint8_t* o) { return code_##op##eaxfloatdi(fn, o, fake<unsigned char*>(5), fake<int>(3)); }, {B, V}}); \
  out.push_back({"code_" #op "floatdif", 48 + plen, [](Fonction* fn, uint8_t* o) { return code_##op##floatdif(fn, o, fake<unsigned char*>(5), fake<int>(4), fake<float>(3)); }, {I, B, V}}); \
  out.push_back({"code_" #op "eaxfloatdf", 36 + plen, [](Fonction* fn, uint8_t* o) { return code_##op##eaxfloatdf(fn, o, fake<unsigned char*>(5), fake<float>(3)); }, {B, V}});
  STORE_FORMS(store, 0)
  STORE_FORMS(addstore, 2)
  STORE_FORMS(substore, 2)
#define STRUCT_FORM(name, len, ...) \
  out.push_back({"code_" #name, len, [](Fonction* fn, uint8_t* o) { return code_##name(fn, o, fake<unsigned char*>(6), fake<float>(3), SW); }, {__VA_ARGS__}});
  STRUCT_FORM(storeintstructf, 45, SW, V, M)
  STRUCT_FORM(storefloatstructf, 45, SW, V, M)
  STRUCT_FORM(addstoreintstructf, 47, SW, V, M)
  STRUCT_FORM(addstorefloatstructf, 47, SW, V, M)
  STRUCT_FORM(substoreintstructf, 47, SW, M, V)
  STRUCT_FORM(substorefloatstructf, 47, SW, M, V)
  out.push_back({"code_return_func", 12, [](Fonction* fn, uint8_t* o) { return code_return_func(fn, o, fake<int32_t>(1)); }, {D}});
}

// The condition pieces: F is fake(1), A fake(2), B fake(3), K the int 3.
void conditions(std::vector<TemplateCase>& out) {
  static const int32_t K = 3;
  using X87 = int (*)(Fonction*, uint8_t*, uint8_t*);
  // <= and < exchange the two values first (fxch), so that NaN is false.
  for (auto [name, e, length] : {std::tuple<const char*, X87, int>{"code_sup", code_sup, 17},
                                 {"code_supeq", code_supeq, 17},
                                 {"code_infeq", code_infeq, 19},
                                 {"code_inf", code_inf, 19}})
    out.push_back({name, length, [e = e](Fonction* fn, uint8_t* o) { return e(fn, o, fake<uint8_t>(1)); }, {D}});
  using Ints = int (*)(Fonction*, uint8_t*, uint8_t*, const int32_t*, const int32_t*);
  for (auto [name, e] : {std::pair<const char*, Ints>{"code_supii", code_supii}, {"code_infii", code_infii},
                         {"code_supiieq", code_supiieq}, {"code_infiieq", code_infiieq}, {"code_equal", code_equal},
                         {"code_notequal", code_notequal}})
    out.push_back({name, 39, [e = e](Fonction* fn, uint8_t* o) { return e(fn, o, fake<uint8_t>(1), fake<int32_t>(2), fake<int32_t>(3)); }, {S, S2, D}});
  for (auto [name, e] : {std::pair<const char*, Ints>{"code_supiistatic", code_supiistatic},
                         {"code_infiistatic", code_infiistatic}, {"code_supiistaticeq", code_supiistaticeq},
                         {"code_infiistaticeq", code_infiistaticeq}, {"code_equalstatic", code_equalstatic},
                         {"code_notequalstatic", code_notequalstatic}})
    out.push_back({name, 32, [e = e](Fonction* fn, uint8_t* o) { return e(fn, o, fake<uint8_t>(1), fake<int32_t>(2), &K); }, {S, 3, D}});
  using Combine = int (*)(Fonction*, uint8_t*, uint8_t*, const uint8_t*, const uint8_t*);
  for (auto [name, e] : {std::pair<const char*, Combine>{"code_and", code_and}, {"code_or", code_or}})
    out.push_back({name, 38, [e = e](Fonction* fn, uint8_t* o) { return e(fn, o, fake<uint8_t>(1), fake<uint8_t>(2), fake<uint8_t>(3)); }, {S, S2, D}});
  out.push_back({"code_setjump", 13, [](Fonction* fn, uint8_t* o) { return code_setjump(fn, o, fake<uint8_t>(1)); }, {D}});
}

}  // namespace

std::vector<TemplateCase> AllTemplateCases(Fonction* f) {
  std::vector<TemplateCase> out;
  moves(out, f);
  arithmetic(out);
  stack(out, f);
  stores(out, f);
  conditions(out);
  return out;
}

}  // namespace native_test
