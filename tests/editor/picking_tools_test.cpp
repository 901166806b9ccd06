// The face picks' rules, the texel alpha against Pillow's getpixel, the
// light height walk, the vegetation pick, the mesh queries (the selection's
// axis against numpy's eigh) and the selection grown from a face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "editor/grow_selection.h"
#include "editor/mesh_queries.h"
#include "mesh/procedural/vegetal.h"
#include "tests/editor/picking_env.h"

namespace {

using namespace picking_env;

struct EditorPickFaces : EditorPick {
  void SetUp() override {
    EditorPick::SetUp();
    look({0.3f, 10, 0.2f}, {0.3f, 0, 0.21f});
    mouse_x = kW / 2;
    mouse_y = kH / 2;
  }
  void TearDown() override {
    for (int s : {3, 5}) {
      std::free(Scene.Textures[s].pixels);
      Scene.Textures[s] = InfoTexture{};
    }
    EditorPick::TearDown();
  }
  static void texture(int slot, int w, int h, uint8_t alpha) {
    InfoTexture& t = Scene.Textures[slot];
    std::free(t.pixels);
    t = InfoTexture{};
    t.used = 1;
    t.width = w;
    t.height = h;
    t.pixels = (uint8_t*)std::malloc(size_t(4 * w * h));
    for (int i = 0; i < 4 * w * h; i++) t.pixels[i] = uint8_t(i % 4 == 3 ? alpha : 200);
  }
};

TEST_F(EditorPickFaces, FacePickFamily) {
  // Two stacked squares in one object: faces 0-1 at y = 0, 2-3 at y = 2.
  CObject3D* a = square_up(4, 0);
  CObject3D* o = triangles({a->Vertices[0].Stok, a->Vertices[1].Stok, a->Vertices[2].Stok,
                            a->Vertices[3].Stok, a->Vertices[4].Stok, a->Vertices[5].Stok,
                            a->Vertices[0].Stok + CVector{0, 2, 0}, a->Vertices[1].Stok + CVector{0, 2, 0},
                            a->Vertices[2].Stok + CVector{0, 2, 0}, a->Vertices[3].Stok + CVector{0, 2, 0},
                            a->Vertices[4].Stok + CVector{0, 2, 0}, a->Vertices[5].Stok + CVector{0, 2, 0}});
  free_mesh(a);
  world(0, o);
  Scene.SelectedObject = 0;
  RecordHit({1, 2, 3});
  EXPECT_EQ(GetFaceObjectMouse(Scene), 0);
  EXPECT_EQ(FACE, 3);
  EXPECT_NEAR(Pointer.y, 2, 1e-5);
  EXPECT_EQ(list_seg.count, 1);  // the face picks leave the hit list
  // nt on every face: nothing.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = 6;
  EXPECT_EQ(GetFaceObjectMouse(Scene, 6), -1);
  EXPECT_EQ(GetFaceObjectMouse(Scene, 5), 0);
  o->Faces[3].nT = 5;
  EXPECT_EQ(GetFaceObjectMouse(Scene, 5), 0);
  EXPECT_EQ(FACE, 1);
  // The light and tag picks list every hit.
  EXPECT_EQ(GetObjectMouseCloserLight(Scene), 0);
  EXPECT_EQ(list_seg.count, 2);
  EXPECT_EQ(GetObjectMouseCloserTag(Scene), 0);
  EXPECT_EQ(FACE, 3);
  // A transparent texel on the upper face: the tag-face pick takes the
  // face behind it.
  texture(3, 8, 8, 0);
  texture(5, 8, 8, 255);
  o->Faces[3].nT = 3;
  o->Faces[1].nT = 5;
  EXPECT_EQ(GetObjectMouseCloserTagFace(Scene), 0);
  EXPECT_EQ(FACE, 1);
  EXPECT_NEAR(Pointer.y, 0, 1e-5);
  // Property -1: the face pick tests back faces (none here), the light
  // pick front faces.
  o->Status = -1;
  EXPECT_EQ(GetFaceObjectMouse(Scene), -1);
  EXPECT_EQ(GetObjectMouseCloserLight(Scene), 0);
  o->Status = 0;
  // No selection, or a selection outside the table: -1.
  Scene.SelectedObject = 4;
  for (int (*pick)(QOR&) : {+[](QOR& scene) { return GetFaceObjectMouse(scene); },
                            +[](QOR& scene) { return GetFaceObjectMouse(scene, 1); }, GetObjectMouseCloserLight,
                            GetObjectAddedMouseCloserLight, GetObjectMouseCloserTag, GetObjectMouseCloserTagFace})
    EXPECT_EQ(pick(Scene), -1);
  EXPECT_EQ(GetFaceObjectMouseObject(Scene, 7, o, 1), 7);
  Scene.SelectedObject = 0;
  EXPECT_EQ(GetFaceObjectMouseObj(Scene, o, -1), -1);
  // An object 250 units away: beyond the face picks' squared limit, within
  // the light and tag picks' one.
  o->Coo = {0, -240, 0};
  EXPECT_EQ(GetFaceObjectMouse(Scene), -1);
  EXPECT_EQ(GetFaceObjectMouseAddedOrWorld(Scene), -1);
  EXPECT_EQ(GetObjectMouseCloserLight(Scene), 0);
  EXPECT_EQ(GetObjectMouseCloserTag(Scene), 0);
}

TEST_F(EditorPickFaces, TexelAlphaEqualsPillow) {
  const int w = 37, h = 23;
  texture(3, w, h, 0);
  std::mt19937 rng(9);
  for (int i = 0; i < w * h; i++) Scene.Textures[3].pixels[4 * i + 3] = uint8_t(rng() & 255);
  CObject3D* o = triangles({{1, 2, 3}, {4, -1, 2}, {0.5f, 1, -2}});
  o->Vertices[0].Map = {0.25f, 0.75f};
  o->Vertices[1].Map = {1.8f, -0.3f};
  o->Vertices[2].Map = {-0.6f, 0.4f};
  o->Faces[0].nT = 3;
  o->Calculate();
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<CVector> pts;
  for (int k = 0; k < 300; k++) {
    float a = u(rng), b = u(rng);
    if (a + b > 1) a = 1 - a, b = 1 - b;
    pts.push_back((1 - a - b) * o->Vertices[0].Calc + a * o->Vertices[1].Calc + b * o->Vertices[2].Calc);
  }
  pts.push_back(o->Vertices[0].Calc);
  const std::string raw = "/tmp/qor_picking_tex_" + std::to_string(getpid()) + ".raw";
  FILE* f = std::fopen(raw.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(Scene.Textures[3].pixels, 1, size_t(4 * w * h), f);
  std::fclose(f);
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nfrom PIL import Image\nimport math\n"
     << "im=Image.frombytes('RGBA',(" << w << "," << h << "),open('" << raw << "','rb').read())\n"
     << "C=np.array([[1,2,3],[4,-1,2],[0.5,1,-2]],dtype=np.float64).T\n"
     << "M=np.array([[0.25,0.75],[1.8,-0.3],[-0.6,0.4]])\n"
     << "def unmod(x):\n return x-math.trunc(x) if x>0 else x+1-math.trunc(x)\nfor p in [";
  for (const CVector& p : pts) py << "(" << p.x << "," << p.y << "," << p.z << "),";
  py << "]:\n wt=np.linalg.solve(C,np.array(p));wt=wt/wt.sum()\n uv=wt@M\n"
        " fx=(" << w - 1 << ")*unmod(uv[0]);fy=(" << h - 1 << ")*unmod(uv[1])\n"
        " near=min(abs(fx-round(fx)),abs(fy-round(fy)))<1e-3\n"
        " print(im.getpixel((int(fx),int(fy)))[3], 1 if near else 0, int(fx))\n";
  const auto ref = python(py.str());
  std::remove(raw.c_str());
  ASSERT_EQ(ref.size(), 3 * pts.size());
  int compared = 0;
  for (size_t k = 0; k < pts.size(); k++) {
    if (ref[3 * k + 1] != 0) continue;  // on a texel border
    EXPECT_EQ(AlphaTextureSelectionFace(Scene, o, 0, pts[k]), int(ref[3 * k])) << k;
    compared++;
  }
  EXPECT_GT(compared, 250);
  // Corner 0 with (0.25, 0.75): X = trunc(36 x 0.25) = 9.
  EXPECT_EQ(int(ref[3 * (pts.size() - 1) + 2]), 9);
  // Slots outside 0..447, an empty slot and a plane through the origin
  // answer opaque.
  for (int nt : {-1, 448, 4}) {
    o->Faces[0].nT = short(nt);
    EXPECT_EQ(AlphaTextureSelectionFace(Scene, o, 0, pts[0]), 255);
  }
  CObject3D* origin = triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  origin->Faces[0].nT = 3;
  origin->Calculate();
  CVector p{0.2f, 0.2f, 0};
  EXPECT_EQ(AlphaTextureSelectionFace(Scene, origin, 0, p), 255);
  free_mesh(origin);
  free_mesh(o);
}

// Triangles from corner triples sharing one vertex per position, so that
// neighbouring faces link.
CObject3D* welded(const std::vector<CVector>& c) {
  std::vector<CVector> pos;
  std::vector<int> idx;
  for (const CVector& p : c) {
    size_t k = 0;
    while (k < pos.size() && !(pos[k].x == p.x && pos[k].y == p.y && pos[k].z == p.z)) k++;
    if (k == pos.size()) pos.push_back(p);
    idx.push_back(int(k));
  }
  auto* o = new CObject3D();
  const int nf = int(c.size()) / 3;
  o->Init(int(pos.size()), nf);
  for (size_t i = 0; i < pos.size(); i++) o->Vertices[i].Stok = pos[i];
  for (int f = 0; f < nf; f++) o->Faces[f].Init(idx[size_t(3 * f)], idx[size_t(3 * f + 1)], idx[size_t(3 * f + 2)]);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Radius = o->CalculateRadius();
  return o;
}

// Corner triples of a mesh.
std::vector<CVector> corners(const CObject3D* o) {
  std::vector<CVector> c;
  for (int f = 0; f < o->nFaces; f++)
    for (const CVertex* v : {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2}) c.push_back(v->Stok);
  return c;
}

// A strip of n squares along x at y = 0, faces up.
CObject3D* strip(int n) {
  std::vector<CVector> c;
  for (int i = 0; i < n; i++) {
    const float x0 = float(i), x1 = float(i + 1);
    const float y1 = 0.0f;
    c.insert(c.end(), {{x0, 0, 0}, {x1, y1, 1}, {x0, 0, 1}, {x0, 0, 0}, {x1, y1, 0}, {x1, y1, 1}});
  }
  return welded(c);
}

TEST_F(EditorPickFaces, LightHeightWalk) {
  CObject3D* o = strip(40);
  o->Calculate();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  EXPECT_EQ(RecursPositionLight(o, 0), 0);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag, 1) << f;
  // A face turned down far along the strip is found; the distance is
  // Pointer's height above its plane.
  o->Faces[61].NormCalc = {0, -1, 0};
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  Pointer = {3, 2.5f, 0.5f};
  distance_light_sol = 0;
  EXPECT_EQ(RecursPositionLight(o, 0), 1);
  EXPECT_NEAR(distance_light_sol, 2.5f, 1e-5);
  // A start that already points down: no neighbour visited.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  o->Faces[10].NormCalc = {0, -1, 0};
  EXPECT_EQ(RecursPositionLight(o, 10), 1);
  int tagged = 0;
  for (int f = 0; f < o->nFaces; f++) tagged += o->Faces[f].tag;
  EXPECT_EQ(tagged, 1);
  EXPECT_EQ(RecursPositionLight(o, -1), 0);
  EXPECT_EQ(RecursPositionLight(o, o->nFaces), 0);
  free_mesh(o);
}

CVegetal* tree(const CVector& at, float size) {
  auto* v = new CVegetal();
  v->position = at;
  v->params = new CVegetalParams();
  v->params->levels = 0;
  if (size > 0) v->meshes[0] = box(size, size, size);
  return v;
}

void free_tree(CVegetal*& v) {
  if (!v) return;
  free_mesh(v->meshes[0]);
  delete v->params;
  v->params = nullptr;
  delete v;
  v = nullptr;
}

TEST_F(EditorPickFaces, VegetationPick) {
  Scene.nbVegetals = 0;
  RecordHit({0, 0, 0});
  EXPECT_EQ(GetVegetalMouseCloser(Scene), -1);
  EXPECT_EQ(FACE, -1);
  EXPECT_EQ(list_seg.count, 0);
  // An empty tree: a zero box at its foot.
  CVegetal* empty = tree({1, 2, 3}, 0);
  CObject3D* b = CubeVegetal(empty);
  EXPECT_EQ(b->Coo.x, 1);
  EXPECT_EQ(b->Coo.z, 3);
  EXPECT_EQ(b->CalculateRadius(), 0);
  b->Free();
  delete b;
  // Two trees, the nearer one along the line wins; two equal: the first.
  Scene.Vegetals[0][0] = tree({0.3f, 0, 0.2f}, 2);
  Scene.Vegetals[1][0] = tree({0.3f, 4, 0.2f}, 2);
  Scene.Vegetals[2][0] = empty;
  Scene.nbVegetals = 3;
  Pointer = {9, 9, 9};
  EXPECT_EQ(GetVegetalMouseCloser(Scene), 1);
  EXPECT_EQ(list_seg.count, 2);
  EXPECT_GE(FACE, 0);
  EXPECT_EQ(Pointer.x, 9);  // the top face is level
  Scene.Vegetals[1][0]->position = {0.3f, 0, 0.2f};
  EXPECT_EQ(GetVegetalMouseCloser(Scene), 0);
  // VegetalCloser: the first of two equals, 0 without trees.
  EXPECT_EQ(VegetalCloser(Scene, {0.3f, -5, 0.2f}), 0);
  EXPECT_EQ(VegetalCloser(Scene, {1, 2, 3.1f}), 2);
  for (int i = 0; i < 3; i++) free_tree(Scene.Vegetals[i][0]);
  Scene.nbVegetals = 0;
  EXPECT_EQ(VegetalCloser(Scene, {0, 0, 0}), 0);
}

TEST_F(EditorPickFaces, MeshQueries) {
  auto* none = new CObject3D();
  EXPECT_EQ(MaxYObj(none), -10000);
  free_mesh(none);
  // A long thin selected strip along a slanted direction.
  CObject3D* o = strip(30);
  CMatrix R;
  R.Id();
  R.RotationDegre(10, 35, 20);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok * R;
  EXPECT_NEAR(MaxYObj(o), [&] {
    float m = -1e9f;
    for (int i = 0; i < o->nVertices; i++) m = std::fmax(m, o->Vertices[i].Stok.y);
    return m;
  }(), 0);
  // Nothing selected: (0, 0, 0), tags kept.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 3;
  EXPECT_EQ(getAxeSelected(o).Norme(), 0);
  EXPECT_EQ(o->Vertices[0].tag, 3);
  // Tag round trips through 16 bits.
  o->Faces[0].tag = -1;
  o->Faces[1].tag = 65536;
  o->Vertices[0].tag = -1;
  o->Vertices[1].tag = 65536;
  for (int i = 0; i < 60; i++) o->Vertices[i].Fixed = 1;
  const CVector axis = getAxeSelected(o);
  EXPECT_EQ(o->Faces[0].tag, 65535);
  EXPECT_EQ(o->Faces[1].tag, 0);
  EXPECT_EQ(o->Vertices[0].tag, -1);
  EXPECT_EQ(o->Vertices[1].tag, 0);
  EXPECT_NEAR(axis.Norme(), 1, 1e-5);
  // numpy: the largest principal axis of the marked faces' corners.
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nP=np.array([";
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& fc = o->Faces[f];
    if (!(fc.v0->Fixed || fc.v1->Fixed || fc.v2->Fixed)) continue;
    for (const CVertex* v : {fc.v0, fc.v1, fc.v2}) py << v->Stok.x << "," << v->Stok.y << "," << v->Stok.z << ",";
  }
  py << "]).reshape(-1,3)\nw,V=np.linalg.eigh(np.cov(P.T))\nprint('%.9f %.9f %.9f'%tuple(V[:,-1]))\n";
  const auto ref = python(py.str());
  ASSERT_EQ(ref.size(), 3u);
  EXPECT_NEAR(std::fabs(axis.x * ref[0] + axis.y * ref[1] + axis.z * ref[2]), 1, 1e-3);
  free_mesh(o);
}

// An n x n grid of unit squares at y = 0 facing up, welded and linked.
CObject3D* grid(int n) {
  std::vector<CVector> c;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const float x0 = float(i), x1 = float(i + 1), z0 = float(j), z1 = float(j + 1);
      c.insert(c.end(), {{x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, {x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}});
    }
  CObject3D* o = welded(c);
  o->SetF012();
  o->Calculate();
  return o;
}

int tagged_vertices(const CObject3D* o) {
  int n = 0;
  for (int i = 0; i < o->nVertices; i++) n += o->Vertices[i].tag != 0;
  return n;
}

TEST_F(EditorPickFaces, GrowSelection) {
  Camera = {0, 10, 0};
  Target = {0, 0, 0.01f};
  CObject3D* o = grid(10);
  const int seed = 2 * (5 * 10 + 5);  // the square at (5, 5)
  // A radius below the seed's corner distance: nothing.
  TagCloseToCloseFacesVertexSelect(o, seed, 0.1f, 1, {});
  EXPECT_EQ(tagged_vertices(o), 0);
  // Radius 2.2 around the seed's centre: every vertex within reach
  // through faces that have one.
  TagCloseToCloseFacesVertexSelect(o, seed, 2.2f, 1, {});
  const CFace& s = o->Faces[seed];
  const CVector G = (1.0f / 3.0f) * (s.v0->Stok + s.v1->Stok + s.v2->Stok);
  int inside = 0;
  for (int i = 0; i < o->nVertices; i++) inside += (o->Vertices[i].Stok - G).NormeCarree() < 2.2f * 2.2f;
  EXPECT_EQ(tagged_vertices(o), inside);
  // W held with the camera below: every face turns away, only the seed's.
  Camera = {0, -10, 0};
  TagCloseToCloseFacesVertexSelect(o, seed, 2.2f, 1, {false, true, false});
  EXPECT_EQ(tagged_vertices(o), 3);
  Camera = {0, 10, 0};
  // A seed outside the faces does nothing.
  o->Vertices[0].tag = 7;
  TagCloseToCloseFacesVertexSelect(o, o->nFaces, 2.2f, 1, {});
  TagCloseToCloseFacesVertexSelect(o, -1, 2.2f, 1, {});
  EXPECT_EQ(o->Vertices[0].tag, 7);
  free_mesh(o);

  // A cube from its top face with a large radius: the sides fold away and
  // are taken with side 1; with side -1 only X brings them in.
  CObject3D* b = box(2, 2, 2);
  CObject3D* c = welded(corners(b));
  free_mesh(b);
  c->SetF012();
  c->Calculate();
  int top = -1;
  for (int f = 0; f < c->nFaces; f++)
    if (c->Faces[f].Norm.y > 0.9f) top = f;
  ASSERT_GE(top, 0);
  TagCloseToCloseFacesVertexSelect(c, top, 10, 1, {});
  EXPECT_EQ(tagged_vertices(c), 8);
  TagCloseToCloseFacesVertexSelect(c, top, 10, -1, {});
  EXPECT_EQ(tagged_vertices(c), 4);
  TagCloseToCloseFacesVertexSelect(c, top, 10, -1, {false, false, true});
  EXPECT_EQ(tagged_vertices(c), 8);
  free_mesh(c);
}

}  // namespace
