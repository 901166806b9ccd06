#include "foundation/textparse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"

constinit thread_local char str_TemporaryString[1024]{};
constinit thread_local char str_TemporaryString2[1024]{};
constinit thread_local char str_TemporaryStringb[1024]{};
constinit thread_local char str_TemporaryStringprt[1024]{};
constinit thread_local char str_sname[4096]{};
constinit thread_local float temp_vector[4]{};
constinit thread_local float temp_mat[16]{};
constinit thread_local char shexa[5]{};
constinit thread_local char shexa_tmp[19]{};
constinit thread_local int nstrings{};
constinit thread_local int nstrings2{};
constinit thread_local int VPLINEINSCRIPT{};

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_swizzle(char c) { return c && strchr("abgrwxyz", c) != nullptr; }

// Copies a scanned piece of n characters into a work buffer; null when the
// piece is longer than a token may be.
template <size_t N>
char* take(char (&buf)[N], const char* src, size_t n) {
  static_assert(N > STR_TOKEN_MAX);
  if (n > static_cast<size_t>(STR_TOKEN_MAX)) return nullptr;
  memcpy(buf, src, n);
  buf[n] = 0;
  return buf;
}

// Copies a piece into str_sname; false when it does not fit.
bool take_sname(const char* src, size_t n) {
  if (n >= sizeof(str_sname)) return false;
  memcpy(str_sname, src, n);
  str_sname[n] = 0;
  return true;
}

// Index of the bracket closing the first `open` of s, or -1.
int closing_bracket(const char* s, int first, char open, char close) {
  int depth = 0;
  for (int i = first; s[i]; i++) {
    if (s[i] == open) depth++;
    if (s[i] == close && --depth == 0) return i;
  }
  return -1;
}

// First occurrence of c at the wanted depth of the pair open/close, from
// index `from`. A bracket counts at the depth it leads into, so an opening
// bracket is inside its pair and the closing bracket of an outermost pair is
// at depth 0.
int find_at_depth(const char* s, int from, char c, char open, char close, int want) {
  int depth = 0;
  for (int i = from; s[i]; i++) {
    if (s[i] == open) depth++;
    if (s[i] == close) depth--;
    if (depth == want && s[i] == c) return i;
  }
  return -1;
}

int find_from(const char* s, int len, int from, char c) {
  if (from > len) return -1;
  const char* p = strchr(s + from, c);
  return (p && c) ? static_cast<int>(p - s) : -1;
}

bool is_prefix(const char* s, const char* prefix) {
  if (!s || !prefix) return false;
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

void remove_chars(char* s, const char* drop) {
  char* out = s;
  for (char* p = s; *p; p++)
    if (!strchr(drop, *p)) *out++ = *p;
  *out = 0;
}

// Reads comma-separated "%f" fields into dst; a field longer than a token is
// skipped (stop_on_long: ends the reading).
void read_fields(const char* s, float* dst, int count, bool stop_on_long) {
  for (int i = 0; i < count; i++) dst[i] = 0.0f;
  if (!s) return;
  int pos = 0;
  for (int i = 0; i < count && s[pos]; i++) {
    const char* comma = strchr(s + pos, ',');
    size_t n = comma ? static_cast<size_t>(comma - (s + pos)) : strlen(s + pos);
    char* field = take(str_TemporaryString, s + pos, n);
    if (field) {
      sscanf(field, "%f", &dst[i]);
    } else if (stop_on_long) {
      return;
    }
    pos += static_cast<int>(n);
    if (!comma) break;
    pos++;
  }
}

}  // namespace

// --- predicates and searches ------------------------------------------------

bool isentier(const char* s) {
  for (; *s; s++)
    if (!is_digit(*s)) return false;
  return true;
}

bool chiffre(char c) { return is_digit(c) || c == '.'; }

bool numb(const char* s) {
  if (!s) return false;
  size_t n = strlen(s);
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (is_digit(c) || c == '-' || c == '.') continue;
    if (c == 'f' && i == n - 1 && i > 0) continue;
    return false;
  }
  return true;
}

bool str_valid(const char* s) {
  if (!s || !*s) return false;
  return str_char_count(s, '(') == str_char_count(s, ')') &&
         str_char_count(s, '[') == str_char_count(s, ']');
}

bool str_parentheses(const char* s) {
  if (s[0] != '(') return false;
  int close = closing_bracket(s, 0, '(', ')');
  return close < 0 || s[close + 1] == 0;
}

bool str_match00(const char* s, const char* prefix) { return is_prefix(s, prefix); }
bool matchouille(const char* s, const char* prefix) { return is_prefix(s, prefix); }
bool str_strcmp_match(const char* s, const char* prefix) { return is_prefix(s, prefix); }

bool str_match0(const char* s, const char* name) {
  if (!is_prefix(s, name)) return false;
  return s[strlen(name)] == '(';
}

bool str_match(const char* s, const char* part) {
  if (!s || !part || !*s) return false;
  if (strlen(s) < strlen(part)) return false;
  return strstr(s, part) != nullptr;
}

bool str_cmp_match(const char* s, const char* part) { return str_match(s, part); }

int ii_str_cmp_match(const char* s, const char* part) {
  if (!str_match(s, part)) return 0;
  return static_cast<int>(strstr(s, part) - s);
}

int str_char(const char* s, char c) { return find_from(s, static_cast<int>(strlen(s)), 0, c); }

int str_char_count(const char* s, char c) {
  int n = 0;
  for (; *s; s++)
    if (*s == c) n++;
  return n;
}

int str_char_prt(const char* s, char c) { return find_at_depth(s, 0, c, '(', ')', 0); }

int str_last_char(const char* s, char c) {
  int len = static_cast<int>(strlen(s));
  int start = -1;  // -1: the bracket search
  int sign = s[0] == '-' ? 1 : 0;
  const char* r = s + sign;
  if (r[0] == 'i' || r[0] == 'o') {
    if (r[1] == '.')
      start = is_swizzle(r[2]) ? 0 : sign + 2;
    else if (r[1] == 'n' && len > 7 + sign)
      start = (r[7] == '.' && is_swizzle(r[8])) ? 0 : sign + 8;
    else
      start = sign + 2;
    return find_from(s, len, start, c);
  }
  if (!sign && strncmp(s, "float", 5) == 0) {
    // A constructor's inner member access ("float2(indexed.v7)") is no
    // selection: only what follows its closing parenthesis counts.
    for (int i = len - 1; i >= 0; i--) {
      if (s[i] == c) return i;
      if (s[i] == ')') return -1;
    }
  } else if (!sign && strncmp(s, "pixel", 5) == 0 && len >= 6) {
    start = (s[5] == '.' && is_swizzle(s[6])) ? 0 : 6;
    int at = find_from(s, len, start, c);
    if (at >= 0) return at;
  }
  return find_at_depth(s, 0, c, '[', ']', 0);
}

bool str_simple(const char* s) {
  if (!s || !*s || numb(s)) return true;
  static const char* ops = "+-*/|(^";
  if (strncmp(s, "1-", 2) == 0) return strpbrk(s + 2, ops) == nullptr;
  if (s[0] == '-') return numb(s + 1) || strpbrk(s + 1, ops) == nullptr;
  return strpbrk(s, ops) == nullptr;
}

// --- cleaning and cutting ---------------------------------------------------

void str_upcase(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

void str_clean(char* s) { remove_chars(s, " \t\r\n"); }
void str_clean2(char* s) { remove_chars(s, "\t\r\n"); }

bool str_cut(const char* s, int start, int n, char* dst, size_t cap) {
  if (cap == 0) return false;
  dst[0] = 0;
  if (n <= 0) return true;
  size_t len = strlen(s);
  if (start < 0 || static_cast<size_t>(start) > len) return false;
  size_t avail = len - static_cast<size_t>(start);
  size_t want = static_cast<size_t>(n);
  size_t got = want < avail ? want : avail;
  if (got > cap - 1) got = cap - 1;
  memcpy(dst, s + start, got);
  dst[got] = 0;
  return got == want;
}

// --- scanners ---------------------------------------------------------------

char* str_parse(const char* s, int* pos) {
  int p = *pos;
  if (!s[p]) return nullptr;
  while (s[p] == ' ' || s[p] == '\t' || s[p] == '\n') p++;
  if (!s[p]) {
    *pos = p;
    return nullptr;
  }
  int end = p;
  while (s[end] && s[end] != ' ' && s[end] != '\t' && s[end] != '\n') end++;
  char* word = take(str_TemporaryStringb, s + p, static_cast<size_t>(end - p));
  if (!word) return nullptr;
  *pos = s[end] ? end + 1 : end;
  return word;
}

namespace {

// Text up to the next c; null with the position at the end when none follows.
template <size_t N>
char* parse_until_semicolon(char (&buf)[N], const char* s, int* pos) {
  int p = *pos;
  if (!s[p]) return nullptr;
  const char* semi = strchr(s + p, ';');
  if (!semi) {
    *pos = p + static_cast<int>(strlen(s + p));
    return nullptr;
  }
  size_t n = static_cast<size_t>(semi - (s + p));
  char* piece = take(buf, s + p, n);
  if (piece) *pos = p + static_cast<int>(n) + 1;
  return piece;
}

// Text up to the next c or the end; the position moves past c.
template <size_t N>
char* parse_until_char(char (&buf)[N], const char* s, int* pos, char c) {
  int p = *pos;
  if (!s[p]) return nullptr;
  int end = p;
  while (s[end] && s[end] != c) end++;
  char* piece = take(buf, s + p, static_cast<size_t>(end - p));
  if (piece) *pos = s[end] ? end + 1 : end;
  return piece;
}

}  // namespace

char* str_parse_virg(const char* s, int* pos) {
  return parse_until_semicolon(str_TemporaryString, s, pos);
}

char* str_parse_virg2(const char* s, int* pos) {
  return parse_until_semicolon(str_TemporaryString2, s, pos);
}

char* str_parse_virgkeep(const char* s, int* pos) {
  int p = *pos;
  if (!s[p]) return nullptr;
  int end = p;
  while (s[end] && s[end] != ';' && s[end] != '\r' && s[end] != '\n') end++;
  if (!s[end]) {
    *pos = end;
    return nullptr;
  }
  bool keep = s[end] == ';';
  char* piece = take(str_TemporaryString, s + p, static_cast<size_t>(end - p + (keep ? 1 : 0)));
  if (piece) *pos = end + 1;
  return piece;
}

char* str_parse_rl(const char* s, int* pos) {
  if (!s[*pos]) return nullptr;
  VPLINEINSCRIPT++;
  return parse_until_char(str_TemporaryString, s, pos, '\n');
}

char* str_parse_rln2(const char* s, int* pos) {
  return parse_until_char(str_TemporaryString, s, pos, '\n');
}

char* str_parse_char(const char* s, int* pos, char c) {
  return parse_until_char(str_TemporaryString, s, pos, c);
}

char* str_parse_char2(const char* s, int* pos, char c) {
  return parse_until_char(str_TemporaryString2, s, pos, c);
}

char* str_parse_char_prt(const char* s, int* pos, char c) {
  int p = *pos;
  if (!s[p]) return nullptr;
  int at = find_at_depth(s, p, c, '(', ')', 0);
  int end = at >= 0 ? at : p + static_cast<int>(strlen(s + p));
  char* piece = take(str_TemporaryStringprt, s + p, static_cast<size_t>(end - p));
  if (piece) *pos = at >= 0 ? at + 1 : end;
  return piece;
}

char* str_parse_char_prths(const char* s, int* pos, char c) {
  int p = *pos;
  if (!s[p]) return nullptr;
  int at = find_at_depth(s, p, c, '(', ')', 1);
  int end = at >= 0 ? at + 1 : p + static_cast<int>(strlen(s + p));
  char* piece = take(str_TemporaryString, s + p, static_cast<size_t>(end - p));
  if (piece) *pos = end;
  return piece;
}

// --- extractors -------------------------------------------------------------

namespace {

// Text inside the first balanced pair, in str_sname; false when none.
bool inside_pair(const char* s, char open, char close) {
  int first = str_char(s, open);
  if (first < 0) return false;
  int last = closing_bracket(s, first, open, close);
  if (last < 0) return false;
  return take_sname(s + first + 1, static_cast<size_t>(last - first - 1));
}

}  // namespace

char* str_return_parentheses(const char* s) {
  if (!inside_pair(s, '(', ')')) str_sname[0] = 0;
  return str_sname;
}

char* str_return_crochets(const char* s) {
  return inside_pair(s, '[', ']') ? str_sname : nullptr;
}

char* str_apostrophes(const char* s) {
  const char* open = strchr(s, '\'');
  if (!open) return nullptr;
  open++;
  const char* close = strchr(open, '\'');
  size_t n = close ? static_cast<size_t>(close - open) : strlen(open);
  return take_sname(open, n) ? str_sname : nullptr;
}

bool str_translate_format(const char* operand, char* out, size_t cap, int* offset) {
  if (cap == 0) return false;
  out[0] = 0;
  if (strlen(operand) >= 512) return false;
  int bracket = str_char(operand, '[');
  if (bracket < 0) {
    *offset = 0;
    return qor::str_format(out, cap, "%s[", operand);
  }
  char name[512];
  memcpy(name, operand, static_cast<size_t>(bracket));
  name[bracket] = 0;
  const char* index = str_return_crochets(operand);
  if (!index || isentier(index)) {
    if (index && *index) *offset = atoi(index);
    return qor::str_format(out, cap, "%s[", name);
  }
  *offset = 0;
  return qor::str_format(out, cap, "%s[A0.x+", name);
}

// --- numbers and vectors ----------------------------------------------------

int str_get_color(const char* s, float* r, float* g, float* b) {
  const char* p = strpbrk(s, "0123456789-.");
  if (!p) return 0;
  int n = sscanf(p, "%f %f %f", r, g, b);
  return n > 0 ? n : 0;
}

float* str_get_vector(const char* s) {
  read_fields(s, temp_vector, 4, false);
  return temp_vector;
}

float* str_get_matrix(const char* s) {
  read_fields(s, temp_mat, 16, true);
  return temp_mat;
}

int str_int_value(const char* token) {
  if (strncmp(token, "VAR", 3) == 0) return -666;
  if (const RenderStateValue* row = rs_find_value(token)) return row->value;
  if (token[0] == '0' && token[1] == 'X' && token[2] && token[3] && !token[4])
    return char_hexa(token[2]) * 16 + char_hexa(token[3]);
  int value = -1;
  if (numb(token) && sscanf(token, "%d", &value) == 1) return value;
  return -1;
}

// --- table lookups and hexadecimal ------------------------------------------

int32_t* str_ptr_to_var(const char* name) {
  const RenderStateVar* row = rs_find_var(name);
  return row ? rs_field(row) : nullptr;
}

const char* str_get_ptr_to_var_name(const int32_t* field) {
  const RenderStateVar* row = rs_find_var_field(field);
  return row ? row->name : nullptr;
}

const char* str_d3d_translate_op(const char* name) {
  const RenderStateVar* row = rs_find_var(name);
  return row ? row->effect_name : nullptr;
}

const char* str_d3d_translate_op3(const char* name) {
  const RenderStateVar* row = rs_find_var(name);
  return (row && row->flag) ? row->effect_name : nullptr;
}

const char* str_d3d_translate_value(const char* name) {
  const RenderStateValue* row = rs_find_value(name);
  return row ? row->effect_name : nullptr;
}

const char* str_get_int_value_name(int value) {
  if (value > 255) {
    const RenderStateValue* row = rs_find_value_code(value);
    return row ? row->name : nullptr;
  }
  shexa[0] = '0';
  shexa[1] = 'x';
  shexa[2] = hexa_char((value / 16) & 15);
  shexa[3] = hexa_char(value & 15);
  shexa[4] = 0;
  return shexa;
}

char* str_convert_dec_to_hex(int value) {
  shexa_tmp[0] = '0';
  shexa_tmp[1] = 'x';
  shexa_tmp[2] = hexa_char((value >> 4) & 15);
  shexa_tmp[3] = hexa_char(value & 15);
  shexa_tmp[4] = 0;
  return shexa_tmp;
}

char hexa_char(int digit) {
  return (digit >= 0 && digit < 16) ? "0123456789ABCDEF"[digit] : '0';
}

int char_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

namespace {

// Zeroed like the static pools they replace; calloc takes fresh pages
// without writing them.
struct PoolBlock {
  StringPool* pool = nullptr;
  ~PoolBlock() { free(pool); }
  StringPool* get() {
    if (!pool) pool = static_cast<StringPool*>(calloc(1, sizeof(StringPool)));
    return pool;
  }
};

thread_local PoolBlock first_pool, second_pool;

// No slot when the pool is full or could not be allocated.
char* pool_slot(StringPool* pool, int& count) {
  if (!pool || count < 0 || count >= STR_POOL_SLOTS) return nullptr;
  char* slot = (*pool)[count++];
  slot[0] = 0;
  return slot;
}

}  // namespace

StringPool* strings_pool() { return first_pool.get(); }
StringPool* strings2_pool() { return second_pool.get(); }

char* newString() { return pool_slot(strings_pool(), nstrings); }
char* newString2() { return pool_slot(strings2_pool(), nstrings2); }
