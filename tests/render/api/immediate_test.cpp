#include <cmath>
#include <utility>
#include <vector>

#include "batch_fixture.h"
#include "mesh/object3d.h"

namespace {

using Immediate = BatchTest;

int draws() { return Render.FrameCounters[3]; }

// One face over the top half of clip space (y > 0 there), in the transformed
// positions; its model positions cover the left half.
struct OneFace {
  CObject3D mesh;
  OneFace() {
    mesh.Init(3, 1);
    const float calc[3][2] = {{-1, 0.1f}, {1, 0.1f}, {0, 1}};
    const float stok[3][2] = {{-1, -1}, {-0.1f, -1}, {-0.1f, 1}};
    for (int i = 0; i < 3; i++) {
      CVertex& v = mesh.Vertices[i];
      v.Calc.Init(calc[i][0], calc[i][1], 0.5f);
      v.Stok.Init(stok[i][0], stok[i][1], 0.5f);
      v.SetDiffuse(0, 0, 1, 0);
      v.Map.Init(0.5f, 0.5f);
    }
    CFace& f = mesh.Faces[0];
    f.Init(0, 1, 2);
    f.v0 = &mesh.Vertices[0];
    f.v1 = &mesh.Vertices[1];
    f.v2 = &mesh.Vertices[2];
    f.mp0.Init(0.5f, 0.5f);
    f.mp1.Init(0.5f, 0.5f);
    f.mp2.Init(0.5f, 0.5f);
    f.SetDiffuse(1, 0, 0, 1);
  }
  CFace* face() { return &mesh.Faces[0]; }
};

// Rows of the screen that hold the colour at column 16, as a mask: bit 0 for
// rows 0..15, bit 1 for rows 16..31.
int halves(const Shot& s, int r, int g, int b) {
  return (rgb_near(s, 16, 12, r, g, b) ? 1 : 0) | (rgb_near(s, 16, 20, r, g, b) ? 2 : 0);
}

TEST_F(Immediate, TrianglesDrawAtOnceUnderPendingQuadsAndQuadFlatAfterThem) {
  frame(0, 0, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  for (int i = 0; i < 3; i++) Render.QuadZ(0.5f, 1, 0, 0, 32, 16, 0, 0, 1, 1, 0, 1, 0);
  const CVector a{-1, -1, 0.5f}, b{1, -1, 0.5f}, c{1, 1, 0.5f}, d{-1, 1, 0.5f};
  Render.Tri_Flat(a, b, c, 1, 0, 0);
  Render.Tri_Flat(a, c, d, 1, 0, 0);
  EXPECT_EQ(Render.QuadCount, 3);
  const Shot under = shot();
  EXPECT_TRUE(rgb_near(under, 16, 8, 0, 255, 0));  // the quads reached the surface last
  EXPECT_TRUE(rgb_near(under, 16, 24, 255, 0, 0));

  frame(0, 0, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  for (int i = 0; i < 3; i++) Render.QuadZ(0.5f, 1, 0, 0, 32, 16, 0, 0, 1, 1, 0, 1, 0);
  Render.Quad_Flat(a, b, c, d, 0, 0, 1);
  EXPECT_EQ(Render.QuadCount, 0);
  const Shot over = shot();
  EXPECT_TRUE(rgb_near(over, 16, 8, 0, 0, 255));
  EXPECT_TRUE(rgb_near(over, 16, 24, 0, 0, 255));
}

TEST_F(Immediate, DepthQuadsNeverShareABatchWithPlainQuads) {
  frame(0, 0, 0);
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(Render.QuadsKeepDepth, 0);
  Render.QuadZ(0.5f, 1, 0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(draws(), 1);  // the plain quad went first
  EXPECT_EQ(Render.QuadCount, 1);
  EXPECT_EQ(Render.QuadsKeepDepth, 1);
  for (int i = 1; i < 512; i++) Render.QuadZ(0.5f, 1, 0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(draws(), 1);
  Render.QuadZ(0.5f, 1, 0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);  // the 513th
  EXPECT_EQ(draws(), 2);
  EXPECT_EQ(Render.QuadCount, 1);
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);  // and a plain one after depth quads
  EXPECT_EQ(draws(), 3);
  EXPECT_EQ(Render.QuadsKeepDepth, 0);
  shot();
}

TEST_F(Immediate, DepthQuadRejection) {
  Render.SetViewport(8, 8, 24, 24);
  struct Case {
    const char* what;
    void (*add)();
    int kept;
  } cases[] = {
      {"13 arguments, half a pixel wide", [] { Render.QuadZ(0.5f, 1, 10, 10, 0.5f, 4, 0, 0, 1, 1, 1, 1, 1); }, 1},
      {"14 arguments, half a pixel wide", [] { Render.QuadZ(0.5f, 1, 10, 10, 0.5f, 4, 0, 0, 1, 1, 1, 1, 1, 1); }, 0},
      {"13 arguments, zero high", [] { Render.QuadZ(0.5f, 1, 10, 10, 4, 0, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"right edge on x1", [] { Render.QuadZ(0.5f, 1, 4, 10, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 1},
      {"one pixel further left", [] { Render.QuadZ(0.5f, 1, 3, 10, 4, 4, 0, 0, 1, 1, 1, 1, 1); }, 0},
      {"NaN", [] { Render.QuadZ(0.5f, 1, 10, NAN, 4, 4, 0, 0, 1, 1, 1, 1, 1, 1); }, 0},
      {"turned: never dropped", [] { Render.QuadRotZ(0.5f, 1, 100, 100, 2, 2, 45, 0, 0, 1, 1, 1, 1, 1, 1); }, 1},
  };
  for (const Case& c : cases) {
    Render.QuadCount = 0;
    c.add();
    EXPECT_EQ(Render.QuadCount, c.kept) << c.what;
  }
  Render.QuadCount = 0;
  Render.QuadsKeepDepth = 0;
  Render.SetViewport(0, 0, kApiW, kApiH);
}

TEST_F(Immediate, TurnedDepthQuadCorners) {
  Render.SetQuadDecals(3, -2);
  const float cx = Render.ViewportMatrix.m[12] - 3, cy = Render.ViewportMatrix.m[13] + 2;
  Render.QuadRotZ(0.25f, 1, cx, cy, 2, 1, 90, 0, 0, 1, 1, 1, 1, 1, 1);
  ASSERT_EQ(Render.QuadCount, 1);
  const float want[4][2] = {{-1, 2}, {-1, -2}, {1, -2}, {1, 2}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(Render.QuadBatch.Positions[3 * i], want[i][0], 1e-5) << i;
    EXPECT_NEAR(Render.QuadBatch.Positions[3 * i + 1], want[i][1], 1e-5) << i;
    EXPECT_FLOAT_EQ(Render.QuadBatch.Positions[3 * i + 2], 0.25f);
  }
  Render.QuadCount = 0;
  Render.QuadsKeepDepth = 0;
}

TEST_F(Immediate, DepthQuadsUseTheDepthStateInForce) {
  frame(0, 0, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.QuadZ(0.25f, 1, 0, 0, 32, 32, 0, 0, 1, 1, 0, 1, 0);
  Render.QuadZ(0.75f, 1, 0, 0, 16, 32, 0, 0, 1, 1, 1, 0, 0);  // behind: hidden
  Render.Flush();
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), 1);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 8, 16, 0, 255, 0));
}

TEST_F(Immediate, FaceTrianglesTakeTheirPositionsAndColours) {
  // Culling off: a triangle mirrored in y turns its back.
  OneFace f;
  frame(0, 0, 0);
  Render.SetParams(PARAM_CULL, 0);
  Render.Tri_Mapping(f.face());
  const int transformed = halves(shot(), 255, 0, 0);
  ASSERT_TRUE(transformed == 1 || transformed == 2) << transformed;
  struct Case {
    const char* what;
    void (*draw)(CFace*);
    bool mirrored;
    int r, g, b;
  } cases[] = {
      {"Tri_GouraudMapping: y negated, vertex colour", [](CFace* x) { Render.Tri_GouraudMapping(x); }, true, 0, 0, 255},
      {"Triv_Mapping", [](CFace* x) { Render.Triv_Mapping(x); }, false, 255, 0, 0},
      {"Triv_GouraudMapping", [](CFace* x) { Render.Triv_GouraudMapping(x); }, false, 0, 0, 255},
      {"Tri_Gouraud", [](CFace* x) { Render.Tri_Gouraud(x); }, false, 0, 0, 255},
      {"Tri_Flat", [](CFace* x) { Render.Tri_Flat(x); }, false, 255, 0, 0},
  };
  for (const Case& c : cases) {
    frame(0, 0, 0);
    Render.SetParams(PARAM_CULL, 0);
    c.draw(f.face());
    const Shot s = shot();
    EXPECT_EQ(halves(s, c.r, c.g, c.b), c.mirrored ? 3 - transformed : transformed) << c.what;
  }
  // Model positions: the left half only.
  struct Model {
    const char* what;
    void (*draw)(CFace*);
    int r, g, b;
  } models[] = {
      {"Tri_MappingStok", [](CFace* x) { Render.Tri_MappingStok(x); }, 255, 0, 0},
      {"Tri_MappingStokF", [](CFace* x) { Render.Tri_MappingStokF(x); }, 0, 0, 255},
      {"Triv_GouraudMappingStok", [](CFace* x) { Render.Triv_GouraudMappingStok(x); }, 0, 0, 255},
      {"Tri_GouraudStok", [](CFace* x) { Render.Tri_GouraudStok(x); }, 0, 0, 255},
  };
  for (const Model& m : models) {
    frame(0, 0, 0);
    Render.SetParams(PARAM_CULL, 0);
    m.draw(f.face());
    const Shot s = shot();
    EXPECT_TRUE(rgb_near(s, 12, 8, m.r, m.g, m.b)) << m.what;
    EXPECT_TRUE(rgb_near(s, 20, 8, 0, 0, 0)) << m.what;
  }
}

TEST_F(Immediate, QuadAfterATriangleStillDrawsBothHalves) {
  OneFace f;
  CVertex v[4];
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) {
    v[i].Stok.Init(corners[i][0], corners[i][1], 0.5f);
    v[i].Map.Init(0.5f, 0.5f);
  }
  frame(0, 0, 0);
  Render.Tri_MappingStok(f.face());
  Render.Quad_MappingStok(&v[0], &v[1], &v[2], &v[3], 0, 1, 0, 1);
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 28, 4, 0, 255, 0));
  EXPECT_TRUE(rgb_near(s, 4, 28, 0, 255, 0));
  EXPECT_EQ(Render.TriMappedBuffer.nIndices, 6);
}

// Many overlapping translucent faces of both windings, more than one draw of
// the batch holds, entered with culling off (which the first draw turns
// back on) or either way on: drawn together they leave the very pixels one draw per face
// leaves, with a few draws only.
TEST_F(Immediate, FaceListDrawsThePixelsOfOneDrawPerFace) {
  constexpr int kFaces = 9000;
  CObject3D mesh;
  mesh.Init(3 * kFaces, kFaces);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  std::vector<CFace*> faces;
  for (int f = 0; f < kFaces; f++) {
    for (int k = 0; k < 3; k++) {
      CVertex& v = mesh.Vertices[3 * f + k];
      v.Stok.Init(2 * next() - 1, 2 * next() - 1, next());
      v.Map.Init(next(), next());
    }
    CFace& F = mesh.Faces[f];
    F.Init(3 * f, 3 * f + 1, 3 * f + 2);
    F.v0 = &mesh.Vertices[3 * f], F.v1 = &mesh.Vertices[3 * f + 1], F.v2 = &mesh.Vertices[3 * f + 2];
    F.SetDiffuse(next(), next(), next(), 0.2f + 0.6f * next());
    faces.push_back(&F);
  }
  auto draw = [&](bool together, int cull) {
    frame(0.1f, 0.2f, 0.3f);
    Render.SetParams(PARAM_CULL, cull);
    Render.SetParams(PARAM_BLEND, 1);
    Render.SetParams(PARAM_DEPTH, 1);
    if (together) Render.Tri_MappingStok(faces.data(), kFaces);
    else
      for (CFace* f : faces) Render.Tri_MappingStok(f);
    const int64_t calls = draws();
    Render.SetParams(PARAM_BLEND, 0);
    return std::make_pair(shot(), calls);
  };
  for (int cull : {0, 4, 5}) {
    const auto [one_by_one, each_calls] = draw(false, cull);
    const auto [together, batch_calls] = draw(true, cull);
    EXPECT_EQ(each_calls, kFaces);
    EXPECT_LE(batch_calls, 4);
    ASSERT_EQ(one_by_one.px.size(), together.px.size());
    EXPECT_TRUE(one_by_one.px == together.px) << "culling " << cull;
  }
  EXPECT_EQ(Render.TriMappedBatch.nIndices, Render.TriMappedBatch.nIndicesMax);

  frame(0, 0, 0);
  Render.Tri_MappingStok(faces.data(), 0);
  Render.Tri_MappingStok(nullptr, 5);
  EXPECT_EQ(draws(), 0);
  mesh.Free();
}

TEST_F(Immediate, ScreenTrianglesAreOpaqueAndAlphaTested) {
  frame(0, 0, 0);
  Render.SetParams(PARAM_BLEND, 1);  // alpha blending: a transparent colour would vanish
  Render.Tri_Gouraud2D(0, 0, 64, 0, 0, 64, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0});
  Render.SetParams(PARAM_BLEND, 0);
  const float kept = Render.AlphaReference;
  Render.AlphaReference = 0.5f;
  Render.TriMC(32, 32, 0, 32, 32, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0.25f);  // discarded
  Render.TriMC(32, 32, 16, 32, 32, 16, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0.75f);
  Render.AlphaReference = kept;
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 4, 4, 255, 0, 0));
  EXPECT_TRUE(rgb_near(s, 20, 20, 255, 0, 0));
  EXPECT_TRUE(rgb_near(s, 29, 29, 0, 255, 0));
  EXPECT_EQ(Render.TriMappedBuffer.nIndices, 6);
}

TEST_F(Immediate, Quad0CoversTheSurfaceAtOnce) {
  frame(1, 1, 1);
  const CMatrix before = Render.Matrix2D;
  Render.Quad0(0, 0, float(kApiW), float(kApiH), 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Render.QuadCount, 0);
  EXPECT_EQ(memcmp(before.m, Render.Matrix2D.m, sizeof before.m), 0);
  const Shot s = shot();
  for (int y : {0, 31})
    for (int x : {0, 31}) EXPECT_TRUE(rgb_near(s, x, y, 0, 0, 0));
}

TEST_F(Immediate, ParticleQuadsCarryTheirPositionAndNeedTheOverClassEffect) {
  frame(0, 0, 0);
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  Render.QuadXYZ({1, 2, 3}, 4, 0.5f, 1, 0, 0, 32, 32, 0, 0, 1, 1, 0, 1, 0, 1);
  EXPECT_EQ(draws(), 1);  // the plain quad went first
  ASSERT_EQ(Render.OverQuadCount, 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(Render.OverQuadBatch.TexCoo[1][2 * i], 1);
    EXPECT_FLOAT_EQ(Render.OverQuadBatch.TexCoo[1][2 * i + 1], 2);
    EXPECT_FLOAT_EQ(Render.OverQuadBatch.TexCoo[2][2 * i], 3);
    EXPECT_FLOAT_EQ(Render.OverQuadBatch.TexCoo[2][2 * i + 1], 4);
  }
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);  // keeps issue order: the particle batch goes first
  EXPECT_EQ(Render.OverQuadCount, 0);
  EXPECT_EQ(draws(), 1);  // without an over-class effect particles are discarded
  const Shot s = shot();
  EXPECT_TRUE(rgb_near(s, 16, 16, 0, 0, 0));
}

// The normal goes through the whole matrix as a point, translation included.
TEST_F(Immediate, RelightingFromTurnedNormals) {
  CObject3D obj;
  obj.Init(3, 0);
  obj.Vertices[0].Norm.Init(0, 0, 1);
  obj.Vertices[1].Norm.Init(0, 0, -1);
  obj.Vertices[2].Norm.Init(0, 1, 0);
  CVertexBuffer vb;
  vb.Type = VB_POSITION | VB_COLOR;
  vb.Init(4, 3);  // one vertex more than the object: its colour is left alone
  vb.SetColor(3, 0.1f, 0.2f, 0.3f, 0.4f);
  CVertexBuffer* kept = Render.CurrentVertexBuffer;
  Render.CurrentVertexBuffer = &vb;
  CMatrix m;
  m.Id();
  m.RotationDegre(-30, 0, 0);
  m.m[14] = 0.25f;
  Render.SetVertexBufferAlpha(0.5f, &obj, m);
  Render.CurrentVertexBuffer = kept;
  const float third = (CVector{0, 1, 0} * m).z;
  ASSERT_GT(third, 0.4f);
  ASSERT_LT(third, 1.0f);
  const float want[4] = {1.0f, 0.4f, third, 0.1f};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(vb.Colors[4 * i], want[i], 1e-5) << i;
  EXPECT_NEAR(vb.Colors[4 * 2 + 3], 0.5f, 1e-6);
  EXPECT_NEAR(obj.Vertices[2].NormCalc.z, third, 1e-6);
  vb.Release();
}

}  // namespace
