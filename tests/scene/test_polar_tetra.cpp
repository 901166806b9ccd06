// The polar tetrahedron: built once per scene, four face groups whose every
// vertex sits at the longitude and latitude (u, v) of the direction its
// texture coordinates name on its tetrahedron face, group q within the
// cone of map q, so that drawing face q with map
// q folds the four maps into one addressed by direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_phases.h"

using scenetest::gl_ready;

namespace {

constexpr float kPi = 3.14159265358979f;

// The tetrahedron's corners per face group (apex, then the two base
// corners, or the base's three), moved to the centre of its four corners.
struct Tetra {
  CVector corners[4][3];
};

Tetra Corners() {
  const CVector apex{0, -1, 0}, b0{-1, 0.5f, 0}, b1{0.5f, 0.5f, 0.8660254f}, b2{0.5f, 0.5f, -0.8660254f};
  Tetra t = {{{apex, b0, b1}, {apex, b2, b0}, {apex, b1, b2}, {b0, b2, b1}}};
  const CVector g = (apex + b0 + b1 + b2) * 0.25f;
  for (auto& face : t.corners)
    for (CVector& c : face) c = c - g;
  return t;
}

// The point of face f at texture coordinates (s, t): the side faces map
// their corners to (0.5, 1), (1, 0), (0, 0), the base to (0, 0.5), (1, 1),
// (1, 0).
CVector OnFace(const Tetra& T, int f, float s, float t) {
  float l0, l1, l2;
  if (f < 3) {
    l0 = t, l1 = s - 0.5f * t, l2 = 1 - l0 - l1;
  } else {
    // s = l1 + l2, t = 0.5 l0 + l1.
    l0 = 1 - s;
    l1 = t - 0.5f * l0;
    l2 = s - l1;
  }
  return T.corners[f][0] * l0 + T.corners[f][1] * l1 + T.corners[f][2] * l2;
}

}  // namespace

TEST(SceneGLPolarTetra, FacesSitAtTheLongitudeAndLatitudeOfTheirDirections) {
  if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  auto q = std::make_unique<QOR>();
  q->shaders_init();
  ASSERT_TRUE(q->TetraEffectBuffer);
  EXPECT_TRUE(q->TetraEffectBuffer->Program && q->TetraEffectBuffer->Program->translated);
  CVertexBuffer* buffers[4];
  for (int l = 0; l < 4; l++) {
    ASSERT_TRUE(q->TetraBuffers[l] && q->TetraMeshes[l]) << l;
    buffers[l] = q->TetraBuffers[l];
  }
  // Built once: a second set-up keeps them.
  q->shaders_init();
  q->CreatePolarMappingTetra();
  for (int l = 0; l < 4; l++) EXPECT_EQ(q->TetraBuffers[l], buffers[l]) << l;

  const Tetra T = Corners();
  CMatrix id;
  id.Id();
  CVector dirs[4];
  qor_draw::FourtyDirections(id, dirs);
  float area = 0;
  for (int l = 0; l < 4; l++) {
    const CObject3D* m = q->TetraMeshes[l];
    EXPECT_GT(m->nFaces, 100) << l;
    int off = 0;
    for (int v = 0; v < m->nVertices; v++) {
      const CVertex& x = m->Vertices[v];
      EXPECT_FLOAT_EQ(x.Stok.z, 0.5f);
      EXPECT_FLOAT_EQ(x.Diffuse.r, 1.0f);
      // Back to the direction from the longitude and the latitude (at a
      // pole the longitude is free).
      const float lambda = 2 * kPi * x.Stok.x;
      const float phi = kPi * (x.Stok.y - 0.5f);
      const CVector want{std::cos(phi) * std::cos(lambda), std::sin(phi), std::cos(phi) * std::sin(lambda)};
      CVector got = OnFace(T, l, x.Map.x, 1 - x.Map.y);
      got.Normalise();
      const bool pole = std::fabs(want.y) > 0.99999f;
      if (pole ? std::fabs(got.y - want.y) > 2e-3f : (got - want).Norme() > 2e-3f) off++;
      // Group l lies within map l's cone: at most half of ANGLE_FOURTY
      // from its direction.
      if (want.dot(dirs[l]) < std::cos(ANGLE_FOURTY * kPi / 360) - 1e-4f) off++;
    }
    EXPECT_EQ(off, 0) << "group " << l << " of " << m->nVertices;
    for (int f = 0; f < m->nFaces; f++) {
      const CVector a = m->Vertices[m->Faces[f].n0].Stok, b = m->Vertices[m->Faces[f].n1].Stok,
                    c = m->Vertices[m->Faces[f].n2].Stok;
      area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
    }
  }
  // The layout covers the unit square once, the faces across the seam
  // twice (once on each side).
  EXPECT_GT(area, 0.97f);
  EXPECT_LT(area, 1.1f);
}
