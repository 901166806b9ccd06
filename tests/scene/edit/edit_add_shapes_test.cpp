// The ADD shapes as a scene script sends them through the edit batch: the
// counts at each end of a shape's range make a shape, one past them make
// none (below the lowest the shape is flat), and such a line adds no world object and says why in one log
// line; the sizes of a cone and a cylinder are what their row says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "tests/scene/edit/batch_scene.h"

namespace {

class AddShapes : public edit_test::LoggedBatchScene {
 protected:
  // Runs the line alone; the faces of the object it made, or -1 when it
  // made none. The object is released again.
  int faces_of(const std::string& line) {
    const int before = scene->nbWorldObjects;
    batch(line);
    if (scene->nbWorldObjects == before) return -1;
    CObject3D*& o = scene->WorldObjects[before];
    const int f = o->nFaces;
    fx::Release(o);
    o = nullptr;
    scene->nbWorldObjects = before;
    return f;
  }
};

// Each shape's counts: the lowest and highest that make a shape, and the
// ones just outside, which make none (the line is refused with the range
// its row gives).
TEST_F(AddShapes, CountsOutsideAShapesRangeAreRefused) {
  struct Case {
    const char* line;  // %d: the count
    int lowest, highest;
    const char* range;
  };
  const Case cases[] = {
      {"ADD CYLINDER 1 1 %d", 3, 174762, "(3 to 174,762)"},
      {"ADD TUNNEL 1 1 1 %d 0", 1, 87380, "(form 0: count 1 to 87,380"},
      {"ADD STAIRS1 1 0.5 2 1 %d 0 0", 2, 47662, "(2 to 47,662)"},
      {"ADD SPHERE 1 %d", 3, 1023, "(3 to 1,023)"},
      {"ADD GRID 1 1 %d", 1, 1023, "(1 to 1,023)"},
      {"ADD ARC 1 1 %d", 2, 131070, "(2 to 131,070)"},
      {"ADD SPHERETRI 1 %d", 3, 1023, "(3 to 1,023)"},
      {"ADD HALFPIPE 1 %d", 2, 131070, "(2 to 131,070)"},
      {"ADD CONE 1 1 %d", 2, 262143, "(2 to 262,143)"},
      {"ADD TORUS 2 1 %d", 3, 836, "(3 to 836)"},
      {"ADD DISK 1 %d 1023", 3, 1023, "(n + 1)(m + 1) at most 1,048,576"},
      {"ADD DOME 1 %d", 3, 1447, "(3 to 1,447)"},
  };
  const auto line_of = [](const char* form, long long n) {
    char text[128];
    std::snprintf(text, sizeof text, form, int(n));
    return std::string(text);
  };
  for (const Case& c : cases) {
    for (const long long n : {(long long)c.lowest, (long long)c.highest}) {
      const std::string line = line_of(c.line, n);
      SCOPED_TRACE(line);
      EXPECT_GT(faces_of(line), 0);
    }
    for (const long long n : {(long long)c.lowest - 1, (long long)c.highest + 1, 100000LL, -7LL, 2147483647LL}) {
      if (n >= c.lowest && n <= c.highest) continue;
      const std::string line = line_of(c.line, n);
      SCOPED_TRACE(line);
      said.clear();
      EXPECT_EQ(faces_of(line), -1);
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find("\"" + line + "\""), std::string::npos) << said[0];
      EXPECT_NE(said[0].find("these numbers make no shape"), std::string::npos) << said[0];
      EXPECT_NE(said[0].find(c.range), std::string::npos) << said[0];
    }
  }
  // The second form of the tunnel starts at 3: at 1 its profile is the
  // floor alone, at 2 the generator builds nothing.
  EXPECT_GT(faces_of("ADD TUNNEL 1 1 1 3 1"), 0);
  EXPECT_EQ(faces_of("ADD TUNNEL 1 1 1 2 1"), -1);
  EXPECT_EQ(faces_of("ADD TUNNEL 1 1 1 1 1"), -1);
}

// ADD CONE h r n: a pointed cone of height h and base radius r with 2n
// sides (4n faces); ADD CYLINDER h r n: a cylinder of height h and radius r
// with n sides (4n faces). The sides are counted as distinct corners of the
// top ring.
TEST_F(AddShapes, ConeAndCylinderSizesAndSides) {
  struct Case {
    const char* line;
    int faces, sides;
    float height, radius;
  };
  const Case cases[] = {
      {"ADD CONE 1 2 8", 32, 16, 1, 2},
      {"ADD CYLINDER 1 2 8", 32, 8, 1, 2},
      {"ADD CONE 3 0.5 5", 20, 10, 3, 0.5f},
      {"ADD CYLINDER 3 0.5 5", 20, 5, 3, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const int before = scene->nbWorldObjects;
    batch(c.line);
    ASSERT_EQ(scene->nbWorldObjects, before + 1);
    CObject3D* o = scene->WorldObjects[before];
    EXPECT_EQ(o->nFaces, c.faces);
    float lo = 1e9f, hi = -1e9f, reach = 0;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      lo = std::min(lo, p.y), hi = std::max(hi, p.y);
      reach = std::max(reach, std::hypot(p.x, p.z));
    }
    EXPECT_NEAR(hi - lo, c.height, 1e-5f);
    EXPECT_NEAR(reach, c.radius, 1e-5f);
    // Corners on the rim of the top ring, by place.
    std::set<std::pair<long, long>> rim;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      if (std::fabs(std::hypot(p.x, p.z) - c.radius) < 1e-4f && std::fabs(p.y - hi) < 1e-5f)
        rim.insert({std::lround(p.x * 1e4f), std::lround(p.z * 1e4f)});
    }
    EXPECT_EQ(int(rim.size()), c.sides);
  }
}

}  // namespace
