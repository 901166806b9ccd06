// The mesh construction script: register arithmetic, meaningless and
// refused statements, the gradient, and the booleans' volumes against
// CGAL's corefinement.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "mesh/bsp/construction_script.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/admesh_exact.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

// What a script appends, as a mesh (null for nothing).
CObject3D* Result(const std::string& script, CObject3D* o1 = nullptr, CObject3D* o2 = nullptr) {
  CGenerator g(20000, 20000);
  ReadScript(&g, script.c_str(), o1, o2);
  if (g.nVertices == 0 && g.nFaces == 0) return nullptr;
  CObject3D* r = g.pResObjet();
  r->Calculate();
  return r;
}

float MaxX(const CObject3D* o) {
  float m = -1e30f;
  for (int i = 0; i < o->nVertices; i++) m = std::fmax(m, o->Vertices[i].Stok.x);
  return m;
}

CObject3D* Cube(float x, float y, float z) {
  CObject3D* c = new CObject3D;
  c->Cube2(x, y, z);
  return c;
}

TEST(ConstructionScript, StatementsAndTheirEdgeCases) {
  CObject3D* unit = Cube(1, 1, 1);
  const float unitX = MaxX(unit);
  struct Case {
    const char* name;
    std::string script;
    int faces;     // -1: nothing appended
    float maxX;    // checked when faces > 0
  } cases[] = {
      {"END appends nothing", "END", -1, 0},
      {"no END: the text's end ends the script", "OUT CUBE 1 1 1", 12, unitX},
      {"register arithmetic", "A0 MOV 3 A1 MOV 4 A2 DIV A0 A1 OUT CUBE A2 1 1 END", 12, unitX * 0.75f},
      {"NEG after DIV", "A0 MOV 3\nA1 MOV 4\nA2 DIV A0 A1\nA2 NEG\nA3 SUB 0 A2\nOUT CUBE A3 1 1 END", 12, unitX * 0.75f},
      {"the first word names no register", "CUBE CUBE 1 1 1 END", 12, unitX},
      {"an unknown operation consumes nothing", "OBJ1 SCALE 2 CUBE 2 1 1 END", 12, unitX * 2},
      {"empty register: nothing", "OBJ1 TESSELATE OUT DUPLICATE OBJ1 END", -1, 0},
      {"merge of two empty registers is an empty mesh", "OBJ1 ADD OBJ3 OBJ4 OUT DUPLICATE OBJ1 END", -1, 0},
      {"a number register as an object operand is skipped", "OUT CUBE 1 1 1 OBJ2 DUPLICATE A0 OUT ADD OUT A1 END", 12, unitX},
      {"a colour register as an object operand is skipped", "OUT CUBE 1 1 1 OUT DUPLICATE RGB2 END", 12, unitX},
      {"same register twice: no boolean", "OBJ1 CUBE 1 1 1 SUB BOOLEEN OBJ1 OBJ1 OUT DUPLICATE OBJ1 END", 12, unitX},
      {"a boolean with nothing left keeps empty meshes",
       "OBJ1 CUBE 1 1 1 OBJ2 CUBE 1 1 1 OBJ2 POS 100 0 0 SUB BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 "
       "OUT TESSELATE END",
       -1, 0},
      {"tessellation splits each face into four", "OUT CUBE 1 1 1 OUT TESSELATE END", 48, unitX},
      {"a long token is cut, not overrun", std::string(5000, 'Q') + " CUBE 1 1 1 OUT CUBE 1 1 1", 12, unitX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* r = Result(c.script);
    if (c.faces < 0) {
      EXPECT_TRUE(r == nullptr || r->nFaces == 0);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->nFaces, c.faces);
      EXPECT_NEAR(MaxX(r), c.maxX, 1e-5f);
    }
    solids::Release(r);
  }
  solids::Release(unit);
}

TEST(ConstructionScript, GradientColoursAndEqualBounds) {
  CObject3D* r = Result("RGB0 1 0 0 RGB1 0 0 1 A0 MOV -1 A1 MOV 1 OUT CUBE 2 2 2 OUT DIFFUSE Y A0 A1 RGB0 RGB1 END");
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < r->nVertices; i++) {
    const float y = r->Vertices[i].Stok.y, t = std::fmin(1, std::fmax(0, (y + 1) / 2));
    EXPECT_NEAR(r->Vertices[i].Diffuse.r, 1 - t, 1e-5f);
    EXPECT_NEAR(r->Vertices[i].Diffuse.b, t, 1e-5f);
  }
  solids::Release(r);
  // lo = hi: every vertex in between takes the low colour (no NaN).
  r = Result("RGB0 0.25 0.5 0.75 RGB1 0 0 1 OUT PLANE 1 OUT DIFFUSE Y 0 0 RGB0 RGB1 END");
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < r->nVertices; i++) {
    EXPECT_FLOAT_EQ(r->Vertices[i].Diffuse.r, 0.25f);
    EXPECT_FLOAT_EQ(r->Vertices[i].Diffuse.b, 0.75f);
  }
  solids::Release(r);
}

using Op = cgal_peer::Operation;

// CGAL's volume of the operation on the placed operands, exactly.
double CgalVolume(CObject3D* a, CObject3D* b, Op op) {
  a->Calculate();
  b->Calculate();
  const cgal_peer::Boolean r = cgal_peer::Corefine(cgal_peer::FromObject(*a), cgal_peer::FromObject(*b), op);
  EXPECT_TRUE(r.done);
  return r.volume;
}

// The two modes, by their signs: "ADD" keeps each operand's part inside the
// other (the common part), any other word each part outside the other (the
// union). The difference is the first operand less the common part. The
// sphere of ten segments still pokes through every face of the cube.
TEST(ConstructionScript, BooleansHaveTheVolumeOfCgalsCorefinement) {
  {
    SCOPED_TRACE("cube and sphere");
    const std::string make = "OBJ1 CUBE 2 2 2 OBJ2 SPHERE 1.2 10 ";
    CObject3D* common = Result(make + "ADD BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END");
    CObject3D* both = Result(make + "SUB BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END");
    ASSERT_NE(common, nullptr);
    ASSERT_NE(both, nullptr);
    CObject3D* cube = Cube(2, 2, 2);
    CObject3D* sphere = new CObject3D;
    sphere->Sphere(1.2f, 10);
    const double inter = CgalVolume(cube, sphere, Op::Intersection);
    const double uni = CgalVolume(cube, sphere, Op::Union);
    const double minus = CgalVolume(cube, sphere, Op::Difference);
    EXPECT_NEAR(solids::Volume(common), inter, 1e-3 * inter);
    EXPECT_NEAR(solids::Volume(both), uni, 1e-3 * uni);
    EXPECT_NEAR(solids::Volume(cube) - solids::Volume(common), minus, 1e-3 * minus);  // cube minus sphere
    solids::Release(cube);
    solids::Release(sphere);
    solids::Release(common);
    solids::Release(both);
  }
  {
    SCOPED_TRACE("cube merged with a moved tessellated copy");
    CObject3D* r = Result(
        "OBJ1 CUBE 1 1 1 OBJ2 DUPLICATE OBJ1 OBJ2 TESSELATE OBJ2 POS 0.6 0.3 0.2 "
        "SUB BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END");
    ASSERT_NE(r, nullptr);
    CObject3D* a = Cube(1, 1, 1);
    CObject3D* b = a->Tesselate2();
    b->Coo = {0.6f, 0.3f, 0.2f};
    const double want = CgalVolume(a, b, Op::Union);
    EXPECT_NEAR(solids::Volume(r), want, 1e-3 * want);
    solids::Release(a);
    solids::Release(b);
    solids::Release(r);
  }
}


// The two registers a boolean leaves meet along one seam: appended
// together they are one closed surface (CGAL, and admesh matching corners
// exactly), in both modes, with one operand placed or none (with both
// placed, a seam corner may have no float that both placements reach).
TEST(ConstructionScript, BooleanRegistersCloseAlongTheirSeam) {
  const bool admesh = std::system("command -v admesh > /dev/null") == 0;
  if (!admesh) QOR_SKIP_OR_FAIL("admesh is not installed");
  const struct {
    const char* name;
    std::string make;
  } cases[] = {
      {"cube and sphere", "OBJ1 CUBE 2 2 2 OBJ2 SPHERE 1.2 10 "},
      {"cube and moved sphere", "OBJ1 CUBE 2 2 2 OBJ2 SPHERE 0.9 12 OBJ2 POS 0.7 0.4 0.3 "},
      {"cubes", "OBJ1 CUBE 1 1 1 OBJ2 CUBE 1 1 1 OBJ2 POS 0.5 0.3 0.2 "},
      {"cube and turned moved sphere", "OBJ1 CUBE 2 1.5 1 OBJ2 SPHERE 0.9 12 OBJ2 ROT 20 35 10 OBJ2 POS 0.6 0.2 0.1 "},
  };
  for (const auto& c : cases) {
    // The operands as placed, for CGAL.
    CObject3D* a = Result(c.make + "OUT DUPLICATE OBJ1 END");
    CObject3D* b = Result(c.make + "OUT DUPLICATE OBJ2 END");
    ASSERT_TRUE(a && b) << c.name;
    for (const char* mode : {"SUB", "ADD"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      CObject3D* r = Result(c.make + mode + " BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END");
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(cgal_peer::ClosedTogether({{r, false}}));
      EXPECT_EQ(AdmeshExactOpenFacets({{r, false}}), 0);
      const double want = CgalVolume(a, b, mode[0] == 'S' ? Op::Union : Op::Intersection);
      EXPECT_NEAR(solids::Volume(r), want, 1e-4 * want);
      solids::Release(r);
    }
    solids::Release(a);
    solids::Release(b);
  }
}

// The limit on booleans a script runs: none leaves both cubes whole, one
// runs the first and skips the second.
TEST(ConstructionScript, BooleansPastTheLimitAreSkipped) {
  const std::string make = "OBJ1 CUBE 1 1 1 OBJ2 CUBE 1 1 1 OBJ2 POS 0.5 0.3 0.2 ";
  const std::string once = make + "SUB BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END";
  const std::string twice = make + "SUB BOOLEEN OBJ1 OBJ2 OBJ2 POS -0.7 0 0 SUB BOOLEEN OBJ1 OBJ2 OUT ADD OBJ1 OBJ2 END";
  const int before = SCRIPT_LIMITS.booleans;
  CObject3D* all = Result(twice);
  CObject3D* one = Result(once);
  SCRIPT_LIMITS.booleans = 0;
  CObject3D* none = Result(twice);
  SCRIPT_LIMITS.booleans = 1;
  CObject3D* first = Result(twice);
  SCRIPT_LIMITS.booleans = before;
  ASSERT_TRUE(all && one && none && first);
  EXPECT_EQ(none->nFaces, 24);
  EXPECT_NE(one->nFaces, 24);
  EXPECT_EQ(first->nFaces, one->nFaces);
  EXPECT_NE(all->nFaces, one->nFaces);
  for (CObject3D* o : {all, one, none, first}) solids::Release(o);
}

TEST(ConstructionScript, GivenMeshesAreOnlyCopied) {
  CObject3D* in = Cube(1, 1, 1);
  CObject3D* r = Result("OBJ1 TESSELATE OUT DUPLICATE OBJ1 END", in);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 48);
  EXPECT_EQ(in->nFaces, 12);
  solids::Release(r);
  solids::Release(in);
}

}  // namespace
