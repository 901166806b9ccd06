#include <gtest/gtest.h>

#include "front_fixture.h"

namespace {

Translated defines(const std::string& body, unsigned int flags = kMetalFlags) {
  return translate("[DEFINES]\n" + body + "\n[TECHNIQUE]\n", flags);
}

}  // namespace

TEST(FrontDeclarations, SlotsFollowDeclarationOrder) {
  Translated t = defines("matrix A;\nVECTOR b;\nMATRIX C[3];\nDWORD n;\nVECTOR v[2];");
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  CVertexProgram& vp = *t.vp;
  EXPECT_STREQ(vp.vs_constant_names[0], "A");
  EXPECT_STREQ(vp.vs_constant_names[4], "b");
  EXPECT_STREQ(vp.vs_constant_names[5], "C");
  EXPECT_EQ(vp.vs_constant_types[5], 1 + 3 * 65536);
  EXPECT_EQ(vp.vs_constant_names[6], nullptr);
  EXPECT_STREQ(vp.vs_constant_names[17], "n");
  EXPECT_EQ(vp.vs_constant_types[17], VP_TYPE_DWORD);
  EXPECT_STREQ(vp.vs_constant_names[18], "v");
  EXPECT_EQ(vp.vs_constant_types[18], 2 + 2 * 65536);
  EXPECT_STREQ(vp.vs_constant_names[20], "trigo_mod");
  ASSERT_TRUE(vp.is_constant("C"));
  EXPECT_EQ(vp.found_slot, 5);
  EXPECT_EQ(vp.found_length, 4);
  std::vector<std::string> lines = lines_of(vp.output_lines);
  std::vector<std::string> head(lines.begin(), lines.begin() + 5);
  EXPECT_EQ(head, (std::vector<std::string>{"MATRIX A;", "VECTOR b;", "MATRIX C;", "DWORD n;", "VECTOR v;"}));
}

TEST(FrontDeclarations, CarriageReturnLineEnds) {
  Translated t = translate("[DEFINES]\r\nTEXTURE\r\n Tex;\r\nMATRIX M;\r\n[TECHNIQUE]\r\n[PASS0]\r\n");
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  EXPECT_STREQ(t.vp->texture_names[0], "Tex");
  EXPECT_STREQ(t.vp->vs_constant_names[0], "M");
  EXPECT_EQ(t.vp->get_pass_count(), 1);
}

TEST(FrontDeclarations, MatrixArraysAreClamped) {
  Translated t = defines("MATRIX M[300];");
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.vp->vs_constant_types[0], 1 + 192 * 65536);
  EXPECT_STREQ(t.vp->vs_constant_names[768], "trigo_mod");
}

TEST(FrontDeclarations, ConstantValues) {
  Translated t = defines(
      "CONST c = 1, 2;\nCONST c = 3,4,5,6;\nPSCONST p = 1,2,3,4;\nPSCONST p = -1,0,0,0;\n"
      "PSMATRIX m = 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;\nPSVECTOR pv;\nPSVECTOR skipped[2];\n"
      "TEXTURE Tex;\nTEXTUREVS Height;");
  ASSERT_TRUE(t.ok) << t.vp->error_text;
  CVertexProgram& vp = *t.vp;
  // The value goes to the first slot of a vertex name: the second is a parameter.
  EXPECT_STREQ(vp.vs_constant_values[0], "3.00000000,4.00000000,5.00000000,6.00000000");
  EXPECT_STREQ(vp.vs_constant_names[1], "c");
  EXPECT_EQ(vp.vs_constant_values[1], nullptr);
  EXPECT_FLOAT_EQ(vp.vs_constant_floats[0][3], 6.0f);
  // Pixel constants: each value goes to the last entry of the name so far.
  EXPECT_STREQ(vp.ps_constant_values[0], "1.00000000,2.00000000,3.00000000,4.00000000");
  EXPECT_STREQ(vp.ps_constant_values[1], "-1.00000000,0.00000000,0.00000000,0.00000000");
  EXPECT_EQ(vp.ps_constant_kinds[2], 4);
  EXPECT_STREQ(vp.ps_constant_values[2],
               "float4(1.00000000,0.00000000,0.00000000,0.00000000),float4(0.00000000,1.00000000,0.00000000,"
               "0.00000000),float4(0.00000000,0.00000000,1.00000000,0.00000000),float4(0.00000000,0.00000000,"
               "0.00000000,1.00000000)");
  EXPECT_FLOAT_EQ(vp.ps_matrix_floats[2][15], 1.0f);
  EXPECT_EQ(vp.ps_vector_count, 1);
  EXPECT_STREQ(vp.ps_vector_names[0], "pv");
  EXPECT_STREQ(vp.texture_names[0], "Tex");
  EXPECT_STREQ(vp.vs_texture_names[0], "Height");
}

TEST(FrontDeclarations, FloatSuffixFlag) {
  Translated t = defines("CONST c = 1,2;\nPSMATRIX m = 1;", 0x2 | 0x40000);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.vp->target_family, TARGET_D3D);
  EXPECT_STREQ(t.vp->vs_constant_values[0], "1.00000000f,2.00000000f,0.00000000f,0.00000000f");
  EXPECT_STREQ(t.vp->vs_constant_values[1], "3.14159274f,0.15915494f,6.28318548f,4.71238899f");
  EXPECT_EQ(std::string(t.vp->ps_constant_values[0]).substr(0, 24), "1.00000000f,0.00000000f,");
  EXPECT_STREQ(t.vp->ps_constant_names[1], "zerocinq");
  EXPECT_STREQ(t.vp->ps_constant_values[1], "0.5f,0.5f,0.5f,0.0f");
}

TEST(FrontDeclarations, ErrorsStopTheTranslation) {
  struct {
    std::string body;
    const char* at;
    const char* why;
  } cases[] = {
      {"CONST c = 1e3;", "c=1e3", "bad constant value"},
      {"PSCONST p-q = 1;", "p-q=1", "bad constant value"},
      {"MATRIX M[4;", "M[4", "array without ']'"},
      {"VECTOR v[x];", "v[x]", "bad array size"},
      {"VECTOR v[3000];", "v", "too many vertex constants"},
      {"MATRIX M", "MATRIX", "declaration without ';'"},
      {"VECTOR " + std::string(300, 'v') + ";", "VECTOR", "declaration longer than 256 characters"},
      {"VECTOR ;", "VECTOR", "declaration without a name"},
  };
  for (const auto& c : cases) {
    Translated t = defines(c.body);
    EXPECT_FALSE(t.ok) << c.body;
    EXPECT_EQ(t.vp->error_syntax, 1) << c.body;
    EXPECT_STREQ(t.vp->error_text, c.at) << c.body;
    EXPECT_STREQ(t.vp->error_unknown_name, c.why) << c.body;
  }
}

// Every table refuses the entry past its capacity with an error record.
TEST(FrontDeclarations, CapacitiesAreChecked) {
  auto repeat = [](const char* fmt, int n) {
    std::string out;
    char buf[64];
    for (int i = 0; i < n; i++) {
      snprintf(buf, sizeof buf, fmt, i);
      out += buf;
    }
    return out;
  };
  struct {
    const char* name;
    std::string body;
    const char* why;
  } cases[] = {
      {"vertex slots", repeat("VECTOR v%d;\n", 2049), "too many vertex constants"},
      {"trigo past the slots", repeat("VECTOR v%d;\n", 2046), "too many vertex constants"},
      {"pixel constants", repeat("PSCONST p%d = 1;\n", 2049), "too many pixel constants"},
      {"pixel vectors", repeat("PSVECTOR p%d;\n", 2049), "too many pixel vectors"},
      {"textures", repeat("TEXTURE t%d;\n", 17), "more than 16 textures"},
      {"vertex textures", repeat("TEXTUREVS t%d;\n", 17), "more than 16 textures"},
  };
  for (const auto& c : cases) {
    Translated t = defines(c.body);
    EXPECT_FALSE(t.ok) << c.name;
    EXPECT_STREQ(t.vp->error_unknown_name, c.why) << c.name;
  }
  Translated fits = defines(repeat("VECTOR v%d;\n", 2043));
  EXPECT_TRUE(fits.ok) << fits.vp->error_text;
}

TEST(FrontBuiltins, PixelVectorsAndSamplingHelpers) {
  const char* base =
      "[DEFINES]\nTEXTURE Tex;\nTEXTURE Two;\n[TECHNIQUE] TILED\n[PASS0]\n[RENDER_STATE]\n"
      "Texture[0] Tex\nTexture[1] Two\nAlphaRef VAR_REF\n";
  struct {
    int level0, level1;
    std::vector<std::string> vectors;
  } cases[] = {
      {0, 0, {"REFALPHA", "SIZEDESTZ"}},
      {1, 0, {"REFALPHA", "SIZEDESTZ", "SIZEDEST0"}},
      {0, 1, {"REFALPHA", "SIZEDESTZ", "SIZEDEST1"}},
  };
  for (const auto& c : cases) {
    Program vp = new_program();
    vp->fsr_level0 = c.level0;
    vp->fsr_level1 = c.level1;
    ASSERT_TRUE(vp->read_shader(base, kMetalFlags)) << vp->error_text << vp->error_unknown_name;
    std::vector<std::string> got(vp->ps_vector_names, vp->ps_vector_names + vp->ps_vector_count);
    EXPECT_EQ(got, c.vectors);
    EXPECT_EQ(vp->refalpha, -666);
    EXPECT_EQ(vp->size_dest_z, 1);
    EXPECT_EQ(vp->size_dest0, c.level0);
    EXPECT_EQ(vp->size_dest1, c.level1);
    EXPECT_STREQ(vp->fsr_source0, "Tex");
    EXPECT_STREQ(vp->fsr_source1, "Two");
  }
  // A last pass tag other than [PASS0] skips the built-in vectors.
  Translated later = translate(std::string(base) + "[PASS1]\n");
  EXPECT_EQ(later.vp->ps_vector_count, 0);
}

TEST(FrontNames, ConstantTablesAndLookups) {
  Program vp = new_program();
  EXPECT_EQ(vp->new_constant("M", VP_TYPE_MATRIX), 4);
  EXPECT_EQ(vp->new_constant("v", VP_TYPE_VECTOR), 1);
  EXPECT_EQ(vp->new_constant("N", VP_TYPE_MATRIX), 4);
  EXPECT_EQ(vp->vs_constant_slots, 9);
  ASSERT_TRUE(vp->is_constant("N"));
  EXPECT_EQ(vp->found_slot, 5);
  EXPECT_EQ(vp->new_constant_register(), 5);
  EXPECT_EQ(vp->vs_constant_end, 9);
  EXPECT_EQ(vp->is_constant("missing"), nullptr);
  EXPECT_EQ(vp->found_slot, 5);  // a failed lookup keeps the current constant

  EXPECT_EQ(vp->new_ps_constant("p"), 0);
  EXPECT_EQ(vp->new_ps_matrix("p"), 1);
  EXPECT_TRUE(vp->is_ps_constant("p"));
  EXPECT_EQ(vp->found_slot, 1);
  EXPECT_EQ(vp->found_length, 1);
  EXPECT_EQ(vp->set_translate_ps_matrix("p", strdup("m")), 1);
  EXPECT_EQ(vp->found_length, 4);
  EXPECT_EQ(vp->new_ps_constant_register(), 1);
  EXPECT_EQ(vp->ps_constant_end, 2);

  EXPECT_EQ(vp->new_psvector("a"), 0);
  EXPECT_EQ(vp->new_psvector("a"), 1);
  EXPECT_EQ(vp->is_psvector("a"), 0);
  EXPECT_EQ(vp->is_psvector("b"), -1);
}

TEST(FrontNames, StageTablesAndWriteOnlyOperands) {
  Program vp = new_program();
  vp->model3 = 1;
  vp->new_input_register("iPos", "i.pos");
  vp->new_input_register("iPos", "i.position");
  EXPECT_STREQ(vp->is_input("iPos"), "i.position");
  vp->new_output_register("oPos", "o.pos");
  vp->new_output2_register("Out", "o.Out");
  EXPECT_STREQ(vp->is_output("oPos"), "o.pos");
  EXPECT_EQ(vp->is_output("Out"), nullptr);
  EXPECT_TRUE(vp->register_writeonly("-oPos.xyz"));
  EXPECT_TRUE(vp->register_writeonly("1-oPos"));
  EXPECT_FALSE(vp->register_writeonly("oPos[a].x"));
  vp->in_function = 1;
  EXPECT_STREQ(vp->is_output("Out"), "o.Out");
  EXPECT_EQ(vp->pixel_output_written, 1);
  for (int i = 1; i < VP_STAGE_PAIRS; i++) vp->new_output_register("o", "t");
  EXPECT_EQ(vp->error_syntax, 0);
  EXPECT_EQ(vp->new_output_register("extra", "t"), -1);
  EXPECT_EQ(vp->error_syntax, 1);
}

TEST(FrontNames, TemporaryRegisters) {
  Program vp = new_program();
  vp->reserved_registers[0] = 1;
  vp->busy_registers[1] = 1;
  EXPECT_EQ(vp->new_temp_register(), 2);
  EXPECT_EQ(vp->used_registers[2], 1);
  vp->close_temp_register();
  EXPECT_EQ(vp->new_temp_register(), 1);
  vp->close_temp_register();
  vp->busy_registers[1] = 666;
  EXPECT_EQ(vp->new_temp_register(), 2);

  for (int n = 0; n < VP_REGISTERS; n++) vp->busy_registers[n] = 1;
  int used[VP_REGISTERS];
  memcpy(used, vp->used_registers, sizeof used);
  EXPECT_EQ(vp->new_temp_register(), -1);
  EXPECT_EQ(memcmp(used, vp->used_registers, sizeof used), 0);
  EXPECT_EQ(vp->error_syntax, 1);
  EXPECT_STREQ(vp->error_unknown_name, "no free temporary register");
}

TEST(FrontNames, TranslateFindsTheLastRecord) {
  Program vp = new_program();
  ShaderSymbol s = {};
  strcpy(s.translated, "r5");
  vp->variables.Add(s);
  strcpy(s.translated, "Tex");
  s.kind = 1;
  vp->variables.Add(s);
  s.kind = 2;
  vp->variables.Add(s);
  EXPECT_EQ(vp->Translate("r5"), vp->blank_symbol);
  ASSERT_NE(vp->Translate("Tex"), nullptr);
  EXPECT_EQ(vp->Translate("Tex")->kind, 2);
  EXPECT_EQ(vp->variables.cursor, nullptr);
  EXPECT_EQ(vp->Translate("none"), nullptr);
}

TEST(FrontCodeLines, TerminationAndCounting) {
  Program vp = new_program();
  CodeList list;
  vp->AddInst(&list, "a = b * c");
  vp->statement_mode = 1;
  vp->AddInst(&list, "a = b * c");
  vp->AddInst2(&list, "if (a < 0.333f)");
  vp->target_family = TARGET_GL;
  vp->AddInst(&list, "}");
  vp->AddInst(&list, "else {");
  vp->AddInst(&list, "x = y");
  EXPECT_EQ(lines_of(list), (std::vector<std::string>{"a = b * c", "a = b * c;", "if (a < 0.333f)", "}",
                                                       "else {", "x = y;"}));
  EXPECT_EQ(list.first->data.text, std::string("a = b * c"));
  EXPECT_EQ(list.count, 6);

  vp->pixel_alu_count = 0;
  vp->AddInst2(&list, "texld r0");
  EXPECT_EQ(vp->pixel_alu_count, 0);
  vp->pixel_stage = 1;
  vp->AddInst2(&list, "texld r0");
  vp->AddInst00(&list, "");
  vp->AddInstF(&list, "%s = %s", "r0", "r1");
  EXPECT_EQ(vp->pixel_alu_count, 2);
}

TEST(FrontCodeLines, LongLinesAreRefused) {
  Program vp = new_program();
  vp->statement_mode = 1;
  CodeList list;
  std::string fits(254, 'a');
  vp->AddInst(&list, fits.c_str());
  EXPECT_EQ(list.last->data.text, fits + ";");
  vp->AddInst2(&list, (fits + "b").c_str());
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(vp->error_syntax, 0);

  vp->AddInst(&list, (fits + "b").c_str());  // 256 with ';'
  vp->AddInstF(&list, "%s%s", fits.c_str(), "xy");
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(vp->error_syntax, 1);
  EXPECT_STREQ(vp->error_unknown_name, "output line too long");
}

TEST(FrontTunables, SharpnessAndBumpTexts) {
  FSRCASSampleSharp(0.5f);
  SampleBumpy(0.5f);
  EXPECT_STREQ(valueFSRRCASSample, "0.50000000f");
  EXPECT_STREQ(value_bumpy_str, "0.50000000");
  FSRCASSampleSharp(555.0f);
  EXPECT_STREQ(valueFSRRCASSample, "555.00000000f");
  FSRCASSampleSharp(555.5f);
  SampleBumpy(666.0f);
  EXPECT_STREQ(valueFSRRCASSample, "0.0025f");
  EXPECT_STREQ(value_bumpy_str, "0.2");
  SampleBumpy(-1e30f);
  EXPECT_LT(strlen(value_bumpy_str), 32u);
  // An empty text takes its default when a translation starts.
  value_bumpy_str[0] = 0;
  translate("[TECHNIQUE]\n");
  EXPECT_STREQ(value_bumpy_str, "0.2");
}
