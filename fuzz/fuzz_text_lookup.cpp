// The text matchers, hexadecimal helpers and value-name and render-state
// lookups over words from effect and scene texts. Input: a number (4 bytes)
// for the reverse lookups, then a word and a part split at the first NUL.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/renderstate.h"
#include "foundation/textparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t number = 0;
  memcpy(&number, data, 4);
  std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  size_t nul = rest.find('\0');
  std::string word = rest.substr(0, nul);
  std::string part = nul == std::string::npos ? "" : rest.substr(nul + 1);
  part = part.substr(0, part.find('\0'));
  const char* s = word.c_str();
  const char* p = part.c_str();

  str_match00(s, p);
  matchouille(s, p);
  str_strcmp_match(s, p);
  str_match0(s, p);
  if (str_match(s, p) != (*s && strstr(s, p) != nullptr)) abort();
  str_cmp_match(s, p);
  int at = ii_str_cmp_match(s, p);
  if (at < 0 || size_t(at) > word.size()) abort();
  const char c = part.empty() ? '.' : part[0];
  int first = str_char(s, c);
  if (first >= 0 && (size_t(first) >= word.size() || s[first] != c)) abort();
  str_char_count(s, c);
  isentier(s);
  chiffre(c);

  for (char h : word.substr(0, 16)) {
    int d = char_hexa(h);
    if (d >= 0 && d < 16 && char_hexa(hexa_char(d)) != d) abort();
  }
  const char* hex = str_convert_dec_to_hex(number);
  if (strlen(hex) >= sizeof shexa_tmp) abort();
  const char* name = str_get_int_value_name(number);
  if (name && strlen(name) > 64) abort();
  str_int_value(s);
  str_d3d_translate_op(s);
  str_d3d_translate_op3(s);
  str_d3d_translate_value(s);

  if (const RenderStateValue* v = rs_find_value(s))
    if (strcmp(v->name, s) != 0 || rs_find_value_code(v->value) == nullptr) abort();
  rs_find_value_code(number);
  if (const RenderStateVar* v = rs_find_var(s))
    if (strcmp(v->name, s) != 0 || rs_find_var_field(rs_field(v)) == nullptr) abort();
  return 0;
}
