#include <gtest/gtest.h>

#include <thread>

#include "front_fixture.h"

namespace {

// Reads one [RENDER_STATE] body into RS with the given declared textures.
bool read_states(CVertexProgram& vp, const char* body, int* end = nullptr) {
  RS_Reset(&RS);
  int pos = 0;
  bool ok = str_get_RS(body, &pos, &vp);
  if (end) *end = pos;
  return ok;
}

Program with_textures() {
  Program vp = new_program();
  vp->texture_names[0] = strdup("Tex");
  vp->texture_names[1] = strdup("Bump");
  vp->vs_texture_names[0] = strdup("Height");
  vp->texture_count = 2;
  vp->vs_texture_count = 1;
  return vp;
}

}  // namespace

TEST(FrontRenderStates, PairsSetTheirFields) {
  Program vp = with_textures();
  int end = 0;
  const char* body =
      " Blend True\n SrcBlend SrcAlpha\n DstBlend InvSrcAlpha\n Texture[0] Tex\n TextureVS[0] Height\n"
      " TextureCoordinate[0] TexCoo0\n Mip[0] Linear\n MAG[15] POINT\n AlphaRef 0x1F\n ZBias 128\n"
      " AlphaFunc VAR_ref\n Cull CCW\n[SHADER]";
  ASSERT_TRUE(read_states(*vp, body, &end));
  EXPECT_EQ(RS.blend, 508);
  EXPECT_EQ(RS.src_blend, 519);
  EXPECT_EQ(RS.dst_blend, 520);
  EXPECT_EQ(RS.textures[0], vp->texture_names[0]);
  EXPECT_EQ(RS.vs_textures[0], vp->vs_texture_names[0]);
  EXPECT_EQ(RS.tex_coord_index[0], 527);
  EXPECT_EQ(RS.mip_filter[0], 566);
  EXPECT_EQ(RS.mag_filter[15], 572);
  EXPECT_EQ(RS.alpha_ref, 31);
  EXPECT_EQ(RS.zbias, 128);
  EXPECT_EQ(RS.alpha_func, RS_UNKNOWN);
  EXPECT_EQ(RS.cull, 516);
  EXPECT_EQ(RS.zbuffer, RS_UNDEFINED);
  EXPECT_STREQ(body + end, "[SHADER]");
}

// Effects are translated on loader threads too: each thread reads its
// sections into a render state of its own.
TEST(FrontRenderStates, EachThreadReadsIntoItsOwnState) {
  bool ok[2] = {true, true};
  auto reader = [&ok](int t) {
    Program vp = new_program();
    for (int i = 0; i < 300; i++) {
      if (!read_states(*vp, t ? " ZBias 7\n Cull CCW\n" : " Blend True\n ZBias 1\n")) ok[t] = false;
      if (RS.zbias != (t ? 7 : 1) || RS.blend != (t ? RS_UNDEFINED : 508)) ok[t] = false;
    }
  };
  std::thread other(reader, 1);
  reader(0);
  other.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

TEST(FrontRenderStates, BlendDefaultsAndEmptySection) {
  Program vp = new_program();
  ASSERT_TRUE(read_states(*vp, "\n[END]"));
  EXPECT_EQ(RS.blend, RS_UNDEFINED);
  EXPECT_EQ(RS.textures[0], nullptr);

  ASSERT_TRUE(read_states(*vp, "BLEND TRUE"));
  EXPECT_EQ(RS.src_blend, 519);
  EXPECT_EQ(RS.dst_blend, 520);

  ASSERT_TRUE(read_states(*vp, "BLEND TRUE DSTBLEND ONE"));
  EXPECT_EQ(RS.src_blend, 519);
  EXPECT_EQ(RS.dst_blend, 520);

  ASSERT_TRUE(read_states(*vp, "BLEND TRUE SRCBLEND ONE DSTBLEND ONE"));
  EXPECT_EQ(RS.src_blend, 518);
  EXPECT_EQ(RS.dst_blend, 518);
}

TEST(FrontRenderStates, UntakenWordsFailTheSection) {
  struct {
    const char* body;
    const char* kept;
  } cases[] = {
      {"Blend Maybe", "MAYBE"},
      {"Blending True", "BLENDING"},
      {"Texture[0] tex", "tex"},  // names are case-sensitive
      {"Texture[16] Tex", "TEXTURE[16]"},
      {"Texture[0x] Tex", "TEXTURE[0X]"},
      {"TextureVS[0] Tex", "Tex"},
      {"Zfunc", "ZFUNC"},
      {"ZFunc [SHADER]", "ZFUNC"},
      {"AlphaRef 0XG1 Cull Sideways", "0XG1"},
  };
  for (const auto& c : cases) {
    Program vp = with_textures();
    EXPECT_FALSE(read_states(*vp, c.body)) << c.body;
    EXPECT_STREQ(s_tmp_error, c.kept) << c.body;
  }
}

TEST(FrontRenderStates, RecordsArePerTechniqueAndPass) {
  Translated t = translate(
      "[DEFINES]\nTEXTURE Tex;\n[TECHNIQUE]\n[PASS0]\n[RENDER_STATE]\nZBuffer False\n"
      "[PASS1]\n[RENDER_STATE]\nTexture[0] Tex\nCOLOROP[0] MODULATE\n");
  ASSERT_TRUE(t.ok) << t.vp->error_render_state;
  EXPECT_EQ(t.vp->pass_render_states[0][0].zbuffer, 509);
  EXPECT_EQ(t.vp->pass_render_states[0][1].zbuffer, RS_UNDEFINED);
  EXPECT_EQ(t.vp->pass_render_states[0][1].color_op[0], 501);
  EXPECT_STREQ(t.vp->pass_render_states[0][1].textures[0], "Tex");
}

TEST(FrontRenderStates, MetalWritesNoStateLines) {
  Translated t = translate("[TECHNIQUE]\n[RENDER_STATE]\nBlend True\nStencil Increment\n");
  ASSERT_TRUE(t.ok);
  CodeList lines;
  t.vp->compile_render_state(0, 0, &lines);
  EXPECT_EQ(lines.count, 0);
  EXPECT_EQ(RS.blend, 508);  // the record is current
}

TEST(FrontRenderStates, EffectAssignmentsOutsideMetal) {
  Program vp = new_program();
  vpRenderState& rec = vp->pass_render_states[1][2];
  rec.blend = 508;
  rec.src_blend = 519;
  rec.alpha_ref = 0x1F;
  rec.mag_filter[0] = 566;  // flag 0: not written
  rec.render_target = 531;
  rec.stencil = 535;
  rec.zfunc = 535;  // a stencil word has no effect-file name: skipped
  CodeList lines;
  vp->compile_render_state(1, 2, &lines);
  std::vector<std::string> want = {
      "AlphaBlendEnable = True;", "SrcBlend = SrcAlpha;",         "AlphaRef = 0x1F;",
      "StencilRef = 0x1;",        "StencilMask = 0xffffffff;",    "StencilWriteMask = 0xffffffff;",
      "StencilPass = Incr;",      "StencilEnable = False;",       "ShadeMode = Gouraud;",
      "",
  };
  EXPECT_EQ(lines_of(lines), want);

  rec = vpRenderState();
  RS_Reset(&rec);
  rec.render_target = 666;
  lines.Free();
  vp->compile_render_state(1, 2, &lines);
  std::vector<std::string> two_sided = lines_of(lines);
  ASSERT_EQ(two_sided.size(), 19u);
  EXPECT_EQ(two_sided[17], "CullMode = None;\n");
}

TEST(FrontRenderStates, StageOperationsAsPixelStatements) {
  Program vp = new_program();
  vp->statement_mode = 1;
  vpRenderState& rec = vp->pass_render_states[0][0];
  CodeList lines;
  vp->compile_render_state_pixelshader(0, 0, &lines);
  EXPECT_EQ(lines_of(lines), std::vector<std::string>{"r0 = float4(1.0f,1.0f,1.0f,1.0f);"});

  char tex[] = "Tex";
  rec.textures[0] = rec.textures[2] = tex;
  rec.color_op[0] = 501;
  rec.color_arg1[0] = 510;
  rec.color_arg2[0] = 511;
  rec.alpha_op[0] = 504;
  rec.color_op[2] = 503;  // stage 1 unset, stage 2 set
  rec.color_arg1[2] = 513;
  rec.color_arg2[2] = 510;
  lines.Free();
  EXPECT_TRUE(vp->compile_render_state_pixelshader(0, 0, &lines));
  std::vector<std::string> want = {
      "r1 = float4(Tex.sample(texsampler0, pixel.t0.xy));",
      "r2 = pixel.v0;",
      "r0.xyz = r1.xyz * r2.xyz;",
      "r0.w = 1.0;",
      "r1 = r0;",
      "r2 = float4(Tex.sample(texsampler0, pixel.t2.xy));",
      "r3 = r1 - float4(0.5f,0.5f,0.5f,0.0);",
      "r4 = r2 - float4(0.5f,0.5f,0.5f,0.0);",
      "r0.x = 2.0 * dot(r3.xyz,r4.xyz);",
      "r0.xyz = r0.xxx;",
  };
  EXPECT_EQ(lines_of(lines), want);

  // A stage that samples without a bound texture cannot give valid text.
  rec.textures[0] = nullptr;
  lines.Free();
  EXPECT_FALSE(vp->compile_render_state_pixelshader(0, 0, &lines));
  EXPECT_EQ(vp->error_syntax, 1);
}
