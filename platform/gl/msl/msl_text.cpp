#include "platform/gl/msl/msl_internal.h"

#include <cctype>
#include <cstring>

namespace msl {

std::vector<Line> split_lines(const char* text) {
  std::vector<Line> lines;
  int number = 1;
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, '\n');
    if (!end) end = p + strlen(p);
    const char* b = p;
    while (b < end && (*b == ' ' || *b == '\t')) b++;
    const char* e = end;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) e--;
    lines.push_back({std::string(b, e), number});
    number++;
    p = *end ? end + 1 : end;
  }
  return lines;
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool is_ident_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool is_ident_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

bool is_identifier(const std::string& s) {
  if (s.empty() || !is_ident_start(s[0])) return false;
  for (char c : s)
    if (!is_ident_char(c)) return false;
  return true;
}

namespace {

const TypeInfo kTypes[] = {
    {"float", "float", 1},        {"float2", "vec2", 2},       {"float3", "vec3", 3},
    {"float4", "vec4", 4},        {"float2x2", "mat2", 0},     {"float3x3", "mat3", 0},
    {"float4x4", "mat4", 0},      {"int", "int", 0},           {"int2", "ivec2", 0},
    {"int3", "ivec3", 0},         {"int4", "ivec4", 0},        {"uint", "uint", 0},
    {"uint2", "uvec2", 0},        {"uint3", "uvec3", 0},       {"uint4", "uvec4", 0},
    {"bool", "bool", 0},          {"packed_float2", "vec2", 2}, {"packed_float3", "vec3", 3},
    {"packed_float4", "vec4", 4}, {"simd::float4", "vec4", 4}, {"simd::float4x4", "mat4", 0},
};

// Words GLSL reserves or defines that an effect may use as a name.
const std::set<std::string> kGlslReserved = {
    "input",     "output",   "in",        "out",       "inout",     "sample",    "smooth",
    "flat",      "centroid", "patch",     "filter",    "common",    "partition", "active",
    "superp",    "half",     "fixed",     "unsigned",  "long",      "short",     "double",
    "texture",   "main",     "lowp",      "mediump",   "highp",     "precision", "invariant",
    "layout",    "subroutine", "buffer",  "shared",    "coherent",  "volatile",  "restrict",
    "readonly",  "writeonly", "resource", "namespace", "using",     "sizeof",    "cast",
    "external",  "interface", "union",    "enum",      "typedef",   "template",  "this",
    "goto",      "inline",   "noinline",  "public",    "static",    "extern",    "asm",
    "class",     "default",  "switch",    "case",      "uniform",   "varying",   "attribute",
    "precise",   "discard",  "struct",    "const",     "vec2",      "vec3",      "vec4",
    "mat2",      "mat3",     "mat4",      "ivec2",     "ivec3",     "ivec4",     "dvec4",
    "sampler2D", "noperspective", "void"};

}  // namespace

const TypeInfo* find_type(const std::string& metal) {
  for (const TypeInfo& t : kTypes)
    if (metal == t.metal) return &t;
  return nullptr;
}

int float_components_of_glsl(const std::string& glsl) {
  for (const TypeInfo& t : kTypes)
    if (glsl == t.glsl) return t.float_components;
  return 0;
}

// Metal functions with the same name and meaning in GLSL.
const std::set<std::string> kSameFunctions = {
    "dot",   "cross", "normalize", "length", "distance", "reflect", "refract", "clamp",
    "mix",   "min",   "max",       "abs",    "sign",     "floor",   "ceil",    "fract",
    "trunc", "round", "sqrt",      "pow",    "exp",      "exp2",    "log",     "log2",
    "sin",   "cos",   "tan",       "asin",   "acos",     "atan",    "sinh",    "cosh",
    "tanh",  "step",  "smoothstep", "degrees", "radians", "any",    "all"};

// Metal functions that GLSL names apart or lacks (the latter come from the
// prelude).
const std::map<std::string, std::string> kRenamedFunctions = {
    {"rsqrt", "inversesqrt"}, {"atan2", "atan"}, {"saturate", "qor_saturate"},
    {"fmod", "qor_fmod"}};

const std::set<std::string> kKeywords = {"if", "else", "for", "while", "do", "return",
                                         "break", "continue", "true", "false"};

std::string glsl_name(const std::string& name) {
  if (kGlslReserved.count(name) || starts_with(name, "gl_")) return "qor_n_" + name;
  return name;
}

bool is_swizzle(const std::string& s) {
  if (s.empty() || s.size() > 4) return false;
  const char* sets[] = {"xyzw", "rgba"};
  for (const char* set : sets) {
    bool ok = true;
    for (char c : s)
      if (!strchr(set, c)) ok = false;
    if (ok) return true;
  }
  return false;
}

}  // namespace msl
