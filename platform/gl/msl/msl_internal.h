#pragma once
// The pieces of the Metal-to-GLSL converter, shared by its files, one concern
// each: msl_text.cpp (lines, words and the type and name tables),
// msl_rewrite.cpp (the tokenizer and the statement rewriter),
// msl_preprocess.cpp (the preprocessor lines), msl_parse.cpp (the parser of
// the whole text), msl_write.cpp (the GLSL writers) and msl_to_glsl.cpp (the
// entry point). A fault in the Metal text is thrown as a Failure and caught
// by the entry point.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace msl {

// ---------------------------------------------------------------------------
// Lines and small text helpers

struct Line {
  std::string text;  // without the indentation
  int number;        // 1-based line in the Metal text
};

std::vector<Line> split_lines(const char* text);
bool starts_with(const std::string& s, const char* prefix);
bool ends_with(const std::string& s, const char* suffix);
std::string trim(const std::string& s);
bool is_ident_start(char c);
bool is_ident_char(char c);
bool is_identifier(const std::string& s);

struct Failure {
  std::string message;
  int line;
};

// ---------------------------------------------------------------------------
// Types and names

// Metal type name -> GLSL type name; the component count of float vectors.
struct TypeInfo {
  const char* metal;
  const char* glsl;
  int float_components;  // 1..4 for float scalars/vectors, 0 otherwise
};

const TypeInfo* find_type(const std::string& metal);
int float_components_of_glsl(const std::string& glsl);

// Words of GLSL that an effect may not use as a name as they are.
bool is_glsl_reserved(std::string_view word);
// Metal functions with the same name and meaning in GLSL.
bool is_same_function(std::string_view word);
// The statement words the converter passes through.
bool is_keyword(std::string_view word);
// The GLSL name of a Metal function that GLSL names apart; empty for others.
std::string_view renamed_function(std::string_view metal);

// The name an effect's word gets in GLSL: reserved words are prefixed.
std::string glsl_name(const std::string& name);
bool is_swizzle(const std::string& s);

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

bool tokenize(const std::string& s, std::vector<Token>& out);

class Converter {
 public:
  Effect& fx;
  Stage& st;
  explicit Converter(Effect& e, Stage& s) : fx(e), st(s) {}

  std::string type_of_chain(const std::vector<Token>& t, size_t b, size_t e) const;
  bool statement(const std::string& line, std::string& out, std::string& why);
  static size_t find_assignment(const std::vector<Token>& t);
  static size_t after_condition(const std::vector<Token>& t);
  bool is_texture(const std::string& name) const;
  static size_t primary_end(const std::vector<Token>& t, size_t i, size_t e);
  bool define(const std::string& line, std::string& out, std::string& why);
  bool expression(const std::vector<Token>& t, size_t b, size_t e, std::string& out,
                  std::string& why);
  static void append_token(std::string& r, const std::string& piece);
  bool is_field(const std::string& name) const;
  std::string type_name(const std::string& name) const;
  bool sample(const std::vector<Token>& t, size_t& i, size_t e, std::string& out,
              std::string& why);
  static std::string texture_uniform(const std::string& tex, int sampler);
};

// Resolves the preprocessor lines over the whole text (msl_preprocess.cpp).
void preprocess(std::vector<Line>& lines);

// Parses the preprocessed text: the headers into `fx`, then `pass_count`
// passes into `vs` and `ps` (one stage each per pass). Throws Failure.
void parse_effect(std::vector<Line>& lines, int pass_count, Effect& fx, std::vector<Stage>& vs,
                  std::vector<Stage>& ps);

// ---------------------------------------------------------------------------
// GLSL writing

int float_count(const std::string& type);
bool write_vertex(const Effect& fx, const Stage& st, std::string& o, std::string& error);
bool write_fragment(const Effect& fx, const Stage& st, std::string& o, std::string& error);

}  // namespace msl
