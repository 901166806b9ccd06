// [DEFINES]: parameter declarations of an effect (run-time matrices, vectors
// and integers, constants with values, pixel constants and vectors, textures).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/vertexprogram.h"

namespace {

const char* const kKeywords[] = {"MATRIX",   "VECTOR",    "DWORD",   "CONST",  "PSCONST",
                                 "PSMATRIX", "PSVECTOR",  "TEXTUREVS", "TEXTURE"};

bool is_keyword(const char* word) {
  for (const char* k : kKeywords)
    if (strcmp(word, k) == 0) return true;
  return false;
}

// Names the translator keeps for itself: every name of "r" and a digit is
// read as a temporary register (r0 to r31, others refused), and the loops
// count in a0, b1, c2 and d3. A parameter declared under such a name would be
// hidden by the register or counter in the OpenGL and Metal texts, so that
// reading it would silently read the register instead.
bool translator_owned_name(const char* statement) {
  std::string name(statement, strcspn(statement, "=["));
  if (name == "a0" || name == "b1" || name == "c2" || name == "d3") return true;
  return name.size() >= 2 && name[0] == 'r' && isdigit(static_cast<unsigned char>(name[1]));
}

// Values are plain decimal lists; names are letters, digits and '_'.
bool value_ok(const char* statement) {
  const char* eq = strchr(statement, '=');
  if (strchr(statement, '[') || !eq) return true;
  for (const char* p = statement; p < eq; p++)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  for (const char* p = eq + 1; *p; p++)
    if (!isdigit(static_cast<unsigned char>(*p)) && *p != ',' && *p != '-' && *p != '.') return false;
  return true;
}

// name=value split; without '=' the whole statement is both.
void split_value(const char* statement, std::string* name, std::string* value) {
  const char* eq = strchr(statement, '=');
  *name = eq ? std::string(statement, static_cast<size_t>(eq - statement)) : statement;
  *value = eq ? eq + 1 : statement;
}

}  // namespace

static char* matrix_text(const float* m, bool suffix, bool metal) {
  std::string out;
  char num[64];
  for (int i = 0; i < 16; i++) {
    if (metal && !suffix && i % 4 == 0) out += i ? ",float4(" : "float4(";
    else if (i) out += ',';
    snprintf(num, sizeof num, suffix ? "%3.8ff" : "%3.8f", static_cast<double>(m[i]));
    out += num;
    if (metal && !suffix && i % 4 == 3) out += ')';
  }
  return strdup(out.c_str());
}

bool CVertexProgram::read_defines(const char* text, int* pos) {
  char word[300];
  for (;;) {
    int start = *pos;
    char* w = str_parse(text, pos);
    if (!w) {
      if (!text[*pos]) return true;
      syntax_error(nullptr, "word longer than 256 characters");
      qor::str_copy(error_text, "[DEFINES]");
      return false;
    }
    if (w[0] == '[') {
      *pos = start;
      return true;
    }
    qor::str_copy(word, w);
    str_clean(word);  // a carriage return of a CR LF text stays in the word
    str_upcase(word);
    if (!is_keyword(word)) {
      if (!word[0]) continue;
      syntax_error(word, "unknown declaration word");
      return false;
    }
    if (!read_declaration(word, text, pos)) return false;
  }
}

bool CVertexProgram::read_declaration(const char* keyword, const char* text, int* pos) {
  char statement[300];
  char* s = str_parse_virg(text, pos);
  if (!s) {
    syntax_error(keyword, text[*pos] ? "declaration longer than 256 characters"
                                     : "declaration without ';'");
    return false;
  }
  qor::str_copy(statement, s);
  str_clean(statement);
  bool valued = !strcmp(keyword, "CONST") || !strcmp(keyword, "PSCONST") || !strcmp(keyword, "PSMATRIX");
  if (valued && !value_ok(statement)) {
    syntax_error(statement, "bad constant value");
    return false;
  }
  if (!statement[0]) {
    syntax_error(keyword, "declaration without a name");
    return false;
  }
  if (translator_owned_name(statement)) {
    syntax_error(statement, "name of a register or loop counter");
    return false;
  }
  bool suffix = (translation_flags & 0x2) != 0;

  if (!strcmp(keyword, "MATRIX") || !strcmp(keyword, "VECTOR")) {
    bool matrix = keyword[0] == 'M';
    int32_t type = matrix ? VP_TYPE_MATRIX : VP_TYPE_VECTOR;
    char* bracket = strchr(statement, '[');
    if (!bracket) return new_constant(statement, type) >= 0;
    const char* count_text = str_return_crochets(statement);
    if (!count_text) {
      syntax_error(statement, "array without ']'");
      return false;
    }
    char* end = nullptr;
    long count = strtol(count_text, &end, 10);
    if (!*count_text || *end || count < 1) {
      syntax_error(statement, "bad array size");
      return false;
    }
    if (matrix && count > VP_MATRIX_ARRAY_MAX) count = VP_MATRIX_ARRAY_MAX;
    if (count > VP_CONSTANT_SLOTS) count = VP_CONSTANT_SLOTS + 1;  // refused below
    *bracket = 0;
    return new_constant(statement, type, static_cast<int32_t>(count)) >= 0;
  }
  if (!strcmp(keyword, "DWORD")) return new_constant(statement, VP_TYPE_DWORD) >= 0;

  if (!strcmp(keyword, "CONST") || !strcmp(keyword, "PSCONST")) {
    std::string name, value;
    split_value(statement, &name, &value);
    bool vertex = keyword[0] == 'C';
    if ((vertex ? new_constant(name.c_str(), VP_TYPE_VECTOR) : new_ps_constant(name.c_str())) < 0)
      return false;
    float* v = str_get_vector(value.c_str());
    float numbers[4] = {v[0], v[1], v[2], v[3]};
    char* value_text = float4_text(numbers, suffix);
    if (vertex) {
      set_translate_constant(name.c_str(), value_text);
      if (!suffix) memcpy(vs_constant_floats[found_slot], numbers, sizeof numbers);
    } else {
      set_translate_ps_constant(name.c_str(), value_text);
      if (!suffix) memcpy(ps_matrix_floats[found_slot], numbers, sizeof numbers);
    }
    return true;
  }
  if (!strcmp(keyword, "PSMATRIX")) {
    std::string name, value;
    split_value(statement, &name, &value);
    if (new_ps_matrix(name.c_str()) < 0) return false;
    float numbers[16];
    memcpy(numbers, str_get_matrix(value.c_str()), sizeof numbers);
    set_translate_ps_matrix(name.c_str(), matrix_text(numbers, suffix, metal_output == 1));
    if (!suffix) memcpy(ps_matrix_floats[found_slot], numbers, sizeof numbers);
    return true;
  }
  if (!strcmp(keyword, "PSVECTOR")) {
    if (strchr(statement, '[')) return true;
    return new_psvector(statement) >= 0;
  }
  // TEXTUREVS / TEXTURE
  bool vertex = !strcmp(keyword, "TEXTUREVS");
  char** names = vertex ? vs_texture_names : texture_names;
  int32_t& count = vertex ? vs_texture_count : texture_count;
  if (count < 0 || count >= VP_TEXTURES) {
    syntax_error(statement, "more than 16 textures");
    return false;
  }
  names[count++] = strdup(statement);
  return true;
}
