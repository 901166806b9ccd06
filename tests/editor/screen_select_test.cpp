// The screen-region selections against numpy's projection through the
// render API's matrices (points within 1e-3 pixel of a border are left
// out), the combination modes, the facing filter, the nearest pick, the
// face samples and the object toggles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "editor/screen_select.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "tests/editor/editor_gl_env.h"
#include "tests/support/support.h"

namespace {

using editor_gl::numpy_project;

// A cloud of n points in the box [-3, 3]^3 as a mesh without faces.
CObject3D* cloud(int n, unsigned seed) {
  auto* o = new CObject3D();
  o->Init(n, 0);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-3, 3);
  for (int i = 0; i < n; i++) o->Vertices[i].Stok = {u(rng), u(rng), u(rng)};
  return o;
}

CObject3D* triangles(const std::vector<CVector>& corners) {
  auto* o = new CObject3D();
  const int nf = int(corners.size()) / 3;
  o->Init(3 * nf, nf);
  for (int i = 0; i < 3 * nf; i++) o->Vertices[i].Stok = corners[size_t(i)];
  for (int f = 0; f < nf; f++) {
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    CVector n = cross(corners[size_t(3 * f + 1)] - corners[size_t(3 * f)],
                      corners[size_t(3 * f + 2)] - corners[size_t(3 * f)]);
    n.Normalise();
    o->Faces[f].Norm = n;
  }
  return o;
}

struct EditorGLSelect : ::testing::Test {
  static void SetUpTestSuite() { editor_gl::begin_suite(); }
  void SetUp() override {
    if (!editor_gl::resume()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    editor_gl::camera();
    Camera = {6, 5, -12};
    Target = {0, 0, 0};
    TOGGLE_ADDED = 0;
    FILTER_CULLING = 0;
    LASTQ = 0;
    Scene.SelectedObject = 0;
    Scene.LastSelectedObject = -1;
  }
  void TearDown() override {
    for (int i = 0; i < 2; i++) {
      for (CObject3D** t : {&Scene.WorldObjects[i], &Scene.AddedObjects[i]})
        if (*t) {
          (*t)->Free();
          delete *t;
          *t = nullptr;
        }
      WorldObjectSelected[i] = 0;
    }
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    Scene.SelectedObject = Scene.LastSelectedObject = -1;
    TOGGLE_ADDED = 0;
    FILTER_CULLING = 0;
    LASTQ = 0;
    DRAW_UPDATEFRAME_SPLATS = 1;
  }
  void world(CObject3D* a, CObject3D* b = nullptr) {
    Scene.WorldObjects[0] = a;
    Scene.WorldObjects[1] = b;
    Scene.nbWorldObjects = b ? 2 : 1;
  }
};

// Distance of a screen point to the nearest border of a region.
double border_distance(const ScreenRegion& r, double x, double y) {
  if (!r.circle) return std::fmin(std::fmin(std::fabs(x - r.xmin), std::fabs(x - r.xmax)),
                                  std::fmin(std::fabs(y - r.ymin), std::fabs(y - r.ymax)));
  const double R = 0.5 * (r.xmax - r.xmin), k = R / (0.5 * (r.ymax - r.ymin));
  const double dx = x - r.cx(), dy = (y - r.cy()) * k;
  return std::fabs(std::sqrt(dx * dx + dy * dy) - R) / (k > 1 ? k : 1);
}

bool inside_by_numpy(const ScreenRegion& r, double x, double y) {
  if (!r.circle) return r.xmin < x && x < r.xmax && r.ymin < y && y < r.ymax;
  const double R = 0.5 * (r.xmax - r.xmin), k = R / (0.5 * (r.ymax - r.ymin));
  const double dx = x - r.cx(), dy = (y - r.cy()) * k;
  return std::sqrt(dx * dx + dy * dy) < R;
}

TEST_F(EditorGLSelect, RectanglesAndCirclesSelectWhatNumpyProjectsInside) {
  CObject3D* o = cloud(3000, 7);
  o->Coo = {0.5f, -0.25f, 1};
  o->Rot = {10, 30, 0};
  world(o);
  o->Calculate();
  std::vector<CVector> pts;
  for (int i = 0; i < o->nVertices; i++) pts.push_back(o->Vertices[i].Calc);
  const auto at = numpy_project(pts);
  ASSERT_EQ(at.size(), pts.size()) << "python3-numpy is needed";
  const int rects[][4] = {{20, 10, 100, 80}, {100, 80, 20, 10}, {200, 30, 60, 230}, {128, 128, 129, 250}};
  for (bool circle : {false, true})
    for (const auto& c : rects) {
      if (circle) SelectVerticesCircle(Scene, c[0], c[1], c[2], c[3]);
      else SelectVertices(Scene, c[0], c[1], c[2], c[3]);
      const ScreenRegion r = circle ? ScreenRegion::Circle(c[0], c[1], c[2], c[3])
                                    : ScreenRegion::Rect(c[0], c[1], c[2], c[3]);
      int in = 0, checked = 0;
      for (size_t i = 0; i < at.size(); i++) {
        if (border_distance(r, at[i].first, at[i].second) <= 1e-3) continue;
        const bool want = inside_by_numpy(r, at[i].first, at[i].second);
        ASSERT_EQ(o->Vertices[i].Fixed, want ? 1 : 0) << i << " circle " << circle << " rect " << c[0];
        in += want, checked++;
        EXPECT_EQ(o->Vertices[i].tag, 1) << "candidates stay in tag";
      }
      EXPECT_GT(in, 0) << c[0];
      EXPECT_GT(checked, 2900);
    }
}

TEST(ScreenRegionTest, BordersAndTheCircleCases) {
  const ScreenRegion r = ScreenRegion::Rect(100, 80, 20, 10);
  EXPECT_FALSE(r.Inside(20, 40)) << "on the border";
  EXPECT_FALSE(r.Inside(50, 80));
  EXPECT_TRUE(r.Inside(20.01f, 79.99f));
  const ScreenRegion c = ScreenRegion::Circle(0, 0, 200, 100);
  EXPECT_TRUE(c.Inside(c.cx() + 99, c.cy()));
  EXPECT_TRUE(c.Inside(c.cx(), c.cy() + 49));
  EXPECT_FALSE(c.Inside(c.cx() + 60, c.cy() + 45));
  EXPECT_FALSE(ScreenRegion::Circle(0, 50, 200, 50).Inside(100, 50)) << "no height, nothing inside";
}

TEST(ScreenRegionTest, CombinationModes) {
  // Per mode the new mark for (candidate, previous, inside) in the order
  // 000 001 010 011 100 101 110 111, with 5 held before the call.
  const struct {
    int32_t mode;
    int want[8];
  } modes[] = {
      {0, {0, 0, 0, 0, 0, 1, 0, 1}},   {7, {0, 0, 0, 0, 0, 1, 0, 1}},   {1, {0, 0, 0, 0, 0, 0, 0, 1}},
      {2, {0, 0, 0, 0, 0, 1, 1, 1}},   {666, {5, 5, 1, 1, 5, 5, 1, 0}},
  };
  for (const auto& m : modes)
    for (int k = 0; k < 8; k++) {
      const int candidate = k >> 2 & 1, previous = k >> 1 & 1, inside = k & 1;
      EXPECT_EQ(CombineSelection(m.mode, candidate, previous, inside, 5), m.want[k]) << m.mode << " case " << k;
    }
  EXPECT_EQ(CombineSelection(0, 2, 0, true, 0), 2) << "the candidate flag is copied as it is";
}

TEST_F(EditorGLSelect, FacingFilterKeepsBackFacesOut) {
  // Two triangles near the centre: one turned to the camera, one away.
  const CVector eye{6, 5, -12};
  CVector d = CVector{0, 0, 0} - eye;
  d.Normalise();
  const CVector a{-0.5f, -0.5f, 0}, b{0.5f, -0.5f, 0}, c{0, 0.5f, 0};
  std::vector<CVector> corners = {a, b, c, a + CVector{0, 0, 0.3f}, c + CVector{0, 0, 0.3f}, b + CVector{0, 0, 0.3f}};
  CObject3D* o = triangles(corners);
  world(o);
  o->Calculate();
  const float s0 = dot(o->Faces[0].NormCalc, d), s1 = dot(o->Faces[1].NormCalc, d);
  ASSERT_LT(s0 * s1, 0) << "one face each way";
  const int front = s0 < 0 ? 0 : 1;
  FILTER_CULLING = 1;
  SelectVertices(Scene, 0, 0, 256, 256);
  for (int v = 0; v < 6; v++) EXPECT_EQ(o->Vertices[v].Fixed, v / 3 == front ? 1 : 0) << v;
  o->Status = 1;  // a positive property turns the faces inward
  SelectVertices(Scene, 0, 0, 256, 256);
  for (int v = 0; v < 6; v++) EXPECT_EQ(o->Vertices[v].Fixed, v / 3 == front ? 0 : 1) << v;
}

TEST_F(EditorGLSelect, NearestVertexOverTwoObjects) {
  CObject3D* a = cloud(200, 1);
  CObject3D* b = cloud(200, 2);
  world(a, b);
  Scene.LastSelectedObject = 1;
  for (CObject3D* o : {a, b})
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 7;
  EXPECT_EQ(SelectVertices2(Scene, 100, 100, 100, 100), 0) << "an empty rectangle";
  for (CObject3D* o : {a, b})
    for (int i = 0; i < o->nVertices; i++) ASSERT_EQ(o->Vertices[i].Fixed, 0);
  EXPECT_EQ(SelectVertices2(Scene, 0, 0, 256, 256), 1);
  // The last vertex marked in vertex order, over both, is the nearest.
  std::vector<CVector> pts;
  for (CObject3D* o : {a, b})
    for (int i = 0; i < o->nVertices; i++) pts.push_back(o->Vertices[i].Calc);
  const auto at = numpy_project(pts);
  ASSERT_EQ(at.size(), pts.size());
  size_t best = 0;
  double bd = 1e30;
  for (size_t i = 0; i < at.size(); i++) {
    const double d = std::hypot(at[i].first - 128, at[i].second - 128);
    if (d < bd) bd = d, best = i;
  }
  CObject3D* owner = best < 200 ? a : b;
  EXPECT_EQ(owner->Vertices[best % 200].Fixed, 1);
  // Nothing at a squared distance of 100,000 pixels or more: a rectangle
  // whose centre lies far from every vertex.
  EXPECT_EQ(SelectVertices2(Scene, -2000, -2000, 2000, -1000), 0);
}

TEST_F(EditorGLSelect, NoSelectedObjectTouchesNothing) {
  CObject3D* o = cloud(50, 3);
  world(o);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 9;
  for (int sel : {-1, 5}) {
    Scene.SelectedObject = sel;
    SelectVertices(Scene, 0, 0, 256, 256);
    SelectVerticesCircle(Scene, 0, 0, 256, 256);
    EXPECT_EQ(SelectVertices2(Scene, 0, 0, 256, 256), 0);
    for (int i = 0; i < o->nVertices; i++) ASSERT_EQ(o->Vertices[i].Fixed, 9);
  }
}

TEST_F(EditorGLSelect, FacesBySamplesAndTheirCentre) {
  // A large triangle whose corners lie far outside a small rectangle at
  // its centroid, and a sliver that crosses the rectangle while its four
  // samples stay out.
  CObject3D* o = triangles({{-40, -40, 0}, {40, -40, 0}, {0, 40, 0}, {-30, 0.02f, 0}, {30, 0.02f, 0}, {30, 0.03f, 0}});
  world(o);
  o->Calculate();
  const auto at = numpy_project({{0, -40.0f / 3, 0}, {0, 0.025f, 0}});
  ASSERT_EQ(at.size(), 2u);
  const int cx = int(at[0].first), cy = int(at[0].second);
  SelectVerticesSelectingFaces(Scene, cx - 3, cy - 3, cx + 3, cy + 3);
  EXPECT_EQ(o->Faces[0].tag, 1);
  EXPECT_EQ(o->Faces[1].tag, 0);
  EXPECT_FLOAT_EQ(CenterSelected.x, float(cx));
  // A narrow region across the sliver at x = 0, where none of its samples
  // (x = 10, -10, 20, 20) lies.
  const int sx = int(at[1].first), sy = int(at[1].second);
  SelectVerticesSelectingFacesCircle(Scene, sx - 2, sy - 20, sx + 2, sy + 20);
  EXPECT_EQ(o->Faces[1].tag, 0);
  SelectVerticesSelectingFaces(Scene, sx - 2, sy - 20, sx + 2, sy + 20);
  EXPECT_EQ(o->Faces[1].tag, 0);
  FILTER_CULLING = 1;
  o->Faces[0].Norm = CVector{0, 0, 0} - o->Faces[0].Norm;  // now turned away
  SelectVerticesSelectingFaces(Scene, cx - 3, cy - 3, cx + 3, cy + 3);
  const CVector d = SelectionViewDirection();
  EXPECT_EQ(o->Faces[0].tag, FacesCamera(o->Faces[0].NormCalc, d, 1) ? 1 : 0);
  Scene.SelectedObject = -1;
  CenterSelected = {1, 2};
  SelectVerticesSelectingFacesCircle(Scene, 0, 0, 10, 10);
  EXPECT_FLOAT_EQ(CenterSelected.x, 1) << "the circle keeps its centre without a target";
}

TEST_F(EditorGLSelect, ObjectsToggleAndHiddenOnesStay) {
  TOGGLE_ADDED = 1;
  CObject3D* a = cloud(30, 4);
  CObject3D* b = cloud(30, 5);
  b->Status = 88;  // a splat object, hidden while the splats are not drawn
  Scene.AddedObjects[0] = a;
  Scene.AddedObjects[1] = b;
  Scene.nbAddedObjects = 2;
  DRAW_UPDATEFRAME_SPLATS = 0;
  SelectObjects(Scene, 0, 0, 256, 256);
  EXPECT_EQ(WorldObjectSelected[0], 1);
  EXPECT_EQ(WorldObjectSelected[1], 0) << "hidden";
  SelectObjects(Scene, 0, 0, 256, 256);
  EXPECT_EQ(WorldObjectSelected[0], 0) << "the second drag deselects";
  SelectObjects(Scene, -100, -100, -50, -50);
  EXPECT_EQ(WorldObjectSelected[0], 0);
  TOGGLE_ADDED = 3;
  SelectObjects(Scene, 0, 0, 256, 256);
  EXPECT_EQ(WorldObjectSelected[0], 0) << "no table";
}

}  // namespace
