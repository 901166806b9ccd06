// Clones in the whole-scene drawing on Mesa through EGL: a clone of a world
// object and a clone of an added object, placed only by their position,
// rotation and scale (their world matrices start zero, as a cleared clone's
// do), show where their placed boxes stand: every pixel centre that an
// Embree ray finds on a box is drawn, every other one stays the clear
// colour, away from one pixel of the outlines. The originals are hidden.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/embree_scene.h"

namespace {

constexpr int kSide = 32;  // the EGL surface
const CVector kEye{0, 0, -3};

CVector Through(const CVector& p, const CMatrix& M) {
  float o[4];
  for (int c = 0; c < 4; c++) o[c] = p.x * M.m[c] + p.y * M.m[4 + c] + p.z * M.m[8 + c] + M.m[12 + c];
  return {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
}

// Pixel coverage of the boxes [lo, hi]: 1 where the pixel centre's ray
// meets one.
std::vector<int> Coverage(const std::vector<std::pair<CVector, CVector>>& boxes) {
  solids::Soup all;
  for (const auto& [lo, hi] : boxes) {
    const solids::Soup b = solids::Box(lo, hi);
    const int base = int(all.p.size());
    all.p.insert(all.p.end(), b.p.begin(), b.p.end());
    for (int i : b.idx) all.idx.push_back(base + i);
  }
  CObject3D* mesh = solids::ToMesh(all);
  const EmbreeScene rt(mesh);
  CMatrix inv;
  inv.Inverse4x4(Render.GetViewProj());
  std::vector<int> out(size_t(kSide * kSide), 0);
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const CVector ndc{(col + 0.5f) * 2.0f / kSide - 1.0f, 1.0f - (row + 0.5f) * 2.0f / kSide, 0};
      const CVector a = Through(ndc, inv), b = Through({ndc.x, ndc.y, 0.999f}, inv);
      int face;
      float t;
      out[size_t(row * kSide + col)] = rt.Nearest(a, b, face, t) ? 1 : 0;
    }
  solids::Release(mesh);
  return out;
}

bool NearOutline(const std::vector<int>& want, int col, int row) {
  const int w = want[size_t(row * kSide + col)];
  for (int dr = -1; dr <= 1; dr++)
    for (int dc = -1; dc <= 1; dc++) {
      const int r = row + dr, c = col + dc;
      if (r >= 0 && c >= 0 && r < kSide && c < kSide && want[size_t(r * kSide + c)] != w) return true;
    }
  return false;
}

class SceneGLClones : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    q->ShadowMethod = 0;
    q->AmbientColor = q->InteriorColor = {1, 1, 1, 1};
  }
  void TearDown() override {
    if (!scenetest::gl_ready()) return;
    scenetest::EmptyScene(*q);
    Render.FreeTexture(scenetest::kTex);
    scenetest::IdentityCamera();
  }
  void Camera() { scenetest::LookDownZ(kEye); }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

TEST_F(SceneGLClones, ClonesShowWherePositionRotationAndScalePlaceThem) {
  // A cube of half side 0.2 about the origin, as a hidden world object and
  // as a hidden added object.
  const CVector h{0.2f, 0.2f, 0.2f};
  CObject3D* world = scenetest::ShadowBox(CVector{0, 0, 0} - h, h);
  for (int j = 0; j < world->nFaces; j++) world->Faces[j].tag = 1;  // the faces' groups belong to slot 0
  q->WorldObjects[0] = world;
  q->WorldVisible[0] = 0;
  q->WorldVB[0] = scenetest::BufferOf(world);
  q->nbWorldObjects = 1;
  q->AddedObjects[0] = scenetest::ShadowBox(CVector{0, 0, 0} - h, h);
  q->AddedVisible[0] = 0;
  q->AddedOwner[0] = -1;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);

  // The world clone stretched twice along x and turned a quarter about y
  // (a half-width of 0.2 in x and 0.4 in z, whichever way it turns); the
  // added clone three halves as high.
  q->DrawClones = 1;
  q->nbClones = 2;
  QORClone& a = q->Clones[0];
  a = QORClone{};
  a.object = 0;
  a.type = CLONE_WORLD;
  a.position = {-0.5f, 0.1f, 0.4f};
  a.scale = {2, 1, 1};
  a.rotation = {0, 90, 0};
  QORClone& b = q->Clones[1];
  b = QORClone{};
  b.object = 0;
  b.type = CLONE_ADDED;
  b.position = {0.45f, -0.2f, 0};
  b.scale = {1, 1.5f, 1};
  std::memset(&a.world, 0, sizeof a.world);
  std::memset(&b.world, 0, sizeof b.world);

  const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
    Camera();
    qor_draw::Draw(*q,
                   {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = true});
  });
  Camera();
  const std::vector<int> want = Coverage({{a.position - CVector{0.2f, 0.2f, 0.4f}, a.position + CVector{0.2f, 0.2f, 0.4f}},
                                          {b.position - CVector{0.2f, 0.3f, 0.2f}, b.position + CVector{0.2f, 0.3f, 0.2f}}});
  int covered = 0, wrong = 0;
  std::string map;
  for (int row = 0; row < kSide; row++) {
    for (int col = 0; col < kSide; col++) {
      const uint8_t* p = &px[size_t(row * kSide + col) * 4];
      const int drawn = p[0] + p[1] + p[2] > 30 ? 1 : 0;
      const int w = want[size_t(row * kSide + col)];
      covered += w;
      if (!NearOutline(want, col, row) && drawn != w) wrong++;
      map += char('0' + 2 * w + drawn);
    }
    map += '\n';
  }
  EXPECT_GE(covered, 30) << "the boxes stand in the view";
  EXPECT_EQ(wrong, 0) << "2 x want + drawn:\n" << map;
}

}  // namespace
