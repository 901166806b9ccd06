// Macros and shader functions: the prepared [MACROS], [FUNCTIONS] and
// [PSFUNCTIONS] texts become `Macro` records; parameter and result types are
// read from their type words.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/textbuf.h"
#include "render/shader/vertexprogram.h"

namespace {

bool has(const char* s, const char* word) { return strstr(s, word) != nullptr; }

// Copies a piece into a record field; false when it does not fit.
template <size_t N>
bool put(char (&field)[N], const std::string& s) {
  return qor::str_copy(field, s.c_str());
}

std::string body_lines(const char* start, const char* end) {
  std::string body(start, static_cast<size_t>(end - start));
  for (char& c : body)
    if (c == ';') c = '\n';
  return body;
}

// Splits a header "name(params)" at its first "(" and the next ")".
bool split_header(const std::string& header, std::string* name, std::string* params) {
  size_t open = header.find('(');
  if (open == std::string::npos) return false;
  size_t close = header.find(')', open);
  if (close == std::string::npos) return false;
  *name = header.substr(0, open);
  *params = header.substr(open + 1, close - open - 1);
  return true;
}

}  // namespace

int startname(const char* text) {
  size_t len = strlen(text);
  int result = 0;
  if (has(text, "float") && len > 4) result = 5;
  if ((has(text, "float2") || has(text, "float3") || has(text, "float4")) && len >= 6) result = 6;
  if ((has(text, "vector2") || has(text, "vector3") || has(text, "vector4")) && len >= 7) result = 7;
  if ((has(text, "vec2") || has(text, "vec3") || has(text, "vec4")) && len > 3) result = 4;
  if (has(text, "iofloat") && len >= 7) result = 7;
  if ((has(text, "iofloat2") || has(text, "iofloat3") || has(text, "iofloat4")) && len > 7) result = 8;
  if ((has(text, "iovector2") || has(text, "iovector3") || has(text, "iovector4")) && len > 8) result = 9;
  if ((has(text, "iovec2") || has(text, "iovec3")) && len >= 6) result = 6;
  if (has(text, "iovec4") && len >= 6) return 6;
  return result;
}

void CVP_CnvRet(Macro* record, char* text) {
  int code = 4;
  if (has(text, "float")) code = 1;
  if (has(text, "vector2") || has(text, "float2") || has(text, "vec2")) code = 2;
  if (has(text, "vector3") || has(text, "float3") || has(text, "vec3")) code = 3;
  if (has(text, "float4") || has(text, "vector4") || has(text, "vec4")) code = 4;
  record->return_type = code;
  size_t skip = static_cast<size_t>(startname(text));
  size_t len = strlen(text);
  if (skip > len) skip = len;
  memmove(text, text + skip, len - skip + 1);
}

namespace {

// Type code of one parameter: the last type word found in it, or 0.
int parameter_code(const char* p) {
  struct Word {
    const char* word;
    int code;
  };
  static const Word words[] = {
      {"float", 1},     {"vector2", 2},   {"vector3", 3},   {"vector4", 4},   {"float2", 2},
      {"float3", 3},    {"float4", 4},    {"vec2", 2},      {"vec3", 3},      {"vec4", 4},
      {"iofloat", 5},   {"iofloat2", 6},  {"iofloat3", 7},  {"iofloat4", 8},  {"iovector2", 6},
      {"iovector3", 7}, {"iovector4", 8}, {"iovec2", 6},    {"iovec3", 7},    {"iovec4", 8},
  };
  int code = 0;
  for (const Word& w : words)
    if (has(p, w.word)) code = w.code;
  return code;
}

}  // namespace

// Rewrites the list as the parameter names joined by ","; false when there
// are more than four parameters or one is longer than 256 characters.
bool CVP_CnvDef(Macro* record, char* text) {
  std::string names;
  int count = 0;
  const char* p = text;
  while (*p) {
    const char* comma = strchr(p, ',');
    size_t n = comma ? static_cast<size_t>(comma - p) : strlen(p);
    if (n > 256 || count >= VP_FUNCTION_PARAMETERS) return false;
    std::string param(p, n);
    int code = parameter_code(param.c_str());
    if (code) record->parameter_types[count] = code;
    size_t skip = static_cast<size_t>(startname(param.c_str()));
    if (count) names += ',';
    names += param.substr(skip < param.size() ? skip : param.size());
    count++;
    p += n;
    if (comma) p++;
  }
  memcpy(text, names.c_str(), names.size() + 1);  // never longer than the list
  return true;
}

void CVertexProgram::Translate_Macros(const char* text) {
  int depth = 0;
  const char* header = text;
  const char* body = nullptr;
  std::unique_ptr<Macro> record(new Macro());
  for (const char* p = text; *p; p++) {
    if (*p == '{') {
      if (depth++ > 0) continue;
      std::string name, params;
      std::string head(header, static_cast<size_t>(p - header));
      if (!split_header(head, &name, &params)) {
        syntax_error(head.c_str(), "macro header without parameter list");
        return;
      }
      *record = Macro();
      if (!put(record->name, name) || !put(record->parameters, params)) {
        syntax_error(head.c_str(), "macro header too long");
        return;
      }
      body = p + 1;
    } else if (*p == '}' && depth > 0) {
      if (--depth > 0) continue;
      if (!put(record->body, body_lines(body, p))) {
        syntax_error(record->name, "macro body too long");
        return;
      }
      macros.Add(*record);
      header = p + 1;
    }
  }
}

namespace {

// The record of an earlier function of the same name, or null.
Macro* same_name(Macro* table, int32_t count, const char* name) {
  for (int32_t i = 0; i < count && i < VP_FUNCTIONS; i++)
    if (table[i].name[0] && strcmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}

}  // namespace

void CVertexProgram::parse_functions(const char* text, Macro* table, int32_t* count) {
  if (!text) return;
  int depth = 0;
  size_t len = strlen(text);
  const char* header = text;
  const char* body = nullptr;
  std::unique_ptr<Macro> record(new Macro());
  for (const char* p = text; *p; p++) {
    if (*p == '{') {
      if (depth++ > 0) continue;
      std::string head(header, static_cast<size_t>(p - header));
      std::string name, params;
      if (!split_header(head, &name, &params)) {
        syntax_error(head.c_str(), "function header without parameter list");
        return;
      }
      *record = Macro();
      if (!put(record->header, head) || !put(record->name, name) || !put(record->parameters, params)) {
        syntax_error(head.c_str(), "function header too long");
        return;
      }
      CVP_CnvRet(record.get(), record->name);
      if (!CVP_CnvDef(record.get(), record->parameters)) {
        syntax_error(head.c_str(), "more than four function parameters");
        return;
      }
      body = p + 1;
    } else if (*p == '}' && depth > 0) {
      if (--depth > 0) continue;
      if (!put(record->body, body_lines(body, p))) {
        syntax_error(record->header, "function body too long");
        return;
      }
      // A function read again (each pass of an effect may carry the same
      // section) replaces the record of its name: calls resolve by name, and
      // a second record would define the name twice in the pass's program.
      Macro* slot = same_name(table, *count, record->name);
      if (!slot) {
        if (*count >= VP_FUNCTIONS) {
          syntax_error(record->header, "more than 24 shader functions");
          return;
        }
        slot = &table[(*count)++];
      }
      *slot = *record;
      size_t next = static_cast<size_t>(p - text) + 2;
      header = text + (next < len ? next : len);
    }
  }
  // A function never closed is not kept.
}

void CVertexProgram::parse_script_vs_functions(const char* text) {
  parse_functions(text, vs_functions, &vs_function_count);
}

void CVertexProgram::parse_script_ps_functions(const char* text) {
  parse_functions(text, ps_functions, &ps_function_count);
}

bool CVertexProgram::IsRegisterIn(int n, CodeList* list) {
  char reg[16];
  snprintf(reg, sizeof reg, "r%d", n);
  for (CElement<Code>* e = list->first; e; e = e->next) {
    const char* line = e->data.text;
    const char* eq = strchr(line, '=');
    if (!eq) continue;
    const char* dot = strchr(line, '.');
    const char* end = (dot && dot < eq) ? dot : eq;
    std::string name;
    for (const char* c = line; c < end; c++)
      if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') name += *c;
    if (name == reg) return true;
  }
  return false;
}
