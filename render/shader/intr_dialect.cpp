// The GLSL and HLSL lines of the intrinsic families. The families write the
// float form of each expansion; for the OpenGL family and the HLSL effect
// file the lines an intrinsic appended are turned into the target's own
// form: vec types and unsuffixed literals with the GLSL names (clamp for
// saturate, inversesqrt, two-argument atan, mod) and exponential or floor
// formulas for the functions GLSL 1.20 lacks; frac and lerp for HLSL.

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/list.h"
#include "render/shader/intr_common.h"

namespace intr {

thread_local bool borrowed_float_form = false;

namespace {

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Entries whose expansions sample textures, call the Metal function library
// or read the secondary surface keep their own per-target code.
bool keeps_own_form(const IntrinsicEntry* e) {
  for (const Family* f : {&kSampling, &kShadow, &kSecondary})
    if (e >= f->entries && e < f->entries + f->count) return true;
  static const char* const library[] = {"Polynomial",          "ShadowMappingSimple", "TextureSpaceSimple",
                                        "TextureSpace",        "ShadowMappingSoftExtended",
                                        "ShadowMappingSoft",   "ShadowMappingBilinear"};
  for (const char* name : library)
    if (std::strcmp(e->name, name) == 0) return true;
  return false;
}

bool family_entry(const IntrinsicEntry* e) {
  static const Family* const families[] = {&kSampling,      &kMultiply, &kLighting, &kTrigonometry, &kInterpolation,
                                           &kEncoding,      &kClamping, &kComponentwise, &kVector,  &kGrid,
                                           &kTangent,       &kShadow,   &kSecondary,     &kExtremum};
  for (const Family* f : families)
    if (e >= f->entries && e < f->entries + f->count) return true;
  return false;
}

// Token pass: renames identifiers by `rename` and, for GLSL, drops the "f"
// of float literals. Swizzles (after '.') are left alone.
std::string token_pass(const std::string& s, bool glsl) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    bool after_point = !out.empty() && out.back() == '.';
    if (ident_start(c)) {
      size_t j = i;
      while (j < s.size() && ident_char(s[j])) j++;
      std::string id = s.substr(i, j - i);
      if (!after_point) {
        if (glsl) {
          if (id == "float2") id = "vec2";
          else if (id == "float3") id = "vec3";
          else if (id == "float4") id = "vec4";
          else if (id == "float2x2") id = "mat2";
          else if (id == "float3x3") id = "mat3";
          else if (id == "float4x4") id = "mat4";
          else if (id == "rsqrt") id = "inversesqrt";
          else if (id == "atan2") id = "atan";
        } else {
          if (id == "fract") id = "frac";
          else if (id == "mix") id = "lerp";
        }
      }
      out += id;
      i = j;
    } else if (digit(c) || (c == '.' && i + 1 < s.size() && digit(s[i + 1]) && !after_point &&
                            (out.empty() || !ident_char(out.back())))) {
      size_t j = i;
      while (j < s.size() && (digit(s[j]) || s[j] == '.')) j++;
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) k++;
        if (k < s.size() && digit(s[k])) {
          j = k;
          while (j < s.size() && digit(s[j])) j++;
        }
      }
      out.append(s, i, j - i);
      if (glsl && j < s.size() && (s[j] == 'f' || s[j] == 'F') && (j + 1 >= s.size() || !ident_char(s[j + 1]))) j++;
      i = j;
    } else {
      out += c;
      i++;
    }
  }
  return out;
}

// The index of the ')' closing the '(' at `open`, or npos.
size_t closing(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); i++) {
    if (s[i] == '(') depth++;
    else if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

std::vector<std::string> split_arguments(const std::string& s) {
  std::vector<std::string> args;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '(') depth++;
    else if (s[i] == ')') depth--;
    else if (s[i] == ',' && depth == 0) {
      args.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  args.push_back(s.substr(start));
  return args;
}

// GLSL 1.20 forms of the float-form calls it does not have.
std::string glsl_calls(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '(' && s.compare(i, 7, "(float)") == 0) {
      // "(float) a0" -> "float(a0)"
      size_t j = i + 7;
      while (j < s.size() && s[j] == ' ') j++;
      size_t k = j;
      while (k < s.size() && ident_char(s[k])) k++;
      if (k > j) {
        out += "float(" + s.substr(j, k - j) + ")";
        i = k;
        continue;
      }
    }
    if (!ident_start(c) || (!out.empty() && (ident_char(out.back()) || out.back() == '.'))) {
      out += c;
      i++;
      continue;
    }
    size_t j = i;
    while (j < s.size() && ident_char(s[j])) j++;
    const std::string id = s.substr(i, j - i);
    size_t open = j;
    while (open < s.size() && s[open] == ' ') open++;
    static const char* const rewritten[] = {"saturate", "tanh", "sinh", "cosh", "trunc", "round", "fmod"};
    bool known = false;
    for (const char* name : rewritten) known = known || id == name;
    size_t close = known && open < s.size() && s[open] == '(' ? closing(s, open) : std::string::npos;
    if (close == std::string::npos) {
      out += id;
      i = j;
      continue;
    }
    std::vector<std::string> a = split_arguments(s.substr(open + 1, close - open - 1));
    for (std::string& x : a) x = glsl_calls(x);
    const std::string x = "(" + a[0] + ")";
    if (id == "saturate") out += "clamp(" + a[0] + ", 0.0, 1.0)";
    else if (id == "tanh") out += "((exp" + x + " - exp(-" + x + "))/(exp" + x + " + exp(-" + x + ")))";
    else if (id == "sinh") out += "((exp" + x + " - exp(-" + x + "))/2.0)";
    else if (id == "cosh") out += "((exp" + x + " + exp(-" + x + "))/2.0)";
    else if (id == "trunc") out += "(sign" + x + "*floor(abs" + x + "))";
    else if (id == "round") out += "(sign" + x + "*floor(abs" + x + "+0.5))";
    else if (a.size() == 2) {  // fmod: the remainder of the quotient cut toward zero
      const std::string q = "((" + a[0] + ")/(" + a[1] + "))";
      out += "((" + a[0] + ")-(" + a[1] + ")*(sign" + q + "*floor(abs" + q + ")))";
    } else {
      out += s.substr(i, close + 1 - i);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace

bool borrows_float_form(const CVertexProgram& p, const IntrinsicEntry* e) {
  if (!e || !family_entry(e) || keeps_own_form(e)) return false;
  if (p.target_family == TARGET_GL) return true;
  return p.target_family == TARGET_D3D && p.model3 && p.metal_output != 1;
}

bool target_form(const CVertexProgram& p, char* text, size_t cap) {
  const bool glsl = p.target_family == TARGET_GL;
  std::string s = token_pass(text, glsl);
  if (glsl) s = glsl_calls(s);
  if (s.size() + 1 > cap) return false;
  std::memcpy(text, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace intr
