#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mesh/object3d.h"

namespace {

struct Mesh : CObject3D {
  ~Mesh() { Free(); }
};

CVector V(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

CVector Sub(const CVector& a, const CVector& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const CVector& a, const CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector Cross(const CVector& a, const CVector& b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// (P2 - P0) x (P1 - P0): the direction a face faces.
CVector Winding(const CObject3D& o, const CFace& f) {
  const CVector& p0 = o.Vertices[f.n0].Stok;
  return Cross(Sub(o.Vertices[f.n2].Stok, p0), Sub(o.Vertices[f.n1].Stok, p0));
}

CVector Centroid(const CObject3D& o, const CFace& f) {
  const CVector &a = o.Vertices[f.n0].Stok, &b = o.Vertices[f.n1].Stok, &c = o.Vertices[f.n2].Stok;
  return V((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
}

void ExpectNear(const CVector& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectFace(const CFace& f, int a, int b, int c) {
  EXPECT_EQ(f.n0, a);
  EXPECT_EQ(f.n1, b);
  EXPECT_EQ(f.n2, c);
}

void ExpectUV(const CVector2& t, float u, float v) {
  EXPECT_NEAR(t.x, u, 1e-5f);
  EXPECT_NEAR(t.y, v, 1e-5f);
}

// Which way the faces of a shape point, judged at each face's centroid.
enum class Facing {
  Out,       // away from the origin (a convex solid around it)
  In,        // toward the origin
  OutOfZ,    // away from the z axis
  IntoTube,  // toward the torus's core in y = 0
  DownY,     // along -y
  None,      // not judged here
};

struct RoundCase {
  const char* label;
  const char* args;  // the parameters as the python reference reads them
  std::function<void(CObject3D&)> build;
  Facing facing;
  int zeroArea;  // faces of zero area
  bool finished;  // the standard or smooth finish: pointers relinked, tags 0
  float core = 0;  // the torus's core radius
};

std::vector<RoundCase> Cases() {
  using F = Facing;
  return {
      {"Sphere", "Sphere 2.0 4", [](CObject3D& o) { o.Sphere(2, 4); }, F::Out, 0, true},
      {"SphereFine", "Sphere 1.5 9", [](CObject3D& o) { o.Sphere(1.5f, 9); }, F::Out, 0, true},
      {"OpenSphere", "OpenSphere 2.0 4", [](CObject3D& o) { o.OpenSphere(2, 4); }, F::In, 0, true},
      {"OpenSphereTri", "OpenSphereTri 2.0 5", [](CObject3D& o) { o.OpenSphereTri(2, 5); }, F::In, 0, true},
      // Caps (2n) and one face per quad of the first and last bands (2n).
      {"OpenSphere2", "OpenSphere2 2.0 6", [](CObject3D& o) { o.OpenSphere2(2, 6); }, F::In, 24, true},
      {"OpenSphere2Odd", "OpenSphere2 2.0 5 1", [](CObject3D& o) { o.OpenSphere2(2, 5, 1); }, F::In, 20, true},
      {"OpenSphere3", "OpenSphere3 2.0 5", [](CObject3D& o) { o.OpenSphere3(2, 5); }, F::In, 10, true},
      {"Dome", "Dome 2.0 4", [](CObject3D& o) { o.Dome(2, 4); }, F::In, 0, true},
      {"DomeOdd", "Dome 3.0 7", [](CObject3D& o) { o.Dome(3, 7); }, F::In, 0, true},
      {"Disk", "Disk 2.0 4 2", [](CObject3D& o) { o.Disk(2, 4, 2); }, F::DownY, 4, true},
      {"Cone", "Cone 2.0 4.0 4", [](CObject3D& o) { o.Cone(2, 4, 4); }, F::Out, 0, true},
      {"Cylindre", "Cylindre 3.0 1.0 6", [](CObject3D& o) { o.Cylindre(3, 1, 6); }, F::Out, 0, true},
      {"Cylindre2", "Cylindre2 2.0 4.0 4", [](CObject3D& o) { o.Cylindre2(2, 4, 4); }, F::In, 0, true},
      {"Cylindre2pair", "Cylindre2pair 2.0 4.0 5", [](CObject3D& o) { o.Cylindre2pair(2, 4, 5); }, F::In, 0,
       false},
      {"Cylindre3", "Cylindre3 2.0 1.0 0.5 5", [](CObject3D& o) { o.Cylindre3(2, 1, 0.5f, 5); }, F::OutOfZ, 0,
       true},
      {"Cylindre3void", "Cylindre3void 2.0 1.0 0.5 5", [](CObject3D& o) { o.Cylindre3void(2, 1, 0.5f, 5); },
       F::OutOfZ, 0, false},
      {"CorDeChasse", "CorDeChasse 4.0 1.0 0.5 6", [](CObject3D& o) { o.CorDeChasse(4, 1, 0.5f, 6); },
       F::OutOfZ, 0, true},
      {"CorDeChassevoid", "CorDeChassevoid 4.0 1.0 0.5 6",
       [](CObject3D& o) { o.CorDeChassevoid(4, 1, 0.5f, 6); }, F::OutOfZ, 0, false},
      {"Tore", "Tore 2.0 0.5 3", [](CObject3D& o) { o.Tore(2, 0.5f, 3); }, F::IntoTube, 0, true, 2},
      {"ToreFine", "Tore 3.0 1.0 8", [](CObject3D& o) { o.Tore(3, 1, 8); }, F::IntoTube, 0, true, 3},
      // The band between the base rings A and B has zero area.
      {"Arrow", "Arrow 1.5 0.025 8", [](CObject3D& o) { o.Arrow(1.5f, 0.025f, 8); }, F::None, 16, false},
      {"Bone", "Bone 2.0", [](CObject3D& o) { o.Bone(2); }, F::Out, 0, true},
  };
}

struct Reference {
  int nv = -1, nf = -1;
  std::vector<CVector> positions;
};

// The python reference of every case: counts, then positions.
std::vector<Reference> RunReference() {
  std::string cmd = "python3 " QOR_SOURCE_DIR "/tests/mesh/procedural/round_reference.py";
  for (const RoundCase& c : Cases()) cmd += std::string(" '") + c.args + "'";
  std::vector<Reference> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  Reference r;
  while (fscanf(p, "%d %d", &r.nv, &r.nf) == 2) {
    float x, y, z;
    for (int i = 0; i < r.nv && fscanf(p, "%f %f %f", &x, &y, &z) == 3; i++) r.positions.push_back(V(x, y, z));
    out.push_back(r);
    r = Reference();
  }
  if (pclose(p) != 0) out.clear();
  return out;
}

class Round : public testing::TestWithParam<RoundCase> {};

// One python run for all shapes: each test of a CTest run is its own process.
TEST(RoundReference, CountsAndPositionsMatchTheFormulasInPython) {
  const std::vector<RoundCase> all = Cases();
  const std::vector<Reference> refs = RunReference();
  ASSERT_EQ(refs.size(), all.size()) << "python3 reference failed";
  for (size_t c = 0; c < all.size(); c++) {
    SCOPED_TRACE(all[c].args);
    const Reference& ref = refs[c];
    Mesh o;
    all[c].build(o);
    ASSERT_EQ(o.nVertices, ref.nv);
    ASSERT_EQ(o.nFaces, ref.nf);
    for (int i = 0; i < ref.nv; i++) {
      SCOPED_TRACE("vertex " + std::to_string(i));
      const CVector& w = ref.positions[i];
      ExpectNear(o.Vertices[i].Stok, w.x, w.y, w.z, 2e-6f * 8);
    }
  }
}

TEST_P(Round, FacesUseValidIndicesAndPointTheStatedWay) {
  const RoundCase& c = GetParam();
  Mesh o;
  c.build(o);
  EXPECT_STREQ(o.Name, "OBJ");
  int zeroArea = 0;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    for (int k : {f.n0, f.n1, f.n2}) {
      ASSERT_GE(k, 0);
      ASSERT_LT(k, o.nVertices);
    }
    if (c.finished) {
      EXPECT_EQ(f.v1, &o.Vertices[f.n1]);
      EXPECT_EQ(f.tag, 0);
    }
    CVector w = Winding(o, f), m = Centroid(o, f);
    float len = std::sqrt(Dot(w, w));
    if (len < 1e-6f) {
      zeroArea++;
      continue;
    }
    float along = 0;
    switch (c.facing) {
      case Facing::Out: along = Dot(w, m); break;
      case Facing::In: along = -Dot(w, m); break;
      case Facing::OutOfZ: along = w.x * m.x + w.y * m.y; break;
      case Facing::IntoTube: {
        // The core points under the three corners, averaged.
        CVector core = V(0, 0, 0);
        for (int k : {f.n0, f.n1, f.n2}) {
          const CVector& p = o.Vertices[k].Stok;
          float rho = std::hypot(p.x, p.z);
          core = V(core.x + c.core * p.x / rho / 3, 0, core.z + c.core * p.z / rho / 3);
        }
        along = -Dot(w, Sub(m, core));
        break;
      }
      case Facing::DownY: along = -w.y; break;
      case Facing::None: along = 1; break;
    }
    EXPECT_GT(along, 0) << "face " << i;
    if (c.finished) {
      EXPECT_NEAR(Dot(f.Norm, w) / len, 1, 1e-4f) << "face " << i;
    }
  }
  EXPECT_EQ(zeroArea, c.zeroArea);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Round, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<RoundCase>& i) { return i.param.label; });

// ---- counts outside the sound ranges ----------------------------------------

struct CountCase {
  const char* label;
  std::function<void(CObject3D&)> build;
  int nv, nf;
};

const int BIG = 2000000000;

std::vector<CountCase> CountCases() {
  return {
      // The outcomes a zero count still has.
      {"SphereZero", [](CObject3D& o) { o.Sphere(1, 0); }, 2, 0},
      {"DomeZero", [](CObject3D& o) { o.Dome(1, 0); }, 1, 0},
      {"ConeZero", [](CObject3D& o) { o.Cone(1, 1, 0); }, 2, 0},
      {"Cylindre2pairZero", [](CObject3D& o) { o.Cylindre2pair(1, 1, 0); }, 2, 0},
      // Below the range: the empty mesh.
      {"SphereOne", [](CObject3D& o) { o.Sphere(1, 1); }, 0, 0},
      {"SphereNegative", [](CObject3D& o) { o.Sphere(1, -3); }, 0, 0},
      {"OpenSphereOne", [](CObject3D& o) { o.OpenSphere(1, 1); }, 0, 0},
      {"OpenSphereTriZero", [](CObject3D& o) { o.OpenSphereTri(1, 0); }, 0, 0},
      {"OpenSphere2Two", [](CObject3D& o) { o.OpenSphere2(1, 2); }, 0, 0},
      {"OpenSphere3Zero", [](CObject3D& o) { o.OpenSphere3(1, 0); }, 0, 0},
      {"OpenSphere3MinusOne", [](CObject3D& o) { o.OpenSphere3(1, -1); }, 0, 0},
      {"OpenSphere3One", [](CObject3D& o) { o.OpenSphere3(1, 1); }, 0, 0},
      {"DomeOne", [](CObject3D& o) { o.Dome(1, 1); }, 0, 0},
      {"DiskNoRings", [](CObject3D& o) { o.Disk(1, 4, 0); }, 0, 0},
      {"DiskNoSectors", [](CObject3D& o) { o.Disk(1, 0, 3); }, 0, 0},
      {"ConeNegative", [](CObject3D& o) { o.Cone(1, 1, -1); }, 0, 0},
      {"CylindreZero", [](CObject3D& o) { o.Cylindre(1, 1, 0); }, 0, 0},
      {"Cylindre2One", [](CObject3D& o) { o.Cylindre2(1, 1, 1); }, 0, 0},
      {"Cylindre2Negative", [](CObject3D& o) { o.Cylindre2(1, 1, -5); }, 0, 0},
      {"Cylindre2pairNegative", [](CObject3D& o) { o.Cylindre2pair(1, 1, -1); }, 0, 0},
      {"Cylindre3Zero", [](CObject3D& o) { o.Cylindre3(1, 1, 1, 0); }, 0, 0},
      {"CorDeChasseZero", [](CObject3D& o) { o.CorDeChasse(1, 1, 1, 0); }, 0, 0},
      {"ToreZero", [](CObject3D& o) { o.Tore(1, 1, 0); }, 0, 0},
      {"ArrowOne", [](CObject3D& o) { o.Arrow(1, 1, 1); }, 0, 0},
      {"SphereMinimumInt", [](CObject3D& o) { o.Sphere(1, -2147483647 - 1); }, 0, 0},
      {"OpenSphere3MinimumInt", [](CObject3D& o) { o.OpenSphere3(1, -2147483647 - 1); }, 0, 0},
      {"DomeMinimumInt", [](CObject3D& o) { o.Dome(1, -2147483647 - 1); }, 0, 0},
      {"DiskMinimumInt", [](CObject3D& o) { o.Disk(1, -2147483647 - 1, -2147483647 - 1); }, 0, 0},
      {"ToreMinimumInt", [](CObject3D& o) { o.Tore(1, 1, -2147483647 - 1); }, 0, 0},
      // Above the caps: n squared and n times 3n/2 would overflow an int.
      {"SphereHuge", [](CObject3D& o) { o.Sphere(1, BIG); }, 0, 0},
      {"OpenSphere2Huge", [](CObject3D& o) { o.OpenSphere2(1, 70000); }, 0, 0},
      {"OpenSphere3Huge", [](CObject3D& o) { o.OpenSphere3(1, 46341); }, 0, 0},
      {"DomeHuge", [](CObject3D& o) { o.Dome(1, BIG); }, 0, 0},
      {"DiskHuge", [](CObject3D& o) { o.Disk(1, 65536, 65536); }, 0, 0},
      {"ToreHuge", [](CObject3D& o) { o.Tore(1, 1, 40000); }, 0, 0},
      {"ToreLargestInt", [](CObject3D& o) { o.Tore(1, 1, 2147483647); }, 0, 0},
      {"DiskLargestInt", [](CObject3D& o) { o.Disk(1, 2147483647, 2147483647); }, 0, 0},
      {"CylindreHuge", [](CObject3D& o) { o.Cylindre(1, 1, BIG); }, 0, 0},
      {"ArrowHuge", [](CObject3D& o) { o.Arrow(1, 1, BIG); }, 0, 0},
  };
}

class Counts : public testing::TestWithParam<CountCase> {};

TEST_P(Counts, OutsideTheRangeGiveTheEmptyMeshOrTheStatedVertices) {
  const CountCase& c = GetParam();
  Mesh o;
  c.build(o);
  EXPECT_STREQ(o.Name, "OBJ");
  EXPECT_EQ(o.nVertices, c.nv);
  EXPECT_EQ(o.nFaces, c.nf);
  EXPECT_EQ(o.Vertices == nullptr, c.nv == 0);
  EXPECT_EQ(o.Faces == nullptr, c.nf == 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Counts, testing::ValuesIn(CountCases()),
                         [](const testing::TestParamInfo<CountCase>& i) { return i.param.label; });

// ---- details of single shapes -----------------------------------------------

TEST(RoundDetails, Spheres) {
  Mesh s, open, tri, white;
  s.Sphere(2, 4);
  ExpectNear(s.Vertices[2].Stok, 1.41421f, 0, -1.41421f);
  ExpectUV(s.Vertices[2].Map, 0.14645f, 0);
  EXPECT_NEAR(s.Vertices[2].Diffuse.r, 0.00314f, 1e-5f);
  EXPECT_EQ(s.Vertices[2].Diffuse.a, 1);
  ExpectUV(s.Vertices[0].Map, -1.5f, 0);
  ExpectUV(s.Vertices[1].Map, 2.5f, 0);
  EXPECT_EQ(s.Vertices[0].Diffuse.r, 0);
  EXPECT_EQ(s.Vertices[1].Diffuse.r, 1);
  ExpectFace(s.Faces[0], 3, 2, 6);
  ExpectFace(s.Faces[16], 0, 2, 3);

  open.OpenSphere(2, 4);
  EXPECT_EQ(open.nVertices, 17);
  ExpectNear(open.Vertices[6].Stok, open.Vertices[2].Stok.x, open.Vertices[2].Stok.y, open.Vertices[2].Stok.z, 1e-6f);
  ExpectUV(open.Vertices[6].Map, 0.14645f, 1);
  ExpectFace(open.Faces[0], 3, 7, 2);

  tri.OpenSphereTri(2, 4);
  ExpectNear(tri.Vertices[7].Stok, 1.41421f, 1.41421f, 0);
  ExpectFace(tri.Faces[8], 7, 8, 13);

  white.OpenSphere2(2, 4, 1);
  const float u[5] = {0, 0.5f, 1, 0.5f, 0};
  for (int j = 0; j < 5; j++) EXPECT_FLOAT_EQ(white.Vertices[7 + j].Map.x, u[j]) << "j " << j;
  ExpectNear(white.Vertices[8].Stok, -0.76537f, 1.84776f, 0);
  for (int k = 2; k <= 6; k++) ExpectNear(white.Vertices[k].Stok, 0, 0, -2);
  ExpectUV(white.Vertices[0].Map, 0, 0);
  ExpectUV(white.Vertices[8].Map, 0.5f, 0.5f);
  EXPECT_EQ(white.Vertices[0].Diffuse.r, 1);
}

TEST(RoundDetails, DomeDiskConeAndCylinders) {
  Mesh dome, disk, cone, c2, pair;
  dome.Dome(2, 4);
  EXPECT_EQ(dome.nVertices, 11);
  EXPECT_NEAR(dome.Vertices[6].Stok.y, -1.41421f, 1e-5f);
  ExpectNear(dome.Vertices[6].Stok, 1, -1.41421f, 1);
  ExpectFace(dome.Faces[0], 2, 6, 1);
  ExpectFace(dome.Faces[8], 0, 6, 7);

  disk.Disk(2, 4, 2);
  ExpectUV(disk.Vertices[9].Map, 2, 0.5f);
  ExpectUV(disk.Faces[0].mp2, 1, 1);

  cone.Cone(2, 4, 4);
  ExpectFace(cone.Faces[0], 0, 3, 2);
  ExpectFace(cone.Faces[3], 0, 2, 5);
  ExpectFace(cone.Faces[4], 1, 6, 7);
  ExpectFace(cone.Faces[7], 1, 9, 6);

  c2.Cylindre2(2, 4, 4);
  EXPECT_EQ(c2.nVertices, 24);
  EXPECT_EQ(c2.nFaces, 12);
  ExpectFace(c2.Faces[8], 16, 18, 17);
  ExpectFace(c2.Faces[9], 16, 19, 18);
  ExpectFace(c2.Faces[10], 20, 21, 22);
  ExpectFace(c2.Faces[11], 20, 22, 23);

  pair.Cylindre2pair(2, 4, 4);
  ExpectUV(pair.Vertices[2].Map, 1, 1);
  ExpectUV(pair.Vertices[18].Map, 0, 0.5f);
  for (int i = 0; i < pair.nFaces; i++) EXPECT_EQ(pair.Faces[i].tag, 1);
  for (int i = 2; i < pair.nVertices; i++) EXPECT_EQ(pair.Vertices[i].tag, 1);
}

TEST(RoundDetails, TubesTorusArrowAndBone) {
  Mesh tube, bare, horn, tore, arrow;
  tube.Cylindre3(2, 1, 0.5f, 4);
  // The seam repeats the first vertex, texture included.
  ExpectUV(tube.Vertices[4].Map, 0, 0);
  ExpectUV(tube.Vertices[9].Map, 0, 1);

  bare.Cylindre3void(2, 1, 0.5f, 4);
  EXPECT_EQ(bare.Faces[0].v0, nullptr);
  ExpectNear(bare.Vertices[0].Norm, 0, 0, 0, 0);

  horn.CorDeChasse(10, 1, 2, 4);
  EXPECT_NEAR(horn.Vertices[5].Stok.z, -1.00000024f, 1e-6f);
  EXPECT_NEAR(horn.Vertices[15].Stok.x, 3, 1e-5f);
  EXPECT_FLOAT_EQ(horn.Vertices[10].Map.y, 0.8f);
  Mesh ragged;
  ragged.CorDeChasse(1, 1, 2, 3);
  for (int k = 12; k < 15; k++) {
    float rho = std::hypot(ragged.Vertices[k].Stok.x, ragged.Vertices[k].Stok.y);
    EXPECT_GE(rho, 2 - 1e-5f);
    EXPECT_LE(rho, 2 * (1 + 14 / 30.0f) + 1e-5f);
  }

  tore.Tore(2, 0.5f, 3);
  EXPECT_EQ(tore.nVertices, 12);
  EXPECT_EQ(tore.nFaces, 24);
  ExpectFace(tore.Faces[4], 2, 0, 3);
  ExpectUV(tore.Vertices[5].Map, 0.25f, 2 / 3.0f);

  arrow.Arrow(1.5f, 0.025f, 8);
  EXPECT_EQ(arrow.nVertices, 33);
  EXPECT_EQ(arrow.nFaces, 62);
  for (int k = 0; k < 8; k++) {
    const CVector& h = arrow.Vertices[25 + k].Stok;
    EXPECT_NEAR(std::hypot(h.x, h.y), 0.05f, 1e-6f);
    EXPECT_NEAR(h.z, 1.2f, 1e-6f);
    ExpectUV(arrow.Vertices[25 + k].Map, 1, k == 0 ? 1 : 0);
    ExpectUV(arrow.Vertices[17 + k].Map, 0, k == 0 ? 1 : 0);
    ExpectUV(arrow.Vertices[1 + k].Map, 0, k == 0 ? 1 : 0);
    EXPECT_FLOAT_EQ(arrow.Vertices[25 + k].Diffuse.r, 0.75f);
    // The head faces forward, the shaft away from the axis.
    EXPECT_GT(arrow.Faces[k].Norm.z, 0);
    const CFace& shaft = arrow.Faces[3 * 8 + 2 * k];
    CVector m = Centroid(arrow, shaft);
    EXPECT_GT(shaft.Norm.x * m.x + shaft.Norm.y * m.y, 0);
  }
  EXPECT_LT(arrow.Faces[61].Norm.z, 0) << "the base faces back";

  Mesh bone;
  bone.Bone(2);
  ExpectFace(bone.Faces[5], 1, 3, 2);
  ExpectNear(bone.Vertices[4].Stok, 1, 1, 0);
}

}  // namespace
