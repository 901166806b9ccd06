#include <cstring>
#include <gtest/gtest.h>

#include "front_fixture.h"

TEST(FrontTextPrep, CommentsAreRemovedToTheLineEnd) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a = b / c; // half\nd;", "a = b / c; \nd;"},
      {"x # rest\ny", "x \ny"},
      {"x // last line", "x "},
      {"a//b\r\nc", "a\r\nc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(take(DeleteCommentsAndWarps(c.in, 0)), c.out) << c.in;
}

TEST(FrontTextPrep, BuiltinCallsExpandByMeshKind) {
  struct {
    const char* in;
    int mode;
    const char* out;
  } cases[] = {
      {"\tGetPosition(r0);\nz", 0, "\tr0.xyz = iPos.xyz;\n\tr0.w=1.0;\n\nz"},
      {"GetPosition(r0);", -1, "r0.xyz = iPos.xyz;\n\tr0.w=1.0;\n"},
      {"GetPosition(r0);", 1, "r0 = interpolate_base(iPos,iPos2,Interpolant);\n"},
      {"GetPositionMatrix(r1,WORLD);", 0, "r1 = iPos *4 WORLD;\n"},
      {"GetPositionMatrix(r1,f(a,b));", 1, "r1 = interpolate(iPos,iPos2,Interpolant,f(a,b));\n"},
      {"GetPositionMatrix(r1,WORLD);", 2,
       "r1 = iWeights.xxxx*iPos*4PALETTE[iWIndices.x] + iWeights.yyyy*iPos*4PALETTE[iWIndices.y];\n"},
      {"GetNormalMatrix(n,W);", 1, "n = normal_interpolate(iNorm,iNorm2,Interpolant,W);\n\tn = normalise(n);\n"},
      {"GetNormal(n);", 0, "n.xyz = iNorm.xyz;\n\tn.w=0.0;\n"},
      {"GetNormal(n);", 2,
       "n = iWeights.xxxx*iNorm*3PALETTE[iWIndices.x]  + iWeights.yyyy*iNorm*3PALETTE[iWIndices.y];\n\tn = "
       "normalise(n);\n"},
      {"GetNormal(n);", 55, "GetNormal(n)"},
      // Matches inside a longer word, and text after ')' is dropped.
      {"myGetNormal(n); junk\nq", 0, "myn.xyz = iNorm.xyz;\n\tn.w=0.0;\n\nq"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(DeleteCommentsAndWarps(c.in, c.mode)), c.out) << c.in;

  for (const char* bad : {"GetPosition();", "GetPositionMatrix(r0);", "GetNormal r0;", "GetNormal(r0;"})
    EXPECT_EQ(DeleteCommentsAndWarps(bad, 0), nullptr) << bad;
  std::string long_line = "GetPosition(" + std::string(1100, 'a') + ");";
  EXPECT_EQ(DeleteCommentsAndWarps(long_line.c_str(), 0), nullptr);
}

TEST(FrontTextPrep, StatementSectionsAreCompactAndStopAtTags) {
  Program vp = new_program();
  const char* text = "\n  oPos = iPos *4 MODEL;\n  oT0 = iT0;\n[DIFFUSE]\n x = y;";
  int pos = 0;
  EXPECT_EQ(take(vp->str_get_script(text, &pos)), "oPos=iPos*4MODEL\noT0=iT0\n");
  EXPECT_EQ(std::string(text + pos).substr(0, 10), "\n[DIFFUSE]");

  // Empty section: the next tag follows at once.
  pos = 0;
  EXPECT_EQ(take(vp->str_get_script("\n[SHADER]\nOut=x;", &pos)), "");
  EXPECT_EQ(pos, 0);

  // A tail without ";" belongs to no section; a following tag is still found.
  pos = 0;
  const char* tail = "a=b;\n[RENDER_STATE] Blend True";
  EXPECT_EQ(take(vp->str_get_script(tail, &pos)), "a=b\n");
  EXPECT_EQ(tail[pos], '\n');

  // The flow form of a sampled colour and an unbraced discard.
  pos = 0;
  EXPECT_EQ(take(vp->str_get_script(" c = sample(0,t0);\n if (c.w < 0.5) discard;\n", &pos)),
            "c=sample(0,t0)\n#if(c.w<0.5)\ndiscard\n#endif\n");

  // A braced block closed as the last line before the next tag keeps its
  // "}" and leaves the tag to be read; text without ";" there is dropped.
  const struct {
    const char* text;
    const char* script;
    const char* rest;
  } closed[] = {
      {" a = b;\n if (a.x > 0.5) { a.y = 1.0; }\n\t[SHADER]\n Out = a;", "a=b\n#if(a.x>0.5)\na.y=1.0\n#endif\n\n",
       "\t[SHADER]"},
      {" if (a.x > 0.5) { a.y = 1.0; } else { a.y = 0.0; }\n[END]\nx;", "#if(a.x>0.5)\na.y=1.0\n#else\na.y=0.0\n#endif\n\n",
       "[END]"},
      {" a = b;\n c = d\n[SHADER]\n Out = a;", "a=b\n", "[SHADER]"},
  };
  for (const auto& c : closed) {
    SCOPED_TRACE(c.text);
    pos = 0;
    EXPECT_EQ(take(vp->str_get_script(c.text, &pos)), c.script);
    EXPECT_EQ(std::string(c.text + pos).substr(0, std::strlen(c.rest)), c.rest);
  }
}

TEST(FrontTextPrep, StatementLengthLimit) {
  Program vp = new_program();
  std::string ok = "r0=" + std::string(252, 'a') + ";";  // 255 characters before the ';'
  int pos = 0;
  EXPECT_NE(take(vp->str_get_script(ok.c_str(), &pos)), "<null>");
  EXPECT_EQ(vp->error_syntax, 0);

  std::string too_long = "x=1;\n r0=" + std::string(260, 'a') + ";";
  pos = 0;
  EXPECT_EQ(vp->str_get_script(too_long.c_str(), &pos), nullptr);
  EXPECT_EQ(vp->error_syntax, 1);
  EXPECT_EQ(std::string(vp->error_text).substr(0, 4), "r0=a");
}

TEST(FrontTextPrep, MacroSectionsKeepLines) {
  Program vp = new_program();
  int pos = 0;
  const char* text = "\n m(a,b)\n {\n  r0 = a + b;\n  r0;\n }\n[SHADER]";
  EXPECT_EQ(take(vp->str_get_scriptm(text, &pos)), "m(a,b){r0=a+b\nr0\n}");
  EXPECT_STREQ(text + pos, "[SHADER]");
}

TEST(FrontTextPrep, BraceNormalisation) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"if(a)x=1;elsey=2;", "if(a){x=1;}else{y=2;}"},
      {"if(c)discard;", "if(c){discard;}"},
      {"if(a){x=1;}else{y=2;}", "if(a){x=1;}else{y=2;}"},
      {"if(a){x=1;}elsey=2;", "if(a){x=1;}else{y=2;"},
      {"if(a)x=1;else{y=2;}", "if(a){x=1;}else{y=2;}"},
      {"if(a", "if(a"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(str_extend_c(c.in)), c.out) << c.in;
  std::string long_header = "if(" + std::string(300, 'a') + ")x=1;";
  EXPECT_EQ(take(str_extend_c(long_header.c_str())), long_header);
}

TEST(FrontTextPrep, ConditionalRewriting) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a=b;c=d;", "a=b\nc=d\n"},
      {"if(s.z>b){p=u;}else{p=v;}q=p;", "#if(s.z>b)\np=u\n#else\np=v\n#endif\nq=p\n"},
      {"if(a<b)x=1;else y=2;", "#if(a<b)\nx=1\n#else\n y=2\n#endif\n"},
      {"if(a<b)x=1;else{y=2;}", "#if(a<b)\nx=1\n#else\ny=2\n#endif\n"},
      {"f(x){y=x;}", "f(x){y=x\n}"},  // a brace that closes no conditional stays
      {"while(i<4);", "while(i<4)\n"},
      {"gif(a==1)b=2;", "g#if(a==1)\nb=2\n#endif\n"},
  };
  for (const auto& c : cases) {
    Program vp = new_program();
    EXPECT_EQ(take(vp->str_if_else_virg_treatment(c.in)), c.out) << c.in;
    EXPECT_EQ(vp->error_condition, 0) << c.in;
  }
  for (const char* bad : {"if(a)x=1;", "if((a<b)x=1;", "x=2;if(a;b<c){y=1;}"}) {
    Program vp = new_program();
    char* out = vp->str_if_else_virg_treatment(bad);
    EXPECT_NE(out, nullptr);
    free(out);
    EXPECT_EQ(vp->error_condition, 1) << bad;
    EXPECT_EQ(std::string(vp->error_text).substr(0, 3), "if(") << bad;
  }
  Program failed = new_program();
  failed->error_syntax = 1;
  EXPECT_EQ(failed->str_if_else_virg_treatment("a=b;"), nullptr);
}

TEST(FrontTextPrep, CompoundAssignments) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a=b;}", "a=b;"},  // tail without ';' is dropped
      {"};", "};"},
      {"a+=b*c;", "a=a+b*c;"},
      {"a*=1-b.x;", "a=a*(1-b.x);"},
      {"a*=b;", "a=a*b;"},
      {"a/=b+c;", "a=a/(b+c);"},
      {"a-=b-c;", "a=a-(b-c);"},
      {"a+=b-c;", "a=a+b-c;"},
      {"a*=-b;", "a=a*(-b);"},
      {"if(x>0)a+=b;", "if(x>0)a=a+b;"},
      {"if(x>0){a-=b;", "if(x>0){a=a-b;"},
      {"}else{a+=1;", "}else{a=a+1;"},
      {"elsea+=1;", "elsea=a+1;"},
      {"c[-1]-=d;", "c[-1]=c[-1]-d;"},
  };
  for (const auto& c : cases) {
    Program vp = new_program();
    EXPECT_EQ(take(vp->str_parse_addsub(c.in)), c.out) << c.in;
  }
  Program vp = new_program();
  take(vp->str_parse_addsub("if(x>0a+=1;"));
  EXPECT_EQ(vp->error_condition, 1);
}

TEST(FrontTextPrep, FunctionSignature) {
  const char* text = "vec4 shade(vec2 pos , float s )\n{";
  EXPECT_STREQ(getfnname(text, static_cast<int>(strlen(text)) - 1), "shade(vec2pos,floats)");
  EXPECT_STREQ(getfnname("no parens {", 10), "<Unknown space-time>");
  std::string huge = " f(" + std::string(3000, 'a') + ") {";
  EXPECT_EQ(strlen(getfnname(huge.c_str(), static_cast<int>(huge.size()) - 1)), 1023u);
}
