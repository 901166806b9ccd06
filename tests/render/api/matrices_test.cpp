#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "api_fixture.h"

namespace {

// GLM's column-major column-vector matrices have the memory layout of the
// engine's row-major row-vector ones.
void expect_same(const CMatrix& m, const glm::mat4& g, float tol = 1e-5f) {
  const float* p = glm::value_ptr(g);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], p[i], tol * (1 + std::fabs(p[i]))) << "element " << i;
}

CMatrix from_glm(const glm::mat4& g) {
  CMatrix m;
  memcpy(m.m, glm::value_ptr(g), sizeof m.m);
  return m;
}

// Restores what a test changes in the shared API.
struct Projection {
  float focal = Render.FocalDistance, zn = Render.ZNear, zf = Render.ZFar, ratio = Render.ScreenRatio;
  float margin = Render.ScreenMargin;
  ~Projection() {
    Render.FocalDistance = focal;
    Render.ZNear = zn;
    Render.ZFar = zf;
    Render.ScreenRatio = ratio;
    Render.ScreenMargin = margin;
    Render.SetParams(PARAM_SECONDARY, 36);
    Render.SetParams(PARAM_TARGET, 13);
  }
};

}  // namespace

TEST(FreeMatrices, MatchGLMsLeftHandedZeroToOneForms) {
  CMatrix m;
  MatrixPerspectiveFovLH(&m, 1.1f, 1.6f, 0.5f, 400.0f);
  expect_same(m, glm::perspectiveLH_ZO(1.1f, 1.6f, 0.5f, 400.0f));
  MatrixOrthoLH(&m, 64.0f, 48.0f, 1.0f, 100.0f);
  expect_same(m, glm::orthoLH_ZO(-32.0f, 32.0f, -24.0f, 24.0f, 1.0f, 100.0f));
  MatrixOrthoLHS(&m, 64.0f, 48.0f, 1.0f, 100.0f);
  expect_same(m, glm::orthoLH_ZO(-32.0f, 32.0f, 24.0f, -24.0f, 1.0f, 100.0f));
}

TEST_F(ApiTest, PerspectiveSettersAgainstGLM) {
  Projection keep;
  Render.RenderWidth = 1024;
  Render.RenderHeight = 768;
  Render.FocalDistance = 768;
  Render.ZNear = 0.1f;
  Render.ZFar = 3000;
  Render.SetProjection();
  EXPECT_FLOAT_EQ(Render.ProjMatrix.m[0], 1.5f);
  EXPECT_FLOAT_EQ(Render.ProjMatrix.m[5], 2.0f);
  EXPECT_NEAR(Render.ProjMatrix.m[10], 1.0000333f, 1e-6);
  EXPECT_NEAR(Render.ProjMatrix.m[14], -0.1000033f, 1e-6);
  EXPECT_EQ(Render.ScreenProjWidth, -1);
  // The same projection as a vertical field of view and aspect.
  const float fovy = 2 * atanf(1.0f / 2.0f);
  expect_same(Render.ProjMatrix, glm::perspectiveLH_ZO(fovy, 1024.0f / 768.0f, 0.1f, 3000.0f));
  expect_same(Render.EffectProj, glm::perspectiveLH_ZO(fovy, 1024.0f / 768.0f, 0.1f, 3000.0f));

  Render.SetProjectionFov(60.0f, 1.25f);
  expect_same(Render.ProjMatrixCopy, glm::perspectiveLH_ZO(glm::radians(60.0f), 1.25f, 0.1f, 3000.0f));
  Render.SetOrthoProjection(20, 10);
  expect_same(Render.ProjMatrix, glm::orthoLH_ZO(-10.0f, 10.0f, -5.0f, 5.0f, 0.1f, 3000.0f));

  Render.ScreenMargin = 10.6f;
  Render.SetProjection(800, 600);
  EXPECT_EQ(Render.ScreenProjWidth, 800);
  EXPECT_EQ(Render.ScreenProjHeight, 600);
  EXPECT_FLOAT_EQ(Render.ProjMatrix.m[0], 2 * 768.0f / 821.0f);
  EXPECT_FLOAT_EQ(Render.Matrix2D.m[0], 2.0f / 821.0f);
  Render.SetProjection();
  EXPECT_EQ(Render.ScreenProjWidth, -1);
  Render.RenderWidth = kApiW;
  Render.RenderHeight = kApiH;
}

TEST_F(ApiTest, SecondaryAspectRule) {
  Projection keep;
  Render.setupRenderTexture(1, 64, 32);
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, 50039);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetProjection(64, 32);
  EXPECT_FLOAT_EQ(Render.ProjMatrix.m[0], Render.ProjMatrix.m[5]);
  Render.SetParams(PARAM_SECONDARY, 36);
  Render.SetProjection(64, 32);
  EXPECT_FLOAT_EQ(Render.ProjMatrix.m[0], Render.ProjMatrix.m[5] / 2);
  Render.SetParams(PARAM_TARGET, 13);
  Render.END();
  Render.FlipDoubleBuffer();
  Render.cleanRenderTexture(1);
}

TEST_F(ApiTest, ViewWorldAndTheEffectMatrices) {
  const glm::mat4 view = glm::lookAtLH(glm::vec3(3, 4, -10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
  const CMatrix v = from_glm(view);
  Render.LoadViewMatrix(v);
  glm::mat4 flipped = view;
  flipped[0][1] = -flipped[0][1];
  flipped[1][1] = -flipped[1][1];
  flipped[2][1] = -flipped[2][1];
  flipped[3][1] = -flipped[3][1];
  expect_same(Render.EffectView, flipped);
  expect_same(Render.FlippedViewCopy, flipped);

  CMatrix mirror;
  mirror.Id();
  mirror.m[5] = -1;
  CMatrix world;
  world.Id();
  world.Translation(1, 2, 3);
  Render.LoadReflectionMatrix(mirror);
  EXPECT_FLOAT_EQ(Render.EffectWorld.m[5], 1.0f);  // not until the next world matrix
  Render.LoadWorldMatrix(world);
  EXPECT_FLOAT_EQ(Render.EffectWorld.m[13], -2.0f);
  EXPECT_FLOAT_EQ(Render.WorldMatrixCopy.m[13], 2.0f);
  mirror.Id();
  Render.LoadReflectionMatrix(mirror);
  Render.LoadWorldMatrixId();

  Render.SetProjection();
  Render.LoadViewMatrix(v);
  CMatrix calc;
  Render.CalcViewProj(&calc);
  const CMatrix vp = Render.GetViewProj();
  for (int i = 0; i < 16; i++) EXPECT_NEAR(calc.m[i], vp.m[i], 1e-5f);
  Render.LoadModelViewMatrix(world);  // one side alone
  Render.CalcViewProj(&calc);
  EXPECT_NE(calc.m[12], Render.GetViewProj().m[12]);
}

TEST_F(ApiTest, PickingAndProjectionRoundTrip) {
  const glm::mat4 view = glm::lookAtLH(glm::vec3(2, 1, -8), glm::vec3(0.5f, 0, 0), glm::vec3(0, 1, 0));
  Render.SetProjection();
  Render.LoadViewMatrix(from_glm(view));
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_TARGET, 13);  // viewport matrix for the full render size
  const glm::vec3 eye = glm::vec3(glm::inverse(view)[3]);
  const float W = float(Render.RenderWidth), H = float(Render.RenderHeight);

  // The centre pixel picks the point one unit along the view axis.
  const CVector c = Render.PickVecteur(W / 2, H / 2);
  const glm::vec3 axis = glm::normalize(glm::vec3(0.5f, 0, 0) - eye);
  EXPECT_NEAR(c.x, eye.x + axis.x, 1e-4);
  EXPECT_NEAR(c.y, eye.y + axis.y, 1e-4);
  EXPECT_NEAR(c.z, eye.z + axis.z, 1e-4);

  const float pixels[3][2] = {{3, 5}, {28, 30}, {16, 2}};
  for (const float* px : pixels) {
    const CVector p = Render.PickVecteur(px[0], px[1]);
    // Any point on the ray from the eye projects back to the pixel.
    const CVector far_point{eye.x + (p.x - eye.x) * 50, eye.y + (p.y - eye.y) * 50, eye.z + (p.z - eye.z) * 50};
    for (const CVector& q : {p, far_point}) {
      const CVector4 s = Render.Project(q);
      EXPECT_NEAR(s.x, px[0], 1e-3) << px[0];
      EXPECT_NEAR(s.y, px[1], 1e-3) << px[1];
      EXPECT_EQ(s.w, 1.0f);
    }
  }

  // The frustum corners at view depth 1 are the picks of the screen corners.
  float* f = Render.GetFrustum();
  EXPECT_NEAR(f[0], eye.x, 1e-4);
  EXPECT_NEAR(f[2], eye.z, 1e-4);
  // Picking works in the effects' view, whose y is flipped: (-a, -b) and
  // (a, b) of the frustum are the picks of the top-left and bottom-right.
  const CVector corners[2] = {Render.PickVecteur(0, 0), Render.PickVecteur(W, H)};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(f[3 + k], (&corners[0].x)[k], 1e-3);
    EXPECT_NEAR(f[9 + k], (&corners[1].x)[k], 1e-3);
  }
  delete[] f;
}

TEST_F(ApiTest, OffCentreForms) {
  CMatrix m;
  OrthoMatrix(&m, -2, 6, -1, 3, 1, 9, 1);
  // The centre of the box maps to x = y = 0.
  const CVector4 c = CVector4{2, 1, 5, 1} * m;
  EXPECT_NEAR(c.x, 0, 1e-6);
  EXPECT_NEAR(c.y, 0, 1e-6);
  EXPECT_EQ(m.m[11], 1.0f);
  EXPECT_EQ(m.m[15], 0.0f);
  Render.SetProjection2D(10, 20, 100, 50, 1, 11, 1);
  EXPECT_FLOAT_EQ(Render.EffectProj.m[0], 0.02f);
  EXPECT_FLOAT_EQ(Render.EffectProj.m[5], -0.04f);
  EXPECT_FLOAT_EQ(Render.EffectProj.m[12], -1.2f);
  EXPECT_FLOAT_EQ(Render.EffectProj.m[13], 1.8f);
  EXPECT_FLOAT_EQ(Render.EffectProj.m[14], -0.1f);
  Render.SetProjection();
}

// ------------------------------------------------------------ surfaces and viewports

TEST_F(ApiTest, ViewportWidensOnTheScreenOnly) {
  Projection keep;
  Render.SetParams(PARAM_TARGET, 13);
  Render.ScreenMargin = 10.6f;
  Render.SetViewport(0, 0, 800, 600);
  EXPECT_EQ(Render.ClipRect[0], -10);
  EXPECT_EQ(Render.ClipRect[2], 810);
  EXPECT_EQ(Render.CurrentViewport.w, 820.0f);
  EXPECT_FLOAT_EQ(Render.ViewportMatrix.m[0], 410.0f);
  EXPECT_FLOAT_EQ(Render.ViewportMatrix.m[12], 400.0f);
  Render.ScreenMargin = 0;
  Render.InitViewport();
  EXPECT_EQ(Render.CurrentViewport.w, float(kApiW));
}

TEST_F(ApiTest, SecondarySizesAndNumbers) {
  C3DAPI api;
  api.SetTileSecondary(257);
  EXPECT_EQ(api.SecondaryRequest[0], 128);
  EXPECT_EQ(api.SecondaryWidth[23], 257);
  api.SetTileSecondary(50040, 64);
  EXPECT_EQ(api.SecondaryHeight[2], 64);
  api.SetTileSecondary(50040, 32, 16);
  EXPECT_EQ(api.SecondaryWidth[2], 32);
  EXPECT_EQ(api.SecondaryHeight[2], 16);
  api.SetTileSecondary(50038 + 24, 8, 8);  // not a surface: ignored
  api.SetTileSecondary(50037, 8, 8);
  EXPECT_EQ(api.SecondaryWidth[0], 128);
  EXPECT_EQ(api.SecondaryWidth[23], 257);

  EXPECT_EQ(SecondaryTextureFromSurface(50038), -1);
  EXPECT_EQ(SecondaryTextureFromSurface(50061), -24);
  EXPECT_EQ(SecondaryTextureFromSurface(13), -1);
  EXPECT_EQ(SecondaryTextureFromSurface(50062), -1);
  EXPECT_EQ(Exposantde2(0), 1);
  EXPECT_EQ(Exposantde2(5), 8);
  EXPECT_EQ(Exposantde2(64), 64);
  EXPECT_GE(getNumCores(), 1);
  EXPECT_EQ(api.InitVideo(1, 1, 1), -1);
}

TEST_F(ApiTest, ResizeKeepsEverythingButTheViewport) {
  EXPECT_EQ(Render.InitVideoWindowed(kApiW, kApiH, 0), 1);
  EXPECT_EQ(Render.CurrentViewport.w, float(kApiW));
  Render.InitVideoWindowed(24, 16, 0);
  EXPECT_EQ(Render.RenderWidth, 24);
  EXPECT_FLOAT_EQ(Render.Matrix2D.m[5], -2.0f / 16);
  Render.InitVideoWindowed(kApiW, kApiH, 0);
  EXPECT_EQ(Render.GetWidth(), kApiW);
}
