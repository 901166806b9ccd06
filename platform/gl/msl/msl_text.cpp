#include "platform/gl/msl/msl_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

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

namespace {

// The word tables below are sorted constant arrays searched by halves: the
// compiler builds them, so nothing is made at start or destroyed at exit.
template <size_t N>
constexpr bool sorted_words(const std::string_view (&table)[N]) {
  return std::is_sorted(std::begin(table), std::end(table));
}

// Words GLSL reserves or defines that an effect may use as a name.
constexpr std::string_view kGlslReserved[] = {
    "active", "asm", "attribute", "buffer", "case", "cast", "centroid", "class", "coherent",
    "common", "const", "default", "discard", "double", "dvec4", "enum", "extern", "external",
    "filter", "fixed", "flat", "goto", "half", "highp", "in", "inline", "inout", "input",
    "interface", "invariant", "ivec2", "ivec3", "ivec4", "layout", "long", "lowp", "main", "mat2",
    "mat3", "mat4", "mediump", "namespace", "noinline", "noperspective", "out", "output",
    "partition", "patch", "precise", "precision", "public", "readonly", "resource", "restrict",
    "sample", "sampler2D", "shared", "short", "sizeof", "smooth", "static", "struct", "subroutine",
    "superp", "switch", "template", "texture", "this", "typedef", "uniform", "union", "unsigned",
    "using", "varying", "vec2", "vec3", "vec4", "void", "volatile", "writeonly",
};
static_assert(sorted_words(kGlslReserved));

// Metal functions with the same name and meaning in GLSL.
constexpr std::string_view kSameFunctions[] = {
    "abs", "acos", "all", "any", "asin", "atan", "ceil", "clamp", "cos", "cosh", "cross",
    "degrees", "distance", "dot", "exp", "exp2", "floor", "fract", "length", "log", "log2", "max",
    "min", "mix", "normalize", "pow", "radians", "reflect", "refract", "round", "sign", "sin",
    "sinh", "smoothstep", "sqrt", "step", "tan", "tanh", "trunc",
};
static_assert(sorted_words(kSameFunctions));

// Metal functions that GLSL names apart or lacks (the latter come from the
// prelude), sorted by the Metal name.
struct Renamed {
  std::string_view metal, glsl;
};
constexpr Renamed kRenamedFunctions[] = {
    {"atan2", "atan"}, {"fmod", "qor_fmod"}, {"rsqrt", "inversesqrt"}, {"saturate", "qor_saturate"}};
static_assert(std::is_sorted(std::begin(kRenamedFunctions), std::end(kRenamedFunctions),
                             [](const Renamed& a, const Renamed& b) { return a.metal < b.metal; }));

// Statement words.
constexpr std::string_view kKeywords[] = {
    "break", "continue", "do", "else", "false", "for", "if", "return", "true", "while",
};
static_assert(sorted_words(kKeywords));

template <size_t N>
bool listed(const std::string_view (&table)[N], std::string_view word) {
  return std::binary_search(std::begin(table), std::end(table), word);
}

}  // namespace

bool is_glsl_reserved(std::string_view word) { return listed(kGlslReserved, word); }
bool is_same_function(std::string_view word) { return listed(kSameFunctions, word); }
bool is_keyword(std::string_view word) { return listed(kKeywords, word); }

std::string_view renamed_function(std::string_view metal) {
  const Renamed* end = std::end(kRenamedFunctions);
  const Renamed* r = std::lower_bound(std::begin(kRenamedFunctions), end, metal,
                                      [](const Renamed& e, std::string_view w) { return e.metal < w; });
  return r != end && r->metal == metal ? r->glsl : std::string_view{};
}

std::string glsl_name(const std::string& name) {
  if (is_glsl_reserved(name) || starts_with(name, "gl_")) return "qor_n_" + name;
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
