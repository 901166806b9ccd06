// Structure references: whole-structure tests, method calls, member addresses.
#include <gtest/gtest.h>

#include <string>

#include "reader_fixture.h"
#include "script/compiler/structref.h"

namespace {

struct StructRefTest : ::testing::Test {
  ReadResult r;
  Fonction* f = nullptr;
  void SetUp() override {
    r = read_program(
        "struct rec\n{\nint n;\nmatrix m;\nvector d;\nfloat t;\n}\n"
        "struct rec rs[3];\nvector gv;\nstring gtext;\n"
        "void LOOP()\n{\nvector v;\nvector w;\nmatrix m;\npixel p;\nquaternion q;\nstruct rec s;\n"
        "vector va[4];\nint i;\nfloat x;\nstring txt;\n}\n");
    ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
    f = r.program->fn_loop;
  }
  std::string method(const char* s) {
    const char* m = GetOOMethod(f, s);
    return m ? std::string(m, 2) : "none";
  }
};

TEST_F(StructRefTest, WholeStructureTest) {
  struct {
    const char* text;
    bool whole, other;
  } cases[] = {
      {"v", true, false},     {"(v)", true, false},   {"v+w", true, false},   {"2*v", true, false},
      {"va[i]", true, false}, {"va[i+1]", true, false}, {"s.d", true, false}, {"v.x", false, false},
      {"3.5", false, false},  {"i", false, false},    {"s", true, true},      {"q", true, true},
      {"s.n", false, false},  {"s.t*2", false, false}, {"gv", true, false},   {"", false, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(TypeVariableStructure(f, c.text), c.whole) << c.text;
    EXPECT_EQ(TypeVariableStructureVM(f, c.text), c.other) << c.text;
  }
  // Long texts are handled without a fixed working copy.
  std::string longer = "v";
  for (int k = 0; k < 200; k++) longer += "+w";
  EXPECT_TRUE(TypeVariableStructure(f, longer.c_str()));
}

TEST_F(StructRefTest, MethodCalls) {
  EXPECT_EQ(method("m.Rotation(1,2,3)"), "M\x81");
  EXPECT_EQ(method("v.Init(1,2,3)"), "N\x81");
  EXPECT_EQ(method("p.Blt(1)"), "H\x84");
  EXPECT_EQ(method("p.Init(1,2)"), "L\x81");
  EXPECT_EQ(method("v.Rotation(1)"), "none");
  EXPECT_EQ(method("m.Init(1)"), "none");
  EXPECT_EQ(method("s.m.Rotation(1,2,3)"), "M\x81");
  EXPECT_EQ(method("s.d.Zero()"), "N\x80");
  EXPECT_EQ(method("s.Rotation(1)"), "none");
  EXPECT_EQ(method("q.Init(1,2,3,4)"), "none");
  EXPECT_EQ(method("v.Unknown(1)"), "none");
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  EXPECT_EQ(method("x.Init(1)"), "none");
  EXPECT_EQ(DebugCount(), 1);
  CleanDebug();
  ActiveDebug(DEBUG_OFF);
}

TEST_F(StructRefTest, MemberAddressesStayInsideTheVariable) {
  Variable* rs = &r.program->globals[r.program->QuelleVariableGlobale("rs")];
  const UDStructure& st = r.program->structures[rs->structure];
  const int d = st.GetPtr("d");
  ASSERT_GE(d, 0);
  const int words = st.size / 4;
  auto ref = [&](int index) {
    std::string t = "G";
    t += static_cast<char>(r.program->QuelleVariableGlobale("rs") + 128);
    t += ":(" + std::to_string(index) + ")~";
    t += static_cast<char>(d + 128);
    return IfStructureChar(f, t.c_str(), 0, static_cast<int>(t.size()));
  };
  EXPECT_EQ(ref(0), rs->data_float + st.members[d].offset);
  EXPECT_EQ(ref(2), rs->data_float + 2 * words + st.members[d].offset);
  EXPECT_EQ(ref(3), nullptr);   // one past the three records
  EXPECT_EQ(ref(-1), nullptr);
  // Not a structure: none.
  std::string scalar = "V";
  scalar += static_cast<char>(f->QuelleVariable("i") + 128);
  scalar += "~\x80";
  EXPECT_EQ(IfStructureChar(f, scalar.c_str(), 0, static_cast<int>(scalar.size())), nullptr);
}

TEST_F(StructRefTest, TextVariables) {
  EXPECT_TRUE(TypeVariableChar2(f, "txt"));
  EXPECT_FALSE(TypeVariableChar2(f, "i"));
  EXPECT_TRUE(TypeVariableChar2(f, "gtext"));  // a global text
  EXPECT_FALSE(TypeVariableChar2(f, "nothing"));
}

}  // namespace
