// Projection and group planar mappings: the sphere, cylinder and box
// projections against a numpy reference of their formulas, the seam and
// tie rules on small tables, zero extents, and the group charts checked
// as affine images of their faces with numpy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using fx::V;

struct MeshFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};
using Mesh = std::unique_ptr<CObject3D, MeshFree>;

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

std::string Ref() { return std::string(Python()) + QOR_SOURCE_DIR "/tests/mesh/editing/mapping_ref.py "; }

// A soup of random triangles around the origin, away from the axes.
Mesh RandomSoup(int faces, unsigned seed, CVector scale) {
  srand(seed);
  std::vector<CVector> p;
  std::vector<int> idx;
  auto r = [] { return (float)rand() / (float)RAND_MAX * 2 - 1; };
  for (int i = 0; i < faces * 3; i++) {
    p.push_back(V(r() * scale.x, r() * scale.y, r() * scale.z));
    idx.push_back(i);
  }
  Mesh o(fx::Make(p, idx));
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok * 2.0f + V(1, 0, 0);
  o->CalculateNormals(-1);
  return o;
}

bool NumpyThere() { return qor_test::have_python_modules("numpy"); }

TEST(ProjectionMapping, AgreesWithNumpyReference) {
  if (!NumpyThere()) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const char* modes[] = {"sphere", "cylinder", "cylortho", "box"};
  const CVector mini = V(-1, -3, 0.5f), maxi = V(4, 2, 1.2f);
  for (int m = 0; m < 4; m++) {
    Mesh o = RandomSoup(200, 7 + m, m == 2 ? V(3, 1, 1) : V(1, 1, 1));
    switch (m) {
      case 0: o->SphericalMapping(); break;
      case 1: o->CylindricalMapping(); break;
      case 2: o->CylindricalMappingOrtho(); break;
      default: o->PlanarMappingBoundXYZ(mini, maxi); break;
    }
    const std::string path = testing::TempDir() + "qor_projection.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    for (int i = 0; i < o->nVertices; i++) {
      const CVertex& v = o->Vertices[i];
      fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g\n", v.Stok.x, v.Stok.y, v.Stok.z, v.Calc.x, v.Calc.y, v.Calc.z);
    }
    fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g\n", mini.x, mini.y, mini.z, maxi.x, maxi.y, maxi.z);
    fclose(f);
    std::istringstream ref(qor_peer::Output(Ref() + "project " + modes[m] + " " + path));
    int compared = 0;
    for (int i = 0; i < o->nVertices; i++) {
      float u, v;
      ASSERT_TRUE(ref >> u >> v) << modes[m];
      // Away from the seam (u near 0 or 1 flips with rounding).
      if (std::fabs(u) < 1e-3f || std::fabs(u - 1) < 1e-3f || std::fabs(u - 2) < 1e-3f) continue;
      EXPECT_NEAR(o->Vertices[i].Map.x, u, 1e-5f) << modes[m] << " " << i;
      EXPECT_NEAR(o->Vertices[i].Map.y, v, 1e-5f) << modes[m] << " " << i;
      compared++;
    }
    EXPECT_GT(compared, 500) << modes[m];
  }
}

TEST(ProjectionMapping, LongitudeSeamAndPoles) {
  struct Case {
    CVector p;
    float u, v;
  };
  // One vertex per row, mapped alone in a face with two far vertices at u
  // 0.5 so no seam correction applies.
  const Case cases[] = {
      {V(0, 0, 1), 0, 0.5f}, {V(1, 0, 0), 0.25f, 0.5f}, {V(0, 0, -1), 0.5f, 0.5f},
      {V(0, 2, 0), 0.75f, 1}, {V(0, -2, 0), 0.75f, 0}, {V(0, 0, 0), 0.75f, 0.5f},
  };
  for (const Case& k : cases) {
    Mesh o(fx::Make({k.p, V(0, 0, -1), V(0.01f, 0, -1)}, {0, 1, 2}));
    o->SphericalMapping();
    EXPECT_NEAR(o->Vertices[0].Map.x, k.u, 1e-6f) << k.p.x << k.p.y << k.p.z;
    EXPECT_NEAR(o->Vertices[0].Map.y, k.v, 1e-6f) << k.p.x << k.p.y << k.p.z;
  }
  // u 0.9, 0.95, 0.05: the low corner moves past 1; 0.5, 0.6, 0.05 stays.
  auto at = [](float u) { return V(std::sin(u * TWO_PI), 0, std::cos(u * TWO_PI)); };
  Mesh s(fx::Make({at(0.9f), at(0.95f), at(0.05f), at(0.5f), at(0.6f), at(0.05f)}, {0, 1, 2, 3, 4, 5}));
  s->CylindricalMapping();
  const float want[] = {0.9f, 0.95f, 1.05f, 0.5f, 0.6f, 0.05f};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(s->Vertices[i].Map.x, want[i], 1e-5f) << i;
  // A shared vertex keeps the later face's pair, seam included.
  Mesh t(fx::Make({at(0.05f), at(0.9f), at(0.95f), at(0.3f), at(0.35f)}, {0, 1, 2, 0, 3, 4}));
  t->CylindricalMapping();
  EXPECT_NEAR(t->Vertices[0].Map.x, 0.05f, 1e-5f);
}

TEST(ProjectionMapping, ZeroExtentsGiveNoNaN) {
  // A flat square in y = 0 (no y extent), then one point (no extent).
  for (int shape = 0; shape < 2; shape++) {
    const float s = shape == 0 ? 1.0f : 0.0f;
    Mesh o(fx::Make({V(0, 0, 0), V(s, 0, 0), V(0, 0, s), V(s, 0, s)}, {0, 1, 2, 1, 3, 2}));
    o->CalculateNormals(-1);
    for (int m = 0; m < 9; m++) {
      switch (m) {
        case 0: o->SphericalMapping(); break;
        case 1: o->CylindricalMapping(); break;
        case 2: o->CylindricalMappingOrtho(); break;
        case 3: o->CylindricalMappingCenter(); break;
        case 4: o->PlanarMappingBoundXYZ(V(0, 0, 0), V(s, 0, s)); break;
        case 5: o->PlanarMappingBound(); break;
        case 6: o->PlanarMappingBound2(); break;
        case 7: o->PlanarMapping(); break;
        default: o->PlanarMappingCloseRadial(); break;
      }
      for (int i = 0; i < o->nVertices; i++) {
        EXPECT_TRUE(std::isfinite(o->Vertices[i].Map.x) && std::isfinite(o->Vertices[i].Map.y)) << shape << m;
        if (m == 1) {
          EXPECT_EQ(o->Vertices[i].Map.y, 0.0f);  // no height: v 0
        }
      }
    }
  }
}

TEST(ProjectionMapping, BoxRules) {
  // Bound XYZ: extents (1, 2, 2) map (z', y'); (2, 1, 2) give 1 - z'; ties (x', z').
  struct Case {
    CVector maxi;
    float u, v;
  };
  const CVector p = V(0.5f, 0.25f, 0.5f);
  const Case cases[] = {{V(1, 2, 2), 0.25f, 0.125f}, {V(2, 1, 2), 0.25f, 0.75f}, {V(2, 2, 2), 0.25f, 0.25f}};
  for (const Case& k : cases) {
    Mesh o(fx::Make({p, V(0, 0, 0), V(0, 1, 0)}, {0, 1, 2}));
    o->Vertices[0].Calc = p;
    o->PlanarMappingBoundXYZ(V(0, 0, 0), k.maxi);
    EXPECT_NEAR(o->Vertices[0].Map.x, k.u, 1e-6f);
    EXPECT_NEAR(o->Vertices[0].Map.y, k.v, 1e-6f);
  }
  // Bound: a normal with no largest component repeats the previous pair.
  Mesh b(fx::Make({V(0, 0, 0), V(1, 1, 1), V(0.5f, 0.5f, 0.5f)}, {0, 1, 2}));
  b->Vertices[0].Norm = V(1, 0, 0);
  b->Vertices[1].Norm = V(0, 0, 1);
  b->Vertices[2].Norm = V(0.6f, 0.6f, 0.1f);
  b->PlanarMappingBound();
  EXPECT_EQ(b->Vertices[2].Map.x, b->Vertices[1].Map.x);
  EXPECT_EQ(b->Vertices[2].Map.y, b->Vertices[1].Map.y);
  // Bound2 on a box thin in z: the +z face in the left half, the others right.
  Mesh c(fx::SplitCube());
  for (int i = 0; i < c->nVertices; i++) c->Vertices[i].Stok.z *= 0.2f;
  c->CalculateNormals(-1);
  c->PlanarMappingBound2();
  for (int f = 0; f < c->nFaces; f++) {
    const bool plusZ = c->Faces[f].Norm.z > 0.5f;
    for (int n : {c->Faces[f].n0, c->Faces[f].n1, c->Faces[f].n2}) {
      if (plusZ) EXPECT_LE(c->Vertices[n].Map.x, 0.5f + 1e-6f) << f;
      else EXPECT_GE(c->Vertices[n].Map.x, 0.5f - 1e-6f) << f;
    }
  }
}

// Writes every group's triangles with their mapped corners; the groups
// are the connected coplanar patches found before the mapping.
std::string AffineFile(CObject3D* o, const std::vector<int>& group) {
  const std::string path = testing::TempDir() + "qor_affine.txt";
  FILE* f = fopen(path.c_str(), "w");
  for (int i = 0; i < o->nFaces; i++) {
    fprintf(f, "group %d\n", group[i]);
    const CFace& F = o->Faces[i];
    for (int n : {F.n0, F.n1, F.n2}) fprintf(f, "%.9g %.9g %.9g ", o->Vertices[n].Stok.x, o->Vertices[n].Stok.y, o->Vertices[n].Stok.z);
    for (int n : {F.n0, F.n1, F.n2}) fprintf(f, "%.9g %.9g ", o->Vertices[n].Map.x, o->Vertices[n].Map.y);
    fprintf(f, "\n");
  }
  fclose(f);
  return path;
}

// An L of three unit squares and a ring of eight around a hole, both flat
// in y = 0, vertices shared within each.
Mesh LAndRing() {
  std::vector<CVector> p;
  std::vector<int> idx;
  auto square = [&](float x, float z) {
    const int b = (int)p.size();
    p.insert(p.end(), {V(x, 0, z), V(x + 1, 0, z), V(x, 0, z + 1), V(x + 1, 0, z + 1)});
    idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
  };
  square(0, 0);
  square(1, 0);
  square(0, 1);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (i != 1 || j != 1) square(10.0f + i, (float)j);
  Mesh o(fx::Make(p, idx));
  // Weld the squares' shared corners so each shape is one connected patch.
  CObject3D* w = ConvertLinear(o.get(), SMALLF, -1, 1);
  return Mesh(w);
}

TEST(GroupPlanarMapping, ChartsAreAffineAndFillTheSquare) {
  // A rectangle of two triangles maps onto the unit square (flipped v).
  Mesh r(fx::Make({V(0, 0, 0), V(2, 0, 0), V(0, 0, 1), V(2, 0, 1)}, {0, 2, 1, 1, 2, 3}));
  r->PlanarMappingRadial();
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 4; i++) {
    lo = std::fmin(lo, std::fmin(r->Vertices[i].Map.x, r->Vertices[i].Map.y));
    hi = std::fmax(hi, std::fmax(r->Vertices[i].Map.x, r->Vertices[i].Map.y));
  }
  EXPECT_NEAR(lo, 0, 1e-6f);
  EXPECT_NEAR(hi, 1, 1e-6f);

  if (!NumpyThere()) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  for (int form = 0; form < 4; form++) {
    Mesh o = LAndRing();
    ASSERT_NE(o, nullptr);
    std::vector<int> group(o->nFaces);
    for (int i = 0; i < o->nFaces; i++) group[i] = o->Vertices[o->Faces[i].n0].Stok.x < 5 ? 0 : 1;
    switch (form) {
      case 0: o->PlanarMapping(); break;
      case 1: o->PlanarMappingRadial(); break;
      case 2: o->PlanarMappingClose(); break;
      default: o->PlanarMappingCloseRadial(); break;
    }
    for (int i = 0; i < o->nVertices; i++) {
      EXPECT_GE(o->Vertices[i].Map.x, -1e-5f) << form;
      EXPECT_LE(o->Vertices[i].Map.x, 1 + 1e-5f) << form;
    }
    std::istringstream out(qor_peer::Output(Ref() + "affine " + AffineFile(o.get(), group)));
    int n = 0, g;
    float spread;
    while (out >> g >> spread) {
      EXPECT_LT(spread, 1e-4f) << "form " << form << " group " << g;
      n++;
    }
    EXPECT_EQ(n, 2) << form;
  }
}

TEST(GroupPlanarMapping, CubeGroupsAndSelection) {
  // Closed cube: the connected members find no outline and keep the
  // coordinates (the plain one flips v).
  Mesh c(fx::SplitCube());
  Mesh w(ConvertLinear(c.get(), SMALLF, -1, 1));
  for (int i = 0; i < w->nVertices; i++) w->Vertices[i].Map.Init(0.25f, 0.25f);
  w->PlanarMappingCloseRadial();
  for (int i = 0; i < w->nVertices; i++) EXPECT_EQ(w->Vertices[i].Map.y, 0.25f);
  w->PlanarMappingClose();
  for (int i = 0; i < w->nVertices; i++) EXPECT_EQ(w->Vertices[i].Map.y, 0.75f);
  // A selection: unselected faces keep their vertices' pairs; selected
  // faces end with mark 1.
  Mesh s(fx::SplitCube());
  for (int i = 0; i < s->nVertices; i++) s->Vertices[i].Map.Init(7, 7);
  s->Faces[0].tag2 = s->Faces[1].tag2 = 3;
  s->PlanarMappingRadial();
  EXPECT_EQ(s->Faces[0].tag2, 1);
  EXPECT_EQ(s->Faces[2].tag2, 0);
  for (int n : {s->Faces[4].n0, s->Faces[4].n1, s->Faces[4].n2}) EXPECT_EQ(s->Vertices[n].Map.x, 7);
  for (int n : {s->Faces[0].n0, s->Faces[0].n1, s->Faces[0].n2}) EXPECT_LE(s->Vertices[n].Map.x, 1 + 1e-6f);
}

}  // namespace
