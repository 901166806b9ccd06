#pragma once
// Vertex buffers with effects attached through the translator, the
// converter and the GL driver, and a frame to draw them in.
#include <cstdlib>
#include <memory>
#include <string>

#include "api_fixture.h"
#include "formats/image.h"
#include "render/api/effect_attach.h"
#include "render/shader/vertexprogram.h"

// An effect whose pixel colour is the vertex colour times the named vector
// SCALE (a vertex-stage vector) times TINT (a pixel-stage vector).
inline std::string tint_effect(const std::string& extra_defines = "") {
  return "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n\tVECTOR SCALE;\n\tPSVECTOR TINT;\n" + extra_defines +
         "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse * SCALE;\n"
         "\t[SHADER]\n\t\tOut = TINT * Diffuse;\n[END]\n";
}

// The text with `statement` as the pixel code, on 0-based line 11.
inline std::string pixel_effect(const std::string& statement) {
  return "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
         "\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n\t[SHADER]\n\t\t" +
         statement + "\n[END]\n";
}

struct VBDeleter {
  void operator()(CVertexBuffer* vb) const { DELETEVERTEXBUFFER(vb); }
};
using VB = std::unique_ptr<CVertexBuffer, VBDeleter>;

// A full-screen white quad (two triangles, clip space).
inline VB screen_quad() {
  VB vb(new CVertexBuffer);
  vb->Type = VB_POSITION | VB_COLOR;
  vb->Init(4, 6);
  const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) vb->SetVertex(i, xy[i][0], xy[i][1], 0.5f);
  vb->SetIndices(0, 0, 1, 2);
  vb->SetIndices(1, 0, 2, 3);
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

struct Pixel {
  int r, g, b, a;
};

// Frees a message SetVertexProgram allocated; the constant GPU failure is kept.
inline std::string take_message(const char* m) {
  std::string s = m ? m : "";
  if (m && strcmp(m, "ERROR SHADER") != 0) free(const_cast<char*>(m));
  return s;
}

class EffectTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    Render.EffectSharing = 0;
    Render.SetParams(PARAM_BLEND, 0);  // no blending
    Render.SetParams(PARAM_CULL, 0);  // no culling
  }
  void TearDown() override {
    Render.EffectSharing = 0;
    EXPECT_EQ(AllocatedShaders.count, 0) << "a test left registry entries";
  }

  // Draws the buffer over the whole screen and reads the centre pixel.
  static Pixel draw_centre(CVertexBuffer& vb, CVertexBuffer& effect) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    MTLDrawPrimitives(vb.Sync(), effect.Sync());
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    const uint8_t* p = img.data + (size_t(kApiH / 2) * size_t(img.width) + kApiW / 2) * 4;
    Pixel c{p[0], p[1], p[2], p[3]};
    free(img.data);
    return c;
  }
};
