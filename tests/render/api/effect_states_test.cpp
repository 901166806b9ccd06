// The [RENDER_STATE] lines of an effect text on pixels: each effect is
// attached through the 3D API, its passes drawn in turn over a grey quad
// drawn first, and the centre pixel compared with what the lines ask for.
#include <string>
#include <vector>

#include "effect_fixture.h"

namespace {

// A quad over the whole target at depth z, clockwise on the screen (a front
// face: the one-sided stencil operations act on front faces only).
VB quad_at(float z) {
  VB vb(new CVertexBuffer);
  vb->Type = VB_POSITION | VB_COLOR;
  vb->Init(4, 6);
  const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) vb->SetVertex(i, xy[i][0], xy[i][1], z);
  vb->SetIndices(0, 0, 2, 1);
  vb->SetIndices(1, 0, 3, 2);
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

// One pass that draws the colour `rgba` ("r,g,b,a") with the given lines.
struct PassText {
  const char* rgba;
  const char* lines;
};

std::string effect_text(const std::vector<PassText>& passes) {
  std::string t = "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n";
  for (size_t p = 0; p < passes.size(); p++)
    t += "\tPSCONST COL" + std::to_string(p) + " = " + passes[p].rgba + ";\n";
  t += "[TECHNIQUE]\n";
  for (size_t p = 0; p < passes.size(); p++) {
    t += "[PASS" + std::to_string(p) + "]\n\t[POSITION]\n\t\toPos = iPos;\n\t[SHADER]\n\t\tOut = COL" +
         std::to_string(p) + ";\n\t[RENDER_STATE]\n" + passes[p].lines;
  }
  return t + "[END]\n";
}

class EffectStates : public EffectTest {
 protected:
  // Back-end state the passes change and the 3D API restores between draws.
  static void neutral_states() {
    MTLColorMask(true, true, true, true);
    MTLSetAlphaBlending(false, 0, 0);
    MTLSetZBufferStencil(1, 1);
    MTLSetZBufferStencil(1, 256);
    MTLSetZBufferStencil(12, 265);
    MTLSetCull(0);
    MTLZBias(0);
  }
};

// Grey under everything; the effect's colour C = (0.4, 0.6, 0.8) or D.
constexpr const char* kC = "0.4,0.6,0.8,0.5";
constexpr const char* kD = "1.0,0.0,1.0,1.0";

TEST_F(EffectStates, EachRenderStateLineOnPixels) {
  struct Case {
    const char* name;
    float grey_z;  // depth of the grey quad drawn first; the effect draws at 0.5
    std::vector<PassText> passes;
    Pixel want;
  } cases[] = {
      {"no lines", 0.75f, {{kC, ""}}, {102, 153, 204, 128}},
      {"blend one one", 0.75f, {{kC, "\t\tBlend True\n\t\tSrcBlend One\n\t\tDstBlend One\n"}}, {153, 204, 255, 255}},
      {"blend alone is src alpha", 0.75f, {{kC, "\t\tBlend True\n"}}, {77, 102, 128, 255}},
      {"blend false", 0.75f, {{kC, "\t\tBlend False\n"}}, {102, 153, 204, 128}},
      {"zfunc greater", 0.75f, {{kC, "\t\tZFunc GREATER\n"}}, {51, 51, 51, 255}},
      {"zfunc always", 0.25f, {{kC, "\t\tZFunc ALWAYS\n"}}, {102, 153, 204, 128}},
      {"in front by default", 0.25f, {{kC, ""}}, {51, 51, 51, 255}},
      {"zbuffer false", 0.25f, {{kC, "\t\tZBuffer False\n"}}, {102, 153, 204, 128}},
      {"zbias pulls forward", 0.5f, {{kC, "\t\tZBias OFFSET_7\n"}}, {102, 153, 204, 128}},
      {"coplanar without bias", 0.5f, {{kC, ""}}, {51, 51, 51, 255}},
      // The second pass sees the first one's depth only when it was written.
      {"zbufferwrite true", 0.0f, {{kC, ""}, {kD, "\t\tZFunc LESS\n"}}, {102, 153, 204, 128}},
      {"zbufferwrite false", 0.0f, {{kC, "\t\tZBufferWrite False\n"}, {kD, "\t\tZFunc LESS\n"}}, {255, 0, 255, 255}},
      {"cull none", 0.75f, {{kC, "\t\tCull None\n"}}, {102, 153, 204, 128}},
      {"cull cw drops clockwise fronts", 0.75f, {{kC, "\t\tCull CW\n"}}, {51, 51, 51, 255}},
      {"cull ccw keeps them", 0.75f, {{kC, "\t\tCull CCW\n"}}, {102, 153, 204, 128}},
      // Stencil passes mark without colour; the next pass draws where marked.
      {"stencil pass writes no colour", 0.75f, {{kC, "\t\tRenderTarget STENCIL\n\t\tStencil SET_ONE\n"}}, {51, 51, 51, 255}},
      {"zbuffer pass writes no colour", 0.75f, {{kC, "\t\tRenderTarget ZBUFFER\n"}}, {51, 51, 51, 255}},
      {"marked then drawn where one",
       0.75f,
       {{kC, "\t\tRenderTarget STENCIL\n\t\tStencil SET_ONE\n"}, {kD, "\t\tRenderTarget RENDER\n\t\tStencil EQUAL_ONE\n\t\tZFunc LEQUAL\n"}},
       {255, 0, 255, 255}},
      {"marked then drawn where zero",
       0.75f,
       {{kC, "\t\tRenderTarget STENCIL\n\t\tStencil SET_ONE\n"}, {kD, "\t\tRenderTarget RENDER\n\t\tStencil EQUAL_ZERO\n\t\tZFunc LEQUAL\n"}},
       {51, 51, 51, 255}},
      {"unmarked and not one",
       0.75f,
       {{kD, "\t\tRenderTarget BOTH\n\t\tStencil NOT_ONE\n"}},
       {255, 0, 255, 255}},
      {"two-sided count of a front face",
       0.75f,
       {{kC, "\t\tRenderTarget TWOSIDED\n"}, {kD, "\t\tRenderTarget BOTHZ\n\t\tStencil EQUAL_ONE\n\t\tZFunc LEQUAL\n"}},
       {255, 0, 255, 255}},
  };
  VB grey = quad_at(0.5f);
  std::string grey_text = effect_text({{"0.2,0.2,0.2,1.0", ""}});
  ASSERT_EQ(take_message(grey->SetVertexProgram(grey_text.c_str())), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VB vb = quad_at(0.5f);
    std::string text = effect_text(c.passes);
    std::string message = take_message(vb->SetVertexProgram(text.c_str()));
    if (!message.empty()) {
      ADD_FAILURE() << message << "\n" << text;
      continue;
    }
    VB back = quad_at(c.grey_z);
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    neutral_states();
    if (c.grey_z > 0) MTLDrawPrimitives(back->Sync(), grey->Sync());
    for (int p = 0; p < int(c.passes.size()); p++)
      MTLDrawPrimitivesRangePass(p, vb->Sync(), 0, 0, 0, 6, vb->Sync());
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    const uint8_t* px = img.data + (size_t(kApiH / 2) * size_t(img.width) + kApiW / 2) * 4;
    Pixel got{px[0], px[1], px[2], px[3]};
    free(img.data);
    auto near = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
    EXPECT_TRUE(near(got.r, c.want.r) && near(got.g, c.want.g) && near(got.b, c.want.b) && near(got.a, c.want.a))
        << "got " << got.r << " " << got.g << " " << got.b << " " << got.a;
  }
  neutral_states();
}

}  // namespace
