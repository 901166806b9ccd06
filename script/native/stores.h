#pragma once
// The element store snippets of assignments: a byte of a text, an element of
// an int or float array, an int or float member of one element of a
// structure array, for "=", "+=" and "-=". base is the address of the
// destination's data pointer field (loaded at every run), index the address
// of an int index (the eax forms take it in rax), value the address of the
// value. The code_p_ twins (parameter destinations) write the same bytes.
#include <cstdint>

#include "script/native/emit.h"

#define QN_STORE_OPS(X) X(store) X(addstore) X(substore)
#define QN_DECLARE_STORES(op)                                                                                \
  int code_##op##chardii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);                 \
  int code_##op##eaxchardi(Fonction*, uint8_t*, unsigned char** base, int* value);                           \
  int code_##op##chardif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);               \
  int code_##op##eaxchardf(Fonction*, uint8_t*, unsigned char** base, float* value);                         \
  int code_##op##intdii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);                  \
  int code_##op##eaxintdi(Fonction*, uint8_t*, unsigned char** base, int* value);                            \
  int code_##op##intdif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);                \
  int code_##op##eaxintdf(Fonction*, uint8_t*, unsigned char** base, float* value);                          \
  int code_##op##floatdii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);                \
  int code_##op##eaxfloatdi(Fonction*, uint8_t*, unsigned char** base, int* value);                          \
  int code_##op##floatdif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);              \
  int code_##op##eaxfloatdf(Fonction*, uint8_t*, unsigned char** base, float* value);                        \
  int code_##op##intstructf(Fonction*, uint8_t*, unsigned char** member, float* value, int stride);          \
  int code_##op##floatstructf(Fonction*, uint8_t*, unsigned char** member, float* value, int stride);        \
  int code_p_##op##chardii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);               \
  int code_p_##op##eaxchardi(Fonction*, uint8_t*, unsigned char** base, int* value);                         \
  int code_p_##op##chardif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);             \
  int code_p_##op##eaxchardf(Fonction*, uint8_t*, unsigned char** base, float* value);                       \
  int code_p_##op##intdii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);                \
  int code_p_##op##eaxintdi(Fonction*, uint8_t*, unsigned char** base, int* value);                          \
  int code_p_##op##intdif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);              \
  int code_p_##op##eaxintdf(Fonction*, uint8_t*, unsigned char** base, float* value);                        \
  int code_p_##op##floatdii(Fonction*, uint8_t*, unsigned char** base, int* index, int* value);              \
  int code_p_##op##eaxfloatdi(Fonction*, uint8_t*, unsigned char** base, int* value);                        \
  int code_p_##op##floatdif(Fonction*, uint8_t*, unsigned char** base, int* index, float* value);            \
  int code_p_##op##eaxfloatdf(Fonction*, uint8_t*, unsigned char** base, float* value);
QN_STORE_OPS(QN_DECLARE_STORES)
#undef QN_DECLARE_STORES

// The structure forms have one name with and without p_.
#define code_p_storeintstructf code_storeintstructf
#define code_p_storefloatstructf code_storefloatstructf
#define code_p_addstoreintstructf code_addstoreintstructf
#define code_p_addstorefloatstructf code_addstorefloatstructf
#define code_p_substoreintstructf code_substoreintstructf
#define code_p_substorefloatstructf code_substorefloatstructf
