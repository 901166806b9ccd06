#include <cstring>

#include "tests/render/shader/shader_fixture.h"

namespace {

TEST_F(MetalShader, RegisterAllocation) {
  vp->reserved_registers[0] = vp->reserved_registers[1] = 1;
  vp->busy_registers[2] = 666;
  EXPECT_EQ(vp->new_register(), 3);
  vp->busy_registers[2] = 1;
  EXPECT_EQ(vp->new_register(), 2);  // a temporary in use does not keep a variable off

  vp->busy_registers[4] = 1;
  vp->busy_registers[6] = 666;
  vp->busy_registers[7] = 1;
  vp->close_temp_register(5);
  EXPECT_EQ(vp->temporary_mark, 5);
  EXPECT_EQ(vp->busy_registers[4], 1);
  EXPECT_EQ(vp->busy_registers[7], 0);
  vp->close_temp_register();
  EXPECT_EQ(vp->busy_registers[4], 0);
  EXPECT_EQ(vp->busy_registers[6], 666);
  vp->close_temp_register(-3);  // a negative mark frees from r0
  EXPECT_EQ(vp->set_register(32, "x"), nullptr);
  EXPECT_STREQ(vp->set_register(3, "x"), "x");
  EXPECT_STREQ(vp->set_register(3, "y"), "y");

  for (int k = 0; k < 32; ++k) vp->reserved_registers[k] = 1;
  EXPECT_EQ(vp->new_register(), -1);
}

TEST_F(MetalShader, KnownNames) {
  std::snprintf(vp->function_parameters[0], 64, "p");
  struct Case {
    const char* name;
    int known;
  } cases[] = {{"0.5", 666},      {"p.xy", 666},      {"WORLD", 666},  {"PALETTE[3]", 666},
               {"Out", 666},      {"SCALAR_PI", 666}, {"r7", 666},     {"iPos.x", 666},
               {"SCALAR_TWO", -1}, {"x1", -1}};
  for (const Case& c : cases) EXPECT_EQ(vp->isbasicdefined(c.name), c.known) << c.name;
}

TEST_F(MetalShader, ComponentCountsAndFields) {
  std::snprintf(vp->function_parameters[1], 64, "q");
  vp->param_types[1] = 6;
  struct Count {
    const char* operand;
    int n;
  } counts[] = {{"2.0", 1}, {"v.xyz", 3}, {"o.v0", 4}, {"v", 4}, {"q", 2}, {"float(v.xy)", 2}};
  for (const Count& c : counts) EXPECT_EQ(vp->numberswz(c.operand), c.n) << c.operand;

  struct Swizzle {
    const char* destination;
    const char* source;
    const char* result;
  } swizzles[] = {{"r0.xyz", "c", "c.xyz"}, {"r0.xy", "c.w", "c.ww"},
                  {"r0", "c.w", "c.w"},     {"r0.xyzw", "c.x", "c.xxxx"},
                  {"r0.x", "c.xy", "c.xy"}, {"r0.xy", "2.0", "2.0"}};
  for (const Swizzle& s : swizzles) {
    char source[64];
    std::snprintf(source, sizeof source, "%s", s.source);
    vp->swizzle(s.destination, source, sizeof source);
    EXPECT_STREQ(source, s.result) << s.destination << " " << s.source;
  }

  char out[64];
  vp->outputfield2(out, sizeof out, "r1", "o.v0", "c");
  EXPECT_STREQ(out, "r1.xyzw");
  vp->outputfield1(out, sizeof out, "r1", "o.v0");
  EXPECT_STREQ(out, "r1");
  vp->outputfield1(out, sizeof out, "r1", "1.0");
  EXPECT_STREQ(out, "r1.x");
  vp->outputfield2(out, sizeof out, "r1", "r2", "0.0f");
  EXPECT_STREQ(out, "r1") << "a whole vector and a number write the whole vector";
  vp->outputfield3(out, sizeof out, "r1", "a", "b.xy", "c.v0");
  EXPECT_STREQ(out, "r1.xy");
  vp->outputfield1(out, sizeof out, "r1.z", "b.xy");
  EXPECT_STREQ(out, "r1.z");

  char dest[64] = "r2";
  vp->resfield("c.xyz", dest, sizeof dest);
  EXPECT_STREQ(dest, "r2.xyz");
}

TEST_F(MetalShader, UndefinedSymbolsAreReportedOnce) {
  // "ghost" is read before anything gives it a value.
  run("a=iPos\nb=a+ghost\noPos=b");
  vp->error_obsolete = 0;
  vp->error_obsolete_text[0] = 0;
  vp->unused_variables();
  EXPECT_TRUE(vp->error_obsolete);
  EXPECT_STREQ(vp->error_obsolete_text, "b=a+ghost");
  EXPECT_STREQ(vp->error_unknown_name, "ghost");
}

// A local that is given a value and never read is obsolete too, also when it
// holds a register; one read anywhere later, or through a macro argument, is not.
TEST_F(MetalShader, LocalsAssignedAndNeverReadAreObsolete) {
  struct Case {
    const char* code;
    const char* obsolete;  // null: nothing reported
  } cases[] = {
      {"a=iPos\nkept=a\noPos=a", "kept"},
      {"a=iPos\nkept=a\noPos=kept", nullptr},
      {"a=iPos\nkept=a\nkept=iPos\noPos=a", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TearDown();
    vp = std::make_unique<CVertexProgram>();
    SetUp();
    run(c.code);
    vp->error_obsolete = 0;
    vp->error_obsolete_text[0] = 0;
    vp->error_unknown_name[0] = 0;
    vp->unused_variables();
    EXPECT_EQ(vp->error_obsolete != 0, c.obsolete != nullptr);
    if (c.obsolete) {
      EXPECT_STREQ(vp->error_unknown_name, c.obsolete);
    }
  }
}

TEST_F(MetalShader, FsrSamplesAreExcusedWhenTheBufferHasThem) {
  for (int level : {0, 1}) {
    list.Free();
    vp->reset(-1);
    SetUp();
    vp->fsr_level0 = level;
    run("c=FSRSample0tex+iPos");
    vp->error_obsolete = 0;
    vp->unused_variables();
    EXPECT_EQ(vp->error_obsolete != 0, level == 0);
  }
}

}  // namespace
