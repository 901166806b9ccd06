// Booleans of boxes made by the creation words, run through the edit batch:
// the kept parts together must be one closed surface (every edge used once
// each way, positions compared at 1e-4) that encloses the union, the
// difference or the intersection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

using Tri = std::array<CVector, 3>;

// The placed triangles of every world object.
std::vector<Tri> surface(QOR& s) {
  std::vector<Tri> out;
  for (int i = 0; i < s.nbWorldObjects; i++) {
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

// Signed volume by the divergence theorem.
double volume(const std::vector<Tri>& tris) {
  double v = 0;
  for (const Tri& t : tris) {
    const double a[3] = {t[0].x, t[0].y, t[0].z}, b[3] = {t[1].x, t[1].y, t[1].z}, c[3] = {t[2].x, t[2].y, t[2].z};
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

// Corners within 1e-4 of each other are one point.
struct Points {
  std::vector<CVector> at;
  int id(const CVector& p) {
    for (size_t i = 0; i < at.size(); i++)
      if (std::fabs(at[i].x - p.x) <= 1e-4f && std::fabs(at[i].y - p.y) <= 1e-4f && std::fabs(at[i].z - p.z) <= 1e-4f)
        return int(i);
    at.push_back(p);
    return int(at.size() - 1);
  }
};

// Edges not used exactly once in each direction.
int open_edges(const std::vector<Tri>& tris) {
  Points pts;
  std::map<std::pair<int, int>, int> uses;  // (low, high) -> forward - backward, and counts
  std::map<std::pair<int, int>, std::pair<int, int>> dir;
  for (const Tri& t : tris) {
    const int k[3] = {pts.id(t[0]), pts.id(t[1]), pts.id(t[2])};
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) continue;  // a sliver: no area, no edges
    for (int e = 0; e < 3; e++) {
      const int a = k[e], b = k[(e + 1) % 3];
      auto& d = dir[{std::min(a, b), std::max(a, b)}];
      (a < b ? d.first : d.second)++;
    }
  }
  int open = 0;
  for (const auto& [e, d] : dir) open += !(d.first == 1 && d.second == 1);
  return open;
}

class BooleanSeams : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      if (CObject3D*& o = scene->WorldObjects[i]) o->Free(), delete o, o = nullptr;
    scene->nbWorldObjects = 0;
    call("GenScriptClean", Args());
  }
  void batch(const std::string& lines) {
    call("GenScriptClean", Args());
    call("GenScriptAdd", Args().t(lines.c_str()));
    call("GenScriptDo", Args());
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(BooleanSeams, Explore) {
  struct Case { const char* name; CVector size_a, size_b, offset; };
  const Case cases[] = {
    {"offset", {1, 1, 1}, {1, 1, 1}, {0.5f, 0.25f, 0}},
    {"shared face planes", {1, 1, 1}, {1, 1, 1}, {0.5f, 0, 0}},
    {"shared edge", {1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
    {"nested", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
    {"nested off centre", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.2f, -0.05f}},
    {"face to face", {1, 1, 1}, {1, 1, 1}, {1, 0, 0}},
    {"face to face T", {1, 1, 1}, {1, 1, 1}, {1, 0.25f, 0}},
    {"edge to edge", {1, 1, 1}, {1, 1, 1}, {1, 1, 0}},
    {"small on face", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.75f, 0, 0}},
    {"apart", {1, 1, 1}, {1, 1, 1}, {3, 0, 0}},
  };
  for (const Case& c : cases)
  for (auto [kinds, kinds2] : {std::pair<const char*, const char*>{"", ""}, {"SET PLAIN", "SET PLAIN"}, {"SET PLAIN", ""}, {"", "SET PLAIN"}})
  for (const char* op : {"BOOLEAN ADD", "BOOLEAN SUB", "WAZABOOL"}) {
    TearDown(); SetUp();
    char line[256];
    std::snprintf(line, sizeof line, "ADD CUBE %g %g %g\n%s\nADD CUBE %g %g %g\n%s", c.size_a.x, c.size_a.y, c.size_a.z, kinds, c.size_b.x, c.size_b.y, c.size_b.z, kinds2);
    batch(line);
    ASSERT_EQ(scene->nbWorldObjects, 2);
    scene->WorldObjects[0]->Coo = {0, 0, 0};
    scene->WorldObjects[1]->Coo = c.offset;
    const double va = volume(surface(*scene));
    batch(op);
    const auto s = surface(*scene);
    std::printf("%-20s %-10s %-10s %-12s objs %d tris %zu open %d volume %.5f (before %.5f) status %d\n", c.name, kinds, kinds2, op,
                scene->nbWorldObjects, s.size(), open_edges(s), volume(s), va, scene->nbWorldObjects ? scene->WorldObjects[0]->Status : -9);
  }
}

}  // namespace
