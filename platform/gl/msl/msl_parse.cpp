#include "platform/gl/msl/msl_internal.h"

#include <cctype>
#include <cstring>

namespace msl {

namespace {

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

}  // namespace

void parse_effect(std::vector<Line>& lines, int pass_count, Effect& fx, std::vector<Stage>& vs,
                  std::vector<Stage>& ps) {
  Parser parser;
  parser.lines = std::move(lines);
  parser.header();
  vs.assign(pass_count, Stage());
  ps.assign(pass_count, Stage());
  for (int p = 0; p < pass_count; p++) parser.pass(p, vs[p], ps[p]);
  while (!parser.done() && (parser.cur().text.empty() || starts_with(parser.cur().text, "#undef ")))
    parser.pos++;
  if (!parser.done()) parser.fail("unexpected text after the last pass");
  fx = std::move(parser.fx);
}

}  // namespace msl
