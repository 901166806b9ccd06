// Arrays of texts kept in one text variable as slots of equal width: find,
// compare, read, write, join and fill. A slot number or count outside the
// whole slots the storage holds is refused and nothing is touched; a slot
// write stops at the slot width.
#include <cstring>
#include <string>

#include "foundation/textparse.h"
#include "script/runtime/builtins.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr int32_t kMissingName = -666;

std::string slot_text(const Slots& s, int32_t k) {
  return std::string(s.at(k), static_cast<size_t>(text_length(s.at(k), s.size)));
}

std::string text_of(const Variable& v) {
  return std::string(v.text ? v.text : "", static_cast<size_t>(text_length(v.text, text_capacity(v))));
}

int32_t get_num(Variable& array, const Variable& str, int32_t size, int32_t nb) {
  Slots s = slots_of(array, size);
  if (nb <= 0 || !s.has(nb - 1)) return -1;
  std::string want = text_of(str);
  for (int32_t k = 0; k < nb; k++)
    if (slot_text(s, k) == want) return k;
  return -1;
}

int32_t cmp_string(Variable& array, const Variable& str, int32_t size, int32_t n) {
  Slots s = slots_of(array, size);
  if (!s.has(n)) return -1;
  return slot_text(s, n) == text_of(str) ? 0 : -1;
}

// Copies slots n .. n + count - 1 into the destinations, or nothing when
// one of them lies outside the array.
int32_t get_strings(Variable& array, Variable* const* dst, int count, int32_t size, int32_t n) {
  Slots s = slots_of(array, size);
  if (!s.has(n) || !s.has(static_cast<long long>(n) + count - 1)) return -1;
  for (int i = 0; i < count; i++) s.read(n + i, text_out(*dst[i]));
  return 0;
}

int32_t set_string(Variable& array, const Variable& str, int32_t size, int32_t n) {
  Slots s = slots_of(array, size);
  if (!s.has(n)) return -1;
  std::string t = text_of(str);
  s.write(n, t.c_str(), t.size());
  return 0;
}

int32_t last_string(Variable& array, Variable& dst, int32_t size, int32_t pos, int32_t nb) {
  Slots s = slots_of(array, size);
  if (pos < 0 || (pos < nb && !s.has(nb - 1))) return -1;
  std::string joined;
  for (int32_t k = pos; k < nb; k++) joined += slot_text(s, k) + " ";
  set_text(text_out(dst), joined.c_str());
  return 0;
}

// The text without its carriage returns (the source variable keeps them).
std::string without_cr(const Variable& v) {
  std::string t = text_of(v);
  std::string out;
  out.reserve(t.size());
  for (char c : t)
    if (c != '\r') out += c;
  return out;
}

// Writes lines (runs of line feeds pass as one separator) into the slots
// from slot 0, stopping at the last whole slot.
int32_t fill_lines(const Slots& s, const std::string& t) {
  if (t.empty()) return 0;
  size_t p = 0;
  int32_t k = 0;
  auto read_line = [&](std::string* line) {
    size_t e = t.find('\n', p);
    if (e == std::string::npos) e = t.size();
    *line = t.substr(p, e - p);
    p = e;
    while (p < t.size() && t[p] == '\n') p++;
  };
  std::string line;
  read_line(&line);
  while (s.has(k)) {
    s.write(k++, line.c_str(), line.size());
    if (p >= t.size()) break;
    read_line(&line);
  }
  return k;
}

int32_t fill_pieces(const Slots& s, const std::string& t, char c) {
  int pos = 0;
  int32_t k = 0;
  while (s.has(k)) {
    const char* piece = str_parse_char(t.c_str(), &pos, c);
    if (!piece) break;
    s.write(k++, piece, strlen(piece));
  }
  return k;
}

struct NamedPair {
  Variable* a = nullptr;
  Variable* b = nullptr;
};

NamedPair named_pair(Variable* v, Program* p) {
  Fonction* f = calling_function(p);
  return {find_var(f, v[0].text), find_var(f, v[1].text)};
}

}  // namespace

int32_t script_str_get_num(Variable* v, Program* p) {
  NamedPair n = named_pair(v, p);
  if (!n.a || !n.b) return kMissingName;
  return get_num(*n.a, *n.b, v[2].value_int, v[3].value_int);
}

int32_t script_get_num(Variable* v) { return get_num(v[0], v[1], v[2].value_int, v[3].value_int); }

int32_t script_str_cmp_string(Variable* v, Program* p) {
  Variable* array = find_var(calling_function(p), v[0].text);
  if (!array) return kMissingName;
  return cmp_string(*array, v[1], v[2].value_int, v[3].value_int);
}

int32_t script_cmp_string(Variable* v) { return cmp_string(v[0], v[1], v[2].value_int, v[3].value_int); }

int32_t script_str_get_string(Variable* v, Program* p) {
  NamedPair n = named_pair(v, p);
  if (!n.a || !n.b) return -1;
  Variable* dst[1] = {n.b};
  return get_strings(*n.a, dst, 1, v[2].value_int, v[3].value_int);
}

int32_t script_get_string(Variable* v) {
  Variable* dst[1] = {&v[1]};
  return get_strings(v[0], dst, 1, v[2].value_int, v[3].value_int);
}

int32_t script_get_2_strings(Variable* v) {
  Variable* dst[2] = {&v[1], &v[2]};
  return get_strings(v[0], dst, 2, v[3].value_int, v[4].value_int);
}

int32_t script_get_3_strings(Variable* v) {
  Variable* dst[3] = {&v[1], &v[2], &v[3]};
  return get_strings(v[0], dst, 3, v[4].value_int, v[5].value_int);
}

int32_t script_get_4_strings(Variable* v) {
  Variable* dst[4] = {&v[1], &v[2], &v[3], &v[4]};
  return get_strings(v[0], dst, 4, v[5].value_int, v[6].value_int);
}

int32_t script_str_set_string(Variable* v, Program* p) {
  NamedPair n = named_pair(v, p);
  if (!n.a || !n.b) return -1;
  return set_string(*n.a, *n.b, v[2].value_int, v[3].value_int);
}

int32_t script_set_string(Variable* v) { return set_string(v[0], v[1], v[2].value_int, v[3].value_int); }

int32_t script_str_last_string(Variable* v, Program* p) {
  NamedPair n = named_pair(v, p);
  if (!n.a || !n.b) return -1;
  return last_string(*n.a, *n.b, v[2].value_int, v[3].value_int, v[4].value_int);
}

int32_t script_last_string(Variable* v) {
  return last_string(v[0], v[1], v[2].value_int, v[3].value_int, v[4].value_int);
}

int32_t script_str_set_formatted_string(Variable* v, Program* p) {
  Fonction* f = calling_function(p);
  Variable* array = find_text_var(f, v[0].text);
  Variable* src = find_text_var(f, v[1].text);
  if (!array || !src) return 0;
  return fill_lines(slots_of(*array, v[2].value_int), without_cr(*src));
}

int32_t script_str_set_formatted_string_char(Variable* v, Program* p) {
  Fonction* f = calling_function(p);
  Variable* array = find_text_var(f, v[0].text);
  Variable* src = find_text_var(f, v[1].text);
  if (!array || !src) return 0;
  return fill_pieces(slots_of(*array, v[2].value_int), without_cr(*src),
                     static_cast<char>(v[3].value_int & 0xFF));
}
