// Bone regrouping: every vertex of a piece on the piece's most used bone,
// checked on small cases and against numpy's bincount over scipy's
// connected components.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "groups_fixtures.h"
#include "mesh/skin_bones.h"
#include "mesh/toolbox/bone_groups.h"
#include "peers.h"

namespace bone_groups_test {

using groups_test::mesh;
using Tri = std::array<int, 3>;

void set_bones(CVertex& v, uint16_t b0, uint16_t b1 = 11, uint16_t b2 = 12, uint16_t b3 = 13) {
  const uint16_t b[4] = {b0, b1, b2, b3};
  PackBones(v.Map2, b);
  v.Diffuse = CRGBA{0.4f, 0.3f, 0.2f, 0.1f};
}

std::array<uint16_t, 4> bones(const CVertex& v) {
  std::array<uint16_t, 4> b;
  UnpackBones(v.Map2, b.data());
  return b;
}

void expect_rigid(const CVertex& v, uint16_t bone) {
  EXPECT_EQ(bones(v), (std::array<uint16_t, 4>{bone, 0, 0, 0}));
  EXPECT_EQ(v.Diffuse.r, 1.0f);
  EXPECT_EQ(v.Diffuse.g + v.Diffuse.b + v.Diffuse.a, 0.0f);
}

// A closed box of eight shared vertices at x offset `at`.
void add_box(std::vector<CVector>& p, std::vector<Tri>& t, float at) {
  const int b = int(p.size());
  for (int i = 0; i < 8; i++) p.push_back({at + float(i & 1), float((i >> 1) & 1), float(i >> 2)});
  const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& s : q) {
    t.push_back({b + s[0], b + s[1], b + s[2]});
    t.push_back({b + s[0], b + s[2], b + s[3]});
  }
}

TEST(BoneGroupsRegroup, TwoBoxesTakeTheirMainBones) {
  std::vector<CVector> p;
  std::vector<Tri> t;
  add_box(p, t, 0);
  add_box(p, t, 3);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    CObject3D* o = mesh(p, t);
    for (int v = 0; v < 16; v++) set_bones(o->Vertices[v], v < 8 ? (v < 6 ? 3 : 5) : (v < 15 ? 7 : 1));
    RecalculateIndexAndWeightsGroups(o, mode);
    for (int v = 0; v < 16; v++) expect_rigid(o->Vertices[v], v < 8 ? 3 : 7);
    EXPECT_TRUE(o->Modified);
    groups_test::dispose(o);
  }
}

TEST(BoneGroupsRegroup, TiesHighIndicesAndBowTie) {
  struct Case {
    const char* name;
    int mode;
    std::vector<uint16_t> in, out;
  };
  // One triangle (three corners), or a bow tie: two triangles on vertex 2.
  const std::vector<Case> cases = {
      {"2/5 tie goes to the lower", 0, {5, 2, 1024}, {2, 2, 2}},
      {"only 1024 and above: bone 0", 0, {1024, 2000, 65535}, {0, 0, 0}},
      {"bow tie mode 0: two groups", 0, {4, 4, 9, 6, 6}, {4, 4, 6, 6, 6}},
      {"bow tie mode 1: two groups", 1, {4, 4, 9, 6, 6}, {4, 4, 6, 6, 6}},
      {"bow tie mode 2: one group", 2, {4, 4, 9, 6, 6}, {4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* o = c.in.size() == 3 ? mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}})
                                    : mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}}, {{0, 2, 1}, {2, 4, 3}});
    for (size_t v = 0; v < c.in.size(); v++) set_bones(o->Vertices[v], c.in[v]);
    RecalculateIndexAndWeightsGroups(o, c.mode);
    for (size_t v = 0; v < c.out.size(); v++) expect_rigid(o->Vertices[v], c.out[v]);
    groups_test::dispose(o);
  }
}

TEST(BoneGroupsMore, SelectionAsOnePiece) {
  // Faces selected (flag 1): their corners; vertices selected (flag 0);
  // nothing selected: bindings reset, no new bone.
  struct Case {
    const char* name;
    int flag;
    bool selectFace, selectVertices;
    std::vector<uint16_t> out;
  };
  for (const Case& c : {Case{"selected face", 1, true, false, {3, 3, 3, 8, 8}},
                        Case{"selected vertices", 0, false, true, {8, 1, 3, 8, 8}},
                        Case{"nothing selected", 1, false, false, {3, 1, 3, 8, 8}},
                        Case{"no vertex selected", 0, false, false, {3, 1, 3, 8, 8}}}) {
    SCOPED_TRACE(c.name);
    CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}}, {{0, 2, 1}, {2, 4, 3}});
    const uint16_t in[5] = {3, 1, 3, 8, 8};
    for (int v = 0; v < 5; v++) set_bones(o->Vertices[v], in[v]);
    if (c.selectFace) o->Faces[0].tag2 = 1;
    if (c.selectVertices) o->Vertices[0].Fixed = o->Vertices[3].Fixed = o->Vertices[4].Fixed = 1;
    RecalculateIndexAndWeightsMore(o, c.flag);
    for (int v = 0; v < 5; v++) expect_rigid(o->Vertices[v], c.out[size_t(v)]);
    groups_test::dispose(o);
  }
}

TEST(BoneGroupsRegroup, BonesEqualNumpyOverScipyComponents) {
  if (!toolbox_test::have_module("scipy.sparse.csgraph")) QOR_SKIP_OR_FAIL("python3-scipy missing");
  // Six grids of random size apart from each other, on random bones drawn
  // from a few (some of 1024 and above).
  std::mt19937 rng(11);
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int g = 0; g < 6; g++) {
    CObject3D* grid = groups_test::grid(1 + int(rng() % 4), 1 + int(rng() % 3));
    const int base = int(p.size());
    for (int v = 0; v < grid->nVertices; v++) p.push_back(grid->Vertices[v].Stok + CVector{10.0f * g, 0, 0});
    for (int f = 0; f < grid->nFaces; f++) t.push_back({base + grid->Faces[f].n0, base + grid->Faces[f].n1, base + grid->Faces[f].n2});
    groups_test::dispose(grid);
  }
  CObject3D* o = mesh(p, t);
  const uint16_t pool[] = {0, 2, 3, 5, 7, 1024, 1500};
  for (int v = 0; v < o->nVertices; v++) set_bones(o->Vertices[v], pool[rng() % 7]);
  o->SetF012();
  std::ostringstream s;
  s << o->nFaces << "\n";
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    for (int c : {face.n0, face.n1, face.n2}) s << bones(o->Vertices[c])[0] << " ";
    s << face.nf01 << " " << face.nf12 << " " << face.nf20 << "\n";
  }
  const std::vector<int> want = toolbox_test::numbers<int>(qor_peer::Output(
      toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/weld_peers.py bones " +
      toolbox_test::temp_file("bones.txt", s.str())));
  ASSERT_EQ(want.size(), size_t(o->nFaces));
  RecalculateIndexAndWeightsGroups(o, 0);
  for (int f = 0; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) EXPECT_EQ(bones(o->Vertices[c])[0], want[size_t(f)]) << f;
  groups_test::dispose(o);
}

}  // namespace bone_groups_test
