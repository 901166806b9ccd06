#include "platform/gl/msl/msl_internal.h"

#include <cctype>
#include <cstring>

namespace msl {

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


// Type of a symbol or field chain such as "o.Out" or "pixel.t0"; "" unknown.
std::string Converter::type_of_chain(const std::vector<Token>& t, size_t b, size_t e) const {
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
bool Converter::statement(const std::string& line, std::string& out, std::string& why) {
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
      !is_keyword(t[0].text)) {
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

size_t Converter::find_assignment(const std::vector<Token>& t) {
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
size_t Converter::after_condition(const std::vector<Token>& t) {
  int depth = 0;
  for (size_t i = 1; i < t.size(); i++) {
    if (t[i].text == "(") depth++;
    if (t[i].text == ")" && --depth == 0) return i + 1;
  }
  return t.size();
}

bool Converter::is_texture(const std::string& name) const {
  if (st.texture_params.count(name)) return true;
  for (const Texture& x : st.textures)
    if (x.name == name) return true;
  return false;
}

// A primary after a cast: a name or number with its field selections.
size_t Converter::primary_end(const std::vector<Token>& t, size_t i, size_t e) {
  if (i >= e || t[i].kind == Token::Punct) return i;
  i++;
  while (i + 1 < e && t[i].text == "." && t[i + 1].kind == Token::Ident) i += 2;
  return i;
}

bool Converter::define(const std::string& line, std::string& out, std::string& why) {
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
bool Converter::expression(const std::vector<Token>& t, size_t b, size_t e, std::string& out,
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
    } else if (is_keyword(k.text)) {
      piece = k.text;
    } else if (i + 1 < e && t[i + 1].text == "(") {
      if (std::string_view renamed = renamed_function(k.text); !renamed.empty()) piece = renamed;
      else if (is_same_function(k.text)) piece = k.text;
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
void Converter::append_token(std::string& r, const std::string& piece) {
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

bool Converter::is_field(const std::string& name) const {
  for (const auto& r : fx.records)
    if (r.second.find(name)) return true;
  return false;
}

// GLSL type of a Metal type or record name; "" when it is none.
std::string Converter::type_name(const std::string& name) const {
  if (const TypeInfo* t = find_type(name)) return t->glsl;
  if (fx.records.count(name)) return name;
  return "";
}

// T.sample(S, uv...) -> texture(T_k, uv...): consumes "T . sample ( S ,".
bool Converter::sample(const std::vector<Token>& t, size_t& i, size_t e, std::string& out,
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

std::string Converter::texture_uniform(const std::string& tex, int sampler) {
  return "qor_tex_" + tex + "_" + std::to_string(sampler);
}

}  // namespace msl
