// A fluid particle's segment against faces, planes and a world mesh,
// against CGAL's exact segment-triangle and segment-plane predicates.
// Cases within 1e-5 of deciding otherwise (an end within 1e-5 of the plane,
// the segment or the start's foot within 1e-5 of an edge, the start within
// 1e-5 of the foot point's 0.05 reach) are counted apart and not judged.
// The face test's stated approximation, the foot of a start less than 0.05
// in front of the face taken when no crossing is, is judged as such: the
// contact must be that foot, where CGAL projects the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "fixture.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

using cgal_peer::Plane;
using cgal_peer::Point;
using cgal_peer::Segment;
using cgal_peer::Triangle;

constexpr double kBand = 1e-5;     // cases this close to flipping are not judged
constexpr double kPoint = 1e-4;    // contact points in float against CGAL's in double
constexpr double kFootReach = 0.05;

Point P(const CVector& v) { return {v.x, v.y, v.z}; }

enum class Ref { Near, Miss, Cross, Foot };

struct Judged {
  Ref ref = Ref::Miss;
  Point at{};
};

double Dist(const Point& p, const Plane& h) { return std::sqrt(cgal_peer::SquaredDistance(p, h)); }

template <class T>
double EdgeDist(const T& x, const Triangle& tri) {
  const Point* corner[3] = {&tri.a, &tri.b, &tri.c};
  double d = 1e9;
  for (int e = 0; e < 3; e++)
    d = std::min(d, std::sqrt(cgal_peer::SquaredDistance(x, Segment{*corner[e], *corner[(e + 1) % 3]})));
  return d;
}

// CGAL's answer for the segment p..q against the engine's face F: the
// triangle is taken in the order whose positive side is the face's front
// (the engine's faces turn clockwise about their normal).
Judged Judge(const CFace& F, const CVector& p0, const CVector& p1) {
  const Triangle tri{P(F.v0->Calc), P(F.v2->Calc), P(F.v1->Calc)};
  const Plane plane = cgal_peer::SupportingPlane(tri);
  const Point p = P(p0), q = P(p1);
  const Segment seg{p, q};
  Judged j;
  if (Dist(p, plane) < kBand || Dist(q, plane) < kBand || EdgeDist(seg, tri) < kBand) {
    j.ref = Ref::Near;
    return j;
  }
  const bool front = cgal_peer::Side(plane, p) > 0;
  if (!front) return j;  // one-sided: a start behind the face meets nothing
  if (cgal_peer::Side(plane, q) < 0 && cgal_peer::Meets(seg, tri)) {
    const cgal_peer::Crossing x = cgal_peer::Intersection(seg, plane);
    if (x.point) {
      j.ref = Ref::Cross;
      j.at = x.at;
      return j;
    }
  }
  const double dp = Dist(p, plane);
  if (dp >= kFootReach + kBand) return j;
  const Point foot = cgal_peer::Projection(plane, p);
  if (std::fabs(dp - kFootReach) < kBand || EdgeDist(foot, tri) < kBand) {
    j.ref = Ref::Near;
    return j;
  }
  // The foot lies in the face when the ray from the start toward the face
  // meets it.
  if (cgal_peer::Meets(cgal_peer::Ray{p, {-plane.a, -plane.b, -plane.c}}, tri)) {
    j.ref = Ref::Foot;
    j.at = foot;
  }
  return j;
}

bool Close(const CVector& a, const Point& b) {
  return std::fabs(a.x - b[0]) < kPoint && std::fabs(a.y - b[1]) < kPoint && std::fabs(a.z - b[2]) < kPoint;
}

CVector Min(const CVector& a, const CVector& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
CVector Max(const CVector& a, const CVector& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }

// A face's normal as the engine keeps it: clockwise about it.
CVector ClockwiseNormal(const CVector& a, const CVector& b, const CVector& c) {
  CVector n = cross(c - a, b - a);
  n.Normalise();
  return n;
}

struct Counts {
  int judged = 0, cross = 0, foot = 0, miss = 0, near = 0;
  void Print(const char* what) const {
    std::printf("%s: %d judged (%d crossings, %d feet, %d misses), %d within 1e-5\n", what, judged, cross, foot, miss,
                near);
  }
};

// A start mostly close to the unit-sized faces, moving a particle's step or
// farther.
struct Segments {
  std::mt19937 rng{9177};
  std::uniform_real_distribution<float> u{-1, 1};
  CVector Start(float spread) { return {spread * u(rng), spread * u(rng), spread * u(rng)}; }
  CVector Step(const CVector& p0) {
    const float k = 0.5f * (u(rng) + 1);
    const float length = k < 0.6f ? 0.002f + 0.1f * k : 2.0f * k;
    CVector d{u(rng), u(rng), u(rng)};
    d.Normalise();
    return p0 + d * length;
  }
};

TEST(PhysicPeers, ParticleFaceSegmentsAgainstCgal) {
  const int n = 6000;
  CObject3D soup;
  soup.Init(3 * n, n);
  Segments gen;
  std::vector<CVector> ends;
  for (int f = 0; f < n; f++) {
    CVector c[3];
    do {
      for (CVector& v : c) v = gen.Start(1);
    } while (cross(c[1] - c[0], c[2] - c[0]).Norme() < 0.05f);
    for (int k = 0; k < 3; k++) soup.Vertices[3 * f + k].Stok = soup.Vertices[3 * f + k].Calc = c[k];
    soup.Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    // Starts over the face and around it, mostly close to its plane and a
    // few behind it, moving toward it more often than not: crossings, feet
    // and misses all occur.
    const CVector n = ClockwiseNormal(c[0], c[1], c[2]);
    CVector off = gen.Start(0.8f);
    off = off - n * off.dot(n);
    const float k = gen.u(gen.rng);
    const CVector p0 = (c[0] + c[1] + c[2]) * (1.0f / 3) + off + n * (0.3f * k * std::fabs(k) + 0.02f);
    CVector p1 = gen.Step(p0);
    if ((p1 - p0).dot(n) > 0 && gen.u(gen.rng) < 0.4f) p1 = p1 - n * (2 * (p1 - p0).dot(n));
    ends.push_back(p0);
    ends.push_back(p1);
  }
  soup.SetFaces();
  phys_test::Scene s;
  CPhysic& w = *s.world;
  Counts t;
  for (int f = 0; f < n; f++) {
    CFace& F = soup.Faces[f];
    F.NormCalc = ClockwiseNormal(F.v0->Calc, F.v1->Calc, F.v2->Calc);
    const CVector& p = ends[2 * (size_t)f];
    const CVector& q = ends[2 * (size_t)f + 1];
    const Judged j = Judge(F, p, q);
    if (j.ref == Ref::Near) {
      t.near++;
      continue;
    }
    t.judged++;
    SCOPED_TRACE(f);
    w.contacts[0].clear();
    EXPECT_EQ(w.ParticleCollisionFace(p, q, &F, CONTACT_FACE, 5, 0, 0), j.ref == Ref::Miss ? 0 : 1);
    EXPECT_TRUE(w.contacts[0].empty());
    const int hit = w.ParticleCollisionFace(p, q, &F, CONTACT_FACE, 5, 1, 0);
    if (j.ref == Ref::Miss) {
      t.miss++;
      EXPECT_EQ(hit, 0);
      EXPECT_TRUE(w.contacts[0].empty());
      continue;
    }
    (j.ref == Ref::Cross ? t.cross : t.foot)++;
    ASSERT_EQ(hit, 1) << (j.ref == Ref::Cross ? "a crossing" : "a foot");
    ASSERT_EQ(w.contacts[0].size(), 1u);
    const ContactStruct& k = w.contacts[0][0];
    EXPECT_TRUE(Close(k.point, j.at)) << k.point.x << " " << k.point.y << " " << k.point.z;
    EXPECT_EQ(k.tag, 5);
    EXPECT_EQ(k.kind, CONTACT_FACE);
    EXPECT_EQ(k.depth, 0);
  }
  t.Print("faces");
  EXPECT_GT(t.cross, 300);
  EXPECT_GT(t.foot, 150);
  EXPECT_GT(t.miss, 300);
  EXPECT_LT(t.near, n / 100);
  soup.Free();
}

TEST(PhysicPeers, ParticlePlaneSegmentsAgainstCgal) {
  phys_test::Scene s;
  CPhysic& w = *s.world;
  Segments gen;
  const int planes = 100, each = 60;
  for (int k = 0; k < planes; k++) ASSERT_EQ(w.AddPlan(gen.u(gen.rng), gen.u(gen.rng), gen.u(gen.rng), 0.5f * gen.u(gen.rng), 0.3f, 0.5f), k);
  Counts t;
  for (int k = 0; k < planes; k++) {
    const CPlane& pl = w.planes[k];
    const Plane h{pl.a, pl.b, pl.c, pl.d};
    for (int i = 0; i < each; i++) {
      const CVector p = gen.Start(1), q = gen.Step(p);
      if (Dist(P(p), h) < kBand || Dist(P(q), h) < kBand) {
        t.near++;
        continue;
      }
      t.judged++;
      const bool exact = cgal_peer::Meets(Segment{P(p), P(q)}, h);
      w.contacts[0].clear();
      ASSERT_EQ(w.ParticleCollisionPlane(p, q, k, 1, 0), exact ? 1 : 0) << k << " " << i;
      if (!exact) {
        t.miss++;
        EXPECT_TRUE(w.contacts[0].empty());
        continue;
      }
      t.cross++;
      ASSERT_EQ(w.contacts[0].size(), 1u);
      const cgal_peer::Crossing x = cgal_peer::Intersection(Segment{P(p), P(q)}, h);
      ASSERT_TRUE(x.point);
      const ContactStruct& c = w.contacts[0][0];
      EXPECT_TRUE(Close(c.point, x.at)) << k << " " << i;
      // The stored normal, whichever side the particle came from.
      EXPECT_EQ(c.normal.x, pl.a);
      EXPECT_EQ(c.normal.y, pl.b);
      EXPECT_EQ(c.normal.z, pl.c);
      EXPECT_EQ(c.tag, k);
    }
  }
  t.Print("planes");
  EXPECT_GT(t.cross, 500);
  EXPECT_GT(t.miss, 500);
}

// A bumpy floor of 16 x 16 cells, two faces each, through the world mesh
// test: its candidate faces come from the mesh's partition for the
// segment's reach, and every face it meets adds a contact. CGAL tries
// every face within that reach by its box.
TEST(PhysicPeers, ParticleMeshSegmentsAgainstCgal) {
  const int cells = 16;
  const float size = 0.5f;
  std::mt19937 bump(31);
  std::uniform_real_distribution<float> height(-0.3f, 0.3f);
  CObject3D floor;
  floor.Init((cells + 1) * (cells + 1), 2 * cells * cells);
  auto vertex = [&](int i, int j) { return i + (cells + 1) * j; };
  for (int j = 0; j <= cells; j++)
    for (int i = 0; i <= cells; i++)
      floor.Vertices[vertex(i, j)].Stok = {size * (i - cells / 2), height(bump), size * (j - cells / 2)};
  int f = 0;
  for (int j = 0; j < cells; j++)
    for (int i = 0; i < cells; i++) {
      const int a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      floor.Faces[f++].Init(a, c, b);
      floor.Faces[f++].Init(a, d, c);
    }
  floor.SetFaces();
  for (int k = 0; k < floor.nFaces; k++) {
    CFace& F = floor.Faces[k];
    const CVector n = ClockwiseNormal(floor.Vertices[F.n0].Stok, floor.Vertices[F.n1].Stok, floor.Vertices[F.n2].Stok);
    F.InitNorm(n.x, n.y, n.z);
  }
  phys_test::Scene s;
  CPhysic& w = *s.world;
  ASSERT_EQ(w.AddMesh(&floor, 0.3f, 0.5f, 3), 0);
  CCollisionMesh* M = &w.meshes[0].mesh;
  M->Actualise(1);
  ASSERT_LT(floor.Faces[0].NormCalc.y, 0);  // seen from above: the world's y points down

  Segments gen;
  Counts t;
  int several = 0;
  for (int i = 0; i < 4000; i++) {
    CVector p = gen.Start(cells * size / 2 + 0.3f);
    p.y = 0.4f * gen.u(gen.rng);
    const CVector q = gen.Step(p);
    std::vector<Point> want;
    bool near = false;
    // Faces whose box stays farther than the foot's reach from the
    // segment's box can neither be met nor decide a case: CGAL skips them.
    const CVector reach{kFootReach + 2 * kBand, kFootReach + 2 * kBand, kFootReach + 2 * kBand};
    const CVector lo = Min(p, q) - reach, hi = Max(p, q) + reach;
    for (int k = 0; k < floor.nFaces && !near; k++) {
      const CFace& F = floor.Faces[k];
      const CVector flo = Min(Min(F.v0->Calc, F.v1->Calc), F.v2->Calc), fhi = Max(Max(F.v0->Calc, F.v1->Calc), F.v2->Calc);
      if (flo.x > hi.x || flo.y > hi.y || flo.z > hi.z || fhi.x < lo.x || fhi.y < lo.y || fhi.z < lo.z) continue;
      const Judged j = Judge(F, p, q);
      near = j.ref == Ref::Near;
      if (j.ref == Ref::Cross || j.ref == Ref::Foot) want.push_back(j.at);
      if (j.ref == Ref::Cross) t.cross++;
      if (j.ref == Ref::Foot) t.foot++;
    }
    if (near) {
      t.near++;
      continue;
    }
    t.judged++;
    if (want.empty()) t.miss++;
    several += want.size() > 1;
    SCOPED_TRACE(i);
    w.contacts[0].clear();
    ASSERT_EQ(w.ParticleCollisionMesh(p, q, 0, M, 1, 0), want.empty() ? 0 : 1);
    ASSERT_EQ(w.contacts[0].size(), want.size());
    for (const Point& x : want) {
      bool found = false;
      for (const ContactStruct& c : w.contacts[0]) found = found || Close(c.point, x);
      EXPECT_TRUE(found) << x[0] << " " << x[1] << " " << x[2];
    }
    for (const ContactStruct& c : w.contacts[0]) {
      EXPECT_EQ(c.tag, 0);
      EXPECT_EQ(c.kind, CONTACT_FACE);
    }
  }
  t.Print("mesh");
  std::printf("mesh: %d segments met more than one face\n", several);
  EXPECT_GT(t.cross, 300);
  EXPECT_GT(t.foot, 100);
  EXPECT_GT(t.miss, 300);
  EXPECT_GT(several, 20);
  EXPECT_LT(t.near, 4000 / 50);
  s.world.reset();
  floor.Free();
}

}  // namespace
