// Same-form selection, the inner-face test and the small-face merge,
// with the patches checked against scipy's connected components.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/patches.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

struct PatchesFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using PatchesMesh = std::unique_ptr<CObject3D, PatchesFree>;

// A strip of k triangles along x at height y (open, one patch).
void Strip(solids::Soup& s, int k, float y) {
  const int base = int(s.p.size());
  for (int i = 0; i < k / 2 + 2; i++) {
    s.p.push_back({float(i), y, 0});
    s.p.push_back({float(i), y, 1});
  }
  for (int t = 0; t < k; t++) {
    const int i = t / 2, a = base + 2 * i;
    if (t % 2 == 0) s.idx.insert(s.idx.end(), {a, a + 1, a + 2});
    else s.idx.insert(s.idx.end(), {a + 2, a + 1, a + 3});
  }
}

void Append(solids::Soup& s, const solids::Soup& t) {
  const int base = int(s.p.size());
  s.p.insert(s.p.end(), t.p.begin(), t.p.end());
  for (int i : t.idx) s.idx.push_back(base + i);
}

TEST(SelectGroupSameForms, SelectsPatchesWithinOneTwentiethOfTheSelection) {
  solids::Soup s;
  const int sizes[] = {39, 40, 41, 42, 38};
  for (int k = 0; k < 5; k++) Strip(s, sizes[k], 3.0f * k);
  PatchesMesh o(solids::ToMesh(s));
  // Select the 40-face strip (faces 39 .. 78).
  for (int f = 39; f < 79; f++) o->Faces[f].tag2 = 1;
  EXPECT_EQ(SelectGroupSameForms(o.get()), o->nFaces);
  int first = 0;
  for (int k = 0; k < 5; k++) {
    int selected = 0;
    for (int f = first; f < first + sizes[k]; f++) selected += o->Faces[f].tag2 != 0;
    const bool expected = std::abs(sizes[k] - 40) < 2;
    EXPECT_EQ(selected, expected ? sizes[k] : 0) << sizes[k];
    // Each strip is one patch.
    for (int f = first; f < first + sizes[k]; f++) EXPECT_EQ(o->Faces[f].tag, o->Faces[first].tag);
    first += sizes[k];
  }
  // Fewer than 20 selected faces: the allowed difference is 0.
  PatchesMesh few(solids::ToMesh(s));
  for (int f = 39; f < 49; f++) few->Faces[f].tag2 = 1;
  SelectGroupSameForms(few.get());
  int selected = 0;
  for (int f = 0; f < few->nFaces; f++) selected += few->Faces[f].tag2 != 0;
  EXPECT_EQ(selected, 10);
}

TEST(SelectGroupSameForms, PatchesAreScipyConnectedComponents) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  solids::Soup s;
  Append(s, solids::Box({0, 0, 0}, {1, 1, 1}, 2));
  Append(s, solids::Sphere({4, 0, 0}, 1, 8, 10));
  Append(s, solids::Torus({0, 5, 0}, 2, 0.5f, 10, 6));
  Append(s, solids::Box({8, 0, 0}, {9, 2, 1}, 1));
  Append(s, solids::Sphere({4, 6, 0}, 0.5f, 5, 7));
  PatchesMesh o(solids::ToMesh(s));
  SelectGroupSameForms(o.get());
  const std::string path = testing::TempDir() + "qor_same_forms.txt";
  {
    std::ofstream out(path);
    out << o->nFaces << "\n";
    for (int f = 0; f < o->nFaces; f++) out << o->Faces[f].nf01 << " " << o->Faces[f].nf12 << " " << o->Faces[f].nf20 << "\n";
  }
  const std::string out = qor_peer::Output(std::string(python) + QOR_SOURCE_DIR "/tests/mesh/editing/components.py " + path);
  std::remove(path.c_str());
  std::istringstream in(out);
  int count = 0;
  in >> count;
  EXPECT_EQ(count, 5);
  std::map<int, int> tag_of_label, label_of_tag;
  for (int f = 0; f < o->nFaces; f++) {
    int label = -1;
    in >> label;
    ASSERT_GE(label, 0);
    const int tag = o->Faces[f].tag;
    EXPECT_GT(tag, 0);
    // The two partitions are the same: one tag per label and back.
    EXPECT_EQ(tag_of_label.emplace(label, tag).first->second, tag);
    EXPECT_EQ(label_of_tag.emplace(tag, label).first->second, label);
  }
}

// The inner-face test written as its definition, by the linear neighbour
// searches.
int InsideByScans(const CObject3D* o, int f) {
  const auto open = [o](int g) { return g < 0 || o->Face_01(g) < 0 || o->Face_12(g) < 0 || o->Face_20(g) < 0; };
  if (open(f) || open(o->Face_01(f)) || open(o->Face_12(f)) || open(o->Face_20(f))) return 0;
  const CFace& F = o->Faces[f];
  for (int g = 0; g < o->nFaces; g++) {
    const CFace& G = o->Faces[g];
    for (int c : {F.n0, F.n1, F.n2})
      if ((G.n0 == c || G.n1 == c || G.n2 == c) && open(g)) return 0;
  }
  return 1;
}

TEST(InsideObject, MatchesTheDefinitionOnOpenAndClosedMeshes) {
  // A closed cube with one side opened: faces near the hole are not inside.
  solids::Soup s = solids::Box({0, 0, 0}, {1, 1, 1}, 3);
  s.idx.resize(s.idx.size() - 6);  // one quad of the last side gone
  PatchesMesh o(solids::ToMesh(s));
  // The solid's sides keep their own vertices: weld them so the sides meet.
  std::vector<int> rep(size_t(o->nVertices));
  for (int i = 0; i < o->nVertices; i++) {
    rep[size_t(i)] = i;
    for (int j = 0; j < i; j++)
      if ((o->Vertices[i].Stok - o->Vertices[j].Stok).Norme() < 1e-6f) {
        rep[size_t(i)] = j;
        break;
      }
  }
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(rep[size_t(o->Faces[f].n0)], rep[size_t(o->Faces[f].n1)], rep[size_t(o->Faces[f].n2)]);
  o->SetFaces();
  int inner = 0, outer = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const int want = InsideByScans(o.get(), f);
    EXPECT_EQ(insideobject(o.get(), f), want) << f;
    (want ? inner : outer)++;
  }
  EXPECT_GT(inner, 0);
  EXPECT_GT(outer, 0);
  EXPECT_EQ(insideobject(o.get(), -1), 0);
  EXPECT_EQ(insideobject(o.get(), o->nFaces), 0);
}

TEST(MergeSingle, CollapsesTheTinyInnerTriangleOnly) {
  // A closed box; one face (a, b, c) of it replaced by a tiny triangle
  // (p, q, r) near its centre and the ring of six faces round it.
  solids::Soup s = solids::Box({0, 0, 0}, {1, 1, 1}, 2);
  const int face = 4;
  const int a = s.idx[3 * face], b = s.idx[3 * face + 1], c = s.idx[3 * face + 2];
  const CVector A = s.p[size_t(a)], B = s.p[size_t(b)], C = s.p[size_t(c)];
  const CVector G = (A + B + C) * (1.0f / 3.0f);
  const int p = int(s.p.size()), q = p + 1, r = p + 2;
  for (const CVector& X : {A, B, C}) s.p.push_back(G + (X - G) * 0.004f);
  s.idx.erase(s.idx.begin() + 3 * face, s.idx.begin() + 3 * face + 3);
  s.idx.insert(s.idx.end(), {p, q, r, a, b, q, a, q, p, b, c, r, b, r, q, c, a, p, c, p, r});
  PatchesMesh o(solids::ToMesh(s));
  const CVector centre = (s.p[size_t(p)] + s.p[size_t(q)] + s.p[size_t(r)]) * (1.0f / 3.0f);
  CObject3D* kept = o.get();
  const int chosen = MergeSingle(o.get(), 0.05f);
  EXPECT_GE(chosen, 0);
  EXPECT_EQ(o.get(), kept);
  int at_centre = 0, at_corner = 0;
  for (int i = 0; i < o->nVertices; i++) {
    at_centre += (o->Vertices[i].Stok - centre).Norme() < 1e-5f;
    at_corner += (o->Vertices[i].Stok - s.p[size_t(p)]).Norme() < 1e-6f;
  }
  EXPECT_EQ(at_centre, 1);
  EXPECT_EQ(at_corner, 0);
  // Nothing small is left: the next call finds nothing and changes nothing.
  const int nv = o->nVertices, nf = o->nFaces;
  EXPECT_EQ(MergeSingle(o.get(), 0.05f), -1);
  EXPECT_EQ(o->nVertices, nv);
  EXPECT_EQ(o->nFaces, nf);
}

TEST(MergeSingle, RefusesMeshesWithoutSmallInnerFaces) {
  PatchesMesh cube(solids::ToMesh(solids::WeldedCube()));
  EXPECT_EQ(MergeSingle(cube.get(), 0.5f), -1);
  EXPECT_EQ(cube->nVertices, 8);
  CObject3D empty;
  EXPECT_EQ(MergeSingle(&empty, 1), -1);
  // A face naming a missing vertex: refused.
  cube->Faces[0].n0 = 99;
  EXPECT_EQ(MergeSingle(cube.get(), 100), -1);
}

TEST(SetTagsBeforeApply, CopiesTheMarksAndCountsThem) {
  PatchesMesh cube(solids::ToMesh(solids::WeldedCube()));
  cube->Faces[2].tag2 = 1;
  cube->Faces[5].tag2 = -3;
  cube->Faces[7].tag = 9;
  EXPECT_EQ(setTagsBeforeApply(cube.get()), 2);
  EXPECT_EQ(cube->Faces[5].tag, -3);
  EXPECT_EQ(cube->Faces[7].tag, 0);
}

}  // namespace
