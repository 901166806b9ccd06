// The frame's overlays and the preview on a real back end: grid lines
// where numpy projects them, light sprites at their lights, the small
// tables of the overlays, and an unlit package drawn as its preview
// buffers drawn directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "mesh/object3d.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/procedural/vegetal.h"
#include "player/overlays.h"
#include "player/preview.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/splat_effects.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

using player_test::kH;
using player_test::kW;
using player_test::read_frame;

// One frame cleared to black with the view from `eye` to `at`, `draw` run.
std::vector<uint8_t> frame(const CVector& eye, const CVector& at, void (*draw)()) {
  MVIEW.Id();
  MVIEW.View(eye, at - eye, 0);
  Camera = eye;
  Target = at;
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, kW, kH);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetProjection(kW, kH);
  Render.LoadViewMatrix(MVIEW);
  Render.LoadWorldMatrixId();
  draw();
  Render.Flush();
  Render.UpdateLines();
  Render.END();
  Render.FlipDoubleBuffer();
  return read_frame();
}

bool all_black(const std::vector<uint8_t>& px) {
  for (size_t i = 0; i < px.size(); i += 4)
    if (px[i] | px[i + 1] | px[i + 2]) return false;
  return !px.empty();
}

const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * kW + x) * 4]; }

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    Scene.Clean();
    ANIM = 0;
    TOGGLE_GRID = 1;
    dir = fs::temp_directory_path() / ("qor_overlays_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ANIM = 0;
    TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 1;
    Render.LightCount = 0;
    fs::remove_all(dir);
  }
  fs::path dir;
};

// The axes and the fine lines of the grid land within a pixel of where
// numpy projects points of them through the API's own matrices.
TEST_F(Overlays, GridLinesFallWhereNumpyProjectsThem) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
  const CVector eye{6, -9, 7}, target{0, 0, 0};
  const std::vector<uint8_t> px = frame(eye, target, DrawGrid);
  ASSERT_EQ(px.size(), size_t(kW) * kH * 4);

  struct Point {
    CVector p;
    char kind;  // r: x axis, b: z axis, g: a fine grey line
  };
  std::vector<Point> points;
  for (float t : {-2.6f, -1.3f, 1.1f, 2.3f}) {
    points.push_back({{t, 0, 0}, 'r'});
    points.push_back({{0, 0, t}, 'b'});
    points.push_back({{4, 0, t}, 'g'});
  }
  std::ofstream m(dir / "in.txt");
  for (const CMatrix* mat : {&Render.ViewMatrix, &Render.ProjMatrix, &Render.ViewportMatrix})
    for (float v : mat->m) m << v << " ";
  m << "\n";
  for (const Point& p : points) m << p.p.x << " " << p.p.y << " " << p.p.z << "\n";
  m.close();
  const std::string py =
      "import numpy as np,sys\n"
      "l=open(sys.argv[1]).read().split('\\n')\n"
      "m=np.array(l[0].split(),dtype=np.float64).reshape(3,4,4)\n"
      "for s in l[1:]:\n"
      "  if not s.strip(): continue\n"
      "  v=np.append(np.array(s.split(),dtype=np.float64),1.0)\n"
      "  v=v@m[0]@m[1]; v=v/v[3]; v=v@m[2]; v=v/v[3]\n"
      "  print(v[0],v[1])\n";
  std::ofstream(dir / "project.py") << py;
  const std::string out = qor_peer::Output("/usr/bin/python3 " + (dir / "project.py").string() + " " +
                                               (dir / "in.txt").string());
  std::istringstream in(out);
  int checked = 0;
  for (const Point& p : points) {
    double sx = 0, sy = 0;
    ASSERT_TRUE(in >> sx >> sy) << out;
    const int cx = int(std::lround(sx)), cy = int(std::lround(sy));
    if (cx < 1 || cy < 1 || cx >= kW - 1 || cy >= kH - 1) continue;
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; dy++)
      for (int dx = -1; dx <= 1 && !found; dx++) {
        const uint8_t* c = at(px, cx + dx, cy + dy);
        if (p.kind == 'r') found = c[0] > 150 && c[1] < 90 && c[2] < 90;
        if (p.kind == 'b') found = c[2] > 150 && c[0] < 90 && c[1] < 90;
        if (p.kind == 'g') found = c[0] > 120 && std::abs(c[0] - c[1]) < 30 && std::abs(c[1] - c[2]) < 30;
      }
    EXPECT_TRUE(found) << p.kind << " line at (" << p.p.x << ", " << p.p.z << ") -> pixel " << cx << "," << cy;
    checked++;
  }
  EXPECT_GE(checked, 8) << "most sample points lie inside the frame";

  // While the scene runs with SHOWGRID off there is no grid.
  ANIM = 1;
  TAG_ANIM_SHOWGRID = 0;
  const std::vector<uint8_t> off = frame(eye, target, DrawGrid);
  EXPECT_TRUE(all_black(off));
}

// A light in front of the camera gets a bright sprite at its projection,
// one behind it none; LIGHTS off while the scene runs removes them.
TEST_F(Overlays, LightSpritesStandAtTheirLights) {
  Render.LightCount = 2;
  Render.Lights[0].Position = {0, 0, 0};
  Render.Lights[1].Position = {0, 0, 20};  // behind the camera
  Render.Lights[0].Attenuation = Render.Lights[1].Attenuation = 1;
  Scene.ComputeLighting = 1;
  const CVector eye{0, 0, 2}, target{0, 0, 0};
  const std::vector<uint8_t> px = frame(eye, target, [] { DrawLightSprites(true); });
  const CVector4 s = Render.Project(CVector{0, 0, 0});
  const int cx = int(s.x), cy = int(s.y);
  ASSERT_TRUE(cx > 2 && cy > 2 && cx < kW - 2 && cy < kH - 2);
  EXPECT_GT(at(px, cx, cy)[0], 60) << "the sprite's bright centre";
  int lit_far = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (std::abs(x - cx) > 12 && std::abs(y - cy) > 12 && at(px, x, y)[0] > 40) lit_far++;
  EXPECT_EQ(lit_far, 0) << "nothing else is drawn";

  ANIM = 1;
  TAG_ANIM_LIGHTS = 0;
  const std::vector<uint8_t> off = frame(eye, target, [] { DrawLightSprites(true); });
  EXPECT_TRUE(all_black(off));
  TAG_ANIM_LIGHTS = 1;
  const std::vector<uint8_t> glow = frame(eye, target, [] { DrawLightSprites(false); });
  EXPECT_TRUE(all_black(glow)) << "the glow view has no sprites";
}

// World objects of the metaball kinds: two apart become two balls meshed
// in blue lines at their places; linked, one tube; with no such object left
// a pending rebuild is dropped and nothing is drawn.
TEST_F(Overlays, MetaballPreviewMeshesBallsAndLinkedTubes) {
  const CVector centres[2] = {{-1.5f, 0, 0}, {1.5f, 0, 0}};
  Scene.nbWorldObjects = 3;
  for (int i = 0; i < 3; i++) {
    CObject3D* o = new CObject3D();
    o->Init(1, 0);
    o->Vertices[0].Stok = {0.5f, 0, 0};  // radius 0.5: a ball of radius 1 at level 0.5
    o->Coo = i < 2 ? centres[i] : CVector{0, 3, 0};
    o->Status = i < 2 ? 666 : 0;
    Scene.WorldObjects[i] = o;
  }
  METABALLS_POTENTIEL = 35;
  METABALLS_PERCENT = 0;
  METABALLS_ITER = 4;
  CALC_METABALLS = 1;
  const CVector eye{0, 0, 8}, target{0, 0, 0};
  const std::vector<uint8_t> px = frame(eye, target, DrawMetaballPreview);
  EXPECT_EQ(CALC_METABALLS, 0);
  EXPECT_EQ(METABALLS.nBalls, 2);
  EXPECT_EQ(METABALLS.nTubes, 0);
  EXPECT_GT(METABALLS.mesh.nFaces, 0);
  auto blue_near = [&](const std::vector<uint8_t>& img, const CVector& p, int r) {
    const CVector4 s = Render.Project(p);
    int blue = 0;
    for (int dy = -r; dy <= r; dy++)
      for (int dx = -r; dx <= r; dx++) {
        const int x = int(s.x) + dx, y = int(s.y) + dy;
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const uint8_t* c = at(img, x, y);
        blue += c[2] > 100 && c[0] < 60 && c[1] < 60;
      }
    return blue;
  };
  for (const CVector& c : centres) EXPECT_GT(blue_near(px, c, 8), 4) << c.x;
  EXPECT_EQ(blue_near(px, CVector{0, 3, 0}, 2), 0) << "the plain object adds no ball";

  Scene.nbLinks = 1;
  Scene.Links[0] = QORLink{};
  Scene.Links[0].owner = 0;
  Scene.Links[0].linked[0] = 1;
  Scene.Links[0].value = 1;
  Scene.Links[0].count = 1;
  CALC_METABALLS = 1;
  frame(eye, target, DrawMetaballPreview);
  EXPECT_EQ(METABALLS.nBalls, 0);
  EXPECT_EQ(METABALLS.nTubes, 1);

  Scene.WorldObjects[0]->Status = Scene.WorldObjects[1]->Status = 0;
  CALC_METABALLS = 1;
  EXPECT_TRUE(all_black(frame(eye, target, DrawMetaballPreview)));
  EXPECT_EQ(CALC_METABALLS, 0);
  EXPECT_EQ(METABALLS.nTubes, 1) << "no rebuild without metaball objects";
  Scene.nbLinks = 0;
  for (int i = 0; i < 3; i++) {
    delete Scene.WorldObjects[i];
    Scene.WorldObjects[i] = nullptr;
  }
  Scene.nbWorldObjects = 0;
}

// While vegetation is edited the gizmo stands on the selected item with the
// yellow corner ticks of the box of its level meshes; a selection that
// names no item draws nothing.
TEST_F(Overlays, TheGizmoStandsOnTheSelectedVegetationItem) {
  CVegetal* v = new CVegetal();
  v->position = {0, 0, 0};
  CObject3D level;
  level.Init(2, 0);
  level.Vertices[0].Stok = {-1, -1, -1};
  level.Vertices[1].Stok = {1, 1, 1};
  v->meshes[0] = &level;
  Scene.Vegetals[0][0] = v;
  Scene.nbVegetals = 1;
  TOGGLE_GREEN = 1;
  Scene.SelectedObject = 0;
  const CVector eye{4, 3, 6}, target{0, 0, 0};
  const std::vector<uint8_t> px = frame(eye, target, [] { DrawMoveGizmo(true); });
  // The x tick of the corner (1.05, 1.05, 1.05) points into the box.
  const CVector4 tick = Render.Project(CVector{1.05f - 0.3f, 1.05f, 1.05f});
  bool yellow = false;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const uint8_t* c = at(px, int(tick.x) + dx, int(tick.y) + dy);
      yellow = yellow || (c[0] > 200 && c[1] > 200 && c[2] < 80);
    }
  EXPECT_TRUE(yellow);
  v->meshes[0] = nullptr;
  level.Free();
  Scene.SelectedObject = 1;
  EXPECT_TRUE(all_black(frame(eye, target, [] { DrawMoveGizmo(true); })));
  TOGGLE_GREEN = 0;
  Scene.SelectedObject = -1;
  Scene.Vegetals[0][0] = nullptr;
  Scene.nbVegetals = 0;
  delete v;
}

TEST(OverlayTables, CircleSegmentsGizmoNamesPathColoursAndFaceHits) {
  struct Circle {
    float R, w;
    int segments;
  } circles[] = {{0.01f, 1024, 16}, {1e9f, 1024, 100}, {INFINITY, 1024, 0}, {NAN, 1024, 0}, {256, 1024, 48}};
  for (const Circle& c : circles) EXPECT_EQ(LightCircleSegments(c.R, c.w), c.segments) << c.R;

  struct Name {
    const char* name;
    bool no_cube;
  } names[] = {{"CAMERA", true}, {"CAMERA left", true}, {"CAMERAS", false}, {"BOT", true},
               {"BOT 2", true},  {"TAG", true},         {"TAGS", false},    {"crate", false}};
  for (const Name& n : names) EXPECT_EQ(GizmoWithoutCube(n.name), n.no_cube) << n.name;

  struct Path {
    int select, camera, target, texture;
  } paths[] = {{0, 1, 1, 1091}, {1, 0, 0, 1091}, {1, 0, 1, 1093}, {1, 1, 0, 1094}, {1, 1, 1, 1095}};
  // A segment through a face facing +z: inside for the face's own edge
  // order, outside for the reversed one; both ends on one side misses.
  CObject3D o;
  o.Init(3, 1);
  const CVector corner[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int v = 0; v < 3; v++) o.Vertices[v] = CVertex{}, o.Vertices[v].Calc = corner[v];
  o.Faces[0] = CFace{};
  o.Faces[0].Init(0, 1, 2);
  o.SetFaces();
  o.Faces[0].NormCalc = {0, 0, 1};
  EXPECT_TRUE(IntersectFaceSigned(&o, 1, {0.2f, 0.2f, -1}, {0.2f, 0.2f, 3}, &o.Faces[0]));
  EXPECT_NEAR(o.hitRatio, 0.25f, 1e-6);
  EXPECT_NEAR(o.hitPoint.z, 0.0f, 1e-6);
  EXPECT_FALSE(IntersectFaceSigned(&o, -1, {0.2f, 0.2f, -1}, {0.2f, 0.2f, 3}, &o.Faces[0]));
  EXPECT_FALSE(IntersectFaceSigned(&o, 1, {0.8f, 0.8f, -1}, {0.8f, 0.8f, 3}, &o.Faces[0])) << "outside the edges";
  EXPECT_FALSE(IntersectFaceSigned(&o, 1, {0.2f, 0.2f, 1}, {0.2f, 0.2f, 3}, &o.Faces[0])) << "one side";
  o.Free();

  for (const Path& p : paths) {
    TOGGLE_SELECTPATHS = p.select;
    tag_anim_camera[5] = p.camera;
    tag_anim_target[5] = p.target;
    EXPECT_EQ(PathCameraTexture(5), p.texture) << p.select << p.camera << p.target;
  }
  TOGGLE_SELECTPATHS = 0;
  tag_anim_camera[5] = tag_anim_target[5] = 0;
}

// A scene left unlit (the load computes a lightless package's lighting,
// but one whose textures are missing stays unlit) is drawn from its
// preview buffers: the player's frame equals those buffers drawn directly
// at the objects' placements.
TEST_F(Overlays, AnUnlitPackageShowsItsObjects) {
  TestPackageOptions o;
  o.script = kEmptyScript;
  o.lighting = false;
  const std::string path = (dir / "unlit.qor").string();
  ASSERT_TRUE(WriteTestPackage(path, o));
  LOAD_QOR(path.c_str());
  ASSERT_EQ(qor_load_failed, 0);
  Scene.ComputeLighting = 0;
  // The package's faces carry no texture: they take the white one, and the
  // sun comes from the side, so the shade differs from face to face.
  for (CObject3D* o : {Scene.WorldObjects[0], Scene.AddedObjects[0]})
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = 1023;
  Scene.SunDirection = {0.48f, 0.8f, 0.36f};
  SceneStartBlock();
  StartScriptAnim();
  TAG_CAMERA = 666;
  Scene.ViewPoint = {2.5f, -2.0f, -4.0f};
  Scene.ViewTarget = {0, -0.5f, 0};
  MEGA_GLOW = 0;
  TAG_ANIM_SHOWGRID = TAG_ANIM_LIGHTS = TAG_ANIM_OBJINFOS = 0;
  frame_calls.update_vertex_buffers = UpdateVertexBuffers;
  std::vector<uint8_t> got;
  for (int i = 0; i < 3; i++) {
    Rendu();
    got = read_frame();
  }
  frame_calls = FrameCalls{};
  ASSERT_NE(Scene.WorldPreviewVB[0], nullptr);
  ASSERT_NE(Scene.AddedPreviewVB[0], nullptr);

  // The same buffers drawn straight through the render API, with the
  // player's view, at the objects' placements.
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, kW, kH);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  Render.ZNear = FRONT;
  Render.ZFar = BACK;
  Render.SetProjection(kW, kH);
  Render.LoadViewMatrix(MVIEW);
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_GROUP_LAYERS, 65);
  Render.SetParams(PARAM_CULL, 5);
  Render.LoadWorldMatrix(Scene.WorldObjects[0]->PlacementMatrix());
  Render.SetVertexBuffer(Scene.WorldPreviewVB[0]);
  Render.DrawVertexBuffer();
  Render.LoadWorldMatrix(Scene.AddedObjects[0]->PlacementMatrix());
  Render.SetVertexBuffer(Scene.AddedPreviewVB[0]);
  Render.DrawVertexBuffer();
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();
  const std::vector<uint8_t> direct = read_frame();
  StopBlock();
  AnimScript(0);
  Scene.Clean();
  ASSERT_EQ(direct.size(), got.size());
  for (int k = 0; k < 2; k++) {
    IMAGE_DATAS img;
    img.data = const_cast<uint8_t*>((k ? direct : got).data());
    img.width = kW;
    img.height = kH;
    img.alpha = 1;
    SAVE_PNG((std::string(QOR_BINARY_DIR) + (k ? "/preview_direct.png" : "/preview_frame.png")).c_str(), &img, 0);
  }
  int drawn = 0, worst = 0;
  for (size_t i = 0; i < got.size(); i += 4) {
    if (got[i] + got[i + 1] + got[i + 2] > 30) drawn++;
    for (size_t c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(got[i + c]) - int(direct[i + c])));
  }
  EXPECT_GT(drawn, kW * kH / 20) << "the objects cover part of the frame";
  EXPECT_LE(worst, 8);
}

}  // namespace

namespace {

// The morph preview writes the blend of two keys into the preview buffer:
// positions between the keys, colours by the normal's shade held to 0.3 to
// 0.8; an object without keys, or keys outside its table, is not drawn.
TEST_F(Overlays, TheMorphPreviewBlendsTwoKeysIntoThePreviewBuffer) {
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  for (int v = 0; v < 3; v++) o->Vertices[v] = CVertex{};
  o->Faces[0] = CFace{};
  o->Faces[0].Init(0, 1, 2);
  o->SetFaces();
  ASSERT_TRUE(o->AllocKeys(2));
  for (int v = 0; v < 3; v++) {
    o->Keys[0][v].Stok = {float(v), 0, 0};
    o->Keys[1][v].Stok = {float(v), 2, 4};
    o->Keys[0][v].Norm = {1, 0, 0};
    o->Keys[1][v].Norm = {0, 0, 1};
  }
  Scene.nbWorldObjects = 1;
  Scene.WorldObjects[0] = o;
  Scene.ComputeLighting = 0;
  UpdateVertexBuffers();
  CVertexBuffer* vb = Scene.WorldPreviewVB[0];
  ASSERT_NE(vb, nullptr);
  ASSERT_EQ(vb->nVertices, 3) << "one buffer vertex per mesh vertex";
  frame({0, 0, -5}, {0, 0, 0}, [] { DrawKeyMorphObject(0, CVector{0, 0, 0}, 0, 1, 0.25f); });
  // Normal (0.75, 0, 0.25) normalised: shade x + 0.5 z.
  const float len = std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
  const float shade = std::clamp((0.75f + 0.5f * 0.25f) / len, 0.3f, 0.8f);
  for (int v = 0; v < 3; v++) {
    EXPECT_NEAR(vb->Positions[3 * v + 1], 0.5f, 1e-5) << v;
    EXPECT_NEAR(vb->Positions[3 * v + 2], 1.0f, 1e-5) << v;
    EXPECT_NEAR(vb->Colors[4 * v], shade, 1e-4) << v;
  }
  vb->Positions[1] = -7;
  frame({0, 0, -5}, {0, 0, 0}, [] { DrawKeyMorphObject(0, CVector{0, 0, 0}, 0, 2, 0.25f); });
  EXPECT_EQ(vb->Positions[1], -7) << "key 2 is outside the mesh's keys";
  Scene.Clean();
}

}  // namespace

namespace {

CObject3D* flat_triangle(int faces) {
  CObject3D* o = new CObject3D();
  o->Init(3, faces);
  const CVector p[3] = {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0, 0.2f, 0}};
  for (int v = 0; v < 3; v++) {
    o->Vertices[v] = CVertex{};
    o->Vertices[v].Stok = p[v];
    o->Vertices[v].Norm = {0, 0, -1};
    o->Vertices[v].SetDiffuse(1, 1, 1, 1);
  }
  for (int f = 0; f < faces; f++) {
    o->Faces[f] = CFace{};
    o->Faces[f].Init(0, 1, 2);
    o->Faces[f].nT = 1023;
  }
  o->SetFaces();
  o->Modified = 1;
  return o;
}

int count(const std::vector<uint8_t>& px, bool (*test)(const uint8_t*)) {
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 4) n += test(&px[i]);
  return n;
}

// In the preview a faceless world object draws as its point cloud, and the
// selected faces of the selected object get a yellow fill.
TEST_F(Overlays, PointCloudsSelectedFacesAndMarkersInThePreview) {
  Scene.ComputeLighting = 0;
  Scene.nbWorldObjects = 1;
  Scene.WorldObjects[0] = flat_triangle(0);
  Scene.WorldVisible[0] = 1;
  UpdateVertexBuffers();
  // Points are a few pixels wide at this distance.
  std::vector<uint8_t> px = frame({0, 0, -0.6f}, {0, 0, 0}, DrawPreview);
  EXPECT_NE(Scene.WorldPointCloudVB[0], nullptr);
  EXPECT_GT(count(px, [](const uint8_t* c) { return c[0] + c[1] + c[2] > 60; }), 0) << "the points are drawn";
  Scene.Clean();

  Scene.ComputeLighting = 0;
  Scene.nbWorldObjects = 1;
  Scene.WorldObjects[0] = flat_triangle(1);
  Scene.WorldVisible[0] = 1;
  Scene.SelectedObject = 0;
  Scene.WorldObjects[0]->Faces[0].flag2 = 1;
  EXPECT_EQ(SelectedFaceCount(Scene.WorldObjects[0]), 1);
  UpdateVertexBuffers();
  px = frame({0, 0, -1}, {0, 0, 0}, DrawPreview);
  auto yellow = [](const uint8_t* c) { return c[0] > 80 && c[1] > 80 && c[2] < 40; };
  EXPECT_GT(count(px, yellow), 20) << "the selected face is filled";
  Scene.WorldObjects[0]->Faces[0].flag2 = 0;
  px = frame({0, 0, -1}, {0, 0, 0}, DrawPreview);
  EXPECT_EQ(count(px, yellow), 0);

  // An object of kind 55 gets a red marker on the side its faces turn from.
  auto red = [](const uint8_t* c) { return c[0] > 100 && c[1] < 60 && c[2] < 60; };
  EXPECT_EQ(count(px, red), 0);
  Scene.WorldObjects[0]->Status = 55;
  Scene.WorldObjects[0]->Faces[0].Norm = {0, 0, 1};
  px = frame({0, 0, -4}, {0, 0, 0}, DrawPreview);
  EXPECT_GT(count(px, red), 20);
  Scene.Clean();
}

}  // namespace

namespace {

// The splat effects translate and compile on the driver.
TEST_F(Overlays, TheSplatEffectsCompile) {
  for (const char* text : {shader_gaussiansplats, shader_splats}) {
    CVertexBuffer e;
    e.BasicEffect();
    const char* error = e.SetVertexProgram(text);
    EXPECT_EQ(error, nullptr) << (error ? error : "") << "\n" << text;
    EXPECT_NE(e.Program, nullptr);
    e.Release();
  }
}

}  // namespace

namespace {

// One Gaussian splat at the origin, turned sideways to the camera so its
// triangle spreads across the picture.
CObject3D* one_splat(float r, float g, float b) {
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  for (int v = 0; v < 3; v++) {
    o->Vertices[v] = CVertex{};
    o->Vertices[v].Stok = {0, 0, 0};
    o->Vertices[v].Norm = {1, 0, 0};
    o->Vertices[v].Map = {3.0f, 3.0f};
    o->Vertices[v].SetDiffuse(r, g, b, 1);
  }
  o->Faces[0] = CFace{};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].nT = 1023;
  o->SetFaces();
  o->Status = STATUS_SPRITE_TRIANGLES;
  return o;
}

// A splat blends ambient + its colour x the daylight, weighted by its
// Gaussian, over the black frame: the brightest pixel is near the centre
// weight and every covered pixel keeps the colour's proportions. White
// splats (colours lost) or a daylight read as 1/16 both fail it.
TEST_F(Overlays, GaussianSplatsDrawInTheirColours) {
  Scene.ComputeLighting = 0;
  Scene.DaylightColor = {0.5f, 0.8f, 0.6f, 0.0f};
  Scene.AmbientColor = {0.1f, 0.1f, 0.1f, 1.0f};
  const float diffuse[3] = {0.8f, 0.2f, 0.1f};
  float want[3];
  for (int c = 0; c < 3; c++) want[c] = 0.1f + diffuse[c] * (&Scene.DaylightColor.x)[c];  // (0.5, 0.26, 0.16)
  Scene.nbAddedObjects = 1;
  Scene.AddedObjects[0] = one_splat(diffuse[0], diffuse[1], diffuse[2]);
  Scene.AddedVisible[0] = 1;
  UpdateVertexBuffers();
  ASSERT_NE(Scene.AddedPreviewVB[0], nullptr);
  const std::vector<uint8_t> px = frame({0, 0, -12}, {0, 0, 0}, DrawPreview);
  IMAGE_DATAS img;
  img.data = const_cast<uint8_t*>(px.data());
  img.width = kW;
  img.height = kH;
  img.alpha = 1;
  SAVE_PNG((std::string(QOR_BINARY_DIR) + "/preview_splat.png").c_str(), &img, 0);
  Scene.Clean();
  ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
  const uint8_t* best = px.data();
  int covered = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    if (px[i] > best[0]) best = &px[i];
    if (px[i] < 30) continue;
    covered++;
    // The splat's colour times its weight, 8-bit rounding aside.
    const float w = px[i] / (want[0] * 255);
    EXPECT_NEAR(px[i + 1], want[1] * 255 * w, 3.0f) << i / 4;
    EXPECT_NEAR(px[i + 2], want[2] * 255 * w, 3.0f) << i / 4;
  }
  EXPECT_GT(covered, 20) << "the splat covers part of the frame";
  EXPECT_GT(best[0], want[0] * 255 * 0.85f) << "the centre weight is near 1";
  EXPECT_LE(best[0], want[0] * 255 + 2);
}

}  // namespace
