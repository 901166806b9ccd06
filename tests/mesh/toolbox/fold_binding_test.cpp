// Fold binding: the fold matrices against Eigen's turns about an axis, the
// influence weights in a table, and the refusals.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <vector>

#include "cut_fixtures.h"
#include "mesh/skin_bones.h"
#include "mesh/toolbox/fold_binding.h"

using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

namespace {

// The selected square (0, 0) .. (2, 2) at y = 0 as two faces wound like
// the test grids.
CObject3D* SquareCutter() {
  CObject3D* c = cut_test::Cutter({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, {{0, 1, 2}, {0, 2, 3}});
  c->Faces[0].tag = c->Faces[1].tag = 1;
  return c;
}

CObject3D* Points(const std::vector<CVector>& p) { return MakeMesh(p, {}); }

struct Skin {
  int count;
  uint16_t bones[4];
  float w[4];
};

Skin SkinOf(const CVertex& v) {
  Skin s{v.tag, {}, {v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a}};
  UnpackBones(v.Map2, s.bones);
  return s;
}

// The bone whose fold matrix keeps both ends of the edge A-B in place.
bool FixesEdge(int bone, const CVector& A, const CVector& B) {
  const CVector a = A * EFQMs[bone], b = B * EFQMs[bone];
  return (a - A).Norme() < 1e-5f && (b - B).Norme() < 1e-5f;
}

}  // namespace

TEST(FoldBinding, MatricesEqualEigenTurnsAboutTheEdges) {
  CObject3D* cutter = SquareCutter();
  CObject3D* obj = Points({{1, 0, 1}});
  ASSERT_TRUE(EdgesForCutByObjSelectedFaces(obj, cutter));
  // The shared diagonal cancels out: four border edges, four bones.
  const CVector corners[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  int matched = 0;
  for (int bone = 1; bone <= 4; bone++) {
    for (int e = 0; e < 4; e++) {
      const CVector A = corners[e], B = corners[(e + 1) % 4];
      for (const bool forward : {true, false}) {
        const CVector a = forward ? A : B, b = forward ? B : A;
        const CMatrix M = FoldMatrix(a, b);
        bool same = true;
        for (int k = 0; k < 16; k++) same &= std::fabs(M.m[k] - EFQMs[bone].m[k]) < 1e-6f;
        if (!same) continue;
        matched++;
        const Eigen::Vector3f axis = Eigen::Vector3f(b.x - a.x, b.y - a.y, b.z - a.z).normalized();
        const Eigen::Vector3f mid((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
        const Eigen::AngleAxisf turn(-125.0f * float(M_PI) / 180.0f, axis);
        for (const CVector& p : {CVector{0.3f, 0.7f, -1.2f}, CVector{1.5f, -0.4f, 2.5f}, CVector{-2, 1, 0.5f}}) {
          const Eigen::Vector3f want = turn * (Eigen::Vector3f(p.x, p.y, p.z) - mid) + mid;
          const CVector got = p * EFQMs[bone];
          EXPECT_NEAR(got.x, want.x(), 1e-5f);
          EXPECT_NEAR(got.y, want.y(), 1e-5f);
          EXPECT_NEAR(got.z, want.z(), 1e-5f);
        }
      }
    }
  }
  EXPECT_EQ(matched, 4);
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(EFQMs[0].m[k], (k % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(EFQMs[5].m[k], (k % 5 == 0) ? 1.0f : 0.0f);
  }
  Dispose(obj);
  Dispose(cutter);
}

TEST(FoldBinding, WeightsOfTheNearestEdges) {
  struct Case {
    CVector p;
    float fallOff;
    int count;
    float w[3];
  } cases[] = {
      {{1, 0, 1}, 0, 1, {1}},                        // inside: bone 0 alone
      {{1, 0, -0.5f}, 0, 2, {0.5f, 0.5f}},           // beyond its nearest edge
      {{-0.3f, 0, -0.4f}, 0, 3, {1 / 3.f, 1 / 3.f, 1 / 3.f}},  // convex corner, equal distances
      {{0, 0, 0}, 0, 1, {1}},                        // on a corner: distances 0, values 0
      {{1, 0, -0.5f}, 2, 2, {0.8f, 0.2f}},           // fall-off: 0.5 / 2 before normalising
  };
  for (const Case& k : cases) {
    EFCBOSF = k.fallOff;
    CObject3D* cutter = SquareCutter();
    CObject3D* obj = Points({k.p});
    ASSERT_TRUE(EdgesForCutByObjSelectedFaces(obj, cutter));
    const Skin s = SkinOf(obj->Vertices[0]);
    EXPECT_EQ(s.count, k.count) << k.p.x << " " << k.p.z;
    EXPECT_EQ(s.bones[0], 0);
    for (int i = 0; i < k.count; i++) EXPECT_NEAR(s.w[i], k.w[i], 1e-6f) << k.p.x << " " << k.p.z << " slot " << i;
    if (k.count == 2 && k.p.z < 0) {
      EXPECT_TRUE(FixesEdge(s.bones[1], {0, 0, 0}, {2, 0, 0}));
    }
    Dispose(obj);
    Dispose(cutter);
  }
  EFCBOSF = 0;
}

TEST(FoldBinding, TooManyBorderEdgesAreRefused) {
  for (const int triangles : {42, 43}) {
    std::vector<CVector> p;
    std::vector<Tri> f;
    for (int t = 0; t < triangles; t++) {
      const int b = int(p.size());
      p.push_back({3.0f * t, 0, 0});
      p.push_back({3.0f * t + 1, 0, 0});
      p.push_back({3.0f * t + 1, 0, 1});
      f.push_back({b, b + 1, b + 2});
    }
    CObject3D* cutter = cut_test::Cutter(p, f);
    for (int i = 0; i < cutter->nFaces; i++) cutter->Faces[i].tag = 1;
    CObject3D* obj = Points({{0.5f, 0, -3}});
    obj->Vertices[0].tag = 4;
    EFQMs[1].Diag(2, 2, 2, 1);
    const bool bound = EdgesForCutByObjSelectedFaces(obj, cutter);
    // 126 edges fit the 127 entries after the identity; 129 do not.
    EXPECT_EQ(bound, triangles == 42);
    if (!bound) {
      EXPECT_EQ(obj->Vertices[0].tag, 4);
      EXPECT_EQ(EFQMs[1].m[0], 2.0f);
    } else {
      EXPECT_EQ(obj->Vertices[0].tag, 2);
    }
    Dispose(obj);
    Dispose(cutter);
  }
}

TEST(FoldBinding, SmallHelpers) {
  CVector A{0, 0, 0}, B{2, 0, 0};
  for (const auto& [p, d] : std::vector<std::pair<CVector, float>>{
           {{0, 1, 0}, 1}, {{-1, 0, 0}, 1}, {{3, 0, 0}, 1}, {{1, 0, 2}, 2}, {{0, 0, 0}, 0}}) {
    CVector P = p;
    EXPECT_FLOAT_EQ(DistancePtoAB(P, A, B), d);
  }
  CObject3D* pts = Points({{0, 0, 0}, {2, 0, 0}, {5, 0, 0}});
  EXPECT_TRUE(testinterieurplan(pts, 1, 0, 0, 0));  // none marked
  pts->Vertices[0].mark = pts->Vertices[2].mark = 1;
  EXPECT_FALSE(testinterieurplan(pts, 1, 0, 0, 0));  // 0 and 5 on two sides of "> 1"
  EXPECT_TRUE(testinterieurplan(pts, 1, 0, 0, 2));   // 2 and 7 both above 1
  for (int i = 0; i < 3; i++) pts->Vertices[i].tag = 1;
  CVector u1, u2;
  EXPECT_EQ(NbVerticesObjectFarAway(pts, 1, 0, 0, -1, 7, u1, u2), 2);
  EXPECT_EQ(pts->Vertices[0].tag, 1);
  EXPECT_EQ(pts->Vertices[1].tag, 2);
  VerticesObjectFarAway(pts, 9, 1, 0, 0, -1, 7);  // outside the mesh: nothing
  Dispose(pts);
}

TEST(FoldBinding, OlderVariantKeepsTheLastFace) {
  CObject3D* cutter = cut_test::Cutter({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {10, 0, -5}, {14, 0, -5}, {14, 0, -1}},
                                       {{0, 1, 2}, {3, 4, 5}});
  cutter->Faces[0].tag = cutter->Faces[1].tag = 1;
  // Inside the second triangle's prism but beyond the first's edge z = 0,
  // and beyond the second's diagonal.
  CObject3D* obj = Points({{13, 0, -3}, {13, 0, 1}});
  oldEdgesForCutByObjSelectedFaces(obj, cutter);
  EXPECT_EQ(obj->Vertices[0].tag, 1);  // the first face's binding is gone
  EXPECT_GE(obj->Vertices[1].tag, 2);
  EXPECT_EQ(cutter->Faces[0].tag3, 1);
  EXPECT_EQ(cutter->Faces[1].tag3, 1);
  Dispose(obj);
  Dispose(cutter);
}
