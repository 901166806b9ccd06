// Face tests and the two skeleton extractions; segment crossings against
// Embree's hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "medial_fixtures.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/toolbox/medial_axis.h"
#include "mesh/toolbox/medial_tests.h"
#include "mesh/toolbox/small.h"
#include "tests/support/embree_scene.h"

namespace medial_test {
namespace {

CObject3D* Box() {
  auto* o = new CObject3D;
  o->Cube(2, 2, 2);
  return o;
}

// A valley: two slopes meeting along z at y = 0, faces facing up.
CObject3D* Valley(float slope = 1) {
  CObject3D* o = MeshOf({{-1, slope, 0}, {-1, slope, 1}, {0, 0, 0}, {0, 0, 1}, {1, slope, 0}, {1, slope, 1}},
                        {{0, 3, 1}, {0, 2, 3}, {2, 5, 3}, {2, 4, 5}});
  return o;
}

TEST(MedialFaceTests, ConvexBoxCutsNowhereValleyCutsEverywhere) {
  CObject3D* box = Box();
  for (int f = 0; f < box->nFaces; f++) EXPECT_FALSE(FaceSecante(box, f)) << f;
  Dispose(box);
  CObject3D* v = Valley();
  for (int f = 0; f < v->nFaces; f++) {
    ASSERT_GT(v->Faces[f].Norm.y, 0) << "fixture faces up";
    EXPECT_TRUE(FaceSecante(v, f)) << f;
  }
  // The face's own corners are marked, the others cleared.
  EXPECT_EQ(v->Vertices[2].tag + v->Vertices[4].tag + v->Vertices[5].tag, 3);
  EXPECT_EQ(v->Vertices[0].tag, 0);
  EXPECT_FALSE(FaceSecante(v, 99));
  Dispose(v);
}

TEST(MedialFaceTests, SegmentCrossingCases) {
  CObject3D* t = MeshOf({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {{0, 1, 2}});
  struct Case {
    CVector P, Q;
    bool hit;
    const char* what;
  } cases[] = {
      {{0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, true, "through the inside"},
      {{0.5f, -1, 0.5f}, {0.5f, 0, 0.5f}, false, "ends on the triangle"},
      {{0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, false, "starts on the triangle"},
      {{0.5f, -1, 0.5f}, {0.5f, -0.0005f, 0.5f}, false, "stops within the end margin"},
      {{-1, 0, 0.5f}, {3, 0, 0.5f}, false, "parallel in the plane"},
      {{-1, 1, 0.5f}, {3, 1, 0.5f}, false, "parallel above"},
      {{1.5f, -1, 1.5f}, {1.5f, 1, 1.5f}, false, "beside the hypotenuse"},
      {{0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}, false, "no length"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntersectNewFace(t, c.P, c.Q, 0, 1, 2), c.hit) << c.what;
  EXPECT_FALSE(IntersectNewFace(t, cases[0].P, cases[0].Q, 0, 1, 7)) << "vertex outside the mesh";
  Dispose(t);
}

// Random segments and triangles: wherever the crossing point of the line
// and the plane lies clearly away from the segment's ends and the
// triangle's edges, the answer is Embree's.
TEST(MedialFaceTests, CrossingsAgreeWithEmbree) {
  constexpr int kPairs = 100000, kSide = 47;
  std::mt19937 rng(137);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<CVector> p;
  std::vector<Tri> f;
  std::vector<std::pair<CVector, CVector>> seg;
  for (int k = 0; k < kPairs; k++) {
    // Each pair in its own cell of a lattice, so it meets only itself.
    const CVector cell{float(k % kSide) * 6, float(k / kSide % kSide) * 6, float(k / (kSide * kSide)) * 6};
    for (int c = 0; c < 3; c++) p.push_back(cell + CVector{u(rng), u(rng), u(rng)});
    f.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    seg.push_back({cell + CVector{u(rng), u(rng), u(rng)}, cell + CVector{u(rng), u(rng), u(rng)}});
  }
  CObject3D* o = MeshOf(p, f);
  EmbreeScene scene(o);
  int compared = 0, hits = 0, disagree = 0;
  for (int k = 0; k < kPairs; k++) {
    const auto& [P, Q] = seg[size_t(k)];
    const CVector A = o->Vertices[3 * k].Stok, B = o->Vertices[3 * k + 1].Stok, C = o->Vertices[3 * k + 2].Stok;
    // The crossing of the line with the plane, in double.
    double n[3], d[3] = {double(Q.x) - P.x, double(Q.y) - P.y, double(Q.z) - P.z};
    const double e1[3] = {double(B.x) - A.x, double(B.y) - A.y, double(B.z) - A.z};
    const double e2[3] = {double(C.x) - A.x, double(C.y) - A.y, double(C.z) - A.z};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double den = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if (nl < 1e-3 || L < 1e-2 || std::fabs(den) < 1e-3 * nl * L) continue;
    const double s = (n[0] * (A.x - P.x) + n[1] * (A.y - P.y) + n[2] * (A.z - P.z)) / den;
    const double X[3] = {P.x + s * d[0], P.y + s * d[1], P.z + s * d[2]};
    if (std::fabs(s * L) < 2e-3 || std::fabs((1 - s) * L) < 2e-3) continue;
    // Distance to the nearest edge.
    const CVector V[3] = {A, B, C};
    double edge = 1e9;
    for (int e = 0; e < 3; e++) {
      const CVector& a = V[e];
      const CVector& b = V[(e + 1) % 3];
      const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
      const double ax[3] = {X[0] - a.x, X[1] - a.y, X[2] - a.z};
      double t = (ab[0] * ax[0] + ab[1] * ax[1] + ab[2] * ax[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
      t = std::fmax(0, std::fmin(1, t));
      const double r[3] = {ax[0] - t * ab[0], ax[1] - t * ab[1], ax[2] - t * ab[2]};
      edge = std::fmin(edge, std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
    }
    if (edge < 2e-3) continue;
    int face = -1;
    float t = 0;
    const bool theirs = scene.Nearest(P, Q, face, t);
    const bool ours = IntersectNewFace(o, P, Q, 3 * k, 3 * k + 1, 3 * k + 2);
    compared++;
    hits += ours;
    disagree += ours != (theirs && face == k);
  }
  EXPECT_GT(compared, kPairs * 8 / 10);
  EXPECT_GT(hits, 1000);
  EXPECT_EQ(disagree, 0);
  Dispose(o);
}

TEST(MedialFaceTests, TriangleCrossedOnlyByFacesAwayFromIt) {
  // A square (two faces) and a third face spearing the square's first
  // triangle; a face of the mesh itself ignores the faces at its corners.
  CObject3D* o = MeshOf({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {1.2f, -1, 0.5f}, {1.2f, 1, 0.5f}, {1.3f, 1, 0.4f}},
                        {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}});
  EXPECT_TRUE(FaceInterstionnante(o, 0, 2, 1));
  EXPECT_FALSE(FaceInterstionnante(o, 0, 3, 2));
  EXPECT_FALSE(FaceInterstionnante(o, 4, 5, 6)) << "faces touching the triangle are never tested";
  Dispose(o);
}

TEST(MedialFaceTests, AdjacencyOfTwoRewrittenFaces) {
  // A square split along 0-2, then flipped along 1-3 by hand.
  CObject3D* o = MeshOf({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}});
  o->SetF012Cull(0);
  EXPECT_EQ(o->Faces[0].nf20, 1);
  o->Faces[0].Init(0, 1, 3);
  o->Faces[1].Init(1, 2, 3);
  SetF012(o, 0, 1);
  EXPECT_EQ(o->Faces[0].nf01, -1);
  EXPECT_EQ(o->Faces[0].nf12, 1);
  EXPECT_EQ(o->Faces[0].nf20, -1);
  EXPECT_EQ(o->Faces[1].nf20, 0);
  EXPECT_EQ(o->Faces[1].nf01, -1);
  Dispose(o);
}

// ---- extractions ----

float AxisDistance(const CVector& p) { return std::sqrt(p.y * p.y + p.z * p.z); }

TEST(MedialAxisFlips, ConvexMeshGivesNoSegment) {
  CObject3D* box = Box();
  CVector Pw;
  EXPECT_EQ(MedialAxisFlips(box, 0, false, Pw), 0);
  EXPECT_EQ(MedialAxisRemovals(box, 0, true, Pw), 0);
  Dispose(box);
}

TEST(MedialAxisFlips, TubeSegmentsLieInsideAndFollowTheAxisWithShift) {
  CObject3D* tube = Tube(9, 10, 1.0f, 3.0f);
  tube->Coo = {5, 0, 0};
  CVector Pw;
  const int n = MedialAxisFlips(tube, 1, false, Pw);
  ASSERT_GT(n, 0);
  EXPECT_EQ(n, nSegmentsMedialAxis);
  EXPECT_FLOAT_EQ(Pw.x, 5);
  // The marked segments (half-length past the threshold) run inside or,
  // between two corners on one line of the wall, along it.
  const float T = MedialFlipThreshold();
  int marked = 0;
  float mean = 0;
  for (int i = 0; i < n; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    if ((g.B - g.A).Norme() * 0.5f <= T) continue;
    marked++;
    mean += AxisDistance((g.A + g.B) * 0.5f);
    EXPECT_LE(AxisDistance((g.A + g.B) * 0.5f), 1.0f + 1e-5f) << i;
  }
  ASSERT_GT(marked, 0);
  EXPECT_LT(mean / float(marked), 0.9f);
  const int m = MedialAxisFlips(tube, 1, true, Pw);
  ASSERT_EQ(m, n);
  int along = 0, against = 0;
  for (int i = 0; i < m; i++) {
    const float dx = SegmentsMedialAxis[i].A.x - SegmentsMedialAxis[i].B.x;
    along += dx > 1e-4f, against += dx < -1e-4f;
  }
  EXPECT_TRUE(along == 0 || against == 0) << along << " " << against;
  EXPECT_GT(along + against, 0);
  Dispose(tube);
}

TEST(MedialAxisFlips, FlipThresholdIsTheMiddleHalfLength) {
  nSegmentsMedialAxis = 0;
  for (float h : {1.0f, 2.0f, 5.0f}) SegmentsMedialAxis[nSegmentsMedialAxis++] = {{0, 0, 0}, {2 * h, 0, 0}, 0};
  EXPECT_FLOAT_EQ(MedialFlipThreshold(), 3.0f);
}

TEST(MedialAxisFlips, ValleyBottomFlipsAndAFullStoreStopsRecording) {
  for (int start : {0, MEDIAL_SEGMENTS_MAX}) {
    // Faces 1 (0, 2, 3) and 2 (2, 5, 3) meet along the bottom 2-3.
    CObject3D* v = Valley(0.3f);
    v->SetF012Cull(0);
    int o1 = 7, o2 = 7;
    nSegmentsMedialAxis = start;
    EXPECT_TRUE(IterationObjectMedialAxis(v, 1, 2, o1, o2, false, {1, 0, 0}, false));
    EXPECT_EQ(v->Faces[1].n0, 0) << "a test changes nothing";
    ASSERT_TRUE(IterationObjectMedialAxis(v, 1, 2, o1, o2, true, {1, 0, 0}, false));
    EXPECT_EQ(o1, 0);
    EXPECT_EQ(o2, -1);
    EXPECT_EQ((std::array<int, 3>{v->Faces[2].n0, v->Faces[2].n1, v->Faces[2].n2}), (std::array<int, 3>{2, 0, 5}));
    EXPECT_EQ((std::array<int, 3>{v->Faces[1].n0, v->Faces[1].n1, v->Faces[1].n2}), (std::array<int, 3>{3, 5, 0}));
    EXPECT_EQ(v->Faces[1].nf12, 2);
    EXPECT_EQ(v->Faces[1].nf20, 0);
    EXPECT_LT(v->Faces[1].Norm.y, 0) << "the new faces run the other way";
    if (start == 0) {
      ASSERT_EQ(nSegmentsMedialAxis, 1);
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].A.x, -1);
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].B.x, 1);
    } else {
      EXPECT_EQ(nSegmentsMedialAxis, MEDIAL_SEGMENTS_MAX);
    }
    Dispose(v);
  }
}

TEST(MedialAxisRemovals, DiskOfKFacesBecomesKMinusTwo) {
  for (int k : {4, 6, 9}) {
    CObject3D* fan = Fan(k);
    fan->SetF012Cull(0);
    nSegmentsMedialAxis = 0;
    int r = -1;
    ASSERT_TRUE(IterationObjectMedialAxis2cone(fan, 0, 0, 0, r, false)) << k;
    EXPECT_EQ(fan->nFaces, k - 2);
    EXPECT_EQ(r, 0);
    for (int f = 0; f < fan->nFaces; f++) {
      const CFace& F = fan->Faces[f];
      EXPECT_TRUE(F.n0 != 0 && F.n1 != 0 && F.n2 != 0);
      EXPECT_GT(F.Norm.y, 0) << "winding of the removed faces";
    }
    ASSERT_EQ(nSegmentsMedialAxis, 1);
    EXPECT_NEAR(SegmentsMedialAxis[0].B.Norme(), 0, 1e-5) << "centre of the ring";
    Dispose(fan);
  }
}

TEST(MedialAxisRemovals, BorderVertexIsNeverRemoved) {
  CObject3D* fan = Fan(6);
  fan->SetF012Cull(0);
  int r = -1;
  for (int v = 1; v <= 6; v++) EXPECT_FALSE(IterationObjectMedialAxis2cone(fan, v, 0, 0, r, false)) << v;
  EXPECT_EQ(fan->nFaces, 6);
  Dispose(fan);
}

TEST(MedialAxisRemovals, FanTableLimitAndFullStore) {
  CObject3D* big = Fan(MEDIAL_FAN_MAX);
  int r = -1;
  EXPECT_FALSE(IterationObjectMedialAxis2cone(big, 0, 0, 0, r, false)) << "ring past the table";
  EXPECT_EQ(big->nFaces, MEDIAL_FAN_MAX);
  Dispose(big);
  CObject3D* fits = Fan(MEDIAL_FAN_MAX - 1);
  nSegmentsMedialAxis = MEDIAL_SEGMENTS_MAX;
  EXPECT_TRUE(IterationObjectMedialAxis2cone(fits, 0, 0, 0, r, false));
  EXPECT_EQ(fits->nFaces, MEDIAL_FAN_MAX - 3);
  EXPECT_EQ(nSegmentsMedialAxis, MEDIAL_SEGMENTS_MAX) << "the store stays full";
  Dispose(fits);
}

TEST(MedialAxisRemovals, MergeKeepsCloseLengthsTogether) {
  struct Case {
    float second;
    int left;
  } cases[] = {{1.8f, 1}, {1.2f, 2}};
  for (const Case& c : cases) {
    nSegmentsMedialAxis = 2;
    SegmentsMedialAxis[0] = {{1 - c.second / 2, 1, 0}, {1 + c.second / 2, 1, 0}, 0};
    SegmentsMedialAxis[1] = {{0, 0, 0}, {2, 0, 0}, 0};
    MergeMedialSegments();
    ASSERT_EQ(nSegmentsMedialAxis, c.left) << c.second;
    if (c.left == 1) {
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].A.x, (0 + 1 - c.second / 2) / 2);
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].A.y, 0.5f);
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].B.x, (2 + 1 + c.second / 2) / 2);
    } else {
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[0].length, 2) << "longest first";
      EXPECT_FLOAT_EQ(SegmentsMedialAxis[1].length, c.second);
    }
  }
}

TEST(MedialAxisRemovals, TubeIsPeeledFromInside) {
  CObject3D* tube = Tube(7, 8, 1.0f, 2.0f);
  CVector Pw;
  const int n = MedialAxisRemovals(tube, 1, false, Pw);
  ASSERT_GT(n, 0);
  // The segments longer than a seventh of the longest (the marked ones)
  // run on average well inside: 0.74 of the radius from the axis here.
  float longest = 0;
  for (int i = 0; i < n; i++) longest = std::max(longest, (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme());
  float mean = 0;
  int k = 0;
  for (int i = 0; i < n; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    EXPECT_LE(AxisDistance((g.A + g.B) * 0.5f), 1.0f + 1e-4f) << i;
    if ((g.B - g.A).Norme() > longest / 7) mean += AxisDistance((g.A + g.B) * 0.5f), k++;
  }
  ASSERT_GT(k, 0);
  EXPECT_LT(mean / float(k), 0.9f);
  EXPECT_EQ(MedialAxisRemovals(tube, 0, false, Pw), 0) << "outward convex: nothing to peel";
  Dispose(tube);
}


// FNV-1a over the bits of the store's segments, in order.
uint64_t StoreHash(int n) {
  uint64_t h = 1469598103934665603ull;
  auto eat = [&h](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int k = 0; k < 4; k++) h = (h ^ ((b >> (8 * k)) & 0xffu)) * 1099511628211ull;
  };
  for (int i = 0; i < n; i++) {
    const MedialSegment& g = SegmentsMedialAxis[i];
    for (float f : {g.A.x, g.A.y, g.A.z, g.B.x, g.B.y, g.B.z, g.length}) eat(f);
  }
  return h;
}

// The flips' segments (and so their marks) on mid-sized tubes are the ones
// the face-by-face scans of the extraction gave: the indexed searches that
// replaced them only skip faces that cannot answer. (On a bent tube of this
// size the flips of this extraction undo one another without end, so the
// straight and flattened tubes serve.)
TEST(MedialAxisRecorded, FlipSegmentsMatchTheRecordedRun) {
  CObject3D* straight = Tube(50, 20, 1.0f, 25.0f);  // 2,000 faces
  CObject3D* small = Tube(9, 10, 1.0f, 3.0f);
  CObject3D* flat = Tube(50, 20, 1.0f, 25.0f);
  for (int i = 0; i < flat->nVertices; i++) flat->Vertices[i].Stok.z *= 0.6f;
  flat->SetFaces();
  for (int k = 0; k < flat->nFaces; k++) FaceNormalePrecalc(&flat->Faces[k], flat);
  struct Case {
    CObject3D* mesh;
    bool shift;
    int count;
    uint64_t hash;
  };
  const Case cases[] = {{straight, false, 1200, 1000191087983213416ull},
                        {straight, true, 1200, 996651712441242676ull},
                        {small, false, 149, 18358951407799702360ull},
                        {flat, false, 1196, 16999124933910874016ull}};
  for (const Case& c : cases) {
    CVector Pw;
    const int n = MedialAxisFlips(c.mesh, 1, c.shift, Pw);
    const uint64_t h = StoreHash(n);
    EXPECT_EQ(n, c.count) << c.mesh->nFaces << " faces, shift " << c.shift;
    EXPECT_EQ(h, c.hash) << c.mesh->nFaces << " faces, shift " << c.shift;
  }
  Dispose(straight);
  Dispose(small);
  Dispose(flat);
}

// The indexed run equals the face-by-face walk of the public steps, also
// with a triangle far out (1e30) beside the tube and one across it.
TEST(MedialAxisRecorded, IndexedRunEqualsThePlainWalk) {
  CObject3D* tube = Tube(9, 10, 1.0f, 3.0f);
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int i = 0; i < tube->nVertices; i++) p.push_back(tube->Vertices[i].Stok);
  for (int k = 0; k < tube->nFaces; k++) f.push_back({tube->Faces[k].n0, tube->Faces[k].n1, tube->Faces[k].n2});
  Dispose(tube);
  const int n = int(p.size());
  for (const CVector& q : {CVector{1e30f, 0, 0}, CVector{1e30f, 1e29f, 0}, CVector{1e30f, 0, 1e29f},
                           CVector{0, -3, -3}, CVector{0, 3, 3}, CVector{0.5f, 3, -3}})
    p.push_back(q);
  f.push_back({n, n + 1, n + 2});
  f.push_back({n + 3, n + 4, n + 5});
  CObject3D* mesh = MeshOf(p, f);
  CVector Pw;
  const int indexed = MedialAxisFlips(mesh, 1, false, Pw);
  const uint64_t h = StoreHash(indexed);
  nSegmentsMedialAxis = 0;
  CObject3D* W = MedialWorkingCopy(mesh, 1);
  ASSERT_NE(W, nullptr);
  CVector first, axis, third;
  CalcJacobiAxes(W, first, axis, third);
  for (int i = 0; i < W->nFaces; i++) Iterations(0, W, i, axis, false);
  DisposeObject(W);
  EXPECT_GT(indexed, 0);
  EXPECT_EQ(nSegmentsMedialAxis, indexed);
  EXPECT_EQ(StoreHash(nSegmentsMedialAxis), h);
  Dispose(mesh);
}

}  // namespace
}  // namespace medial_test
