#pragma once
// Text-parsing functions shared by every text format of the engine (effect
// texts, attribute texts, script source, configuration lines).
//
// Scanners and extractors return a pointer into a work buffer of their own,
// valid until the next call that writes the same buffer. The buffers are per
// thread, so loader threads may parse while the main thread translates.
//
// Scanners take a text and a position that they read and move. They return
// null when the character at the position is NUL. A piece longer than
// STR_TOKEN_MAX characters also gives null but leaves the position on a
// non-NUL character, so a caller can tell "too long" from "at the end".
#include <cstddef>
#include <cstdint>

#include "foundation/renderstate.h"

constexpr int STR_TOKEN_MAX = 256;
constexpr int STR_POOL_SLOTS = 1024;
constexpr int STR_POOL_SLOT_SIZE = 64;

extern constinit thread_local char str_TemporaryString[1024];
extern constinit thread_local char str_TemporaryString2[1024];
extern constinit thread_local char str_TemporaryStringb[1024];
extern constinit thread_local char str_TemporaryStringprt[1024];
extern constinit thread_local char str_sname[4096];
extern constinit thread_local float temp_vector[4];
extern constinit thread_local float temp_mat[16];
extern constinit thread_local char shexa[5];
extern constinit thread_local char shexa_tmp[19];

// String pools: slots of 64 bytes handed out in order; the translator sets
// the counters back to 0 before each compilation unit. A thread's two pools
// (128 KB) are allocated when it first asks for a slot, so a thread that
// never translates, and the process's start, do not clear them.
using StringPool = char[STR_POOL_SLOTS][STR_POOL_SLOT_SIZE];
// The calling thread's pools; null when they could not be allocated.
StringPool* strings_pool();
StringPool* strings2_pool();
extern constinit thread_local int nstrings;
extern constinit thread_local int nstrings2;

// Line counter advanced by str_parse_rl.
extern constinit thread_local int VPLINEINSCRIPT;

// --- predicates and searches ------------------------------------------------
bool isentier(const char* s);              // all decimal digits (true if empty)
bool chiffre(char c);                      // digit or '.'
bool numb(const char* s);                  // numeric literal, optional final 'f'
bool str_valid(const char* s);             // non-empty, ( ) and [ ] counts match
bool str_parentheses(const char* s);       // one group spanning the whole text
bool str_match00(const char* s, const char* prefix);
bool matchouille(const char* s, const char* prefix);
bool str_strcmp_match(const char* s, const char* prefix);
bool str_match0(const char* s, const char* name);  // s begins with "name("
bool str_match(const char* s, const char* part);   // part occurs in s
bool str_cmp_match(const char* s, const char* part);
int ii_str_cmp_match(const char* s, const char* part);  // index, 0 if absent
int str_char(const char* s, char c);                    // -1 if absent
int str_char_count(const char* s, char c);
int str_char_prt(const char* s, char c);   // first at depth 0 of ( )
int str_last_char(const char* s, char c);  // shader-operand selection search
bool str_simple(const char* s);            // one operand, not an expression

// --- cleaning and cutting ---------------------------------------------------
void str_upcase(char* s);
void str_clean(char* s);   // removes spaces, tabs, CR and LF in place
void str_clean2(char* s);  // removes tabs, CR and LF in place
// Copies n characters from s + start (never past the end of s) into dst of
// cap bytes; false when the piece had to be cut.
bool str_cut(const char* s, int start, int n, char* dst, size_t cap);
template <size_t N>
bool str_cut(const char* s, int start, int n, char (&dst)[N]) {
  return str_cut(s, start, n, dst, N);
}

// --- scanners ---------------------------------------------------------------
char* str_parse(const char* s, int* pos);
char* str_parse_virg(const char* s, int* pos);
char* str_parse_virg2(const char* s, int* pos);
char* str_parse_virgkeep(const char* s, int* pos);
char* str_parse_rl(const char* s, int* pos);
char* str_parse_rln2(const char* s, int* pos);
char* str_parse_char(const char* s, int* pos, char c);
char* str_parse_char2(const char* s, int* pos, char c);
char* str_parse_char_prt(const char* s, int* pos, char c);
char* str_parse_char_prths(const char* s, int* pos, char c);

// --- extractors (result in str_sname) ---------------------------------------
char* str_return_parentheses(const char* s);  // "" when none
char* str_return_crochets(const char* s);     // null when none
char* str_apostrophes(const char* s);         // null when none
// Splits an indexed operand "name[index]" for register addressing; false when
// the operand is 512 characters or more, or the output does not fit.
bool str_translate_format(const char* operand, char* out, size_t cap, int* offset);

// --- numbers and vectors ----------------------------------------------------
int str_get_color(const char* s, float* r, float* g, float* b);
float* str_get_vector(const char* s);  // into temp_vector
float* str_get_matrix(const char* s);  // into temp_mat
int str_int_value(const char* token);  // render-state value word to its code

// --- table lookups and hexadecimal ------------------------------------------
int32_t* str_ptr_to_var(const char* name);
const char* str_get_ptr_to_var_name(const int32_t* field);
const char* str_d3d_translate_op(const char* name);
const char* str_d3d_translate_op3(const char* name);
const char* str_d3d_translate_value(const char* name);
const char* str_get_int_value_name(int value);  // in shexa, or a vals name
char* str_convert_dec_to_hex(int value);  // in shexa_tmp
char hexa_char(int digit);
int char_hexa(char c);

// The next pool slot, or null when all 1024 slots are taken.
char* newString();
char* newString2();
