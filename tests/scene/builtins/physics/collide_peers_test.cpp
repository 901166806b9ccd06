// The collision rows against peers that share no code with them: CGAL's
// AABB tree over the same triangles (exact predicates) for segments against
// a world mesh, a placed one and a scaled one, and against the mesh the
// warped quarter grid makes; Bullet's sphere against triangle mesh contact
// test for the sphere rows; numpy's float32 evaluation of the quarter
// bands and warp. Crossings within 1e-5 of a triangle's edge, spheres
// within 1e-4 of touching and contacts the rows leave out by their rule
// (no face holds the centre's foot, or it lies more than TEST_UP behind)
// are counted apart.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/collision_query.h"
#include "scene/collision_record.h"
#include "script/compiler/program.h"
#include "script/runtime/script_globals.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/collide_scene.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

using Tri = cgal_peer::Corners;
using Tree = cgal_peer::TriangleTree;

constexpr float EDGE = 1e-5f;

float bumps(float x, float z) { return 0.6f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.15f * std::sin(3 * x + z); }

cgal_peer::Point P3(const CVector& p) { return {p.x, p.y, p.z}; }

// The placed corners of every face in double precision, the normals by R.
struct Peer {
  std::vector<Tri> tris;
  std::vector<CVector> normals;
  std::unique_ptr<Tree> tree;
};

Peer MakePeer(const CObject3D& o, const CMatrix& M, const CMatrix& R, bool calculated) {
  Peer p;
  auto place = [&M](const CVector& v) {
    const float* a = M.m;
    const double x = v.x, y = v.y, z = v.z;
    return cgal_peer::Point{x * a[0] + y * a[4] + z * a[8] + a[12], x * a[1] + y * a[5] + z * a[9] + a[13],
                            x * a[2] + y * a[6] + z * a[10] + a[14]};
  };
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    if (calculated) {
      p.tris.push_back({P3(f.v0->Calc), P3(f.v1->Calc), P3(f.v2->Calc)});
      p.normals.push_back(f.NormCalc);
    } else {
      p.tris.push_back({place(f.v0->Stok), place(f.v1->Stok), place(f.v2->Stok)});
      p.normals.push_back(Rotated(f.Norm, R));
    }
  }
  p.tree = std::make_unique<Tree>(p.tris);
  return p;
}

// CGAL's crossings of A -> B with the faces facing dir: the point nearest
// along dir, whether there is one, and whether one of them (or `also`)
// lies within EDGE of its triangle's edges.
struct PeerAnswer {
  bool hit = false;
  CVector nearest{0, 0, 0};
  std::vector<std::pair<int, CVector>> points;  // face, point
  bool near_edge = false;
};

// The least distance of the segment a -> b to the triangle's edges.
double EdgeDistance(const Tri& t, const cgal_peer::Point& a, const cgal_peer::Point& b) {
  double d = 1e30;
  for (size_t e = 0; e < 3; e++) {
    const cgal_peer::Segment edge{t[e], t[(e + 1) % 3]};
    d = std::fmin(d, std::sqrt(cgal_peer::SquaredDistance(edge, cgal_peer::Segment{a, b})));
  }
  return d;
}

PeerAnswer Ask(const Peer& p, const CVector& A, const CVector& B, const CVector& dir, int also) {
  PeerAnswer a;
  const cgal_peer::Point sa = P3(A), sb = P3(B);
  double best = 1e30;
  for (const cgal_peer::SegmentHit& x : p.tree->Crossings(sa, sb)) {
    const int i = (int)x.triangle;
    if (!(p.normals[(size_t)i].dot(dir) < 0)) continue;
    if (!x.point) continue;
    const cgal_peer::Point& q = x.at;
    const CVector c{(float)q[0], (float)q[1], (float)q[2]};
    a.hit = true;
    a.points.push_back({i, c});
    if (EdgeDistance(p.tris[(size_t)i], sa, sb) < EDGE) a.near_edge = true;
    const double k = (q[0] - A.x) * dir.x + (q[1] - A.y) * dir.y + (q[2] - A.z) * dir.z;
    if (k < best) {
      best = k;
      a.nearest = c;
    }
  }
  if (also >= 0 && also < (int)p.tris.size() && EdgeDistance(p.tris[(size_t)also], sa, sb) < EDGE) a.near_edge = true;
  return a;
}

float Dist(const CVector& a, const CVector& b) { return (a - b).Norme(); }

class CollidePeers : public builtin_test::OwnScene {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    OwnScene::SetUp();
    collide::CollisionScriptStart(*scene);
    LastCollision = CollisionRecord();
  }
  void TearDown() override {
    INTERSECT_UP = 1.0f;
    INTERSECT_DOWN = 100.0f;
    collide::MinimalRadius = collide::DEFAULT_MINIMAL_RADIUS;
    for (auto& r : collide::QuarterRows) r = {0, 0, 0, 0};
    OwnScene::TearDown();
  }
};

// 10,000 seeded segments against a 20,000-face terrain: in its calculated
// state (collideWorld, every face near enough), placed (Closest) and placed
// with a scale (Closest).
TEST_F(CollidePeers, SegmentsAgainstCgal) {
  CObject3D* o = collide_test::Terrain(100, 0.22f, bumps);
  ASSERT_EQ(o->nFaces, 20000);
  add_world(o);
  collide::MinimalRadius = 1e6f;
  INTERSECT_DOWN = 10.0f;
  std::mt19937 rng(113);
  std::uniform_real_distribution<float> u(-1, 1);
  const CVector pos{1.5f, -0.75f, 2.0f}, rot{8.0f, 30.0f, -4.0f};
  struct Form {
    const char* name;
    bool placed;
    float scale;
  } forms[] = {{"world", false, 1}, {"placed", true, 1}, {"scaled", true, 1.7f}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    CMatrix M;
    M.Id();
    if (form.placed) M = collide::RotateScaleMove(rot, form.scale, pos);
    const CMatrix R = collide::Rotation(rot);
    const Peer peer = MakePeer(*o, M, R, !form.placed);
    const CVector centre = form.placed ? CVector{0, 0, 0} * M : CVector{0, 0, 0};
    int hits = 0, misses = 0, apart = 0;
    for (int k = 0; k < 10000; k++) {
      const float span = 10.0f * form.scale;
      const CVector base = centre + CVector{u(rng) * span, 1.5f + 2.5f * std::fabs(u(rng)), u(rng) * span};
      CVector d{0.6f * u(rng), -1.0f, 0.6f * u(rng)};
      if (k % 10 == 0) d.y = 0.8f;  // going up: only faces turned down would face it
      float b[3] = {base.x, base.y, base.z}, dd[3] = {d.x, d.y, d.z};
      int got;
      if (!form.placed) {
        got = call("collideWorld", Args().i(0).s(b, 3).s(dd, 3));
      } else {
        float p[3] = {pos.x, pos.y, pos.z}, r[3] = {rot.x, rot.y, rot.z};
        Args a = Args().i(0).s(p, 3).s(r, 3).s(b, 3).s(dd, 3);
        if (form.scale != 1) a.f(form.scale);
        got = call(form.scale != 1 ? "collideWorldPlacedScaleClosest" : "collideWorldPlacedClosest", a);
      }
      CVector n = d;
      n.Normalise();
      const CVector A = base - n * INTERSECT_UP, B = base + n * INTERSECT_DOWN;
      const PeerAnswer want = Ask(peer, A, B, n, got ? LastCollision.face : -1);
      if (want.near_edge) {
        apart++;
        continue;
      }
      ASSERT_EQ(got, want.hit ? 1 : 0) << "segment " << k;
      if (!got) {
        misses++;
        continue;
      }
      hits++;
      if (form.placed) {
        ASSERT_LT(Dist(LastCollision.point, want.nearest), 1e-5f * form.scale) << "segment " << k;
      } else {
        // The last face in face order: one of CGAL's crossings, the same face.
        bool found = false;
        for (auto& [face, pt] : want.points)
          if (face == LastCollision.face && Dist(pt, LastCollision.point) < 1e-5f) found = true;
        ASSERT_TRUE(found) << "segment " << k;
      }
    }
    EXPECT_GT(hits, 8000);
    EXPECT_GT(misses, 900);
    EXPECT_LT(apart, 100);
    std::printf("[ cgal ] %s: %d hits, %d misses, %d within 1e-5 of an edge\n", form.name, hits, misses, apart);
  }
}

// Bullet: contact points of a sphere against the same triangles.
struct BulletMesh {
  btTriangleMesh tm;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btCollisionObject obj;
  btDefaultCollisionConfiguration config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  btDbvtBroadphase broadphase;
  std::unique_ptr<btCollisionWorld> world;
  explicit BulletMesh(const CObject3D& o) {
    for (int i = 0; i < o.nFaces; i++) {
      const CFace& f = o.Faces[i];
      tm.addTriangle({f.v0->Calc.x, f.v0->Calc.y, f.v0->Calc.z}, {f.v1->Calc.x, f.v1->Calc.y, f.v1->Calc.z},
                     {f.v2->Calc.x, f.v2->Calc.y, f.v2->Calc.z});
    }
    shape = std::make_unique<btBvhTriangleMeshShape>(&tm, true);
    obj.setCollisionShape(shape.get());
    dispatcher = std::make_unique<btCollisionDispatcher>(&config);
    world = std::make_unique<btCollisionWorld>(dispatcher.get(), &broadphase, &config);
    world->addCollisionObject(&obj);
  }
  ~BulletMesh() { world->removeCollisionObject(&obj); }
  // The smallest contact distance of the sphere (negative: it overlaps).
  float Contact(const CVector& c, float r) {
    btSphereShape ball(r);
    btCollisionObject b;
    b.setCollisionShape(&ball);
    btTransform t;
    t.setIdentity();
    t.setOrigin({c.x, c.y, c.z});
    b.setWorldTransform(t);
    struct Result : btCollisionWorld::ContactResultCallback {
      float best = 1e30f;
      btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                               const btCollisionObjectWrapper*, int, int) override {
        best = std::fmin(best, cp.getDistance());
        return 0;
      }
    } res;
    world->contactTest(&b, res);
    return res.best;
  }
};

// Whether some face holds the foot of c along its normal at a signed
// distance within (-TEST_UP, r) and closer than r by `slack`: the rows'
// sphere rule, in double precision.
bool FootInside(const CObject3D& o, const CVector& c, double r, double slack) {
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    const CVector n = f.NormCalc;
    const double s = (double)(c - f.v0->Calc).dot(n);
    if (!(std::fabs(s) < r - slack) || !(s < INTERSECT_UP - slack)) continue;
    const CVector foot = c - n * (float)s;
    const CVector e[3] = {f.v1->Calc - f.v0->Calc, f.v2->Calc - f.v1->Calc, f.v0->Calc - f.v2->Calc};
    const CVector* v[3] = {&f.v0->Calc, &f.v1->Calc, &f.v2->Calc};
    bool inside = true;
    for (int k = 0; k < 3; k++) {
      CVector edge = e[k];
      const double len = edge.Norme();
      const double side = cross(edge, foot - *v[k]).dot(n) / len;
      if (side < slack) inside = false;
    }
    if (inside) return true;
  }
  return false;
}

TEST_F(CollidePeers, SpheresAgainstBullet) {
  CObject3D* w = collide_test::Terrain(100, 0.22f, bumps);
  add_world(w);
  CObject3D* a = collide_test::Terrain(100, 0.22f, bumps);
  add_added(a);
  BulletMesh peer(*w);
  std::mt19937 rng(1130);
  std::uniform_real_distribution<float> u(-1, 1);
  int contacts = 0, clear = 0, touching = 0, rejected = 0;
  for (int k = 0; k < 10000; k++) {
    const float x = u(rng) * 10, z = u(rng) * 10;
    const CVector c{x, bumps(x, z) + 0.7f * u(rng), z};
    const float r = 0.05f + 0.5f * std::fabs(u(rng));
    const float dist = peer.Contact(c, r);
    for (const char* row : {"ballWorld", "ballAdded"}) {
      const int got = call(row, Args().i(0).f(c.x).f(c.y).f(c.z).f(r));
      const bool bullet = dist < 0;
      if (std::fabs(dist) < 1e-4f) {
        touching++;
        continue;
      }
      if (bullet && !got && !FootInside(*w, c, r, 1e-4)) {
        rejected++;  // an edge or corner contact, or a face behind by more than TEST_UP
        continue;
      }
      ASSERT_EQ(got, bullet ? 1 : 0) << row << " sphere " << k << " distance " << dist;
      (got ? contacts : clear)++;
    }
  }
  EXPECT_GT(contacts, 5000);
  EXPECT_GT(clear, 5000);
  std::printf("[ bullet ] %d contacts, %d clear, %d touching, %d left out by the rule\n", contacts, clear, touching,
              rejected);
}

// numpy evaluates the bands and the warp (with the fast sine) in float32.
TEST_F(CollidePeers, QuarterHeightsAgainstNumpy) {
  std::mt19937 rng(11300);
  std::uniform_real_distribution<float> u(-1, 1);
  for (auto& r : collide::QuarterRows) r = {u(rng), u(rng), u(rng), u(rng)};
  collide::QuarterGrid g;
  g.mini = {-3, 0, 1};
  g.bound = {6.5f, 0, 4.25f};
  std::ostringstream in;
  for (auto& r : collide::QuarterRows) in << r.x << " " << r.y << " " << r.z << " " << r.w << " ";
  in.precision(9);
  in << g.mini.x << " " << g.mini.z << " " << g.bound.x << " " << g.bound.z << "\n";
  std::vector<CVector> pts;
  std::vector<float> keofs;
  for (int k = 0; k < 4000; k++) {
    pts.push_back({g.mini.x + g.bound.x * (1.2f * u(rng) * 0.5f + 0.5f), 0, g.mini.z + g.bound.z * (0.6f * u(rng) + 0.5f)});
    keofs.push_back(k % 4 == 0 ? 0.0f : 0.2f * u(rng));
    in << pts.back().x << " " << pts.back().z << " " << keofs.back() << "\n";
  }
  const std::string path = testing::TempDir() + "quarter_points.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(in.str().c_str(), f);
  fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/builtins/physics/quarter_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream res(out);
  for (size_t k = 0; k < pts.size(); k++) {
    float plain, warped;
    ASSERT_TRUE(res >> plain >> warped) << k;
    collide::QuarterGrid w = g;
    w.warped = true;
    w.keof = keofs[k];
    EXPECT_NEAR(collide::QuarterHeight(g, pts[k]), plain, 1e-6f) << k;
    EXPECT_NEAR(collide::QuarterHeight(w, pts[k]), warped, 1e-6f) << k;
    float pos[3] = {pts[k].x, 5, pts[k].z}, dec[3] = {0, 1, 0}, mini[3] = {g.mini.x, 0, g.mini.z},
          bound[3] = {g.bound.x, 0, g.bound.z};
    call("vertexQuarter", Args().s(pos, 3).s(dec, 3).s(mini, 3).s(mini, 3).s(bound, 3));
    EXPECT_NEAR(pos[1], 5 + plain, 1e-5f) << k;
  }
}

// The warped quarter mesh: hits of collideAddedQuarterPositionSin (vertical
// rays, dec along y, so its closeness rule keeps every face a ray can
// cross) against CGAL on the same deformed, moved triangles.
TEST_F(CollidePeers, QuarterHitsAgainstCgal) {
  CObject3D* o = collide_test::Terrain(60, 0.1f, [](float x, float z) { return 0.1f * std::sin(4 * x + z); });
  add_added(o);
  std::mt19937 rng(113000);
  std::uniform_real_distribution<float> u(-1, 1);
  for (auto& r : collide::QuarterRows) r = {0.4f * u(rng), 0.4f * u(rng), 0.4f * u(rng), 0.4f * u(rng)};
  collide::QuarterGrid g;
  g.mini = {-3, 0, -3};
  g.bound = {6, 0, 6};
  g.warped = true;
  g.keof = 0.12f;
  const CVector coo{2, 0.5f, -1}, dec{0, 1.5f, 0};
  std::vector<Tri> tris;
  std::vector<CVector> normals;
  auto moved = [&](const CVector& p) { return P3(p + dec * collide::QuarterHeight(g, p) + coo); };
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    tris.push_back({moved(f.v0->Stok), moved(f.v1->Stok), moved(f.v2->Stok)});
    const CVector q0 = f.v0->Stok + dec * collide::QuarterHeight(g, f.v0->Stok);
    const CVector q1 = f.v1->Stok + dec * collide::QuarterHeight(g, f.v1->Stok);
    const CVector q2 = f.v2->Stok + dec * collide::QuarterHeight(g, f.v2->Stok);
    normals.push_back(cross(q1 - q0, q2 - q0));
  }
  Peer peer;
  peer.tris = tris;
  peer.normals = normals;
  peer.tree = std::make_unique<Tree>(peer.tris);
  int hits = 0, apart = 0;
  for (int k = 0; k < 2000; k++) {
    float O[3] = {coo.x + 2.9f * u(rng), 3, coo.z + 2.9f * u(rng)}, d[3] = {0, -1, 0};
    float dc[3] = {dec.x, dec.y, dec.z}, mn[3] = {g.mini.x, 0, g.mini.z}, bd[3] = {g.bound.x, 0, g.bound.z},
          c[3] = {coo.x, coo.y, coo.z};
    const int got = call("collideAddedQuarterPositionSin",
                         Args().i(0).s(O, 3).s(d, 3).s(dc, 3).s(mn, 3).s(mn, 3).s(bd, 3).s(c, 3).f(g.keof));
    const CVector A{O[0], O[1] + INTERSECT_UP, O[2]}, B{O[0], O[1] - INTERSECT_DOWN, O[2]};
    const PeerAnswer want = Ask(peer, A, B, {0, -1, 0}, got ? LastCollision.face : -1);
    if (want.near_edge) {
      apart++;
      continue;
    }
    ASSERT_EQ(got, want.hit ? 1 : 0) << k;
    if (!got) continue;
    hits++;
    bool found = false;
    for (auto& [face, pt] : want.points)
      if (face == LastCollision.face && Dist(pt, LastCollision.point) < 1e-5f) found = true;
    ASSERT_TRUE(found) << k;
  }
  EXPECT_GT(hits, 1800);
  std::printf("[ cgal ] quarter: %d hits, %d within 1e-5 of an edge\n", hits, apart);
}

// Stage queries through two stacked slabs (a bumpy floor and ceiling each,
// 20,000 faces): CGAL's crossings sorted by y (ties in face order) and the
// pair rule applied to them pick the point the row reports. Vertical
// segments: the row's closeness rule then keeps every face they can cross.
TEST_F(CollidePeers, StageAgainstCgal) {
  const int n = 50;
  const float cell = 0.4f, h = 0.5f * n * cell;
  std::vector<CVector> p;
  std::vector<int> idx;
  const float base[4] = {0.0f, 0.6f, 2.0f, 2.6f};  // bottom, top, bottom, top
  for (int layer = 0; layer < 4; layer++) {
    const int b0 = (int)p.size();
    for (int i = 0; i <= n; i++)
      for (int j = 0; j <= n; j++) {
        const float x = i * cell - h, z = j * cell - h;
        p.push_back({x, base[layer] + 0.2f * bumps(x, z), z});
      }
    const bool up = layer % 2 == 1;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const int a = b0 + i * (n + 1) + j, b = a + n + 1;
        if (up) idx.insert(idx.end(), {a, a + 1, b + 1, a, b + 1, b});
        else idx.insert(idx.end(), {a, b + 1, a + 1, a, b, b + 1});
      }
  }
  CObject3D* o = collide_test::Prepared(fx::Make(p, idx));
  ASSERT_EQ(o->nFaces, 20000);
  add_added(o);
  std::vector<Tri> tris;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    tris.push_back({P3(f.v0->Stok), P3(f.v1->Stok), P3(f.v2->Stok)});
  }
  const Tree tree(tris);
  std::mt19937 rng(1131);
  std::uniform_real_distribution<float> u(-1, 1);
  int checked = 0, apart = 0;
  for (int k = 0; k < 10000; k++) {
    float O[3] = {u(rng) * 9.5f, 1.3f + 2.5f * u(rng), u(rng) * 9.5f}, d[3] = {0, -1, 0}, zero[3] = {0, 0, 0};
    const int got = call("collideAddedStage", Args().i(0).s(O, 3).s(d, 3).s(zero, 3).s(zero, 3));
    const CVector Ov{O[0], O[1], O[2]}, A{O[0], O[1] + INTERSECT_UP, O[2]}, B{O[0], O[1] - INTERSECT_DOWN, O[2]};
    const cgal_peer::Point sa = P3(A), sb = P3(B);
    struct X {
      double y;
      int face;
      CVector point, normal;
    };
    std::vector<X> list;
    bool edge = false;
    for (const cgal_peer::SegmentHit& x : tree.Crossings(sa, sb)) {
      const int i = (int)x.triangle;
      if (!x.point) continue;
      const cgal_peer::Point& q = x.at;
      if (EdgeDistance(tris[(size_t)i], sa, sb) < EDGE) edge = true;
      const CFace& f = o->Faces[i];
      CVector nn = cross(f.v1->Stok - f.v0->Stok, f.v2->Stok - f.v0->Stok);
      nn.Normalise();
      list.push_back({q[1], i, {(float)q[0], (float)q[1], (float)q[2]}, nn});
    }
    if (edge) {
      apart++;
      continue;
    }
    ASSERT_EQ(got, list.empty() ? 0 : 1) << k;
    if (list.empty()) continue;
    std::sort(list.begin(), list.end(), [](const X& a, const X& b) { return a.y < b.y || (a.y == b.y && a.face < b.face); });
    int last = 0;
    for (size_t i = 1; i < list.size(); i++)
      if (list[i].face > list[(size_t)last].face) last = (int)i;
    CVector want = list[(size_t)last].point;
    auto front = [&Ov](const X& x) { return x.normal.dot(Ov - x.point) > 0; };
    for (size_t i = 0; i + 1 < list.size(); i++)
      if (!front(list[i]) && front(list[i + 1])) want = list[i].point;
    ASSERT_LT(Dist(LastCollision.point, want), 1e-5f) << k;
    EXPECT_EQ(LastCollision.face, list[(size_t)last].face) << k;
    checked++;
  }
  EXPECT_GT(checked, 9000);
  std::printf("[ cgal ] stage: %d segments, %d within 1e-5 of an edge\n", checked, apart);
}

// The stage rows on segments of random directions through the same four
// slabs: the crossings CGAL finds on the faces near enough to the origin
// (centroid within the face's radius on x and z, as the rows keep them),
// sorted by y, give the same point by the pair rule.
TEST_F(CollidePeers, StageAgainstCgalInRandomDirections) {
  const int n = 50;
  const float cell = 0.4f, h = 0.5f * n * cell;
  std::vector<CVector> p;
  std::vector<int> idx;
  const float base[4] = {0.0f, 0.6f, 2.0f, 2.6f};
  for (int layer = 0; layer < 4; layer++) {
    const int b0 = (int)p.size();
    for (int i = 0; i <= n; i++)
      for (int j = 0; j <= n; j++) {
        const float x = i * cell - h, z = j * cell - h;
        p.push_back({x, base[layer] + 0.2f * bumps(x, z), z});
      }
    const bool up = layer % 2 == 1;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const int a = b0 + i * (n + 1) + j, b = a + n + 1;
        if (up) idx.insert(idx.end(), {a, a + 1, b + 1, a, b + 1, b});
        else idx.insert(idx.end(), {a, b + 1, a + 1, a, b, b + 1});
      }
  }
  CObject3D* o = collide_test::Prepared(fx::Make(p, idx));
  add_added(o);
  std::vector<Tri> tris;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    tris.push_back({P3(f.v0->Stok), P3(f.v1->Stok), P3(f.v2->Stok)});
  }
  const Tree tree(tris);
  std::mt19937 rng(1132);
  std::uniform_real_distribution<float> u(-1, 1);
  INTERSECT_DOWN = 6.0f;
  int checked = 0, apart = 0, hits = 0;
  for (int k = 0; k < 10000; k++) {
    float O[3] = {u(rng) * 6.0f, 1.3f + 2.5f * u(rng), u(rng) * 6.0f}, d[3] = {u(rng), u(rng), u(rng)}, zero[3] = {0, 0, 0};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.01f) continue;
    const int got = call("collideAddedStage", Args().i(0).s(O, 3).s(d, 3).s(zero, 3).s(zero, 3));
    collide::Query q;
    ASSERT_TRUE(collide::MakeQuery({O[0], O[1], O[2]}, {d[0], d[1], d[2]}, q));
    const CVector Ov{O[0], O[1], O[2]};
    const cgal_peer::Point sa = P3(q.A), sb = P3(q.B);
    struct X {
      double y;
      int face;
      CVector point, normal;
    };
    std::vector<X> list;
    bool edge = false;
    for (const cgal_peer::SegmentHit& x : tree.Crossings(sa, sb)) {
      const int i = (int)x.triangle;
      if (!x.point) {
        edge = true;  // along the face: no single point
        continue;
      }
      const CFace& f = o->Faces[i];
      // The rows keep the faces whose centroid lies within the face's
      // radius of the origin on x and z.
      const CVector c0 = f.v0->Stok, c1 = f.v1->Stok, c2 = f.v2->Stok;
      const double mx = (c0.x + c1.x + c2.x) / 3.0, mz = (c0.z + c1.z + c2.z) / 3.0;
      const double my = (c0.y + c1.y + c2.y) / 3.0;
      double r2 = 0;
      for (const CVector& c : {c0, c1, c2})
        r2 = std::fmax(r2, (c.x - mx) * (c.x - mx) + (c.y - my) * (c.y - my) + (c.z - mz) * (c.z - mz));
      const double far = std::fmax(std::fabs(mx - Ov.x), std::fabs(mz - Ov.z)), r = std::sqrt(r2);
      if (std::fabs(far - r) < 1e-4) edge = true;
      if (far > r) continue;
      if (EdgeDistance(tris[(size_t)i], sa, sb) < EDGE) edge = true;
      CVector nn = cross(f.v1->Stok - f.v0->Stok, f.v2->Stok - f.v0->Stok);
      nn.Normalise();
      const cgal_peer::Point& pt = x.at;
      list.push_back({pt[1], i, {(float)pt[0], (float)pt[1], (float)pt[2]}, nn});
    }
    // Crossings at heights within 1e-5 of each other order either way.
    std::sort(list.begin(), list.end(), [](const X& a, const X& b) { return a.y < b.y || (a.y == b.y && a.face < b.face); });
    for (size_t i = 0; i + 1 < list.size(); i++)
      if (list[i + 1].y - list[i].y < 1e-5) edge = true;
    if (edge) {
      apart++;
      continue;
    }
    ASSERT_EQ(got, list.empty() ? 0 : 1) << k;
    checked++;
    if (list.empty()) continue;
    hits++;
    int last = 0;
    for (size_t i = 1; i < list.size(); i++)
      if (list[i].face > list[(size_t)last].face) last = (int)i;
    CVector want = list[(size_t)last].point;
    auto front = [&Ov](const X& x) { return x.normal.dot(Ov - x.point) > 0; };
    for (size_t i = 0; i + 1 < list.size(); i++)
      if (!front(list[i]) && front(list[i + 1])) want = list[i].point;
    ASSERT_LT(Dist(LastCollision.point, want), 1e-5f) << k;
  }
  EXPECT_GT(checked, 9000);
  EXPECT_GT(hits, 3000);
  std::printf("[ cgal ] stage, random directions: %d segments (%d hits), %d near an edge or a tie\n", checked, hits, apart);
}

// Bytes of a 256 x 256 height field, smooth and seeded.
std::vector<char> FieldBytes() {
  std::vector<char> b(256 * 256);
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      const float v = 128 + 100 * bumps(0.08f * i, 0.11f * j);
      b[(size_t)i * 256 + j] = (char)(unsigned char)std::lround(std::fmin(255.0f, std::fmax(0.0f, v)));
    }
  return b;
}

// collideVoxel on the voxel object the rows build from those bytes, against
// Bullet's height field over the same heights (its quads split along the
// same diagonal): verdicts and points. Rays crossing more than one face that
// faces them (the row takes the last in face order, Bullet the nearest) and
// points within 1e-5 of a cell edge or diagonal are counted apart.
TEST_F(CollidePeers, VoxelAgainstBulletHeightField) {
  auto program = std::make_unique<Program>();
  Fonction* fn = program->CreateFAnnexes("caller", 0);
  fn->program = program.get();
  function_in_execution = fn;
  std::vector<char> bytes = FieldBytes();
  Variable* var = fn->NextLocal("field");
  var->type = VAR_TEXT;
  var->text = bytes.data();
  var->length = (int32_t)bytes.size();
  var->owned = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {255, 10, 255};
  char name[] = "field";
  const int built = call("setupVoxelObjectFromCharPtr", Args().t(name).i(256).i(256).s(lo, 3).s(hi, 3));
  var->text = nullptr;
  var->length = -1;
  function_in_execution = nullptr;
  ASSERT_EQ(built, 0);
  CObject3D* vox = scene->VoxelObject;
  ASSERT_NE(vox, nullptr);
  ASSERT_EQ(vox->nFaces, 2 * 255 * 255);
  std::vector<float> heights(256 * 256);
  float ymin = 1e9f, ymax = -1e9f;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++) {
      const float y = vox->Vertices[i * 256 + j].Stok.y;
      heights[(size_t)j * 256 + i] = y;
      ymin = std::fmin(ymin, y);
      ymax = std::fmax(ymax, y);
    }
  btHeightfieldTerrainShape shape(256, 256, heights.data(), ymin, ymax, 1, true);
  btCollisionObject obj;
  obj.setCollisionShape(&shape);
  btTransform t;
  t.setIdentity();
  t.setOrigin(btVector3(127.5f, 0.5f * (ymin + ymax), 127.5f));
  obj.setWorldTransform(t);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  world.addCollisionObject(&obj);

  collide::MinimalRadius = 1e6f;  // every face is near enough
  std::mt19937 rng(1133);
  std::uniform_real_distribution<float> u(-1, 1);
  int agree = 0, hits = 0, edge = 0, several = 0;
  for (int k = 0; k < 20000; k++) {
    // The grid's faces turn their normals to -y (the engine's winding of
    // this layout): the row meets them on segments going up.
    float v[3] = {127.5f + 110 * u(rng), -1.5f + u(rng), 127.5f + 110 * u(rng)};
    float d[3] = {0.6f * u(rng), 1, 0.6f * u(rng)};
    if (k % 10 == 0) v[1] = 3 + 3 * u(rng);  // some start among the heights
    LastCollision = CollisionRecord();
    const int got = call("collideVoxel", Args().s(v, 3).s(d, 3));
    collide::Query q;
    ASSERT_TRUE(collide::MakeQuery({v[0], v[1], v[2]}, {d[0], d[1], d[2]}, q));
    const btVector3 A(q.A.x, q.A.y, q.A.z), B(q.B.x, q.B.y, q.B.z);
    btCollisionWorld::AllHitsRayResultCallback all(A, B);
    world.rayTest(A, B, all);
    const int crossings = all.m_hitFractions.size();
    if (crossings > 1) {
      several++;
      continue;
    }
    if (crossings == 1) {
      const btVector3 P = all.m_hitPointWorld[0];
      const double fx = P.x() - std::floor(P.x()), fz = P.z() - std::floor(P.z());
      if (fx < 1e-5 || fx > 1 - 1e-5 || fz < 1e-5 || fz > 1 - 1e-5 || std::fabs(fx - fz) < 1e-5) {
        edge++;
        continue;
      }
    }
    ASSERT_EQ(got, crossings) << k;
    if (crossings == 1) {
      const btVector3 P = all.m_hitPointWorld[0];
      ASSERT_LT(Dist(LastCollision.point, {(float)P.x(), (float)P.y(), (float)P.z()}), 1e-4f) << k;
      hits++;
    }
    agree++;
  }
  world.removeCollisionObject(&obj);
  EXPECT_GT(agree, 15000);
  EXPECT_GT(hits, 10000);
  scene->VoxelObject->Free();
  delete scene->VoxelObject;
  scene->VoxelObject = nullptr;
  std::printf("[ bullet ] voxel: %d rays agree (%d hits), %d near an edge, %d crossing several faces\n", agree, hits,
              edge, several);
}

// collideBounds against CGAL's segment-box test on seeded segments and
// boxes; segments within 1e-5 of a box face plane are counted apart, and so
// are those crossing several planes with both ends outside (the row judges
// by the first plane alone).
TEST_F(CollidePeers, BoundsAgainstCgal) {
  std::mt19937 rng(1134);
  std::uniform_real_distribution<float> u(-1, 1);
  INTERSECT_UP = 0.5f;
  INTERSECT_DOWN = 1.0f;  // short segments: most cross one plane or none
  int checked = 0, apart = 0, inside = 0, first_plane = 0;
  for (int k = 0; k < 20000; k++) {
    float lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
      const float c = 2 * u(rng), e = 0.2f + std::fabs(u(rng));
      lo[a] = c - e;
      hi[a] = c + e;
    }
    float v[3] = {3 * u(rng), 3 * u(rng), 3 * u(rng)}, d[3] = {u(rng), u(rng), u(rng)};
    collide::Query q;
    if (!collide::MakeQuery({v[0], v[1], v[2]}, {d[0], d[1], d[2]}, q)) continue;
    const int got = call("collideBounds", Args().s(v, 3).s(d, 3).s(lo, 3).s(hi, 3));
    const bool peer = cgal_peer::SegmentMeetsBox(P3(q.A), P3(q.B), {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
    // Near a face plane the two may differ by rounding.
    bool near = false;
    for (int a = 0; a < 3; a++) {
      const float pa[2] = {a == 0 ? q.A.x : (a == 1 ? q.A.y : q.A.z), a == 0 ? q.B.x : (a == 1 ? q.B.y : q.B.z)};
      for (float pl : {lo[a], hi[a]})
        for (float x : pa)
          if (std::fabs(x - pl) < 1e-5f) near = true;
    }
    if (near) {
      apart++;
      continue;
    }
    // The row examines only the first face plane the segment crosses (in
    // its fixed order): the answers are comparable when the segment has an
    // end inside or crosses at most one plane.
    int planes = 0;
    for (int a = 0; a < 3; a++) {
      const float pa = a == 0 ? q.A.x : (a == 1 ? q.A.y : q.A.z), pb = a == 0 ? q.B.x : (a == 1 ? q.B.y : q.B.z);
      for (float pl : {lo[a], hi[a]})
        if ((pa - pl) * (pb - pl) < 0) planes++;
    }
    auto in = [&](const CVector& p) {
      return lo[0] < p.x && p.x < hi[0] && lo[1] < p.y && p.y < hi[1] && lo[2] < p.z && p.z < hi[2];
    };
    if (planes > 1 && !in(q.A) && !in(q.B)) {
      if (got != (peer ? 1 : 0)) first_plane++;
      continue;
    }
    if (got != (peer ? 1 : 0)) ADD_FAILURE() << k;
    inside += got;
    checked++;
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(inside, 400);
  std::printf("[ cgal ] bounds: %d segments (%d cross), %d near a plane, %d differ by the first-plane rule\n",
              checked, inside, apart, first_plane);
}

}  // namespace
