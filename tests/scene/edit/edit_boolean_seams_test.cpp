// Booleans of boxes made by ADD CUBE, run through the edit batch as a
// script runs them: the parts BOOLEAN ADD and BOOLEAN SUB keep must make
// one closed surface (every edge used once each way, corners compared at
// 1e-4) whose volume, by the divergence theorem, is the exact union's or
// intersection's. Two rooms (EMPTY, as ADD CUBE makes them) and two solids
// (after SET PLAIN) are asked the same boxes: overlapping, sharing side
// planes and edges, with T-junctions along the seam, touching face to face,
// set on a side, nested without contact and apart. Boxes with a torus are
// compared with CGAL's exact corefinement, and a solid less a bank copy
// (status 0, faces out) with the exact difference. A boolean whose cut runs
// out of room changes nothing and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/builtins/builtins.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/edit/edit_booleans.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

using SeamTri = std::array<CVector, 3>;

// The placed triangles of world objects from..to - 1 (to every one).
std::vector<SeamTri> surface(QOR& s, int from = 0, int to = QOR_MAX_OBJECTS) {
  std::vector<SeamTri> out;
  for (int i = from; i < std::min(s.nbWorldObjects, to); i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    o->Calculate();
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      out.push_back({o->Vertices[F.n0].Calc, o->Vertices[F.n1].Calc, o->Vertices[F.n2].Calc});
    }
  }
  return out;
}

// The enclosed volume by the divergence theorem, in doubles; its sign is
// the winding's (a room's walls give it positive).
double volume(const std::vector<SeamTri>& tris) {
  double v = 0;
  for (const SeamTri& t : tris) {
    const double a[3] = {t[0].x, t[0].y, t[0].z}, b[3] = {t[1].x, t[1].y, t[1].z}, c[3] = {t[2].x, t[2].y, t[2].z};
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

// The edges of the surface, corners within 1e-4 of each other taken as
// one, that are not met exactly once each way: an open edge, a seam met
// from one side only, or a wall left twice. With `balanced`, an edge met
// as often each way (two solids sharing only an edge) counts as closed.
int bad_edges(const std::vector<SeamTri>& tris, bool balanced = false) {
  std::vector<CVector> corners;
  const auto id = [&](const CVector& p) {
    for (size_t i = 0; i < corners.size(); i++)
      if (std::fabs(corners[i].x - p.x) <= 1e-4f && std::fabs(corners[i].y - p.y) <= 1e-4f &&
          std::fabs(corners[i].z - p.z) <= 1e-4f)
        return int(i);
    corners.push_back(p);
    return int(corners.size() - 1);
  };
  std::map<std::pair<int, int>, std::pair<int, int>> uses;  // (low, high): uses low->high, high->low
  for (const SeamTri& t : tris) {
    const int k[3] = {id(t[0]), id(t[1]), id(t[2])};
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;  // folded to a line: no edges
    for (int e = 0; e < 3; e++) {
      const int a = k[e], b = k[(e + 1) % 3];
      auto& u = uses[{std::min(a, b), std::max(a, b)}];
      (a < b ? u.first : u.second)++;
    }
  }
  int bad = 0;
  for (const auto& [edge, u] : uses) bad += balanced ? u.first != u.second : !(u.first == 1 && u.second == 1);
  return bad;
}

struct SeamBox {
  CVector lo, hi;
};
// ADD CUBE x y z makes a box of those sides centred on its position.
SeamBox box_at(const CVector& size, const CVector& at) { return {at - size * 0.5f, at + size * 0.5f}; }
double box_volume(const SeamBox& b) { return double(b.hi.x - b.lo.x) * (b.hi.y - b.lo.y) * (b.hi.z - b.lo.z); }
double overlap(const SeamBox& a, const SeamBox& b) {
  const auto side = [](float l0, float h0, float l1, float h1) { return std::max(0.0, double(std::min(h0, h1)) - std::max(l0, l1)); };
  return side(a.lo.x, a.hi.x, b.lo.x, b.hi.x) * side(a.lo.y, a.hi.y, b.lo.y, b.hi.y) * side(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
}

class BooleanSeams : public edit_test::BatchScene {
 protected:
  void clear() {
    for (CObject3D*& o : scene->WorldObjects)
      if (o) o->Free(), delete o, o = nullptr;
    scene->nbWorldObjects = 0;
  }
  // Two boxes made by ADD CUBE (rooms, or solids with `plain`), the first
  // at the origin and current after the second is added; B is the first.
  void two_boxes(const CVector& a, const CVector& b, const CVector& offset, bool plain) {
    clear();
    char line[256];
    const char* kind = plain ? "SET PLAIN" : "";
    std::snprintf(line, sizeof line, "ADD CUBE %g %g %g\n%s\nADD CUBE %g %g %g\n%s", a.x, a.y, a.z, kind, b.x, b.y,
                  b.z, kind);
    batch(line);
    ASSERT_EQ(scene->nbWorldObjects, 2);
    scene->WorldObjects[0]->Coo = {0, 0, 0};
    scene->WorldObjects[1]->Coo = offset;
  }
};

TEST_F(BooleanSeams, UnionAndIntersectionOfBoxesAreClosed) {
  struct Case {
    const char* name;
    CVector a, b, offset;
    int unionObjects, intersectionObjects;
    bool edgeOnly = false;  // the union shares only an edge
  };
  const CVector unit{1, 1, 1}, half{0.5f, 0.5f, 0.5f};
  const Case cases[] = {
      {"offset, T-junctions along the seam", unit, unit, {0.5f, 0.25f, 0}, 2, 2},
      {"two side planes shared", unit, unit, {0.5f, 0, 0}, 2, 2},
      {"corner overlap, shared edge lines", unit, unit, {0.5f, 0.5f, 0.5f}, 2, 2},
      {"long and flat", {2, 0.5f, 1}, {0.5f, 2, 0.75f}, {0.3f, 0.2f, 0.1f}, 2, 2},
      {"a bar through a box", {0.5f, 0.5f, 2}, unit, {0.1f, -0.2f, 0}, 2, 2},
      {"a bar through a box, flush with a side", {0.5f, 0.5f, 2}, unit, {0.25f, 0, 0}, 2, 2},
      {"face to face", unit, unit, {1, 0, 0}, 2, 0},
      {"face to face, T-junctions", unit, unit, {1, 0.25f, 0}, 2, 0},
      {"edge to edge", unit, unit, {1, 1, 0}, 2, 0, true},
      {"small box on a side", unit, half, {0.75f, 0, 0}, 2, 0},
      {"small box on a side, flush with two edges", unit, half, {0.75f, 0.25f, 0.25f}, 2, 0},
      {"small box sunk into a side", unit, half, {0.5f, 0.1f, -0.05f}, 2, 2},
      {"nested without contact", unit, half, {0, 0, 0}, 1, 1},
      {"nested off centre", unit, half, {0.1f, 0.2f, -0.05f}, 1, 1},
      {"apart", unit, unit, {3, 0, 0}, 2, 0},
  };
  for (const Case& c : cases)
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (plain ? ", solids" : ", rooms"));
      // B (slot 0) is the first box, A (slot 1, current) the offset one.
      const SeamBox A = box_at(c.b, c.offset), B = box_at(c.a, {0, 0, 0});
      const double inter = overlap(A, B), uni = box_volume(A) + box_volume(B) - inter;
      // Rooms enclose positive volume in this winding, solids negative.
      const double sign = plain ? -1 : 1;
      for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "BOOLEAN ADD" : "BOOLEAN SUB");
        two_boxes(c.a, c.b, c.offset, plain);
        batch(add ? "BOOLEAN ADD" : "BOOLEAN SUB");
        const std::vector<SeamTri> s = surface(*scene);
        EXPECT_EQ(scene->nbWorldObjects, add ? c.unionObjects : c.intersectionObjects);
        EXPECT_EQ(bad_edges(s, c.edgeOnly), 0);
        EXPECT_NEAR(volume(s), sign * (add ? uni : inter), 1e-4);
        for (int i = 0; i < scene->nbWorldObjects; i++) EXPECT_EQ(scene->WorldObjects[i]->Status, plain ? 1 : 0);
      }
    }
}

// WAZABOOL keeps the raw halves of A: both are open along the cut, and
// together they are A's whole surface, B left as it was.
TEST_F(BooleanSeams, WazaBoolHalvesMakeUpA) {
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "solids" : "rooms");
    two_boxes({1, 1, 1}, {1, 1, 1}, {0.5f, 0.25f, 0}, plain);
    CObject3D* b = scene->WorldObjects[0];
    const std::vector<SeamTri> before = surface(*scene);
    batch("WAZABOOL");
    ASSERT_EQ(scene->nbWorldObjects, 3);
    EXPECT_EQ(scene->WorldObjects[0], b);
    EXPECT_NEAR(volume(surface(*scene, 1, 3)), (plain ? -1 : 1) * 1.0, 1e-4);
    EXPECT_NEAR(volume(surface(*scene)), volume(before), 1e-4);
  }
}

// Curved solids made by the creation words: the kept parts against CGAL's
// exact corefinement of the two operands.
TEST_F(BooleanSeams, CurvedSolidsAgainstCorefinement) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    CVector offset;
  };
  const Case cases[] = {
      {"two tori", "ADD TORUS 2 0.5 12", "ADD TORUS 2 0.5 12", {1.0f, 0.3f, 0.2f}},
      {"a box across a torus's ring", "ADD TORUS 2 0.5 12", "ADD CUBE 1 1 1\nSET PLAIN", {2, 0.1f, 0.2f}},
      {"a box on the torus's axis", "ADD TORUS 2 0.5 12", "ADD CUBE 3 0.5 0.5\nSET PLAIN", {0.2f, 0, 0.1f}},
  };
  for (const Case& c : cases)
    for (bool add : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (add ? ", BOOLEAN ADD" : ", BOOLEAN SUB"));
      clear();
      batch(std::string(c.a) + "\n" + c.b);
      ASSERT_EQ(scene->nbWorldObjects, 2);
      scene->WorldObjects[0]->Coo = {0, 0, 0};
      scene->WorldObjects[1]->Coo = c.offset;
      for (int i = 0; i < 2; i++) ASSERT_NE(scene->WorldObjects[i]->Status, 0);
      scene->WorldObjects[0]->Calculate();
      scene->WorldObjects[1]->Calculate();
      const cgal_peer::Boolean peer =
          cgal_peer::Corefine(cgal_peer::FromObject(*scene->WorldObjects[1]), cgal_peer::FromObject(*scene->WorldObjects[0]),
                              add ? cgal_peer::Operation::Union : cgal_peer::Operation::Intersection);
      ASSERT_TRUE(peer.done);
      batch(add ? "BOOLEAN ADD" : "BOOLEAN SUB");
      const std::vector<SeamTri> s = surface(*scene);
      EXPECT_EQ(bad_edges(s), 0);
      EXPECT_NEAR(-volume(s), peer.volume, 1e-4 * std::fabs(peer.volume));
    }
}

// A difference: B is a copy of a bank solid (ADD OBJ1 gives it status 0
// and leaves its faces pointing out), A a solid. A keeps its part outside
// B and B its part inside A; B's part, turned, closes A's part into A - B.
TEST_F(BooleanSeams, DifferenceByAnEmptyBankCopy) {
  struct Case {
    const char* name;
    CVector b, offset;
    int objects;
  };
  const Case cases[] = {
      {"offset, T-junctions along the seam", {1, 1, 1}, {0.5f, 0.25f, 0}, 2},
      {"two side planes shared", {1, 1, 1}, {0.5f, 0, 0}, 2},
      {"a bar through", {0.5f, 0.5f, 2}, {0.1f, -0.2f, 0}, 2},
      {"a cavity: B inside A", {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0}, 2},
      {"a small box cut into a side", {0.5f, 0.5f, 0.5f}, {0.5f, 0.1f, -0.05f}, 2},
      {"A inside B", {2, 2, 2}, {0.1f, 0, 0}, 0},
      {"apart", {1, 1, 1}, {3, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    if (Bank_Object[0]) Bank_Object[0]->Free(), delete Bank_Object[0];
    Bank_Object[0] = new CObject3D();
    Bank_Object[0]->Cube(c.b.x, c.b.y, c.b.z);
    batch("ADD OBJ1\nADD CUBE 1 1 1\nSET PLAIN");
    ASSERT_EQ(scene->nbWorldObjects, 2);
    ASSERT_EQ(scene->WorldObjects[0]->Status, 0);
    scene->WorldObjects[0]->Coo = c.offset;
    scene->WorldObjects[1]->Coo = {0, 0, 0};
    const SeamBox A = box_at({1, 1, 1}, {0, 0, 0}), B = box_at(c.b, c.offset);
    const double want = box_volume(A) - overlap(A, B);
    batch("BOOLEAN SUB");
    EXPECT_EQ(scene->nbWorldObjects, c.objects);
    // A's part (status 1) as it stands, B's part (status 0) turned.
    std::vector<SeamTri> s;
    for (int i = 0; i < scene->nbWorldObjects; i++) {
      CObject3D* o = scene->WorldObjects[i];
      o->Calculate();
      for (int f = 0; f < o->nFaces; f++) {
        const CFace& F = o->Faces[f];
        const CVector &p0 = o->Vertices[F.n0].Calc, &p1 = o->Vertices[F.n1].Calc, &p2 = o->Vertices[F.n2].Calc;
        s.push_back(o->Status == 0 ? SeamTri{p0, p2, p1} : SeamTri{p0, p1, p2});
      }
    }
    EXPECT_EQ(bad_edges(s), 0);
    EXPECT_NEAR(-volume(s), want, 1e-4);
  }
  Bank_Object[0]->Free();
  delete Bank_Object[0];
  Bank_Object[0] = nullptr;
}

// Boxes of sides and places on a quarter grid, so that sides, edges and
// corners often meet exactly: a fixed sweep of pairs.
TEST_F(BooleanSeams, BoxesOnAQuarterGrid) {
  uint32_t seed = 12345;
  const auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  int failures = 0;
  for (int k = 0; k < 100; k++) {
    const CVector a{0.25f * float(2 + next(6)), 0.25f * float(2 + next(6)), 0.25f * float(2 + next(6))};
    const CVector b{0.25f * float(2 + next(6)), 0.25f * float(2 + next(6)), 0.25f * float(2 + next(6))};
    const CVector offset{0.25f * float(next(9) - 4), 0.25f * float(next(9) - 4), 0.25f * float(next(9) - 4)};
    const bool plain = next(2) == 1;
    const SeamBox A = box_at(b, offset), B = box_at(a, {0, 0, 0});
    const double inter = overlap(A, B), uni = box_volume(A) + box_volume(B) - inter;
    for (bool add : {true, false}) {
      SCOPED_TRACE(std::to_string(k) + (add ? " BOOLEAN ADD" : " BOOLEAN SUB") + (plain ? " solids" : " rooms") + " sizes " +
                   std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z) + " / " + std::to_string(b.x) +
                   " " + std::to_string(b.y) + " " + std::to_string(b.z) + " at " + std::to_string(offset.x) + " " +
                   std::to_string(offset.y) + " " + std::to_string(offset.z));
      two_boxes(a, b, offset, plain);
      batch(add ? "BOOLEAN ADD" : "BOOLEAN SUB");
      const std::vector<SeamTri> s = surface(*scene);
      const int bad = bad_edges(s, true);
      const double v = (plain ? -1 : 1) * volume(s);
      EXPECT_EQ(bad, 0);
      EXPECT_NEAR(v, add ? uni : inter, 1e-4);
      failures += bad != 0 || std::fabs(v - (add ? uni : inter)) > 1e-4;
    }
  }
  EXPECT_EQ(failures, 0);
}

// Solid boxes, one turned, against CGAL's corefinement: the pairs include
// sides crossing at a small angle, where the cuts leave thin faces along
// the seam.
TEST_F(BooleanSeams, TurnedBoxesAgainstCorefinement) {
  uint32_t seed = 777;
  const auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int k = 0; k < 30; k++) {
    const CVector a{0.5f + 0.1f * float(next(10)), 0.5f + 0.1f * float(next(10)), 0.5f + 0.1f * float(next(10))};
    const CVector b{0.5f + 0.1f * float(next(10)), 0.5f + 0.1f * float(next(10)), 0.5f + 0.1f * float(next(10))};
    const CVector offset{0.1f * float(next(9) - 4), 0.1f * float(next(9) - 4), 0.1f * float(next(9) - 4)};
    const CVector turn{float(next(90)), float(next(90)), float(next(90))};
    for (bool add : {true, false}) {
      SCOPED_TRACE(std::to_string(k) + (add ? " BOOLEAN ADD" : " BOOLEAN SUB"));
      two_boxes(a, b, offset, true);
      scene->WorldObjects[1]->Rot = turn;
      for (int i = 0; i < 2; i++) scene->WorldObjects[i]->Calculate();
      const cgal_peer::Boolean peer =
          cgal_peer::Corefine(cgal_peer::FromObject(*scene->WorldObjects[1]), cgal_peer::FromObject(*scene->WorldObjects[0]),
                              add ? cgal_peer::Operation::Union : cgal_peer::Operation::Intersection);
      ASSERT_TRUE(peer.done);
      batch(add ? "BOOLEAN ADD" : "BOOLEAN SUB");
      const std::vector<SeamTri> s = surface(*scene);
      EXPECT_EQ(bad_edges(s, true), 0);
      EXPECT_NEAR(-volume(s), peer.volume, 1e-4 * std::fabs(peer.volume));
    }
  }
}

}  // namespace

namespace {

// The line sequences the edit command reference gives for making one solid
// of several and for drilling a hole, run through the batch: what is left
// is one closed object (MERGE's, EXTERIOR, faces out) whose volume is what
// the solids make. A body (ADD CUBE, ADD CYLINDER: EMPTY, faces in) less a
// cutter (the same after ATTR 1: PLAIN, faces still in) under BOOLEAN SUB
// keeps the body outside the cutter and the cutter inside the body, which
// MERGE joins into the drilled solid, in either order of the two. MERGE
// without a selection takes the current and the previous object only;
// after ALLWORLD, every world object.
TEST_F(BooleanSeams, TheDocumentsSequencesMakeOneClosedSolid) {
  // A 12-sided drill of radius r has the cross-section 3 r^2.
  const double slab = 3 * 0.2 * 2, leg_out = 0.2 * 0.2 * 0.9, round_hole = 3 * 0.3 * 0.3 * 0.2;
  const struct {
    const char* name;
    const char* lines;
    int objects;
    double volume;  // the sum over the objects, each as a solid
  } cases[] = {
      {"a square drill through a slab", "ADD CUBE 3 0.2 2\nADD CUBE 0.5 3 0.5\nATTR 1\nBOOLEAN SUB\nMERGE", 1,
       slab - 0.5 * 0.2 * 0.5},
      {"the drill made first", "ADD CUBE 0.5 3 0.5\nATTR 1\nADD CUBE 3 0.2 2\nBOOLEAN SUB\nMERGE", 1,
       slab - 0.5 * 0.2 * 0.5},
      {"a leg joined, then a round drill",
       "ADD CUBE 3 0.2 2\nADD CUBE 0.2 1 0.2\nMOVETO 1.3 0.5 0\nBOOLEAN ADD\nMERGE\n"
       "ADD CYLINDER 1 0.3 12\nATTR 1\nBOOLEAN SUB\nMERGE",
       1, slab + leg_out - round_hole},
      {"MERGE of three: the last two", "ADD CUBE 1 1 1\nADD CUBE 1 1 1\nMOVETO 3 0 0\nADD CUBE 1 1 1\nMOVETO 6 0 0\nMERGE",
       2, 3},
      {"ALLWORLD, then MERGE: all three",
       "ADD CUBE 1 1 1\nADD CUBE 1 1 1\nMOVETO 3 0 0\nADD CUBE 1 1 1\nMOVETO 6 0 0\nALLWORLD\nMERGE", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    batch(c.lines);
    ASSERT_EQ(scene->nbWorldObjects, c.objects);
    double total = 0;
    for (int i = 0; i < c.objects; i++) {
      const std::vector<SeamTri> s = surface(*scene, i, i + 1);
      EXPECT_EQ(bad_edges(s), 0) << i;
      // Rooms enclose positive volume in this winding, solids negative.
      total += scene->WorldObjects[i]->Status == 0 ? volume(s) : -volume(s);
    }
    EXPECT_NEAR(total, c.volume, 1e-4);
    if (c.objects == 1) {
      EXPECT_EQ(scene->WorldObjects[0]->Status, 2);
    }
  }
}

// Each half's work volume holds no more corners than its first operand
// has: overlapping operands, whose cut makes corners of its own, run out of
// room; operands apart (no cut) do not.
CObject3D* cramped_half(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation, float side,
                        bool exact) {
  engine.mapLimit = a->nVertices;
  return engine.Boolean(a, b, code, orientation, side, exact);
}

std::vector<std::string>* g_boolean_said = nullptr;

// What a world object is made of: corners, faces, their lightmap numbers
// and corner mapping, and its placement.
struct Made {
  std::vector<float> numbers;
  explicit Made(const CObject3D* o) {
    numbers = {float(o->nVertices), float(o->nFaces), o->Coo.x, o->Coo.y, o->Coo.z, o->Rot.x, o->Rot.y, o->Rot.z};
    for (int v = 0; v < o->nVertices; v++)
      for (float x : {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z}) numbers.push_back(x);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      for (float x : {float(F.n0), float(F.n1), float(F.n2), float(F.nL), F.mp0.x, F.mp0.y, F.mp1.x, F.mp1.y,
                      F.mp2.x, F.mp2.y})
        numbers.push_back(x);
    }
  }
};

TEST_F(BooleanSeams, ACutOutOfRoomLeavesBothOperands) {
  std::vector<std::string> said;
  g_boolean_said = &said;
  qor::ScopedLogSink sink([](const char*, qor::LogLevel, const char* text) { g_boolean_said->push_back(text); });
  const struct Hook {
    decltype(EditHalfBoolean) was = EditHalfBoolean;
    ~Hook() { EditHalfBoolean = was; }
  } hook;
  EditHalfBoolean = cramped_half;
  const struct {
    const char* line;
    CVector offset;
    int objects;  // after the line
    bool refused;
  } cases[] = {
      {"BOOLEAN ADD", {0.5f, 0.25f, 0}, 2, true},
      {"BOOLEAN SUB", {0.5f, 0.25f, 0}, 2, true},
      {"WAZABOOL", {0.5f, 0.25f, 0}, 2, true},
      // Apart, nothing is cut: a union of two solids keeps both, their
      // intersection neither, as with room to spare.
      {"BOOLEAN ADD", {3, 0, 0}, 2, false},
      {"BOOLEAN SUB", {3, 0, 0}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.refused ? ", overlapping" : ", apart"));
    two_boxes({1, 1, 1}, {1, 1, 1}, c.offset, true);
    CObject3D* before[2] = {scene->WorldObjects[0], scene->WorldObjects[1]};
    const Made made[2] = {Made(before[0]), Made(before[1])};
    const int current = scene->SelectedObject, previous = scene->PreviousSelectedObject;
    said.clear();
    batch(c.line);
    EXPECT_EQ(scene->nbWorldObjects, c.objects);
    std::vector<std::string> refusals;
    for (const std::string& t : said)
      if (t.find("edit command refused: \"" + std::string(c.line) + "\"") != std::string::npos) refusals.push_back(t);
    if (!c.refused) {
      EXPECT_TRUE(refusals.empty());
      continue;
    }
    EXPECT_EQ(scene->SelectedObject, current);
    EXPECT_EQ(scene->PreviousSelectedObject, previous);
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(scene->WorldObjects[i], before[i]);
      if (scene->WorldObjects[i] == before[i]) {
        EXPECT_EQ(Made(before[i]).numbers, made[i].numbers);
      }
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("world object " + std::to_string(current) + " with world object " +
                               std::to_string(previous)),
              std::string::npos)
        << refusals[0];
    EXPECT_NE(refusals[0].find("both objects are left as they were"), std::string::npos) << refusals[0];
  }
}

}  // namespace
