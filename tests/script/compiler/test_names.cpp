// Name resolution, two-index rewriting and near-name suggestions.
#include <gtest/gtest.h>

#include <string>

#include "reader_fixture.h"
#include "script/runtime/registry.h"

TEST(Names, Lookups) {
  ReadResult r = read_program("int a;\nint g[4][8];\nint length()\n{\n}\nint drawText()\n{\n}\nint drawSprite()\n{\n}\n"
                              "void LOOP()\n{\nint b;\nint l[3][8];\nvector v;\nvector speed;\nint total;\n}\n");
  Fonction* f = r.program->fn_loop;
  ASSERT_NE(f, nullptr) << all_messages(r);
  EXPECT_EQ(f->QuelleVar("b"), &f->locals[0]);
  EXPECT_EQ(f->QuelleVar("a"), &r.program->globals[0]);
  EXPECT_EQ(f->QuelleVarLocale("g"), nullptr);
  EXPECT_EQ(f->QuelleVar("g"), &r.program->globals[1]);
  EXPECT_EQ(f->QuelleFonctionUtilisateur("drawSprite"), 2);
  EXPECT_EQ(f->QuelleFonctionUtilisateur("nothing"), -1);
  EXPECT_EQ(f->QuelleFonctionFromPtr(r.program->functions->next), 1);
  for (const char* n : {"malloc", "alloc", "newstring", "stralloc"}) EXPECT_EQ(Fonction::QuelleCharPtrFonction(n), 3);
  EXPECT_EQ(Fonction::QuelleCharPtrFonction("str len"), 8);
  EXPECT_EQ(Fonction::QuelleCharPtrFonction("printf"), -1);

  f->registry = Translate;
  EXPECT_EQ(f->QuelleTranslation(""), 0);
  EXPECT_EQ(f->QuelleTranslation("no_such_constant_name"), -1);

  struct Case {
    const char *in, *out;
  } cases[] = {{"g[2][3]", "g[19]"}, {"g[i][3]", "g[(3)+8*(i)]"}, {"l[i][j].x", "l[(j)+8*(i)].x"},
               {"g[1]", "g[1]"},     {"g[1]+[2]", "g[1]+[2]"},      {"z[1][2]", "z[1][2]"}};
  for (const Case& c : cases) {
    std::string t = c.in;
    f->IndexageTableauDim2(t);
    EXPECT_EQ(t, c.out) << c.in;
  }

  EXPECT_STREQ(f->FunctionSeeming("unknown", "lenght(1)"), "unknown, did you mean 'length' ?");
  EXPECT_STREQ(f->FunctionSeeming("unknown", "drawSprit()"), "unknown, did you mean 'drawSprite' ?");
  // The nearest name by edits (one for a name of 3 to 5 characters, two
  // for a longer one), the language's own functions among them; a name of
  // one or two letters is as near to any other, and gets none.
  EXPECT_STREQ(f->FunctionSeeming("unknown", "sinn(1.0)"), "unknown, did you mean 'sin' ?");
  EXPECT_STREQ(f->FunctionSeeming("unknown", "sqrtt(4.0)"), "unknown, did you mean 'sqrt' ?");
  EXPECT_STREQ(f->FunctionSeeming("unknown", "Sin(2.0)"), "unknown, did you mean 'sin' ?");
  EXPECT_STREQ(f->FunctionSeeming("unknown", "nosuchfunction(1)"), "unknown");
  EXPECT_STREQ(f->FunctionSeeming("unknown", "strcat(t, s)"),
               "unknown, there is no strcat: append with sprintf(t, \"%s%s\", t, s)");
  EXPECT_STREQ(f->VariableSeeming("bad", "zz"), "bad");
  EXPECT_STREQ(f->VariableSeeming("bad", "x"), "bad");
  EXPECT_STREQ(f->VariableSeeming("bad", "totl"), "bad, did you mean 'total' ?");
  EXPECT_STREQ(f->VariableSeeming("bad", "g==1"), "bad");
  EXPECT_STREQ(f->VariableStructureSeeming("bad", "w"), "bad");
  EXPECT_STREQ(f->VariableStructureSeeming("bad", "sped"), "bad, did you mean (vector)'speed' ?");
  EXPECT_STREQ(f->VariableStructureSeeming("bad", "totl"), "bad");  // an int, no structure
  std::string huge(2000, 'm');
  EXPECT_LT(strlen(f->FunctionSeeming(huge.c_str(), "length")), size_t(SCRIPT_SUGGESTION_TEXT));
}
