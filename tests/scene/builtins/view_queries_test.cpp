// Positions in view, closest objects, headings (25.105's rows) and the
// box, inside and radius rows: 10,000 seeded boxes against numpy's
// pyramid test and the closest hidden object of 8,192 against numpy's
// nearest point, identical answers; the edge cases and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/support/peer_server.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// The peer's output, through the process's one session of it.
std::string Reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/object_queries_reference.py", args).out;
}
// Without its trailing newlines: for a request that prints one value.
std::string Line(std::string out) { return qor_test::without_trailing_newlines(std::move(out)); }

// A left-handed perspective with depth 0 to 1, for points as row vectors.
CMatrix perspective(float fovy, float aspect, float zn, float zf) {
  const float f = 1.0f / std::tan(fovy / 2);
  CMatrix P;
  P.Id();
  P.m[0] = f / aspect;
  P.m[5] = f;
  P.m[10] = zf / (zf - zn);
  P.m[11] = 1;
  P.m[14] = -zn * zf / (zf - zn);
  P.m[15] = 0;
  return P;
}

class Queries : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    scene->RenderApi = &Render;
    kept_view = Render.ViewMatrix, kept_proj = Render.ProjMatrix, kept_copy = Render.ProjMatrixCopy;
    Look({3, -2, -20}, {0, 0, 0});
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    Render.ViewMatrix = kept_view, Render.ProjMatrix = kept_proj, Render.ProjMatrixCopy = kept_copy;
    for (int i = 0; i < scene->nbWorldObjects; i++) delete scene->WorldObjects[i];
    for (int i = 0; i < scene->nbAddedObjects; i++) delete scene->AddedObjects[i];
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  void Look(const CVector& eye, const CVector& at) {
    Camera = eye;
    scene->ViewPoint = eye;
    Render.ViewMatrix.Id();
    Render.ViewMatrix.View(eye, at - eye, 0);
    Render.ProjMatrix = Render.ProjMatrixCopy = perspective(1.0f, 1.25f, 0.1f, 1000.0f);
  }
  CObject3D* Add(bool added, const CVector& at, const char* name = "") {
    CObject3D* o = new CObject3D();
    o->Coo = at;
    o->M.Id();
    qor::str_copy(o->Name, name);
    o->XMin = at.x - 1, o->XMax = at.x + 1, o->YMin = at.y - 1, o->YMax = at.y + 1, o->ZMin = at.z - 1, o->ZMax = at.z + 1;
    if (added) scene->AddedObjects[scene->nbAddedObjects++] = o;
    else scene->WorldObjects[scene->nbWorldObjects++] = o;
    return o;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
  CMatrix kept_view, kept_proj, kept_copy;
};

TEST_F(Queries, BoxesAgainstNumpysPyramid) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string path = testing::TempDir() + "pyramid_boxes.txt";
  std::ofstream out(path);
  float* F = Render.GetFrustum();
  for (int k = 0; k < 15; k++) out << F[k] << ' ';
  delete[] F;
  out << Camera.x << ' ' << Camera.y << ' ' << Camera.z << '\n';
  std::mt19937 rng(104);
  std::uniform_real_distribution<float> where(-60, 60), size(0.1f, 6);
  std::string mine;
  for (int i = 0; i < 10000; i++) {
    float lo[3], hi[3];
    for (int a = 0; a < 3; a++) lo[a] = where(rng), hi[a] = lo[a] + size(rng);
    char line[160];
    snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    out << line;
    mine += char('0' + call("isBoxVisible", Args().s(lo, 3).s(hi, 3)));
  }
  out.close();
  const std::string numpy = Line(Reference("pyramid " + path));
  ASSERT_EQ(numpy.size(), mine.size());
  int differ = 0, seen = 0;
  for (size_t i = 0; i < mine.size(); i++) differ += mine[i] != numpy[i], seen += mine[i] == '1';
  EXPECT_EQ(differ, 0);
  EXPECT_GT(seen, 500);  // both outcomes are well represented
  EXPECT_LT(seen, 9500);
  std::remove(path.c_str());
}

TEST_F(Queries, ClosestHiddenObjectAgainstNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string path = testing::TempDir() + "closest_points.txt";
  std::ofstream out(path);
  std::mt19937 rng(105);
  std::uniform_real_distribution<float> where(-500, 500);
  char line[128];
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    const CVector p{where(rng), where(rng), where(rng)};
    Add(true, p);
    snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    out << line;
  }
  out << '\n';
  std::string mine;
  for (int q = 0; q < 200; q++) {
    float p[3] = {where(rng), where(rng), where(rng)};
    snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    out << line;
    mine += (q ? " " : "") + std::to_string(call("nonVisibleAddedCloser", Args().s(p, 3)));
  }
  out.close();
  EXPECT_EQ(Line(Reference("closest " + path)), mine);
  std::remove(path.c_str());
}

TEST_F(Queries, PositionsInView) {
  Add(false, {0, 0, -5});
  Render.ViewMatrix.Id();
  float v[3];
  EXPECT_EQ(call("getObject", Args().i(0).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[2], -5.0f);
  EXPECT_EQ(call("getObject", Args().i(1).s(v, 3)), -1);
  CObject3D& o = *scene->WorldObjects[0];
  o.Init(3, 1);
  o.Vertices[2].Stok = {1, 2, 3};
  o.Faces[0].v0 = &o.Vertices[2];
  EXPECT_EQ(call("getVectorObject", Args().i(0).i(2).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[1], 2.0f);
  EXPECT_EQ(call("getVectorObjectFace", Args().i(0).i(0).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[2], 3.0f);
  for (int k : {-1, 3}) EXPECT_EQ(call("getVectorObject", Args().i(0).i(k).s(v, 3)), -1);
  EXPECT_EQ(call("getVectorObjectFace", Args().i(0).i(1).s(v, 3)), -1);
  o.Free();
}

TEST_F(Queries, ClosestObjectEdges) {
  Add(true, {0, 0, 0}, "TAG");
  Add(true, {5, 0, 0}, "TAG");
  Add(true, {1, 0, 0}, "TAG");
  for (int i = 0; i < 3; i++) scene->AddedVisible[i] = 1;
  float below[3] = {0, -7, 0}, edge[3] = {-1, 0, 0};
  EXPECT_EQ(call("addedCloser", Args().s(below, 3)), 0);  // ymin is not tested
  EXPECT_EQ(call("addedCloser", Args().s(edge, 3)), -1);  // on xmin is outside
  EXPECT_EQ(call("nonVisibleAddedCloser", Args().s(below, 3)), -1);
  EXPECT_EQ(call("addedTAGCloserFind", Args().i(0).i(2)), 1);
  EXPECT_EQ(call("addedTAGCloserFind2", Args().i(0).i(2).i(1)), -1);
  EXPECT_EQ(call("addedTAGCloserFind", Args().i(7).i(2)), -1);
  float at[3] = {4, 0, 0};
  EXPECT_EQ(call("addedTAGCloser", Args().s(at, 3)), 1);
  EXPECT_FLOAT_EQ(callf("distanceToAdded", Args().i(1).s(at, 3)), 1.0f);
  EXPECT_FLOAT_EQ(callf("distanceToAdded", Args().i(3).s(at, 3)), -1.0f);
  float inside[3] = {0.5f, 0.5f, 0.5f};
  Add(false, {0, 0, 0});
  EXPECT_EQ(call("worldCloser", Args().s(inside, 3)), 0);
  EXPECT_EQ(call("worldCloser", Args().s(at, 3)), -1);
}

TEST_F(Queries, Headings) {
  struct Case {
    const char* row;
    float v[3];
    float angle, t;
    float want;
  };
  const Case cases[] = {
      {"angleRotateY", {1, 0, 0}, 0, 0, 0.0f},
      {"angleRotateY", {0, 0, 1}, 0, 0, 18.434949f},
      {"angleRotateY", {0, 0, -1}, 90, 0, -90.0f},
      {"angleRotateY", {0, 5, 0}, 33, 0, 33.0f},  // no horizontal length: the heading stays
      {"angleRotateYInterpole", {0, 0, 1}, 30, 1, 30.0f},
      {"angleRotateYInterpole", {1, 0, 1}, 30, 0, 45.0f},
      {"angleRotateYInterpole", {0, 0, 0}, 12, 0.5f, 12.0f},
      {"angleRotateSetY", {1, 0, 0}, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    float v[3] = {c.v[0], c.v[1], c.v[2]};
    EXPECT_NEAR(callf(c.row, Args().s(v, 3).f(c.angle).f(c.t)), c.want, 1e-3) << c.row << " " << c.v[0] << c.v[2];
  }
  float z[3] = {0, 0, 1};
  const float set = callf("angleRotateSetY", Args().s(z, 3));
  EXPECT_GT(set, 89.9f);
  EXPECT_LT(set, 90.0f);
}

TEST_F(Queries, BoxEdges) {
  float lo[3] = {2, -3, -21}, hi[3] = {4, -1, -19};
  EXPECT_EQ(call("isBoxVisible", Args().s(lo, 3).s(hi, 3)), 1);  // the camera is inside
  float blo[3] = {5, -5, -45}, bhi[3] = {6, -4, -44};             // straight behind the camera
  EXPECT_EQ(call("isBoxVisible", Args().s(blo, 3).s(bhi, 3)), 0);
  float slo[3] = {-1, -1, -1}, shi[3] = {100, 1, 1};              // across a side plane
  EXPECT_EQ(call("isBoxVisible", Args().s(slo, 3).s(shi, 3)), 1);
  float nan_lo[3] = {NAN, 0, 0}, nan_hi[3] = {1, 1, 1};
  EXPECT_EQ(call("isBoxVisible", Args().s(nan_lo, 3).s(nan_hi, 3)), 0);
  EXPECT_EQ(call("isBoxVisiblePlane", Args().s(nan_lo, 3).s(nan_hi, 3)), 0);
  // Beside the camera, outside the pyramid, but in front of its plane.
  float plo[3] = {60, -3, -10}, phi[3] = {61, -2, -9};
  EXPECT_EQ(call("isBoxVisible", Args().s(plo, 3).s(phi, 3)), 0);
  EXPECT_EQ(call("isBoxVisiblePlane", Args().s(plo, 3).s(phi, 3)), 1);
  EXPECT_EQ(call("isBoxVisiblePlane", Args().s(blo, 3).s(bhi, 3)), 0);
  float pos[3] = {0, 0, 0}, mlo[3] = {-1, -1, -1}, mhi[3] = {1, 1, 1};
  EXPECT_EQ(call("isBoxPositionVisible", Args().s(pos, 3).s(mlo, 3).s(mhi, 3)), 1);
}

TEST_F(Queries, InsideTests) {
  float O[3] = {0, 0, 0}, p[3] = {1, 0, 0}, up[3] = {0, 100, 0}, axe[3] = {0, 0, 2}, back[3] = {0, 0, 50};
  EXPECT_EQ(call("insideCube", Args().s(p, 3).s(O, 3).f(1).f(1).f(1)), 1);
  EXPECT_EQ(call("insideSphere", Args().s(p, 3).s(O, 3).f(1)), 0);
  EXPECT_EQ(call("insideCylinder", Args().s(up, 3).s(O, 3).f(0.01f)), 1);
  EXPECT_EQ(call("insideCylinderAxe", Args().s(back, 3).s(O, 3).s(axe, 3).f(0.5f)), 1);
  float n[3] = {NAN, 0, 0};
  EXPECT_EQ(call("insideCube", Args().s(n, 3).s(O, 3).f(1).f(1).f(1)), 0);
  EXPECT_EQ(call("insideSphere", Args().s(n, 3).s(O, 3).f(1)), 0);
  EXPECT_EQ(call("insideCylinder", Args().s(O, 3).s(n, 3).f(1)), 0);
}

TEST_F(Queries, RadiiPlacementAndAnimatedVertices) {
  CObject3D* w = Add(false, {0, 0, 0});
  CObject3D* a = Add(true, {0, 10, 0});
  w->Init(3, 1);
  for (int k = 0; k < 3; k++) w->Vertices[k].Stok = w->Vertices[k].Calc = {float(k), 0, float(k * k)};
  w->Vertices[0].Stok = w->Vertices[0].Calc = {3, 4, 0};
  w->Faces[0].n0 = 0, w->Faces[0].n1 = 1, w->Faces[0].n2 = 2;
  w->SetFaces();
  w->Radius = -1;
  EXPECT_FLOAT_EQ(callf("radius", Args().i(0)), 5.0f);
  w->Vertices[0].Stok = {6, 8, 0};
  EXPECT_FLOAT_EQ(callf("radius", Args().i(0)), 5.0f);  // stored
  EXPECT_FLOAT_EQ(callf("radiusCalc", Args().i(0)), 10.0f);
  for (const char* row : {"radius", "radiusAdded", "radiusCalc", "radiusAddedCalc"})
    EXPECT_FLOAT_EQ(callf(row, Args().i(5)), -1.0f) << row;
  // A segment that misses: no hit, nothing placed.
  EXPECT_FLOAT_EQ(callf("distanceTo", Args().i(0).f(50).f(0).f(0).f(0).f(1).f(0)), -1.0f);
  EXPECT_EQ(call("placeAddedOn", Args().i(0).i(0).f(0.5f)), 0);
  EXPECT_FLOAT_EQ(a->Coo.y, 10.0f);
  EXPECT_EQ(call("placeAddedOn", Args().i(3).i(0).f(0.5f)), -1);
  float res[3] = {9, 9, 9};
  EXPECT_EQ(call("getAnimWorldVertexCoo", Args().i(0).i(1).i(0).i(1).f(0.5f).s(res, 3)), 0);
  EXPECT_FLOAT_EQ(res[0], 0.0f);
  EXPECT_EQ(call("getAnimWorldVertexCoo", Args().i(0).i(3).i(0).i(1).f(0.5f).s(res, 3)), -1);
  EXPECT_EQ(call("getAnimWorldVertexRandomHomogeneCoo", Args().i(0).i(0).i(1).f(0.5f).s(res, 3)), 0);
  EXPECT_EQ(call("getAnimWorldVertexRandomHomogeneCoo", Args().i(-1).i(0).i(1).f(0.5f).s(res, 3)), -1);
  w->Free();
}

}  // namespace

// Only added objects whose own light is in view, nearer than the second
// view distance and reaching an added object stay shown.
TEST_F(Queries, OnlyLitAddedObjectsStayVisible) {
  scene->ZFarShadows = 50;
  struct Lit {
    CVector at, light;
    float factor, range, radius;
    int shown;
  } lits[] = {
      {{0, 0, 0}, {0, 1, 0}, 1, 2, 1, 1},       // reaches itself
      {{5, 0, 0}, {0, 0, 0}, -1, 2, 1, 0},      // no light of its own
      {{3, -2, -60}, {0, 0, 0}, 1, 1, 1, 0},    // behind the camera
      {{0, 0, 40}, {0, 0, 0}, 1, 1, 1, 0},      // in view, beyond 50 from the camera
      {{-3, 0, 0}, {0, 5, 0}, 1, 1, 0.5f, 0},   // its light reaches no object
      {{0, 0, 25}, {0, 0, 0}, 0, 1, 1, 0},      // a factor of 0 is no light
      {{-1, 0, 2}, {0, 0, 0}, 0.5f, 3, 0.1f, 1},
  };
  for (const Lit& l : lits) {
    CObject3D* o = Add(true, l.at);
    o->M.Translation(l.at.x, l.at.y, l.at.z);
    o->LightCoo = l.light;
    o->LightFactor = l.factor;
    o->LightRange = l.range;
    o->Radius = l.radius;
    scene->AddedVisible[scene->nbAddedObjects - 1] = 1;
  }
  EXPECT_EQ(call("disableUnlightedAddedVisible", Args()), 0);
  for (int k = 0; k < (int)(sizeof lits / sizeof lits[0]); k++) EXPECT_EQ(scene->AddedVisible[k], lits[k].shown) << k;
  // With no light-carrying object every added object is hidden.
  for (int k = 0; k < scene->nbAddedObjects; k++) scene->AddedObjects[k]->LightFactor = -1, scene->AddedVisible[k] = 1;
  EXPECT_EQ(call("disableUnlightedAddedVisible", Args()), 0);
  for (int k = 0; k < scene->nbAddedObjects; k++) EXPECT_EQ(scene->AddedVisible[k], 0) << k;
}
