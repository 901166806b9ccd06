// Expression encoding: the encoded forms of operands, operators, calls and
// conditions, rendered readable with cnv; the language's own rules pinned.
#include <gtest/gtest.h>

#include <string>

#include "reader_fixture.h"

namespace {

struct Encoded {
  ReadResult r;
  Fonction* f = nullptr;
  Encoded() {
    r = read_program("int G;\nint ga[4][8];\nstruct point\n{\nfloat x;\nint t[3];\n}\nstruct point pts[4];\n"
                     "int length(int a, int b)\n{\n}\nvoid LOOP()\n{\nint a;\nint b;\nint c;\nfloat x;\nint arr[5];\n"
                     "vector v;\nstring s;\n}\n");
    f = r.program->fn_loop;
  }
  // Readable form of one encoding; diagnostics are gathered in messages.
  std::string enc(const char* source, bool condition = false) {
    CleanDebug();
    char* e = condition ? f->RecursCompileBooleanExpression(source) : f->RecursCompileSymbolicExpression(source);
    messages.clear();
    for (CElement<char*>* m = list_debug_strings.first; m; m = m->next) messages += m->data;
    CleanDebug();
    char out[1024];
    return RSScript::cnv(e, out, sizeof out);
  }
  std::string messages;
};

}  // namespace

TEST(Encoder, OperandsAndOperators) {
  Encoded e;
  ASSERT_NE(e.f, nullptr) << all_messages(e.r);
  struct Case {
    const char *source, *readable;
  } cases[] = {
      {"(a+b)*c", "(V0+V1)*V2"},
      {"a-b+c", "V0-V1+V2"},
      {"x%3", "V3#3"},
      {"-x", "-V3"},
      {"a*-b", "V0*-V1"},
      {"cos(x)", "Cos(V3)"},
      {"cosp(x)", "q(V3)"},
      {"sqrt(abs(x))", "Sqrt(Abs(V3))"},
      {"arr[a+1]", "V4:(V0+1)"},
      {"v.y", "V5~1"},
      {"G+1", "G0+1"},
      {"ga[2][3]", "G1:(19)"},
      {"ga[a][3]", "G1:((3)+8*(V0))"},
      {"pts[1].t[2]", "G2:(1)~1:(2)"},
      {"s[1]", "V6:(1)"},
      {"length(a,2)", "F0(V0,2)"},
      {"strlen(s)", "X\x88(V6)"},  // cnv leaves the X code byte as it is
      {"0.5", "0.5"},
      {"\"a b\"", "\"a b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.enc(c.source), c.readable) << c.source;
    EXPECT_EQ(e.messages, "") << c.source;
  }
  // F carries two bytes: function n as n/127 + 128 and n%127 + 128.
  char* raw = e.f->RecursCompileSymbolicExpression("length(1,2)");
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 128);
  EXPECT_EQ(static_cast<unsigned char>(raw[2]), 128);
}

TEST(Encoder, Conditions) {
  Encoded e;
  struct Case {
    const char *source, *readable;
  } cases[] = {{"a", "V0a0"},         {"a==b", "V0bV1"},          {"a<=b", "V0cV1"},  {"a!=b", "V0aV1"},
               {"a>2", "V0f2"},       {"a&&b||c", "V0a0&V1a0|V2a0"}, {"(a<b)", "(V0eV1)"}};
  for (const Case& c : cases) EXPECT_EQ(e.enc(c.source, true), c.readable) << c.source;
}

TEST(Encoder, Errors) {
  Encoded e;
  struct Case {
    const char *source, *message;
  } cases[] = {
      {"nothing+1", "unknown operand or variable not defined..."},
      {"lenght(1,2)", "unknown use of function..."},
      {"arr", "invalid expression...array used as single"},
      {"a[1]", "invalid expression...single used as an array"},
      {"v[1]", "invalid expression...single struct used as an array"},
      {"pts[1]", "invalid expression...structure used as single"},
      {".5", "variable misused as structure..."},
      {"v.w", "variable misused as structure..."},
      {"length(1)", "invalid number of parameters"},
  };
  for (const Case& c : cases) {
    std::string got = e.enc(c.source);
    EXPECT_NE(e.messages.find(c.message), std::string::npos) << c.source << ": " << e.messages;
  }
  EXPECT_EQ(e.enc("ptss+1"), "+1");
  // The nearest name by edits, one away.
  EXPECT_NE(e.messages.find("did you mean 'pts' ?"), std::string::npos) << e.messages;
  // Deep nesting is refused, not run off the stack.
  std::string deep(5000, '(');
  deep += "1" + std::string(5000, ')');
  e.enc(deep.c_str());
  EXPECT_NE(e.messages.find("too deeply nested"), std::string::npos);
  std::string calls;
  for (int i = 0; i < 70; i++) calls += "length(1,";
  calls += "1" + std::string(70, ')');
  e.enc(calls.c_str());
  EXPECT_NE(e.messages.find("argument lists nested too deeply"), std::string::npos);
}

TEST(Encoder, CharacterLiterals) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"c='A';", "c=65;"}, {"c='\\0';", "c=0;"}, {"s=\"it's\";", "s=\"it's\";"}};
  for (const Case& c : cases) {
    std::string t = c.in;
    RSScript::ConvertApostrophesToNumber(t.data());
    EXPECT_STREQ(t.c_str(), c.out) << c.in;
  }
  int s = 0, n = 5;
  EXPECT_EQ(RSScript::TraitementParenthesesOperations("(a#b)", &s, &n), 1 + 32);
}
