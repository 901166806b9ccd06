#include <gtest/gtest.h>

#include "front_fixture.h"

namespace {

const char* kBasicEffect =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
    "\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n\t[SHADER]\n\t\tOut = Diffuse;\n"
    "[END]\n\n";

}  // namespace

TEST(FrontDriver, BasicEffectDeclaresAndOpensTheTechnique) {
  Translated t = translate(kBasicEffect);
  ASSERT_TRUE(t.ok) << t.vp->error_text << " " << t.vp->error_unknown_name;
  CVertexProgram& vp = *t.vp;
  EXPECT_EQ(vp.translated, 1);
  EXPECT_EQ(vp.get_pass_count(), 1);
  EXPECT_EQ(vp.vertex_format, VF_XYZ | VF_DIFFUSE);
  EXPECT_EQ(vp.target_family, TARGET_D3D);
  EXPECT_EQ(vp.metal_output, 1);
  EXPECT_EQ(vp.force_model3, 1);
  EXPECT_EQ(vp.model3, 1);
  EXPECT_EQ(vp.extended_registers, 1);
  EXPECT_STREQ(vp.discard_statement, "discard_fragment()");
  EXPECT_STREQ(RIF, "r31");
  EXPECT_STREQ(vp.vs_constant_names[0], "MODEL");
  EXPECT_EQ(vp.vs_constant_types[0], VP_TYPE_MATRIX);
  // The trigonometric constants follow the effect's own declarations.
  const char* trigo[] = {"trigo_mod", "trigo_cst", "trigo_cst2", "trigo_cst3", "trigo_cst4"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(vp.vs_constant_names[4 + i], trigo[i]);
  EXPECT_STREQ(vp.vs_constant_values[4], "3.14159274,0.15915494,6.28318548,4.71238899");
  EXPECT_STREQ(vp.vs_constant_values[5], "0.00000000,1.57079637,1.00000000,3.14159274");
  EXPECT_STREQ(vp.vs_constant_values[6], "0.16666667,0.00833333,0.00019841,0.50000000");
  EXPECT_STREQ(vp.vs_constant_values[7], "0.33333334,0.13333334,0.05396825,0.10000000");
  EXPECT_STREQ(vp.vs_constant_values[8], "-0.33333334,0.20000000,-0.14285715,0.25000000");
  EXPECT_FLOAT_EQ(vp.vs_constant_floats[4][2], 6.28318548f);
  // The technique block opens after the effect declarations and closes last.
  std::vector<std::string> lines = lines_of(vp.output_lines);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"MATRIX MODEL;", "", "TECHNIQUE T0", "{"}));
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"}", ""}));
  // The section texts live only while the passes compile.
  for (auto& technique : vp.section_texts)
    for (auto& pass : technique)
      for (char* s : pass) EXPECT_EQ(s, nullptr);
}

TEST(FrontDriver, EffectWithoutTechniqueHasNoPass) {
  Translated t = translate("[DEFINES]\nVECTOR v;\n[SHADER]\nOut = v;\n");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.vp->get_pass_count(), 0);
  std::vector<std::string> lines = lines_of(t.vp->output_lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "TECHNIQUE T0"), 0);
  EXPECT_EQ(t.vp->vertex_format, 0x4c);  // [DEFINES] without a vertex format
}

TEST(FrontDriver, PassesTagsAndTechniques) {
  struct Case {
    const char* name;
    std::string text;
    int passes;
  } cases[] = {
      {"pass1 gives two passes", "[TECHNIQUE]\n[PASS1]\n[SHADER]\nOut = Diffuse;\n", 2},
      {"mixed-case tags", "[Technique]\n[pass2]\n[shader]\nOut = Diffuse;\n[end]\n", 3},
      {"end changes nothing", "[TECHNIQUE]\n[END]\n[PASS1]\n[SHADER]\nOut = Diffuse;\n", 2},
      {"sections before the technique", "[PASS3]\n[TECHNIQUE]\n[SHADER]\nOut = Diffuse;\n", 4},
      {"only the first technique counts", "[TECHNIQUE]\n[PASS0]\n[TECHNIQUE]\n[PASS3]\n", 1},
  };
  for (const Case& c : cases) {
    Translated t = translate(c.text);
    EXPECT_TRUE(t.ok) << c.name << ": " << t.vp->error_text;
    EXPECT_EQ(t.vp->get_pass_count(), c.passes) << c.name;
    EXPECT_EQ(t.vp->selected_technique, 0) << c.name;
  }
}

TEST(FrontDriver, CapabilityWords) {
  Translated t = translate("[TECHNIQUE] POINTS TILED FSR SHADERS MODEL3NOFLOW VERSION300 DEPTH\n[PASS0]\n");
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  CVertexProgram& vp = *t.vp;
  EXPECT_EQ(vp.point_size_output, 1);
  EXPECT_EQ(vp.tiled, 1);
  EXPECT_EQ(vp.fsr, 1);
  EXPECT_EQ(vp.depth_output, 1);
  EXPECT_EQ(vp.shaders_technique, 1);
  // Under the Metal flags the pre-scan reads only DEPTH.
  EXPECT_EQ(vp.version300, 0);
  EXPECT_EQ(vp.flow_control, 1);

  // The pre-scan finds only the upper-case tag ending the word.
  EXPECT_EQ(translate("[technique] DEPTH\n").vp->depth_output, 0);
  EXPECT_EQ(translate("[TECHNIQUE]\r DEPTH\n").vp->depth_output, 0);

  // Without the Metal flags the pre-scan reads every word.
  Translated hl = translate("[TECHNIQUE] MODEL3NOFLOW VERSION300\n[PASS0]\n", 0x42000);
  EXPECT_EQ(hl.vp->flow_control, 0);
  EXPECT_EQ(hl.vp->version300, 1);
  EXPECT_EQ(hl.vp->metal_output, 0);
  EXPECT_STREQ(hl.vp->discard_statement, "discard");
}

TEST(FrontDriver, TechniqueChoiceFollowsTheFlags) {
  const char* text = "[TECHNIQUE] MULTITEXTURE\n[PASS0]\n[TECHNIQUE] DOT3\n[PASS1]\n[TECHNIQUE]\n[PASS2]\n";
  struct Case {
    unsigned int flags;
    int technique;
    int passes;
  } cases[] = {
      {0x800 | 0x1000, 0, 1},  // both marks acceptable: the first wins
      {0x1000, 1, 2},          // MULTITEXTURE refused
      {0, 2, 3},               // plain technique only
      {0x1000000, 0, 0},       // forced model-3 marks need bit 18: nothing qualifies
  };
  for (const Case& c : cases) {
    Translated t = translate(text, c.flags);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.vp->get_pass_count(), c.passes) << std::hex << c.flags;
    if (c.passes) {
      EXPECT_EQ(t.vp->selected_technique, c.technique) << std::hex << c.flags;
    }
  }
}

TEST(FrontDriver, VertexFormatWords) {
  Translated t = translate("[VERTEXFORMAT] xyz Normal TEX0 TEX3 IMPOSTOR BLEND MORPH junk\n[TECHNIQUE]\n");
  EXPECT_EQ(t.vp->vertex_format, 0x4 | 0x8 | 0x40 | 0x200 | 0x80 | 0x100 | 0x8000 | 0x20000);
  EXPECT_EQ(t.vp->skinning, 1);
  EXPECT_EQ(t.vp->morphing, 1);
}

// Every failure of the driver leaves the record the caller reports from, and
// the statement or word at fault is found on its line of the effect text.
TEST(FrontDriver, ErrorsNameTheirTextAndLine) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t CVertexProgram::*flag;
    const char* at;   // error_text, or error_render_state for render states
    int line;         // 0-based line of the fault
  } cases[] = {
      {"unknown tag", "[TECHNIQUE]\n[PASS0]\n[Shaders]\n", &CVertexProgram::error_syntax, "[SHADERS]", 2},
      {"unknown declaration", "[DEFINES]\nMATRIX M;\nmatrx N;\n", &CVertexProgram::error_syntax, "MATRX", 2},
      {"bad constant", "[DEFINES]\nCONST c = 1.0f, 2;\n", &CVertexProgram::error_syntax, "c=1.0f,2", 1},
      {"malformed call", "[POSITION]\nGetPosition();\n", &CVertexProgram::error_syntax,
       "Illegal call of function.", -1},
      {"bad condition", "[TECHNIQUE]\n[SHADER]\nr0 = c;\nif (r0.x) discard;\n", &CVertexProgram::error_condition,
       "if(r0.x)", 3},
      {"render state", "[TECHNIQUE]\n[RENDER_STATE]\nBlend True\nZFunc Sideways\n",
       &CVertexProgram::error_render_states, nullptr, -1},
      {"long statement", "[TECHNIQUE]\n[SHADER]\nr0 = " + std::string(260, 'a') + ";\n",
       &CVertexProgram::error_syntax, nullptr, 2},
      {"five techniques", "[TECHNIQUE]\n[TECHNIQUE]\n[TECHNIQUE]\n[TECHNIQUE]\n[TECHNIQUE]\n",
       &CVertexProgram::error_syntax, "[TECHNIQUE]", 0},
  };
  for (const Case& c : cases) {
    Translated t = translate(c.text);
    EXPECT_FALSE(t.ok) << c.name;
    EXPECT_EQ(t.vp->translated, 0) << c.name;
    EXPECT_EQ((*t.vp).*c.flag, 1) << c.name;
    if (c.at) {
      EXPECT_STREQ(t.vp->error_text, c.at) << c.name;
    }
    if (c.line >= 0) {
      EXPECT_EQ(line_of(c.text, t.vp->error_text), c.line) << c.name;
    }
  }
  Translated rs = translate(cases[5].text);
  EXPECT_STREQ(rs.vp->error_render_state, "SIDEWAYS");
}

TEST(FrontDriver, ResetRestoresAFreshObject) {
  Translated t = translate("[DEFINES]\nMATRIX M;\nTEXTURE tex;\n[TECHNIQUE]\n[PASS1]\n[Bad]\n");
  ASSERT_FALSE(t.ok);
  t.vp->reset();
  EXPECT_EQ(t.vp->error_syntax, 0);
  EXPECT_EQ(t.vp->error_text[0], 0);
  EXPECT_EQ(t.vp->vs_constant_slots, 0);
  EXPECT_EQ(t.vp->vs_constant_names[0], nullptr);
  EXPECT_EQ(t.vp->texture_count, 0);
  EXPECT_EQ(t.vp->mesh_kind, -1);
  EXPECT_EQ(t.vp->pass_count, 0);
  EXPECT_EQ(t.vp->pass_render_states[0][0].blend, RS_UNDEFINED);
  EXPECT_TRUE(t.vp->read_shader(kBasicEffect, kMetalFlags));
}

TEST(FrontDriver, IsValueCoef) {
  struct Case {
    const char* defines;
    uint8_t want;
  } cases[] = {
      {"VECTOR value_coef;", 1},
      {"VECTOR value_coef;\nVECTOR Range;", 0},
      {"PSVECTOR Range;\nVECTOR value_coef;", 0},
      {"CONST value_coef = 1,2,3,4;", 0},  // a constant, not a parameter
      {"PSVECTOR value_coef;", 1},
      {"VECTOR other;", 0},
  };
  for (const auto& c : cases) {
    Translated t = translate(std::string("[DEFINES]\n") + c.defines + "\n");
    ASSERT_TRUE(t.ok) << c.defines;
    EXPECT_EQ(t.vp->isValueCoef(), c.want) << c.defines;
  }
}

// The scan keeps each prepared section under its technique and pass; a later
// section of the same kind replaces the earlier one.
TEST(FrontDriver, SectionsAreKeptPerTechniqueAndPass) {
  const char* text =
      "[POSITION]\na = 1;\n[TECHNIQUE]\n[PASS1]\n[DIFFUSE]\nb = 2;\n[SPECULAR]\nc = 3;\n"
      "[MAPPING0]\nd0 = 0;\n[MAPPING1]\nd1 = 1;\n[MAPPING2]\nd2 = 2;\n[MAPPING3]\nd3 = 3;\n"
      "[MAPPING4]\nd4 = 4;\n[MAPPING5]\nd5 = 5;\n[MAPPING6]\nd6 = 6;\n[MAPPING7]\nd7 = 7;\n"
      "[SHADER]\ns = 1;\n[SHADER]\ns = 2;\n[FUNCTIONS]\nf(float a)\n{\n a;\n};\n"
      "[PSFUNCTIONS]\ng(float b)\n{\n b;\n};\n[TECHNIQUE]\n[PASS3]\n[SHADER]\nt = 1;\n";
  Program vp = new_program();
  ScanState st;
  st.text = text;
  ASSERT_TRUE(vp->scan_sections(st)) << vp->error_text;
  EXPECT_EQ(st.technique_count, 2);
  EXPECT_EQ(st.passes[0], 2);
  EXPECT_EQ(st.passes[1], 4);
  auto kept = [&](int t, int p, int kind) {
    const char* s = vp->section_texts[t][p][kind];
    return std::string(s ? s : "<none>");
  };
  EXPECT_EQ(kept(0, 0, SECTION_POSITION), "a=1\n");
  EXPECT_EQ(kept(0, 1, SECTION_DIFFUSE), "b=2\n");
  EXPECT_EQ(kept(0, 1, SECTION_SPECULAR), "c=3\n");
  for (int m = 0; m < 8; m++)
    EXPECT_EQ(kept(0, 1, SECTION_MAPPING0 + m), "d" + std::to_string(m) + "=" + std::to_string(m) + "\n");
  EXPECT_EQ(kept(0, 1, SECTION_SHADER), "s=2\n");
  EXPECT_NE(kept(0, 1, SECTION_FUNCTIONS), "<none>");
  EXPECT_NE(kept(0, 1, SECTION_PSFUNCTIONS), "<none>");
  EXPECT_EQ(kept(1, 3, SECTION_SHADER), "t=1\n");
  EXPECT_EQ(kept(0, 0, SECTION_SHADER), "<none>");
  vp->release_sections();
}
