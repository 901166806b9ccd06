// Trees drawn through the four shared tree effects on Mesa, against the same
// buffers drawn with a plain texture-and-discard effect written here: with a
// black light colour and a white ambient the tree effects' lighting is 1, so
// both must give the same pixels. The swaying forms with no sway must draw
// what the plain forms draw, and foliageOnly draws the leaves alone.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "formats/image.h"
#include "render/api/vegetal_draw.h"
#include "render/shader/vertexprogram.h"
#include "tests/support/gl_frame.h"

namespace {

const char kPlainDiscard[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n"
    "[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "[TECHNIQUE]\n[PASS0]\n"
    "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tif (c.w<0.503) discard;\n\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tBlend False\n\t\tZBuffer True\n\t\tZBufferWrite True\n"
    "\t\tMin[0] Linear\n\t\tMag[0] Linear\n\t\tMip[0] Linear\n"
    "\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

CVegetalParams Record() {
  CVegetalParams p;
  p.levels = 2;
  p.lengthRatio = 0.6f;
  p.radiusRatio = 0.1f;
  p.branching = 0.6f;
  p.leafSize = 0.8f;
  p.sides = 8;
  p.angle = 40;
  p.branchStart = 0.3f;
  p.woodLevels = 1;
  return p;
}

// 16 x 16 texels of one colour; the leaf texture's alpha is a checker of
// 255 and 0 with a column of 128 (discarded) and one of 129 (kept).
int MakeTexture(const uint8_t rgb[3], bool leaf) {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t* p = &px[size_t(y * 16 + x) * 4];
      memcpy(p, rgb, 3);
      p[3] = !leaf ? 255 : x == 3 ? 128 : x == 4 ? 129 : ((x / 4 + y / 4) % 2 ? 255 : 0);
    }
  return Render.AddTexture(16, 16, px.data(), 16, 16, 1);
}

class VegetalDrawing : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    const uint8_t brown[3] = {150, 90, 40}, green[3] = {40, 200, 60};
    wood = MakeTexture(brown, false);
    leaf = MakeTexture(green, true);
    CMatrix view, proj;
    view.Id();
    proj.Id();
    proj.m[0] = proj.m[5] = 0.25f;  // the tree (6 high) fills most of the screen
    proj.m[10] = 0.1f;
    proj.m[13] = -0.75f;  // the view flips y: the tree reaches up from the bottom
    proj.m[14] = 0.5f;
    Render.LoadViewMatrix(view);
    Render.LoadProjMatrix(proj);
    Render.LoadWorldMatrixId();
    CMatrix id;
    id.Id();
    Render.LoadReflectionMatrix(id);
    plain.BasicEffect();
    const char* failed = plain.SetVertexProgram(kPlainDiscard);
    ASSERT_EQ(failed, nullptr) << failed;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    plain.Release();
    Render.FreeTexture(wood);
    Render.FreeTexture(leaf);
  }

  void Grow(CVegetal& t, CVegetalParams& p, int mode) {
    t.metaballTrunk = 0;
    t.device = &Render;
    t.setMode(mode);
    ASSERT_TRUE(t.gen(&p, 6, 4, 0));
    t.setTex(wood, leaf, leaf, 0, 0);
    VegetalUpload(t);
  }

  std::vector<uint8_t> Reference(CVegetal& t, int first) {
    return DrawFrame([&] {
      Render.SetParams(PARAM_CULL, 5);
      for (int j = first; j <= t.levelCount(); j++) {
        if (!t.buffers[j]) continue;
        plain.setTexture("Tex", t.textures[j]);
        plain.setMatrix("VIEWPROJ", Render.GetViewProj());
        plain.setMatrix("WORLD", Render.WorldMatrix);
        Render.SetEffect(&plain);
        Render.SetVertexBuffer(t.buffers[j]);
        Render.DrawVertexBuffer();
        Render.SetEffect(nullptr);
      }
    });
  }

  static std::vector<uint8_t> Tree(CVegetal& t) {
    return DrawFrame([&] { VegetalDraw(t, {0, -3, -10}, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}); });
  }

  // Largest channel difference, and how many pixels are not background.
  static void Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst, int* covered) {
    *worst = 0, *covered = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      for (int k = 0; k < 3; k++) *worst = std::max(*worst, std::abs(int(a[i + k]) - int(b[i + k])));
      *covered += (a[i] | a[i + 1] | a[i + 2]) != 0;
    }
  }

  int wood = -1, leaf = -1;
  CVertexBuffer plain;
};

}  // namespace

TEST_F(VegetalDrawing, TheFourEffectsMatchAPlainDiscardDraw) {
  VegetalCreateEffects();
  for (CVertexBuffer* e : {_gen_vegetal_effect_tronc, _gen_vegetal_effect_feuilles, _gen_vegetal_effect_tronc_blend,
                           _gen_vegetal_effect_feuilles_blend}) {
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Type & VB_EFFECT);
    ASSERT_NE(e->Program, nullptr);
    EXPECT_TRUE(e->Program->translated);
  }
  CVegetalParams p = Record();
  CVegetal still, sway;
  Grow(still, p, 0);
  Grow(sway, p, 1);
  ASSERT_NE(still.buffers[0], nullptr);
  ASSERT_NE(still.buffers[2], nullptr);
  const std::vector<uint8_t> want = Reference(still, 0);
  int worst = 0, covered = 0;
  Compare(Tree(still), want, &worst, &covered);
  EXPECT_LE(worst, 2);
  EXPECT_GT(covered, 20);  // the tree is on the screen
  // A sway moves the crown.
  sway.setDistort(0, 0, 30);
  Compare(Tree(sway), want, &worst, &covered);
  EXPECT_GT(worst, 2);
  // No sway and an identity reflection: the blend forms draw the same.
  sway.setDistort(0, 0, 0);
  Compare(Tree(sway), want, &worst, &covered);
  EXPECT_LE(worst, 2);
  // Leaves only.
  still.foliageOnly = 1;
  Compare(Tree(still), Reference(still, p.levels), &worst, &covered);
  EXPECT_LE(worst, 2);
}

TEST_F(VegetalDrawing, ClonesDrawTheirSourcesBuffersAfterItIsCleaned) {
  CVegetalParams p = Record();
  auto source = std::make_unique<CVegetal>();
  Grow(*source, p, 0);
  const std::vector<uint8_t> want = Tree(*source);
  CVegetal copy;
  copy.device = &Render;
  copy.clone(&p, source.get());
  EXPECT_EQ(copy.buffers[1], source->buffers[1]);
  source->clean();
  source.reset();
  copy.freeUnusefullStuffs();  // the buffers stay
  int worst = 0, covered = 0;
  Compare(Tree(copy), want, &worst, &covered);
  EXPECT_EQ(worst, 0);
  EXPECT_GT(covered, 20);
}
