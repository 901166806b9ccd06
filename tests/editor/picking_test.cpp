// Picking under the mouse: the line of sight against numpy's unprojection,
// the line-sphere test against numpy's distance of the centre to the line,
// the object and face picks against Embree's first hit on the same
// segment with the same facing filter, and the rules of each pick.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tests/editor/picking_env.h"

namespace {

using namespace picking_env;

// ---- line of sight and segment rules ---------------------------------------

TEST_F(EditorPick, LineOfSightEqualsNumpyUnprojection) {
  look({4, 6, -9}, {1, 0, 2});
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> ux(0, kW), uy(0, kH);
  std::vector<std::pair<float, float>> px = {{kW / 2.0f, kH / 2.0f}, {10, 0}, {200, float(kH)}};
  for (int i = 0; i < 200; i++) px.push_back({ux(rng), uy(rng)});
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nV=" << np_matrix(Render.EffectView) << "\nP=" << np_matrix(Render.EffectProj)
     << "\nI=np.linalg.inv(V)\nfor x,y in [";
  for (auto& p : px) py << "(" << p.first << "," << p.second << "),";
  py << "]:\n xn=2*x/" << kW << "-1\n yn=1-2*y/" << kH
     << "\n q=np.array([xn/P[0,0],yn/P[1,1],1,1])@I\n print('%.9f %.9f %.9f'%tuple(q[:3]))\n";
  const auto ref = python(py.str());
  ASSERT_EQ(ref.size(), 3 * px.size());
  for (size_t i = 0; i < px.size(); i++) {
    const PickLine L = PickLineAt(px[i].first, px[i].second, kW, kH);
    const CVector P = L.D + Camera;
    EXPECT_NEAR(P.x, ref[3 * i], 1e-5 * std::fmax(1, std::fabs(ref[3 * i])));
    EXPECT_NEAR(P.y, ref[3 * i + 1], 1e-5 * std::fmax(1, std::fabs(ref[3 * i + 1])));
    EXPECT_NEAR(P.z, ref[3 * i + 2], 1e-5 * std::fmax(1, std::fabs(ref[3 * i + 2])));
  }
  // The centre pixel looks along the view axis; rows 0 and h are the top
  // and bottom of the frustum (view-space y = +-1/P11 at depth 1).
  CVector axis = Target - Camera, d = PickLineAt(kW / 2.0f, kH / 2.0f, kW, kH).D;
  axis.Normalise();
  d.Normalise();
  EXPECT_NEAR(dot(axis, d), 1.0, 1e-6);
  for (auto [y, sign] : {std::pair{0.0f, 1.0f}, std::pair{float(kH), -1.0f}}) {
    const CVector D = PickLineAt(kW / 2.0f, y, kW, kH).D;
    const CVector4 v = CVector4{Camera.x + D.x, Camera.y + D.y, Camera.z + D.z, 1} * Render.EffectView;
    EXPECT_NEAR(v.y * Render.EffectProj.m[5], sign, 1e-5);
  }
}

TEST_F(EditorPick, SegmentTriangleRule) {
  CObject3D* o = square_up(2, 0);
  // A segment ending on the plane does not cross it; one through a shared
  // edge point counts as inside.
  EXPECT_FALSE(IntersectFace2({0.3f, 2, 0.1f}, {0.3f, 0, 0.1f}, &o->Faces[0]));
  Intersection = {9, 9, 9};
  const CVector A{0.5f, 2, 0.5f}, B{0.5f, -2, 0.5f};  // on the diagonal both faces share
  EXPECT_TRUE(IntersectFace2(A, B, &o->Faces[0]));
  EXPECT_NEAR(Intersection.y, 0, 1e-6);
  EXPECT_TRUE(IntersectFace2(A, B, &o->Faces[1]));
  // t must be positive: the segment pointing away from the plane misses.
  EXPECT_FALSE(IntersectFace2({0.5f, 2, 0.5f}, {0.5f, 4, 0.5f}, &o->Faces[0]));
  // IntersectObjet with every face's tag skipped tests nothing.
  // Its normals must already agree with its rotation (they are not redone).
  o->Calculate();
  o->Coo = {0, 1, 0};
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 7;
  EXPECT_FALSE(IntersectObjet(Scene, {0.2f, 5, 0.1f}, {0.2f, -5, 0.1f}, o, 7));
  EXPECT_TRUE(IntersectObjet(Scene, {0.2f, 5, 0.1f}, {0.2f, -5, 0.1f}, o, 0));
  EXPECT_NEAR(Scene.HitPoint.y, 1, 1e-6);
  free_mesh(o);
}

TEST_F(EditorPick, PrecalcsWithoutTreesAndEmptyPicks) {
  world(0, square_up(2, 0));
  const CVector before = Scene.WorldObjects[0]->Vertices[0].Stok;
  Precalcs(Scene);
  EXPECT_EQ(Scene.WorldObjects[0]->Vertices[0].Stok.x, before.x);
  // Looking at the sky: nothing hit, FACE -1, no hits listed.
  look({0, 3, -10}, {0, 30, 0});
  mouse_x = kW / 2;
  mouse_y = kH / 2;
  RecordHit({1, 1, 1});
  FACE = 5;
  EXPECT_EQ(GetObjectMouseCloser(Scene), -1);
  EXPECT_EQ(FACE, -1);
  EXPECT_EQ(list_seg.count, 0);
  EXPECT_EQ(list_seg.first, nullptr);
  EXPECT_EQ(PointerDecalageWorldActive, 0);
  EXPECT_EQ(TEXTURE_FACE_POINTER, -1);
}

// ---- line-sphere rejection -------------------------------------------------

TEST_F(EditorPick, SphereTestEqualsNumpyDistance) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-10, 10), ur(0.1f, 6);
  struct Case {
    CVector a, b, q;
    float r;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 10000; i++) cases.push_back({{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)},
                                                   {u(rng), u(rng), u(rng)}, ur(rng)});
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nC=np.array([";
  for (auto& c : cases)
    py << c.a.x << "," << c.a.y << "," << c.a.z << "," << c.b.x << "," << c.b.y << "," << c.b.z << "," << c.q.x
       << "," << c.q.y << "," << c.q.z << "," << c.r << ",";
  py << "],dtype=np.float64).reshape(-1,10)\na=C[:,0:3];b=C[:,3:6];q=C[:,6:9];r=C[:,9]\nd=b-a\n"
        "dist=np.linalg.norm(np.cross(q-a,d),axis=1)/np.linalg.norm(d,axis=1)\n"
        "for x,y in zip(dist,r): print('%.9f %.9f'%(x,y))\n";
  const auto ref = python(py.str());
  ASSERT_EQ(ref.size(), 2 * cases.size());
  int compared = 0;
  for (size_t i = 0; i < cases.size(); i++) {
    const double dist = ref[2 * i], r = ref[2 * i + 1];
    if (std::fabs(dist - r) < 1e-3 * std::fmax(1, r)) continue;  // tangency
    EXPECT_EQ(LineMeetsSphere(cases[i].a, cases[i].b, cases[i].q, cases[i].r), dist < r) << i;
    compared++;
  }
  EXPECT_GT(compared, 9900);
}

TEST_F(EditorPick, SphereTestCases) {
  CObject3D* o = box(1, 1, 1);
  o->Coo = {0, 0, 5};
  CVector far_a{100, 100, 100};
  // a equal to b: every object answers true.
  EXPECT_TRUE(ObjTest(far_a, far_a, o, 1));
  // A sphere behind a still meets the whole line.
  CVector back{0, 0, 10};
  CVector back2{0, 0, 11};
  EXPECT_TRUE(ObjTest(back, back2, o, 1));
  // Between half the radius and the radius: only the full test hits.
  CVector off_a{1.5f, 0, 0}, off_b{1.5f, 0, 1};
  EXPECT_TRUE(ObjTest(off_a, off_b, o, 2));
  EXPECT_FALSE(ObjTest2(off_a, off_b, o, 2));
  // A virtual object whose scene is still loading answers false; once
  // loaded its referent's radius (computed when negative) decides.
  SecondaryScene* s = new SecondaryScene();
  s->scene = new QOR();
  CObject3D* ref = box(4, 4, 4);
  ref->Radius = -1;
  s->scene->WorldObjects[0] = ref;
  s->scene->nbWorldObjects = 1;
  const int slot = QOR_SECONDARY_SLOTS - 3;
  SCENES[slot] = s;
  OnTheFlyObjects[0].slot = slot;
  OnTheFlyObjects[0].referentIndex = 0;
  OnTheFlyObjects[0].referentKind = 0;
  o->Referent = 0;
  CVector side_a{2.5f, 0, 0}, side_b{2.5f, 0, 1};
  s->loaded = 0;
  EXPECT_FALSE(ObjTest(side_a, side_b, o, 100));
  s->loaded = 1;
  EXPECT_TRUE(ObjTest(side_a, side_b, o, 0.01f));  // sqrt(12) > 2.5
  EXPECT_NEAR(ref->Radius, std::sqrt(12.0f), 1e-5);
  OnTheFlyObjects[0].slot = -1;
  EXPECT_FALSE(ObjTestVO(side_a, side_b, o));
  SCENES[slot] = nullptr;
  s->scene->WorldObjects[0] = nullptr;
  s->scene->nbWorldObjects = 0;
  free_mesh(ref);
  delete s->scene;
  delete s;
  OnTheFlyObjects[0] = VirtualObject{};
  free_mesh(o);
}

}  // namespace
