#include "platform/gl/msl/msl_to_glsl.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// ---------------------------------------------------------------------------
// Lines and small text helpers

struct Line {
  std::string text;  // without the indentation
  int number;        // 1-based line in the Metal text
};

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

struct Failure {
  std::string message;
  int line;
};

// ---------------------------------------------------------------------------
// Types

// Metal type name -> GLSL type name; the component count of float vectors.
struct TypeInfo {
  const char* metal;
  const char* glsl;
  int float_components;  // 1..4 for float scalars/vectors, 0 otherwise
};

const TypeInfo kTypes[] = {
    {"float", "float", 1},        {"float2", "vec2", 2},       {"float3", "vec3", 3},
    {"float4", "vec4", 4},        {"float2x2", "mat2", 0},     {"float3x3", "mat3", 0},
    {"float4x4", "mat4", 0},      {"int", "int", 0},           {"int2", "ivec2", 0},
    {"int3", "ivec3", 0},         {"int4", "ivec4", 0},        {"uint", "uint", 0},
    {"uint2", "uvec2", 0},        {"uint3", "uvec3", 0},       {"uint4", "uvec4", 0},
    {"bool", "bool", 0},          {"packed_float2", "vec2", 2}, {"packed_float3", "vec3", 3},
    {"packed_float4", "vec4", 4}, {"simd::float4", "vec4", 4}, {"simd::float4x4", "mat4", 0},
};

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

// ---------------------------------------------------------------------------
// The parsed headers

struct Field {
  std::string type;  // GLSL type
  std::string name;
  int array = 0;     // 0: not an array
  std::string attribute;  // Metal attribute text inside [[ ]], if any
};

struct Record {
  std::string name;
  std::vector<Field> fields;
  const Field* find(const std::string& n) const {
    for (const Field& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
};

struct Texture {
  std::string name;
  int index;
};

// Everything one function (vertex or fragment side of a pass) needs.
struct Stage {
  bool vertex = true;
  int pass = 0;
  bool class_form = false;
  bool two_streams = false;
  std::string returns;                 // GLSL return type of the converted entry
  std::vector<Texture> textures;
  std::map<std::string, int> samplers;  // name in the code -> Metal sampler number
  std::string constants_instance;       // instance name of the constant block, "" = none
  std::vector<std::string> globals;     // global declarations from class members
  std::vector<std::string> init;        // statements run before the entry (constructor body)
  std::vector<std::string> functions;   // converted member functions
  std::vector<std::string> body;        // converted entry body (between its braces)
  std::map<std::string, std::string> symbols;  // name -> GLSL type ("" when unknown)
  std::set<std::string> defines;
  std::set<std::string> user_functions;
  std::set<std::string> texture_params;    // texture parameters of member functions
  std::vector<std::string> prototypes;     // heads of the converted member functions
};

struct Effect {
  std::map<std::string, Record> records;
  Record constants_t, constants_ps;
  bool has_constants_t = false, has_constants_ps = false;
  std::vector<std::string> fixed_constants;   // GLSL lines
  std::map<std::string, std::string> fixed_types;  // name -> GLSL type
};

// ---------------------------------------------------------------------------
// Statement conversion

struct Token {
  enum Kind { Ident, Number, Punct } kind;
  std::string text;
};

bool tokenize(const std::string& s, std::vector<Token>& out) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      i++;
    } else if (is_ident_start(c)) {
      size_t b = i;
      while (i < s.size() && is_ident_char(s[i])) i++;
      // simd::float4 and friends
      if (s.compare(b, i - b, "simd") == 0 && s.compare(i, 2, "::") == 0) {
        i += 2;
        while (i < s.size() && is_ident_char(s[i])) i++;
      }
      out.push_back({Token::Ident, s.substr(b, i - b)});
    } else if (isdigit((unsigned char)c) || (c == '.' && i + 1 < s.size() && isdigit((unsigned char)s[i + 1]))) {
      size_t b = i;
      while (i < s.size() && (isdigit((unsigned char)s[i]) || s[i] == '.')) i++;
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        while (i < s.size() && isdigit((unsigned char)s[i])) i++;
      }
      std::string number = s.substr(b, i - b);
      if (i < s.size() && (s[i] == 'f' || s[i] == 'F' || s[i] == 'h')) i++;  // suffix dropped
      if (i < s.size() && is_ident_char(s[i])) return false;
      out.push_back({Token::Number, number});
    } else {
      static const char* two[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "++", "--"};
      bool matched = false;
      for (const char* t : two)
        if (s.compare(i, 2, t) == 0) {
          out.push_back({Token::Punct, t});
          i += 2;
          matched = true;
          break;
        }
      if (matched) continue;
      if (!strchr("+-*/%<>=!?:;,.()[]{}&|^~", c)) return false;
      out.push_back({Token::Punct, std::string(1, c)});
      i++;
    }
  }
  return true;
}

class Converter {
 public:
  Effect& fx;
  Stage& st;
  explicit Converter(Effect& e, Stage& s) : fx(e), st(s) {}

  // Type of a symbol or field chain such as "o.Out" or "pixel.t0"; "" unknown.
  std::string type_of_chain(const std::vector<Token>& t, size_t b, size_t e) const {
    if (b >= e || t[b].kind != Token::Ident) return "";
    std::string type;
    auto it = st.symbols.find(t[b].text);
    if (it != st.symbols.end()) type = it->second;
    else if (fx.fixed_types.count(t[b].text)) type = fx.fixed_types.at(t[b].text);
    else return "";
    size_t i = b + 1;
    if (i < e && t[i].text == "[") {  // array element: same type
      int depth = 0;
      for (; i < e; i++) {
        if (t[i].text == "[") depth++;
        if (t[i].text == "]" && --depth == 0) break;
      }
      if (i >= e) return "";
      i++;
    }
    while (i + 1 < e && t[i].text == ".") {
      const std::string& member = t[i + 1].text;
      auto rec = fx.records.find(type);
      if (rec != fx.records.end()) {
        const Field* f = rec->second.find(member);
        if (!f) return "";
        type = f->type;
      } else if (float_components_of_glsl(type) > 1 && is_swizzle(member)) {
        type = member.size() == 1 ? "float" : "vec" + std::to_string(member.size());
      } else {
        return "";
      }
      i += 2;
    }
    return i == e ? type : "";
  }

  // Converts one statement or control line.
  bool statement(const std::string& line, std::string& out, std::string& why) {
    if (starts_with(line, "#define ")) return define(line, out, why);
    std::vector<Token> t;
    if (!tokenize(line, t)) {
      why = "unexpected character";
      return false;
    }
    // A declaration "type name ..." adds a local symbol.
    if (t.size() >= 2 && t[0].kind == Token::Ident && !type_name(t[0].text).empty() &&
        t[1].kind == Token::Ident)
      st.symbols[t[1].text] = type_name(t[0].text);
    // "for (int a0=0;a0<2;a0++)": the loop head declares its counter.
    if (t.size() >= 4 && t[0].text == "for" && t[1].text == "(" && !type_name(t[2].text).empty() &&
        t[3].kind == Token::Ident)
      st.symbols[t[3].text] = type_name(t[2].text);
    // Plain assignments to a float vector get the scalar widening: GLSL does
    // not turn a scalar into a vector by itself.
    if (!t.empty() && t.back().text != ";" && t.back().text != "{" && t.back().text != "}" &&
        !kKeywords.count(t[0].text)) {
      why = "statement without ';'";
      return false;
    }
    size_t eq = find_assignment(t);
    std::string widen;
    if (eq != std::string::npos) {
      size_t lhs_begin = 0;
      if (t.size() >= 2 && !type_name(t[0].text).empty() && t[1].kind == Token::Ident) lhs_begin = 1;
      if (t[0].text == "if") lhs_begin = after_condition(t);
      std::string type = type_of_chain(t, lhs_begin, eq);
      if (float_components_of_glsl(type) > 1) widen = type;
    }
    std::string result;
    size_t end = t.size();
    bool semicolon = end > 0 && t[end - 1].text == ";";
    while (end > 0 && t[end - 1].text == ";") end--;  // "x = y;;" is one statement
    if (!expression(t, 0, eq == std::string::npos ? end : eq, result, why)) return false;
    if (eq != std::string::npos) {
      std::string rhs;
      if (!expression(t, eq + 1, end, rhs, why)) return false;
      result += " = " + (widen.empty() ? rhs : widen + "(" + rhs + ")");
    }
    if (semicolon) result += ";";
    out = result;
    return true;
  }

  static size_t find_assignment(const std::vector<Token>& t) {
    int depth = 0;
    for (size_t i = 0; i < t.size(); i++) {
      const std::string& x = t[i].text;
      if (x == "(" || x == "[") depth++;
      if (x == ")" || x == "]") depth--;
      if (depth == 0 && x == "=") return i;
    }
    return std::string::npos;
  }

  // First token after the parenthesised condition of "if (...) statement".
  static size_t after_condition(const std::vector<Token>& t) {
    int depth = 0;
    for (size_t i = 1; i < t.size(); i++) {
      if (t[i].text == "(") depth++;
      if (t[i].text == ")" && --depth == 0) return i + 1;
    }
    return t.size();
  }

  bool is_texture(const std::string& name) const {
    if (st.texture_params.count(name)) return true;
    for (const Texture& x : st.textures)
      if (x.name == name) return true;
    return false;
  }

  // A primary after a cast: a name or number with its field selections.
  static size_t primary_end(const std::vector<Token>& t, size_t i, size_t e) {
    if (i >= e || t[i].kind == Token::Punct) return i;
    i++;
    while (i + 1 < e && t[i].text == "." && t[i + 1].kind == Token::Ident) i += 2;
    return i;
  }

  bool define(const std::string& line, std::string& out, std::string& why) {
    std::string rest = line.substr(8);
    size_t sp = rest.find(' ');
    if (sp == std::string::npos) {
      why = "#define without a value";
      return false;
    }
    std::string name = rest.substr(0, sp);
    if (!is_identifier(name)) {
      why = "bad #define name";
      return false;
    }
    std::string value = trim(rest.substr(sp + 1));
    std::vector<Token> t;
    std::string converted;
    if (!tokenize(value, t) || !expression(t, 0, t.size(), converted, why)) {
      if (why.empty()) why = "bad #define value";
      return false;
    }
    std::string type = type_of_chain(t, 0, t.size());
    st.symbols[name] = type;
    st.defines.insert(name);
    out = "#define " + glsl_name(name) + " " + converted;
    return true;
  }

  // Converts tokens [b, e) of an expression (or the left side of a statement).
  bool expression(const std::vector<Token>& t, size_t b, size_t e, std::string& out,
                  std::string& why) {
    std::string r;
    for (size_t i = b; i < e; i++) {
      const Token& k = t[i];
      std::string piece;
      if (k.text == "(" && i + 2 < e && t[i + 2].text == ")" && find_type(t[i + 1].text) &&
          (i == b || t[i - 1].kind == Token::Punct)) {
        // "(float) a0": GLSL writes the cast as a constructor.
        size_t end = primary_end(t, i + 3, e);
        if (end == i + 3) {
          why = "cast of something that is not a name or a number";
          return false;
        }
        std::string inner;
        if (!expression(t, i + 3, end, inner, why)) return false;
        piece = type_name(t[i + 1].text) + "(" + inner + ")";
        i = end - 1;
      } else if (k.kind != Token::Ident) {
        piece = k.text;
      } else if (k.text == "discard_fragment" && i + 2 < e && t[i + 1].text == "(" && t[i + 2].text == ")") {
        piece = "discard";
        i += 2;
      } else if (is_texture(k.text) && !(i + 1 < e && t[i + 1].text == ".")) {
        // A texture handed to a member function: its two sampler uniforms.
        bool argument = i > b && (t[i - 1].text == "(" || t[i - 1].text == ",") && i + 1 < e &&
                        (t[i + 1].text == "," || t[i + 1].text == ")");
        if (!argument) {
          why = "texture '" + k.text + "' used as a value";
          return false;
        }
        piece = texture_uniform(k.text, 0) + ", " + texture_uniform(k.text, 1);
      } else if (i > b && t[i - 1].text == ".") {
        if (k.text == "sample") {
          why = "sampling of something that is not a texture";
          return false;
        }
        if (!is_swizzle(k.text) && !is_field(k.text)) {
          why = "unknown field '" + k.text + "'";
          return false;
        }
        piece = glsl_name(k.text);
      } else if (i + 3 < e && t[i + 1].text == "." && t[i + 2].text == "sample" &&
                 t[i + 3].text == "(") {
        if (!sample(t, i, e, piece, why)) return false;
      } else if (std::string type = type_name(k.text); !type.empty()) {
        piece = type;
      } else if (kKeywords.count(k.text)) {
        piece = k.text;
      } else if (i + 1 < e && t[i + 1].text == "(") {
        auto ren = kRenamedFunctions.find(k.text);
        if (ren != kRenamedFunctions.end()) piece = ren->second;
        else if (kSameFunctions.count(k.text)) piece = k.text;
        else if (st.user_functions.count(k.text)) piece = glsl_name(k.text);
        else {
          why = "unknown function '" + k.text + "'";
          return false;
        }
      } else if (st.symbols.count(k.text) || fx.fixed_types.count(k.text)) {
        piece = glsl_name(k.text);
      } else {
        why = "unknown name '" + k.text + "'";
        return false;
      }
      append_token(r, piece);
    }
    out = r;
    return true;
  }

  // Joins tokens with blanks where they read better, none around . ( [ and
  // before , ; ) ].
  static void append_token(std::string& r, const std::string& piece) {
    if (!r.empty()) {
      char last = r.back();
      char first = piece[0];
      bool glue = last == '.' || last == '(' || last == '[' || first == '.' || first == ',' ||
                  first == ';' || first == ')' || first == ']' ||
                  (first == '(' && is_ident_char(last)) || (first == '[' && is_ident_char(last));
      if (!glue) r += ' ';
    }
    r += piece;
  }

  bool is_field(const std::string& name) const {
    for (const auto& r : fx.records)
      if (r.second.find(name)) return true;
    return false;
  }

  // GLSL type of a Metal type or record name; "" when it is none.
  std::string type_name(const std::string& name) const {
    if (const TypeInfo* t = find_type(name)) return t->glsl;
    if (fx.records.count(name)) return name;
    return "";
  }

  // T.sample(S, uv...) -> texture(T_k, uv...): consumes "T . sample ( S ,".
  bool sample(const std::vector<Token>& t, size_t& i, size_t e, std::string& out,
              std::string& why) {
    const std::string& tex = t[i].text;
    int index = st.texture_params.count(tex) ? 0 : -1;
    for (const Texture& x : st.textures)
      if (x.name == tex) index = x.index;
    if (index < 0) {
      why = "'" + tex + "' is no texture of this function";
      return false;
    }
    if (i + 5 >= e || t[i + 4].kind != Token::Ident || t[i + 5].text != ",") {
      why = "sample() needs a sampler and coordinates";
      return false;
    }
    auto s = st.samplers.find(t[i + 4].text);
    if (s == st.samplers.end()) {
      why = "unknown sampler '" + t[i + 4].text + "'";
      return false;
    }
    out = "texture(" + texture_uniform(tex, s->second) + ",";
    i += 5;
    return true;
  }

  static std::string texture_uniform(const std::string& tex, int sampler) {
    return "qor_tex_" + tex + "_" + std::to_string(sampler);
  }
};

// ---------------------------------------------------------------------------
// The preprocessor lines the translator writes, resolved over the whole text
// in order, as the Metal compiler would: "#ifndef NAME" / "#ifdef NAME" ...
// "#endif" keep or drop the lines between them; "#define NAME" (no value)
// only marks a name; "#define NAME TYPE" names a type, replaced in the lines
// that follow; "#undef NAME" ends either. Other defines and undefines stay
// for the parser. "#if", "#elif" and "#else" are not written, so refused.

std::string replace_words(const std::string& s, const std::map<std::string, std::string>& words) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (!is_ident_start(s[i]) || (i > 0 && is_ident_char(s[i - 1]))) {
      out += s[i++];
      continue;
    }
    size_t b = i;
    while (i < s.size() && is_ident_char(s[i])) i++;
    std::string word = s.substr(b, i - b);
    auto it = words.find(word);
    out += it == words.end() ? word : it->second;
  }
  return out;
}

void preprocess(std::vector<Line>& lines) {
  std::set<std::string> marks;                      // names defined without a value
  std::map<std::string, std::string> type_names;    // "#define AU2 uint2"
  std::vector<bool> keep = {true};                  // one entry per open #if
  std::vector<int> opened;                          // line of each open #if
  std::vector<Line> out;
  std::set<std::string> defined;
  for (const Line& l : lines) {
    const std::string& s = l.text;
    bool directive = !s.empty() && s[0] == '#';
    std::string word, rest;
    if (directive) {
      size_t sp = s.find(' ');
      word = s.substr(0, sp);
      rest = sp == std::string::npos ? "" : trim(s.substr(sp + 1));
    }
    if (word == "#ifndef" || word == "#ifdef") {
      if (!is_identifier(rest)) throw Failure{"bad " + word + " name", l.number};
      bool set = defined.count(rest) > 0;
      keep.push_back(keep.back() && (word == "#ifdef" ? set : !set));
      opened.push_back(l.number);
      continue;
    }
    if (word == "#endif") {
      if (opened.empty()) throw Failure{"#endif without #ifndef", l.number};
      keep.pop_back();
      opened.pop_back();
      continue;
    }
    if (word == "#if" || word == "#elif" || word == "#else")
      throw Failure{"unsupported preprocessor line", l.number};
    if (!keep.back()) continue;
    if (word == "#define") {
      size_t sp = rest.find(' ');
      std::string name = rest.substr(0, sp);
      std::string value = sp == std::string::npos ? "" : trim(rest.substr(sp + 1));
      if (!is_identifier(name)) throw Failure{"bad #define name", l.number};
      defined.insert(name);
      if (value.empty()) {
        marks.insert(name);
        continue;
      }
      if (find_type(value)) {
        type_names[name] = value;
        continue;
      }
    } else if (word == "#undef") {
      defined.erase(rest);
      if (marks.erase(rest) || type_names.erase(rest)) continue;
    }
    out.push_back({type_names.empty() ? s : replace_words(s, type_names), l.number});
  }
  if (!opened.empty()) throw Failure{"#ifndef without #endif", opened.back()};
  lines = std::move(out);
}

// ---------------------------------------------------------------------------
// The parser of the whole text

class Parser {
 public:
  std::vector<Line> lines;
  size_t pos = 0;
  Effect fx;

  const Line& cur() const { return lines[pos]; }
  bool done() const { return pos >= lines.size(); }

  [[noreturn]] void fail(const std::string& message) const {
    throw Failure{message, done() ? (lines.empty() ? 0 : lines.back().number) : cur().number};
  }

  void skip_empty() {
    while (!done() && cur().text.empty()) pos++;
  }

  void expect(const char* text) {
    skip_empty();
    if (done() || cur().text != text) fail(std::string("expected \"") + text + "\"");
    pos++;
  }

  // "type name;" or "type name[n];" with an optional [[attribute]].
  Field field_line(const std::string& text) {
    std::string s = text;
    Field f;
    if (!ends_with(s, ";")) fail("a field must end with ';'");
    s.pop_back();
    size_t at = s.find("[[");
    if (at != std::string::npos) {
      size_t close = s.find("]]", at);
      if (close == std::string::npos || close + 2 != s.size()) fail("bad attribute");
      f.attribute = trim(s.substr(at + 2, close - at - 2));
      s = trim(s.substr(0, at));
    }
    size_t sp = s.find(' ');
    if (sp == std::string::npos) fail("field without a type");
    const TypeInfo* type = find_type(s.substr(0, sp));
    if (!type) fail("unknown type '" + s.substr(0, sp) + "'");
    f.type = type->glsl;
    std::string name = trim(s.substr(sp + 1));
    size_t br = name.find('[');
    if (br != std::string::npos) {
      if (!ends_with(name, "]")) fail("bad array size");
      std::string n = name.substr(br + 1, name.size() - br - 2);
      f.array = atoi(n.c_str());
      if (f.array <= 0 || std::to_string(f.array) != n) fail("bad array size");
      name = name.substr(0, br);
    }
    if (!is_identifier(name)) fail("bad field name");
    f.name = name;
    return f;
  }

  Record block(const std::string& name) {
    expect("{");
    Record r;
    r.name = name;
    while (!done() && cur().text != "};" && !starts_with(cur().text, "} ")) {
      if (cur().text.empty()) {
        pos++;
        continue;
      }
      r.fields.push_back(field_line(cur().text));
      pos++;
    }
    if (done()) fail("record without end");
    return r;
  }

  void header() {
    while (!done()) {
      const std::string& s = cur().text;
      if (s.empty() || s == "#include <metal_stdlib>" || s == "#include <simd/simd.h>" ||
          s == "using namespace metal;" || starts_with(s, "//")) {
        pos++;
      } else if (s == "struct constants_t" || s == "struct constants_ps") {
        bool ps = s == "struct constants_ps";
        pos++;
        Record r = block(ps ? "constants_ps" : "constants_t");
        if (cur().text != "};") fail("expected \"};\"");
        pos++;
        for (const Field& f : r.fields)
          if (!f.attribute.empty()) fail("attribute in a constant block");
        if (ps) {
          fx.constants_ps = r;
          fx.has_constants_ps = true;
        } else {
          fx.constants_t = r;
          fx.has_constants_t = true;
        }
      } else if (s == "typedef struct") {
        pos++;
        Record r = block("");
        std::string end = cur().text;  // "} NAME;"
        if (!starts_with(end, "} ") || !ends_with(end, ";")) fail("expected \"} NAME;\"");
        r.name = end.substr(2, end.size() - 3);
        if (!is_identifier(r.name)) fail("bad record name");
        pos++;
        fx.records[r.name] = r;
      } else if (starts_with(s, "constant float4 ")) {
        fixed_constant(s);
        pos++;
      } else {
        return;
      }
    }
  }

  // "constant float4 NAME = { a, b, c, d };" (one or two blanks after the type)
  void fixed_constant(const std::string& s) {
    std::string rest = trim(s.substr(strlen("constant float4 ")));
    size_t eq = rest.find(" = {");
    if (eq == std::string::npos || !ends_with(rest, "};")) fail("bad constant");
    std::string name = rest.substr(0, eq);
    if (!is_identifier(name)) fail("bad constant name");
    std::string values = trim(rest.substr(eq + 4, rest.size() - eq - 6));
    std::vector<Token> t;
    if (!tokenize(values, t)) fail("bad constant value");
    std::string glsl;
    int count = 0;
    bool expect_number = true;
    for (size_t i = 0; i < t.size(); i++) {
      if (expect_number) {
        std::string sign;
        if (t[i].text == "-" || t[i].text == "+") {
          sign = t[i].text == "-" ? "-" : "";
          i++;
        }
        if (i >= t.size() || t[i].kind != Token::Number) fail("constant values must be numbers");
        glsl += sign + t[i].text;
        count++;
      } else {
        if (t[i].text != ",") fail("constant values must be separated by commas");
        glsl += ", ";
      }
      expect_number = !expect_number;
    }
    if (count < 1 || count > 4 || expect_number) fail("a constant holds 1 to 4 numbers");
    for (; count < 4; count++) glsl += ", 0.0";
    fx.fixed_constants.push_back("const vec4 " + glsl_name(name) + " = vec4(" + glsl + ");");
    fx.fixed_types[name] = "vec4";
  }

  // Reads an entry head "vertex|fragment TYPE NAME(param," ... "param)".
  struct Param {
    std::string text;
    int number;
  };
  std::vector<Param> entry_params(std::string& kind, std::string& returns, std::string& name) {
    std::string head = cur().text;
    size_t paren = head.find('(');
    if (paren == std::string::npos) fail("entry function without parameters");
    std::vector<std::string> words;
    {
      std::string w, h = head.substr(0, paren);
      for (char c : h) {
        if (c == ' ') {
          if (!w.empty()) words.push_back(w);
          w.clear();
        } else w += c;
      }
      if (!w.empty()) words.push_back(w);
    }
    if (words.size() != 3) fail("bad entry function head");
    kind = words[0];
    returns = words[1];
    name = words[2];
    std::vector<Param> params;
    std::string p = head.substr(paren + 1);
    for (;;) {
      std::string t = trim(p);
      if (ends_with(t, ")")) {
        params.push_back({trim(t.substr(0, t.size() - 1)), cur().number});
        pos++;
        break;
      }
      if (!ends_with(t, ",")) fail("entry parameter must end with ',' or ')'");
      params.push_back({trim(t.substr(0, t.size() - 1)), cur().number});
      pos++;
      if (done()) fail("entry parameters without end");
      p = cur().text;
    }
    return params;
  }

  // Attribute "[[ x(n) ]]" of a parameter: x and n (n = -1 without).
  static bool attribute(const std::string& p, std::string& decl, std::string& what, int& n) {
    size_t at = p.find("[[");
    if (at == std::string::npos || !ends_with(p, "]]")) return false;
    decl = trim(p.substr(0, at));
    std::string a = trim(p.substr(at + 2, p.size() - at - 4));
    size_t paren = a.find('(');
    n = -1;
    if (paren != std::string::npos) {
      if (!ends_with(a, ")")) return false;
      std::string num = a.substr(paren + 1, a.size() - paren - 2);
      n = atoi(num.c_str());
      if (std::to_string(n) != num) return false;
      a = a.substr(0, paren);
    }
    what = a;
    return true;
  }

  void require_record(const std::string& name) {
    if (!fx.records.count(name)) fail("unknown record '" + name + "'");
  }

  // Reads lines from "{" to the matching "}" (or "};"); returns the inner lines.
  std::vector<Line> braced(bool semicolon_end) {
    expect("{");
    std::vector<Line> inner;
    int depth = 1;
    while (!done()) {
      const std::string& s = cur().text;
      int opens = 0, closes = 0;
      for (char c : s) {
        if (c == '{') opens++;
        if (c == '}') closes++;
      }
      if (depth + opens - closes == 0) {
        if (s != (semicolon_end ? "};" : "}")) fail(semicolon_end ? "expected \"};\"" : "expected \"}\"");
        pos++;
        return inner;
      }
      depth += opens - closes;
      inner.push_back(cur());
      pos++;
    }
    fail("block without end");
  }

  void convert_lines(Converter& c, const std::vector<Line>& in, std::vector<std::string>& out) {
    for (const Line& l : in) {
      if (l.text.empty()) continue;
      std::string g, why;
      if (!c.statement(l.text, g, why)) throw Failure{why, l.number};
      out.push_back(g);
    }
  }

  // Member functions and constructor bodies are converted once the entry
  // function has told which textures and samplers exist.
  struct Pending {
    std::string head;  // converted function head, "" for constructor lines
    std::vector<Line> body;
  };
  std::vector<Pending> pending;

  void convert_pending(Converter& c, Stage& st) {
    for (const Pending& p : pending) {
      if (p.head.empty()) {
        convert_lines(c, p.body, st.init);
        continue;
      }
      st.prototypes.push_back(p.head + ";");
      st.functions.push_back(p.head);
      st.functions.push_back("{");
      convert_lines(c, p.body, st.functions);
      st.functions.push_back("}");
    }
    pending.clear();
  }

  // After the constructor, up to `stop`: member variables "TYPE name;" and
  // member functions, a head "TYPE NAME(PARAMS)" then a braced body. A
  // parameter is "TYPE name", "thread TYPE& name" (GLSL inout) or
  // "texture2d<float> name" (its two sampler uniforms).
  void member_functions(Stage& st, const char* stop) {
    for (;;) {
      skip_empty();
      if (done()) fail("missing main()");
      if (cur().text == stop) return;
      std::vector<Token> t;
      if (!tokenize(cur().text, t) || t.size() < 3 || t[0].kind != Token::Ident || t[1].kind != Token::Ident)
        fail("unexpected text in the shader structure");
      bool is_void = t[0].text == "void";
      const TypeInfo* type = find_type(t[0].text);
      if (!type && !is_void) fail("unknown type '" + t[0].text + "'");
      if (t.size() == 3 && t[2].text == ";" && type) {
        st.symbols[t[1].text] = type->glsl;
        st.globals.push_back(std::string(type->glsl) + " " + glsl_name(t[1].text) + ";");
        pos++;
        continue;
      }
      if (t.size() < 4 || t[2].text != "(" || t.back().text != ")") fail("unexpected text in the shader structure");
      std::string g = std::string(is_void ? "void" : type->glsl) + " " + glsl_name(t[1].text) + "(";
      size_t i = 3;
      bool first = true;
      while (i < t.size() - 1) {
        if (!first) {
          if (t[i].text != ",") fail("bad function parameters");
          i++;
        }
        g += first ? "" : ", ";
        first = false;
        if (i + 4 < t.size() && t[i].text == "texture2d" && t[i + 1].text == "<" && t[i + 2].text == "float" &&
            t[i + 3].text == ">" && t[i + 4].kind == Token::Ident) {
          const std::string& name = t[i + 4].text;
          st.texture_params.insert(name);
          g += "sampler2D " + Converter::texture_uniform(name, 0) + ", sampler2D " + Converter::texture_uniform(name, 1);
          i += 5;
          continue;
        }
        bool reference = t[i].text == "thread";
        if (reference) i++;
        if (i + 1 >= t.size() - 1 || !find_type(t[i].text)) fail("bad function parameters");
        const char* glsl = find_type(t[i].text)->glsl;
        i++;
        if (reference) {
          if (t[i].text != "&") fail("bad function parameters");
          i++;
        }
        if (i >= t.size() - 1 || t[i].kind != Token::Ident) fail("bad function parameters");
        st.symbols[t[i].text] = glsl;
        g += std::string(reference ? "inout " : "") + glsl + " " + glsl_name(t[i].text);
        i++;
      }
      g += ")";
      st.user_functions.insert(t[1].text);
      pos++;
      pending.push_back({g, braced(false)});
    }
  }

  // Lines of a class form up to the constructor: members, defines.
  void class_members(Converter& c, Stage& st, const std::string& ctor) {
    for (;;) {
      if (done()) fail("shader structure without constructor");
      const std::string s = cur().text;
      if (starts_with(s, ctor.c_str())) return;
      pos++;
      if (s.empty()) continue;
      if (starts_with(s, "#define ")) {
        std::string g, why;
        if (!c.statement(s, g, why)) fail(why);
        st.globals.push_back(g);
        continue;
      }
      if (s == "constant constants_t &cb;" && st.vertex) {
        if (!fx.has_constants_t) fail("no struct constants_t");
        st.constants_instance = "cb";
        continue;
      }
      if (s == "constant constants_ps& ps;" && !st.vertex) {
        if (!fx.has_constants_ps) fail("no struct constants_ps");
        st.constants_instance = "ps";
        continue;
      }
      if (starts_with(s, "texture2d<float> ") && ends_with(s, ";")) {
        std::string name = s.substr(17, s.size() - 18);
        if (!is_identifier(name)) fail("bad texture name");
        continue;  // bound through the entry function's parameter of that name
      }
      if (s == "sampler s0;" || s == "sampler s1;") continue;
      std::string rec;
      if (st.vertex) {
        if (s == "thread VS_INPUT &indexed;") rec = "VS_INPUT";
        else if (s == "thread VS_INPUT1 &indexed;") rec = "VS_INPUT1";
        else if (s == "thread VS_INPUT2 &indexed2;") rec = "VS_INPUT2";
        if (!rec.empty()) {
          require_record(rec);
          std::string var = rec == "VS_INPUT2" ? "indexed2" : "indexed";
          st.symbols[var] = rec;
          st.globals.push_back(rec + " " + var + ";");
          continue;
        }
        if (s == "int4 WInd;" || s == "float4 Weights;") {
          Field f = field_line(s);
          st.symbols[f.name] = f.type;
          st.globals.push_back(f.type + " " + f.name + ";");
          continue;
        }
      } else {
        std::string expect_pixel = "thread VS_OUTPUT" + std::to_string(st.pass) + " &pixel;";
        if (s == expect_pixel) {
          require_record("VS_OUTPUT" + std::to_string(st.pass));
          st.symbols["pixel"] = "VS_OUTPUT" + std::to_string(st.pass);
          st.globals.push_back(st.symbols["pixel"] + " pixel;");
          continue;
        }
        if (starts_with(s, "float4x4  ") && ends_with(s, ";")) {
          std::string name = s.substr(10, s.size() - 11);
          if (!is_identifier(name)) fail("bad matrix name");
          st.symbols[name] = "mat4";
          st.globals.push_back("mat4 " + glsl_name(name) + ";");
          continue;
        }
      }
      fail("unexpected member '" + s + "'");
    }
  }

  // Constructor: head lines up to ") :", initialisers, "{", body, "};".
  void constructor() {
    while (!done() && !ends_with(cur().text, ") :")) pos++;
    if (done()) fail("constructor without initialisers");
    pos++;
    while (!done() && cur().text != "{") {
      std::string s = cur().text;
      if (ends_with(s, ",")) s.pop_back();
      size_t p = s.find('(');
      if (p == std::string::npos || !ends_with(s, ")")) fail("bad initialiser");
      std::string member = s.substr(0, p), arg = s.substr(p + 1, s.size() - p - 2);
      if (member == "s0" || member == "s1") {
        // smp0 / smp1 are the entry's texsampler0 / texsampler1
        std::string entry = arg == "smp0" ? "texsampler0" : arg == "smp1" ? "texsampler1" : "";
        if (entry.empty()) fail("bad sampler initialiser");
        sampler_alias[member] = entry;
      }
      pos++;
    }
    pending.push_back({"", braced(true)});
  }

  std::map<std::string, std::string> sampler_alias;  // class member -> entry parameter

  // Parameters of a vertex or fragment entry function.
  void entry_bindings(Stage& st, const std::vector<Param>& params) {
    int expect_texture = 0;
    std::map<std::string, int> entry_samplers;
    for (const Param& p : params) {
      std::string decl, what;
      int n;
      if (!attribute(p.text, decl, what, n)) throw Failure{"parameter without binding", p.number};
      bool ok = false;
      if (st.vertex) {
        if (decl == "const device VS_INPUT *vertex_array" && what == "buffer" && n == 0) ok = true;
        if (decl == "const device VS_INPUT1 *vertex_array" && what == "buffer" && n == 0) ok = true;
        if (decl == "const device VS_INPUT2 *vertex_array2" && what == "buffer" && n == 1) {
          st.two_streams = true;
          ok = true;
        }
        if (decl == "constant constants_t& constants" && what == "buffer" &&
            n == (st.two_streams ? 2 : 1))
          ok = true;
        if (decl == "unsigned int vid" && what == "vertex_id" && n == -1) ok = true;
      } else {
        std::string rec = "VS_OUTPUT" + std::to_string(st.pass);
        if ((decl == rec + " in" || decl == rec + " pixel") && what == "stage_in" && n == -1) {
          require_record(rec);
          st.symbols["pixel"] = rec;
          ok = true;
        }
        if (decl == "constant constants_ps& constants" && what == "buffer" && n == 0) {
          if (!fx.has_constants_ps) throw Failure{"no struct constants_ps", p.number};
          if (st.constants_instance.empty()) st.constants_instance = "constants";
          ok = true;
        }
      }
      if (starts_with(decl, "texture2d<float> ") && what == "texture") {
        std::string name = decl.substr(17);
        if (!is_identifier(name) || n != expect_texture)
          throw Failure{"textures must be numbered 0, 1, ... in order", p.number};
        st.textures.push_back({name, n});
        expect_texture++;
        ok = true;
      }
      if (starts_with(decl, "sampler ") && what == "sampler" && (n == 0 || n == 1)) {
        std::string name = decl.substr(8);
        if (!is_identifier(name)) throw Failure{"bad sampler name", p.number};
        entry_samplers[name] = n;
        ok = true;
      }
      if (!ok) throw Failure{"unexpected parameter '" + p.text + "'", p.number};
    }
    if (st.vertex && st.constants_instance.empty() && !st.class_form) {
      st.constants_instance = "constants";
    }
    st.samplers = entry_samplers;
    for (auto& a : sampler_alias) {
      auto it = entry_samplers.find(a.second);
      if (it == entry_samplers.end()) fail("sampler " + a.second + " is not a parameter");
      st.samplers[a.first] = it->second;
    }
  }

  // Checks a class form's entry body line by line against what it must be.
  void expect_lines(const std::vector<Line>& body, const std::vector<std::string>& expected) {
    size_t i = 0;
    for (const Line& l : body) {
      if (l.text.empty()) continue;
      if (i >= expected.size() || l.text != expected[i])
        throw Failure{"unexpected entry function text '" + l.text + "'", l.number};
      i++;
    }
    if (i != expected.size()) fail("entry function incomplete");
  }

  void vertex_class(Stage& st) {
    std::string p = std::to_string(st.pass);
    st.class_form = true;
    pos++;  // struct VertexShader%d
    expect("{");
    Converter c(fx, st);
    add_constants_symbols(st, "cb");
    class_members(c, st, "VertexShader" + p + "(");
    constructor();
    member_functions(st, ("VS_OUTPUT" + p + " main()").c_str());
    pos++;
    require_record("VS_OUTPUT" + p);
    std::vector<Line> body = braced(false);
    expect("};");
    skip_empty();
    std::string kind, returns, name;
    if (done()) fail("missing vertex entry function");
    std::vector<Param> params = entry_params(kind, returns, name);
    if (kind != "vertex" || returns != "VS_OUTPUT" + p || name != "RenderPassVS" + p)
      fail("expected the vertex function RenderPassVS" + p);
    entry_bindings(st, params);
    std::vector<Line> entry = braced(false);
    std::vector<std::string> want;
    if (st.two_streams) {
      want = {"VS_INPUT1 vert(vertex_array[vid]);", "VS_INPUT2 vert2(vertex_array2[vid]);"};
    } else {
      want = {"VS_INPUT vert(vertex_array[vid]);"};
    }
    std::string call = "VertexShader" + p + " vs(vert," + (st.two_streams ? "vert2," : "") + "constants";
    if (st.textures.empty()) {
      want.push_back(call + ");");
    } else {
      want.push_back(call + ",");
      for (const Texture& t : st.textures) want.push_back(t.name + ",");
      want.push_back("texsampler0);");
    }
    want.push_back("return vs.main();");
    expect_lines(entry, want);
    st.symbols["o"] = "VS_OUTPUT" + p;
    st.returns = "VS_OUTPUT" + p;
    convert_pending(c, st);
    convert_lines(c, body, st.body);
  }

  void vertex_flat(Stage& st) {
    std::string p = std::to_string(st.pass);
    if (!starts_with(cur().text, "vertex ")) fail("expected the vertex function RenderPassVS" + p);
    std::string kind, returns, name;
    std::vector<Param> params = entry_params(kind, returns, name);
    if (kind != "vertex" || returns != "VS_OUTPUT" + p || name != "RenderPassVS" + p)
      fail("expected the vertex function RenderPassVS" + p);
    require_record("VS_OUTPUT" + p);
    entry_bindings(st, params);
    add_constants_symbols(st, "constants");
    std::vector<Line> body = braced(false);
    Converter c(fx, st);
    std::vector<Line> rest;
    for (const Line& l : body) {
      if (l.text == "#define indexed vertex_array[vid]") {
        require_record(st.two_streams ? "VS_INPUT1" : "VS_INPUT");
        st.symbols["indexed"] = st.two_streams ? "VS_INPUT1" : "VS_INPUT";
        st.globals.push_back(st.symbols["indexed"] + " indexed;");
      } else if (l.text == "#define indexed2 vertex_array2[vid]" && st.two_streams) {
        require_record("VS_INPUT2");
        st.symbols["indexed2"] = "VS_INPUT2";
        st.globals.push_back("VS_INPUT2 indexed2;");
      } else {
        rest.push_back(l);
      }
    }
    st.returns = "VS_OUTPUT" + p;
    convert_lines(c, rest, st.body);
  }

  void add_constants_symbols(Stage& st, const std::string& instance) {
    const Record& r = st.vertex ? fx.constants_t : fx.constants_ps;
    std::string rec = st.vertex ? "qor_constants_t" : "qor_constants_ps";
    fx.records[rec] = r;
    fx.records[rec].name = rec;
    st.symbols[instance] = rec;
  }

  void fragment(Stage& st) {
    std::string p = std::to_string(st.pass);
    skip_empty();
    if (done()) fail("missing fragment function RenderPassPS" + p);
    Converter c(fx, st);
    if (cur().text == "struct PixelShader" + p) {
      st.class_form = true;
      pos++;
      expect("{");
      if (fx.has_constants_ps) add_constants_symbols(st, "ps");
      class_members(c, st, "PixelShader" + p + "(");
      constructor();
      member_functions(st, "PS_OUTPUT main()");
      pos++;
      require_record("PS_OUTPUT");
      std::vector<Line> body = braced(false);
      expect("};");
      skip_empty();
      std::string kind, returns, name;
      std::vector<Param> params = entry_params(kind, returns, name);
      if (kind != "fragment" || name != "RenderPassPS" + p || (returns != "float4" && returns != "PS_OUTPUT"))
        fail("expected the fragment function RenderPassPS" + p);
      entry_bindings(st, params);
      std::vector<Line> entry = braced(false);
      std::vector<std::string> want = {"PixelShader" + p + " ps(in,"};
      if (st.constants_instance == "ps") want.push_back("constants,");
      for (const Texture& t : st.textures) want.push_back(t.name + ",");
      want.push_back("texsampler0,texsampler1);");
      if (returns == "PS_OUTPUT") want.push_back("return ps.main();");
      else {
        want.push_back("PS_OUTPUT o=ps.main();");
        want.push_back("return float4(o.Out);");
      }
      expect_lines(entry, want);
      st.symbols["o"] = "PS_OUTPUT";
      st.returns = "PS_OUTPUT";
      convert_pending(c, st);
      convert_lines(c, body, st.body);
      return;
    }
    std::string kind, returns, name;
    std::vector<Param> params = entry_params(kind, returns, name);
    if (kind != "fragment" || name != "RenderPassPS" + p || (returns != "float4" && returns != "PS_OUTPUT"))
      fail("expected the fragment function RenderPassPS" + p);
    require_record("PS_OUTPUT");
    entry_bindings(st, params);
    if (!st.constants_instance.empty()) add_constants_symbols(st, "constants");
    // Pixel-vector defines sit between the parameters and the body.
    while (!done() && starts_with(cur().text, "#define ")) {
      std::string g, why;
      if (!c.statement(cur().text, g, why)) fail(why);
      st.globals.push_back(g);
      pos++;
    }
    st.symbols["o"] = "PS_OUTPUT";
    st.returns = returns == "float4" ? "vec4" : "PS_OUTPUT";
    std::vector<Line> body = braced(false);
    convert_lines(c, body, st.body);
  }

  void pass(int n, Stage& vs, Stage& ps) {
    vs.vertex = true;
    vs.pass = n;
    ps.vertex = false;
    ps.pass = n;
    skip_empty();
    // The previous pass's names are undefined before the next pass.
    while (!done() && (starts_with(cur().text, "#undef ") || cur().text.empty())) {
      if (!cur().text.empty() && !is_identifier(cur().text.substr(7))) fail("bad #undef");
      pos++;
    }
    if (done()) fail("missing vertex function RenderPassVS" + std::to_string(n));
    sampler_alias.clear();
    if (cur().text == "struct VertexShader" + std::to_string(n)) vertex_class(vs);
    else vertex_flat(vs);
    sampler_alias.clear();
    fragment(ps);
  }
};

// ---------------------------------------------------------------------------
// GLSL writing

const char* kPrelude =
    "float qor_saturate(float x) { return clamp(x, 0.0, 1.0); }\n"
    "vec2 qor_saturate(vec2 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec3 qor_saturate(vec3 x) { return clamp(x, 0.0, 1.0); }\n"
    "vec4 qor_saturate(vec4 x) { return clamp(x, 0.0, 1.0); }\n"
    "float qor_fmod(float x, float y) { return x - y * trunc(x / y); }\n"
    "vec2 qor_fmod(vec2 x, vec2 y) { return x - y * trunc(x / y); }\n"
    "vec3 qor_fmod(vec3 x, vec3 y) { return x - y * trunc(x / y); }\n"
    "vec4 qor_fmod(vec4 x, vec4 y) { return x - y * trunc(x / y); }\n";

void write_record(std::string& o, const Record& r) {
  o += "struct " + r.name + " {\n";
  for (const Field& f : r.fields) {
    o += "  " + f.type + " " + glsl_name(f.name);
    if (f.array) o += "[" + std::to_string(f.array) + "]";
    o += ";\n";
  }
  o += "};\n";
}

void write_block(std::string& o, const Record& r, const char* block, int binding,
                 const std::string& instance) {
  o += "layout(std140, binding = " + std::to_string(binding) + ") uniform " + block + " {\n";
  for (const Field& f : r.fields) {
    o += "  " + f.type + " " + glsl_name(f.name);
    if (f.array) o += "[" + std::to_string(f.array) + "]";
    o += ";\n";
  }
  o += "} " + instance + ";\n";
}

int float_count(const std::string& type) {
  int n = float_components_of_glsl(type);
  return n;
}

// Reads a packed vertex record from a float array at `base`.
bool write_fetch(std::string& o, const Record& r, const char* fn, const char* buffer,
                 int binding) {
  o += "layout(std430, binding = " + std::to_string(binding) + ") readonly buffer qor_" +
       buffer + "_block { float " + buffer + "[]; };\n";
  int stride = 0;
  for (const Field& f : r.fields) {
    int n = float_count(f.type);
    if (n == 0 || f.array) return false;
    stride += n;
  }
  o += r.name + " " + fn + "(int i) {\n  int b = i * " + std::to_string(stride) + ";\n  " + r.name + " r;\n";
  int at = 0;
  for (const Field& f : r.fields) {
    int n = float_count(f.type);
    o += "  r." + glsl_name(f.name) + " = " + (n == 1 ? "float" : f.type) + "(";
    for (int k = 0; k < n; k++) {
      o += std::string(k ? ", " : "") + buffer + "[b + " + std::to_string(at + k) + "]";
    }
    o += ");\n";
    at += n;
  }
  o += "  return r;\n}\n";
  return true;
}

void write_lines(std::string& o, const std::vector<std::string>& lines, int indent) {
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    if (l[0] == '}') indent--;
    if (l[0] == '#') o += l + "\n";
    else o += std::string(indent > 0 ? indent * 2 : 0, ' ') + l + "\n";
    if (l[0] == '{') indent++;
  }
}

void write_textures(std::string& o, const Stage& st) {
  int base = st.vertex ? MSL_VERTEX_TEXTURE_UNIT : 0;
  for (const Texture& t : st.textures)
    for (int k = 0; k < 2; k++)
      o += "layout(binding = " + std::to_string(base + 2 * t.index + k) + ") uniform sampler2D " +
           Converter::texture_uniform(t.name, k) + ";\n";
}

// The varyings: every interpolator field but the position and point size.
std::vector<const Field*> varyings(const Record& r) {
  std::vector<const Field*> v;
  for (const Field& f : r.fields)
    if (f.attribute.empty()) v.push_back(&f);
  return v;
}

void write_common(std::string& o, const Effect& fx, const Stage& st) {
  o += "#version 450 core\n";
  o += kPrelude;
  for (const auto& [name, r] : fx.records)
    if (!starts_with(name, "qor_constants")) write_record(o, r);
  for (const std::string& c : fx.fixed_constants) o += c + "\n";
  const Record& block = st.vertex ? fx.constants_t : fx.constants_ps;
  if (!st.constants_instance.empty() && !block.fields.empty()) {
    if (st.vertex)
      write_block(o, fx.constants_t, "qor_constants_t", st.two_streams ? 2 : 1, st.constants_instance);
    else
      write_block(o, fx.constants_ps, "qor_constants_ps", 0, st.constants_instance);
  }
  write_textures(o, st);
  write_lines(o, st.globals, 0);
  write_lines(o, st.prototypes, 0);
  write_lines(o, st.functions, 0);
}

std::string entry_function(const Stage& st) {
  std::string o = st.returns + " qor_entry()\n{\n";
  write_lines(o, st.body, 1);
  if (st.class_form) {
    // The class form's body ends with "return o;" already
  }
  o += "}\n";
  return o;
}

bool write_vertex(const Effect& fx, const Stage& st, std::string& o, std::string& error) {
  write_common(o, fx, st);
  const Record& in = fx.records.at(st.two_streams ? "VS_INPUT1" : "VS_INPUT");
  if (!write_fetch(o, in, "qor_fetch0", "qor_vertices0", 0)) {
    error = "vertex record with a field that is no float vector";
    return false;
  }
  if (st.two_streams && !write_fetch(o, fx.records.at("VS_INPUT2"), "qor_fetch1", "qor_vertices1", 1)) {
    error = "vertex record with a field that is no float vector";
    return false;
  }
  const Record& out = fx.records.at("VS_OUTPUT" + std::to_string(st.pass));
  std::vector<const Field*> v = varyings(out);
  for (size_t i = 0; i < v.size(); i++)
    o += "layout(location = " + std::to_string(i) + ") out " + v[i]->type + " qor_out_" + v[i]->name + ";\n";
  o += entry_function(st);
  o += "void main()\n{\n";
  o += "  indexed = qor_fetch0(gl_VertexID);\n";
  if (st.two_streams) o += "  indexed2 = qor_fetch1(gl_VertexID);\n";
  write_lines(o, st.init, 1);
  o += "  " + st.returns + " r = qor_entry();\n";
  for (const Field& f : out.fields) {
    if (f.attribute == "position") o += "  gl_Position = r." + f.name + ";\n";
    else if (f.attribute == "point_size") o += "  gl_PointSize = r." + f.name + ";\n";
    else if (!f.attribute.empty()) {
      error = "unknown attribute [[" + f.attribute + "]] in " + out.name;
      return false;
    }
  }
  for (const Field* f : v) o += "  qor_out_" + f->name + " = r." + glsl_name(f->name) + ";\n";
  o += "}\n";
  return true;
}

bool write_fragment(const Effect& fx, const Stage& st, std::string& o, std::string& error) {
  write_common(o, fx, st);
  const Record& in = fx.records.at("VS_OUTPUT" + std::to_string(st.pass));
  std::vector<const Field*> v = varyings(in);
  for (size_t i = 0; i < v.size(); i++)
    o += "layout(location = " + std::to_string(i) + ") in " + v[i]->type + " qor_out_" + v[i]->name + ";\n";
  o += "layout(location = 0) out vec4 qor_colour;\n";
  if (!st.class_form) o += in.name + " pixel;\n";
  o += entry_function(st);
  o += "void main()\n{\n";
  for (const Field& f : in.fields) {
    if (f.attribute == "position") o += "  pixel." + f.name + " = gl_FragCoord;\n";
    else if (f.attribute == "point_size") o += "  pixel." + f.name + " = 1.0;\n";
    else if (!f.attribute.empty()) {
      error = "unknown attribute [[" + f.attribute + "]] in " + in.name;
      return false;
    }
  }
  for (const Field* f : v) o += "  pixel." + glsl_name(f->name) + " = qor_out_" + f->name + ";\n";
  write_lines(o, st.init, 1);
  const Record& ps = fx.records.at("PS_OUTPUT");
  if (st.returns == "vec4") {
    o += "  qor_colour = qor_entry();\n";
  } else {
    o += "  PS_OUTPUT r = qor_entry();\n";
    for (const Field& f : ps.fields) {
      if (f.attribute == "color(0)") o += "  qor_colour = r." + f.name + ";\n";
      else if (f.attribute == "depth(less)" || f.attribute == "depth(any)")
        o += "  gl_FragDepth = r." + f.name + ";\n";
      else {
        error = "unknown output [[" + f.attribute + "]]";
        return false;
      }
    }
  }
  o += "}\n";
  return true;
}

}  // namespace

bool msl_to_glsl(const char* metal_text, int pass_count, MSLConversion& out) {
  out.passes.clear();
  out.error.clear();
  out.error_line = 0;
  if (!metal_text || pass_count < 1) {
    out.error = "no Metal text or no pass";
    return false;
  }
  Parser parser;
  parser.lines = split_lines(metal_text);
  try {
    preprocess(parser.lines);
    parser.header();
    std::vector<Stage> vs(pass_count), ps(pass_count);
    for (int p = 0; p < pass_count; p++) parser.pass(p, vs[p], ps[p]);
    while (!parser.done() && (parser.cur().text.empty() || starts_with(parser.cur().text, "#undef ")))
      parser.pos++;
    if (!parser.done()) parser.fail("unexpected text after the last pass");
    out.passes.resize(pass_count);
    for (int p = 0; p < pass_count; p++) {
      std::string error;
      if (!write_vertex(parser.fx, vs[p], out.passes[p].vertex, error) ||
          !write_fragment(parser.fx, ps[p], out.passes[p].fragment, error)) {
        out.error = error;
        out.passes.clear();
        return false;
      }
      const Record& in = parser.fx.records.at(vs[p].two_streams ? "VS_INPUT1" : "VS_INPUT");
      for (const Field& f : in.fields) out.passes[p].input.push_back({f.name, float_count(f.type)});
      out.passes[p].two_streams = vs[p].two_streams;
    }
  } catch (const Failure& f) {
    out.error = f.message;
    out.error_line = f.line;
    out.passes.clear();
    return false;
  }
  return true;
}
