// The same effects drawn through the live road (the Metal text converted and
// drawn by the GPU back end) and through the translator's OpenGL-family
// programs on a compatibility context of Mesa's: the pixels agree within
// one step per channel.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/render/shader/gl/compat_context.h"
#include "tests/render/shader/gl/translated_effect.h"

namespace {

constexpr unsigned kGLFamily = 0x1 | 0x800 | 0x1000 | 0x2000 | 0x40000;

// 2 x 2 texels, all different (top row first).
const uint8_t kTexels[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};

std::string effect_text(const std::string& shader) {
  return "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tPSVECTOR A;\n\tPSVECTOR B;\n\tTEXTURE Base;\n"
         "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n\t[MAPPING0]\n\t\toTexture0 = iTexture0;\n\t[SHADER]\n" +
         shader + "\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n\t\tTEXTURE[1] Base\n[END]\n";
}

std::string take_text(char* text) {
  std::string s = text ? text : "";
  free(text);
  return s;
}

class RoadCompare : public GLTest {};

TEST_F(RoadCompare, DiffuseAndLightmapEffectsDrawAlike) {
  const V4 a = {0.25f, 0.5f, 0.75f, 1.0f}, b = {0.9f, 0.1f, 0.4f, 0.6f};
  const char* const shaders[] = {
      "\t\tOut = sample(0,Tex0);\n",
      "\t\tc = sample(0,Tex0);\n\t\tOut = c * A;\n",
      "\t\tc = sample(0,Tex0);\n\t\tl = sample(1,Tex0);\n\t\tOut = c * l;\n\t\tOut.w = c.w;\n",
      "\t\tc = sample(0,Tex0);\n\t\tOut = c * A + B;\n",
      "\t\tc = sample(0,Tex0);\n\t\tOut = mix(A,B,c);\n",
      "\t\tOut = A * B;\n\t\tOut.w = 1.0;\n",
      // The bump family's pixel code: two signed texels dotted, the lit texel
      // scaled by the dot product.
      ("\t\tt.xy = frac(Tex0.xy);\n\t\tc = sample(0,t.xy);\n\t\tl = sample(1,Tex0);\n\t\tv = vec4(0.9,0.1,0.9,1.0);\n"
      "\t\tb = sample(0,t.xy);\n\t\tb = b + B;\n\t\tb = b * 2.0;\n\t\tb = b - 1.0;\n\t\tv = v * 2.0;\n\t\tv = v - 1.0;\n"
      "\t\tk = b | v;\n\t\tc.xyz = c.xyz * l.xyz;\n\t\tc.xyz = c.xyz * k.x;\n\t\tc.xyz = c.xyz * 2.0;\n"
      "\t\tOut = c;\n"),
      // Intrinsics of the vector, clamping and component-wise families.
      ("\t\tc = sample(0,Tex0);\n\t\tk = dotbx2(c,A);\n\t\tn = normalize(B);\n\t\tOut = saturate(k * n + A);\n"
      "\t\tOut.w = fract(A.x * 7.0);\n"),
      "\t\tk.x = rsq(A.y);\n\t\tm = mod(B * 3.0,A);\n\t\tOut = mix(m,A,B) * 0.5;\n\t\tOut.w = k.x * 0.5;\n",
  };
  const int live_texture = MTLAddTexture(&kTexels[0][0], 2, 2);
  for (const char* shader : shaders) {
    SCOPED_TRACE(shader);
    const std::string text = effect_text(shader);
    // The live road.
    TranslatedEffect live;
    std::string error;
    ASSERT_TRUE(live.translate(text, error)) << error;
    ValueDraw draw;
    ASSERT_TRUE(draw.attach(live.effect, error)) << error << live.effect.text;
    live.texture("Base", live_texture);
    set_vector(live.effect, "A", a);
    set_vector(live.effect, "B", b);
    RGBA want = draw.draw(0.0f);
    draw.release_program();
    EXPECT_GT(want.r + want.g + want.b, 0) << "the live road drew nothing";

    // The OpenGL family.
    CVertexProgram* vp = new CVertexProgram();
    vp->reset(-1);
    ASSERT_TRUE(vp->read_shader(text.c_str(), kGLFamily)) << vp->error_text;
    const std::string vert = "#version 120\n" + take_text(vp->get_string_vsh(0));
    const std::string frag = "#version 120\n" + take_text(vp->get_string_psh(0));
    vp->Free();
    delete vp;
    std::vector<uint8_t> px;
    {
      CompatContext gl;
      if (!gl.open()) QOR_SKIP_OR_FAIL("no compatibility-profile context from Mesa");
      std::string log;
      GLuint program = gl.program(vert, frag, log);
      ASSERT_NE(program, 0u) << log << vert << frag;
      GLuint tex = gl.texture(&kTexels[0][0], 2, 2, true);
      gl.UseProgram(program);
      gl.Uniform4fv(gl.GetUniformLocation(program, "A"), 1, a.data());
      gl.Uniform4fv(gl.GetUniformLocation(program, "B"), 1, b.data());
      gl.ActiveTexture(GL_TEXTURE0);
      gl.BindTexture(GL_TEXTURE_2D, tex);
      gl.Uniform1i(gl.GetUniformLocation(program, "Base"), 0);
      // ValueDraw's triangle: over the whole target, coordinates 0.
      const float pos[9] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
      const float uv[6] = {0, 0, 0, 0, 0, 0};
      px = gl.draw(program, {{"VertexPosition", 3, pos}, {"MultiTexCoord0", 2, uv}}, 3, 1, 1);
      gl.DeleteProgram(program);
      gl.DeleteTextures(1, &tex);
    }
    ASSERT_TRUE(test_context()->make_current());
    const int got[4] = {px[0], px[1], px[2], px[3]};
    const int w[4] = {want.r, want.g, want.b, want.a};
    for (int c = 0; c < 4; c++) EXPECT_NEAR(got[c], w[c], 1) << "channel " << c << "\n" << frag;
  }
}

}  // namespace
