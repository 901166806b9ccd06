// The cloth step's closed forms: the fall of a free vertex, pinned vertices
// at their rest positions, edges within SMALLF left alone, and the pushes
// out of a wearer's body by its depth grids (faces of |normal z| 0.1 and
// 0.099, corners exactly on the grids' depths); the texture numbers stay; the
// body grids of a posed sphere equal Mesa's nearest and farthest depths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "bench/gl_depth_peer.h"
#include "editor/cloth.h"
#include "mesh/edgelist.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/software/software_renderer.h"
#include "scene/classQOR.h"
#include "tests/editor/editor_gl_env.h"
#include "tests/support/gl_frame.h"
#include "tests/support/support.h"

namespace {

// Vertices at the points, faces of index triples, no edges; free unless pinned.
CObject3D* cloth_of(const std::vector<CVector>& p, const std::vector<int>& faces) {
  auto* o = new CObject3D();
  o->Init(int(p.size()), int(faces.size() / 3));
  for (size_t i = 0; i < p.size(); i++) {
    o->Vertices[i].Stok = o->Vertices[i].Calc2 = p[i];
    o->Vertices[i].Fixed = 0;
  }
  for (size_t f = 0; f < faces.size() / 3; f++) {
    o->Faces[f].Init(faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]);
    o->Faces[f].nT = short(40 + f);
  }
  o->SetFaces();
  o->Velocities = new CVector[p.size()]();
  o->Forces = new CVector[p.size()]();
  o->Attribut4 = -1;
  return o;
}

void drop_cloth(CObject3D* o) {
  ForgetClothMarks(o);
  o->Free();
  delete o;
}

void add_edge(CObject3D* o, int a, int b, float rest) {
  if (!o->Edges) {
    o->Edges = new EdgeList();
    o->Edges->Init(16);
  }
  const int e = o->Edges->AddEdge(a, b);
  ASSERT_GE(e, 0);
  o->Edges->Items[e].RestLength = rest;
}

// The drop of a free vertex after n sub-steps: 0.001962 n (n + 1) / 2.
double fall(int n) { return 0.001962 * n * (n + 1) / 2.0; }

struct EditorGLCloth : ::testing::Test {
  static void SetUpTestSuite() { editor_gl::begin_suite(); }
  int nw = Scene.nbWorldObjects;
  CObject3D* w0 = Scene.WorldObjects[0];
  CTree* t0 = Scene.WorldTrees[0];
  CObject3D* body = nullptr;
  CTree* tree = nullptr;
  void SetUp() override {
    if (!editor_gl::resume()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }
  void TearDown() override {
    Scene.WorldObjects[0] = w0, Scene.WorldTrees[0] = t0, Scene.nbWorldObjects = nw;
    if (body) body->Free(), delete body;
    delete tree;
  }
  // A wearer (world object 0): a front triangle at z = 1 and a back one
  // at z = 3 (the software fill keeps depths above 0 only) over (0, 0), (10, 0), (0, 10), each vertex of normal z nz
  // (the face normal is its opposite), one identity bone.
  void wearer(float nz) {
    body = new CObject3D();
    body->Init(6, 2);
    const CVector xy[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const float nx = std::sqrt(1 - nz * nz);
    for (int k = 0; k < 6; k++) {
      CVertex& v = body->Vertices[k];
      v.Stok = xy[k % 3] + CVector{0, 0, k < 3 ? 1.0f : 3.0f};
      v.Norm = {nx, 0, nz};
      const uint16_t bones[4] = {0, 0, 0, 0};
      PackBones(v.Map2, bones);
      v.Diffuse = {1, 0, 0, 0};
    }
    // The software fill keeps one winding: the nearest grid takes corners
    // 0, 2, 1 and the farthest 0, 1, 2, so a closed body's front and back
    // faces turn opposite ways.
    body->Faces[0].Init(0, 2, 1);
    body->Faces[1].Init(3, 4, 5);
    body->SetFaces();
    tree = new CTree();
    tree->root = new CNode(nullptr, 0);
    tree->AllocMatrices(1);
    tree->active = 1;
    Scene.WorldObjects[0] = body;
    Scene.WorldTrees[0] = tree;
    Scene.nbWorldObjects = 1;
  }
  void step(CObject3D* c) {
    DrawFrame([&] {
      editor_gl::camera();
      do_clothing(Scene, c);
    });
  }
};

}  // namespace

TEST_F(EditorGLCloth, WithoutWearerFreeVerticesFallAndPinsStay) {
  CObject3D* c = cloth_of({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}}, {});
  c->Vertices[1].Fixed = 1;
  c->Vertices[1].Stok = {7, 7, 7};  // the pin puts it back at its rest position
  add_edge(c, 1, 2, 1.0f);          // pulls the pinned and the free vertex
  step(c);
  EXPECT_NEAR(c->Vertices[0].Stok.y, fall(4), 1e-6) << "a lone free vertex";
  EXPECT_NEAR(c->Vertices[0].Stok.x, 0, 1e-7);
  EXPECT_EQ(c->Vertices[1].Stok.x, 5.0f) << "pinned: exactly Calc2 x identity";
  EXPECT_EQ(c->Vertices[1].Stok.y, 0.0f);
  EXPECT_EQ(c->Vertices[1].Stok.z, 0.0f);
  EXPECT_LT(c->Vertices[2].Stok.x, 9.0f) << "the edge pulled the free end";
  step(c);
  EXPECT_NEAR(c->Vertices[0].Stok.y, fall(8), 1e-5);
  EXPECT_TRUE(ClothContactMarks(c).empty());
  EXPECT_EQ(c->Faces, nullptr) << "a cloth without faces draws nothing and steps all the same";
  drop_cloth(c);
}

TEST_F(EditorGLCloth, EdgeWithinSmallfIsLeftAlone) {
  const struct {
    float off;
    bool moved;
  } cases[] = {{0.5f * SMALLF, false}, {0.9f * SMALLF, false}, {4 * SMALLF, true}};
  for (const auto& k : cases) {
    CObject3D* c = cloth_of({{0, 0, 0}, {1, 0, 0}}, {});
    add_edge(c, 0, 1, 1.0f + k.off);
    ASSERT_EQ(std::fabs(1.0f - (1.0f + k.off)) > SMALLF, k.moved) << "the case as floats";
    step(c);
    const bool moved = std::fabs(c->Vertices[0].Stok.x) > 1e-7f || std::fabs(c->Vertices[1].Stok.x - 1) > 1e-7f;
    EXPECT_EQ(moved, k.moved) << k.off;
    if (!k.moved) {
      EXPECT_NEAR(c->Vertices[0].Stok.y, fall(4), 1e-6);
    }
    drop_cloth(c);
  }
}

TEST_F(EditorGLCloth, WearerOutsideTheTableCountsAsNone) {
  wearer(1.0f);
  CObject3D* c = cloth_of({{2, 2, 0}, {3, 2, 0}, {2, 3, 0}}, {0, 1, 2});
  for (int w : {5000, -3, 1}) {
    c->Attribut4 = w;
    step(c);
    EXPECT_TRUE(ClothContactMarks(c).empty()) << w;
    EXPECT_EQ(c->Vertices[0].Stok.z, 0.0f) << "no grid: nothing is pushed";
  }
  tree->active = 0;
  c->Attribut4 = 0;
  step(c);
  EXPECT_TRUE(ClothContactMarks(c).empty()) << "a tree that is not active";
  drop_cloth(c);
}

TEST_F(EditorGLCloth, CornersInsideTheBodyArePushedToItsSurface) {
  const struct {
    float nz, z;
    bool mark;
    float z0, z2;  // corners 0 and 2 after the call
  } cases[] = {
      {1.0f, 2, false, 1, 1},     // a flat face: every corner to the near depth
      {0.1f, 2, false, 1, 1},     // |normal z| 0.1 is not steep
      {0.099f, 2, true, 2, 1},    // steep: marked, only corner 2 pushed
      {0.099f, 1, false, 1, 1},   // exactly at zf: not inside
      {0.099f, 3, false, 3, 3},   // exactly at zb: not inside
  };
  for (const auto& k : cases) {
    wearer(k.nz);
    CObject3D* c = cloth_of({{2, 2, k.z}, {3, 2, k.z}, {2, 3, k.z}}, {0, 1, 2});
    c->Attribut4 = 0;
    step(c);
    ASSERT_EQ(SoftRender.width, CLOTH_GRID);
    EXPECT_EQ(ClothBodyBox.min.x, 0.0f);
    EXPECT_EQ(ClothBodyBox.max.y, 10.0f);
    EXPECT_EQ(ClothBodyBox.min.z, 1.0f);
    // The grids hold the body's nearest and farthest depths over its
    // triangle and their clear depths outside it.
    SoftRender.SetRenderTarget(0);
    EXPECT_EQ(SoftRender.GetZ(40, 40), 1.0f);
    EXPECT_EQ(SoftRender.GetZ(250, 250), 100000.0f);
    SoftRender.SetRenderTarget(1);
    EXPECT_EQ(SoftRender.GetZ(40, 40), 3.0f);
    EXPECT_EQ(SoftRender.GetZ(250, 250), -100000.0f);
    EXPECT_NEAR(body->Faces[0].NormCalc.z, -k.nz, 1e-6);
    const auto& marks = ClothContactMarks(c);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0] != 0, k.mark) << k.nz << " " << k.z;
    EXPECT_NEAR(c->Vertices[0].Stok.z, k.z0, 1e-6) << k.nz << " " << k.z;
    EXPECT_NEAR(c->Vertices[1].Stok.z, k.z0, 1e-6) << k.nz << " " << k.z;
    EXPECT_NEAR(c->Vertices[2].Stok.z, k.z2, 1e-6) << k.nz << " " << k.z;
    EXPECT_EQ(c->Faces[0].nT, 40) << "the texture number is the cloth's own";
    EXPECT_NEAR(c->Vertices[0].Stok.x, 2, 1e-5) << "x and y come back from the grid";
    drop_cloth(c);
    body->Free(), delete body, body = nullptr;
    delete tree, tree = nullptr;
    Scene.WorldObjects[0] = nullptr, Scene.WorldTrees[0] = nullptr;
  }
}

TEST_F(EditorGLCloth, NoPinnedVertexKeepsTheIdentity) {
  wearer(1.0f);
  // The bone moves: a pinned vertex would follow it.
  tree->root->SetTranslate(0, 0, 50);
  CObject3D* c = cloth_of({{20, 20, 0}}, {});
  c->Attribut4 = 0;
  step(c);
  EXPECT_NEAR(c->Vertices[0].Stok.y, 20 + fall(4), 1e-5);
  EXPECT_EQ(c->Vertices[0].Stok.z, 0.0f);
  drop_cloth(c);
}

namespace {

// Mesa's depth grids of triangles given as grid positions and depths in
// 0..1: the nearest (GL_LESS over a clear 1) or the farthest (GL_GREATER
// over a clear 0), rows from grid y = 0, in a context of its own. That
// context stays for the process: ending it would end the display connection
// the shared context also uses.
std::vector<float> mesa_depths(const std::vector<float>& xyd, bool nearest) {
  static GLContext* own = gl_create_egl_context(CLOTH_GRID, CLOTH_GRID, false);
  std::vector<float> depths;
  if (!own || !own->make_current()) return depths;
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  const char* vs =
      "#version 450 core\nlayout(location=0) in vec3 p;\n"
      "void main(){ gl_Position = vec4(p.x / 128.0 - 1.0, p.y / 128.0 - 1.0, p.z, 1.0); }\n";
  std::vector<CVector> points;
  for (size_t i = 0; i + 2 < xyd.size(); i += 3) points.push_back({xyd[i], xyd[i + 1], xyd[i + 2]});
  {
    GlDepthPeer peer(CLOTH_GRID, vs, points);
    glDepthFunc(nearest ? GL_LESS : GL_GREATER);
    glClearDepth(nearest ? 1.0 : 0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(points.size()));
    depths.resize(size_t(CLOTH_GRID) * CLOTH_GRID);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, CLOTH_GRID, CLOTH_GRID, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
  }
  return depths;
}

}  // namespace

// The body grids of a posed sphere against Mesa's nearest and farthest depths
// of the same faces, each drawn flat at its corners' mean depth, at every
// cell whose neighbours within two cells Mesa gives the same depth (inside
// one face or in the clear), within 1e-4 of the body's depth range.
TEST_F(EditorGLCloth, BodyGridsEqualMesaDepthsOfThePosedWearer) {
  wearer(1.0f);
  body->Free();
  // Wound as the engine draws a sphere (front faces clockwise): the near
  // grid's corner order then fills the faces seen from the near side.
  body->Sphere(2.0f, 16);
  body->InverseOrientation();
  for (int i = 0; i < body->nVertices; i++) {
    const uint16_t bones[4] = {0, 0, 0, 0};
    PackBones(body->Vertices[i].Map2, bones);
    body->Vertices[i].Diffuse = {1, 0, 0, 0};
  }
  tree->root->SetEuler(20, 35, 10);
  tree->root->SetTranslate(1, -0.5f, 5);  // depths above 0, which the software fill keeps
  CObject3D* c = cloth_of({{20, 20, 0}}, {});
  c->Attribut4 = 0;
  step(c);
  drop_cloth(c);
  // The pose as the skinning gives it: one bone of weight 1.
  std::vector<CVector> posed(size_t(body->nVertices));
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < body->nVertices; i++) {
    const CVector p = body->Vertices[i].Stok * tree->matrices[0];
    posed[size_t(i)] = p;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  EXPECT_NEAR(ClothBodyBox.min.x, lo.x, 1e-5);
  EXPECT_NEAR(ClothBodyBox.max.z, hi.z, 1e-5);
  const double range = double(hi.z) - double(lo.z);
  ASSERT_GT(range, 1.0);
  // Depth d of Mesa is 0.25 + 0.5 (z - lo) / range: clear of both clears.
  std::vector<float> xyd;
  for (int f = 0; f < body->nFaces; f++) {
    const CFace& face = body->Faces[f];
    const int k[3] = {face.n0, face.n1, face.n2};
    const double z = (double(posed[size_t(k[0])].z) + posed[size_t(k[1])].z + posed[size_t(k[2])].z) / 3.0;
    for (int v : k) {
      const CVector& p = posed[size_t(v)];
      xyd.push_back(float((double(p.x) - lo.x) * CLOTH_GRID / (double(hi.x) - lo.x)));
      xyd.push_back(float((double(p.y) - lo.y) * CLOTH_GRID / (double(hi.y) - lo.y)));
      xyd.push_back(float(0.25 + 0.5 * (z - lo.z) / range));
    }
  }
  const float clear[2] = {100000.0f, -100000.0f};
  for (int target = 0; target < 2; target++) {
    const std::vector<float> mesa = mesa_depths(xyd, target == 0);
    ASSERT_TRUE(editor_gl::resume());
    ASSERT_EQ(mesa.size(), size_t(CLOTH_GRID) * CLOTH_GRID) << "no GL context for Mesa's grid";
    const float mesa_clear = target == 0 ? 1.0f : 0.0f;
    SoftRender.SetRenderTarget(target);
    int inside = 0, outside = 0, bad = 0;
    // Inside: Mesa's depth is the same over the 5 x 5 cells around (the
    // software fill puts edges within a cell of the driver's).
    const int m = 2;
    for (int y = m; y + m < CLOTH_GRID; y++)
      for (int x = m; x + m < CLOTH_GRID; x++) {
        const float d = mesa[size_t(y) * CLOTH_GRID + size_t(x)];
        bool even = true;
        for (int dy = -m; dy <= m; dy++)
          for (int dx = -m; dx <= m; dx++)
            even = even && mesa[size_t(y + dy) * CLOTH_GRID + size_t(x + dx)] == d;
        if (!even) continue;
        const float got = SoftRender.GetZ(x, y);
        if (d == mesa_clear) {
          outside++;
          if (got != clear[target] && bad++ < 5) ADD_FAILURE() << "cell " << x << " " << y << ": " << got;
          continue;
        }
        inside++;
        const double want = lo.z + (double(d) - 0.25) / 0.5 * range;
        if (std::fabs(got - want) > 1e-4 * range && bad++ < 5)
          ADD_FAILURE() << "target " << target << " cell " << x << " " << y << ": " << got << ", Mesa " << want;
      }
    EXPECT_EQ(bad, 0) << "target " << target << " inside " << inside << " outside " << outside;
    EXPECT_GT(inside, 12000) << "target " << target;
    EXPECT_GT(outside, 8000) << "target " << target;
  }
}
