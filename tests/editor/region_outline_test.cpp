// The selection overlays, the outline, the node circles and the mapping
// window drawn on Mesa through EGL and read back, against numpy's
// projection; the outline's bands against shapely's union of the projected
// triangles; the splat placement against its closed forms and numpy.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "editor/bone_overlays.h"
#include "editor/editor_input.h"
#include "editor/mapping_window.h"
#include "editor/outline.h"
#include "editor/overlay_lines.h"
#include "editor/region_overlays.h"
#include "editor/screen_select.h"
#include "editor/splats.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/editor/editor_gl_env.h"
#include "tests/support/gl_frame.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using editor_gl::kH;
using editor_gl::kW;
using editor_gl::numpy_project;

int mouse_x = 0, mouse_y = 0, wheel = 0;

std::string run_python(const std::string& text) {
  const std::string path = "/tmp/qor_editor2_ref_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(text.c_str(), f);
  std::fclose(f);
  std::string out = qor_peer::Output("/usr/bin/python3 " + path);
  std::remove(path.c_str());
  return out;
}

const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) { return &px[size_t(y * kW + x) * 4]; }

// True when a pixel within one of (x, y) is near the colour (0..255 each).
bool near_colour(const std::vector<uint8_t>& px, double x, double y, int r, int g, int b, int tol = 40) {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const int X = int(std::floor(x)) + dx, Y = int(std::floor(y)) + dy;
      if (X < 0 || Y < 0 || X >= kW || Y >= kH) continue;
      const uint8_t* c = pixel(px, X, Y);
      if (std::abs(c[0] - r) <= tol && std::abs(c[1] - g) <= tol && std::abs(c[2] - b) <= tol) return true;
    }
  return false;
}

int lit_count(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 30;
  return n;
}

struct EditorGLRegion : ::testing::Test {
  static void SetUpTestSuite() { editor_gl::begin_suite(); }
  CObject3D* o = nullptr;
  void SetUp() override {
    if (!editor_gl::resume()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    EditorInput = {&mouse_x, &mouse_y, &wheel};
    RENDERX = kW, RENDERY = kH;
    Camera = {6, 5, -12};
    Target = {0, 0, 0};
    TOGGLE_ADDED = 0;
    LASTQ = 0;
    FILTER_CULLING = 0;
    // Nine vertices on a grid in the plane z = 0.
    o = new CObject3D();
    o->Init(9, 0);
    for (int i = 0; i < 9; i++) o->Vertices[i].Stok = {float(i % 3) - 1, float(i / 3) - 1, 0};
    Scene.WorldObjects[0] = o;
    Scene.nbWorldObjects = 1;
    Scene.SelectedObject = 0;
  }
  void TearDown() override {
    if (o) {
      o->Free();
      delete o;
    }
    Scene.WorldObjects[0] = nullptr;
    Scene.nbWorldObjects = 0;
    Scene.SelectedObject = -1;
    DONT_DRAW_REGION_SELECT = 0;
    LASTQ = 0;
    RENDERX = 1024, RENDERY = 768;
    MAPPEREDIT_MANIA = 0;
  }
  std::vector<std::pair<double, double>> projected() {
    std::vector<CVector> pts;
    editor_gl::camera();
    o->Calculate();
    for (int i = 0; i < o->nVertices; i++) pts.push_back(o->Vertices[i].Calc);
    return numpy_project(pts);
  }
};

TEST_F(EditorGLRegion, QuadOverlayFillsOutlinesAndMarksInTheModesColours) {
  const auto at = projected();
  ASSERT_EQ(at.size(), 9u) << "python3-numpy is needed";
  // A rectangle around vertices 0, 1, 3 and 4 (the lower left quarter and
  // its neighbours on the screen), found from numpy's positions.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (int i : {0, 1, 3, 4}) {
    x0 = std::fmin(x0, at[size_t(i)].first), x1 = std::fmax(x1, at[size_t(i)].first);
    y0 = std::fmin(y0, at[size_t(i)].second), y1 = std::fmax(y1, at[size_t(i)].second);
  }
  const int rx1 = int(x1) + 6, ry1 = int(y1) + 6, rx0 = int(x0) - 6, ry0 = int(y0) - 6;
  const ScreenRegion region = ScreenRegion::Rect(rx1, ry1, rx0, ry0);
  std::vector<int> in(9);
  for (int i = 0; i < 9; i++) in[size_t(i)] = region.Inside(float(at[size_t(i)].first), float(at[size_t(i)].second));
  ASSERT_EQ(in[0] + in[1] + in[3] + in[4], 4);
  for (int quiet : {0, 1}) {
    DONT_DRAW_REGION_SELECT = quiet;
    const auto px = DrawFrame([&] {
      editor_gl::camera();
      DrawSelectedVerticesQuad(Scene, rx1, ry1, rx0, ry0);
      Render.UpdateLines();
      Render.Flush();
    });
    for (int i = 0; i < 9; i++) {
      EXPECT_EQ(o->Vertices[i].Fixed, in[size_t(i)]) << i << " quiet " << quiet;
      EXPECT_EQ(o->Vertices[i].tag, 0) << "the candidates are cleared";
    }
    if (quiet) {
      EXPECT_EQ(lit_count(px), 0) << "nothing drawn in the replace mode";
      continue;
    }
    for (int i = 0; i < 9; i++)
      if (in[size_t(i)]) {
        EXPECT_TRUE(near_colour(px, at[size_t(i)].first, at[size_t(i)].second, 255, 255, 255)) << i;
      }
    // The grey fill away from the markers: 0.5 grey at alpha 0.5 over black.
    const int fx = (rx0 + rx1) / 2, fy = ry0 + 2;
    EXPECT_TRUE(near_colour(px, fx, fy, 64, 64, 64, 20)) << int(pixel(px, fx, fy)[0]);
    EXPECT_TRUE(near_colour(px, rx0, (ry0 + ry1) / 2, 255, 255, 255)) << "the white outline";
    EXPECT_TRUE(near_colour(px, rx0 - 4, (ry0 + ry1) / 2, 0, 0, 0, 5)) << "nothing outside";
  }
  // The add mode: the previous selection (vertex 8, outside) in blue, the
  // new ones in white, drawn also when the region is not.
  DONT_DRAW_REGION_SELECT = 1;
  LASTQ = LASTQ_ADD;
  for (int i = 0; i < 9; i++) o->Vertices[i].mark = short(i == 8);
  auto px = DrawFrame([&] {
    editor_gl::camera();
    DrawSelectedVerticesQuad(Scene, rx1, ry1, rx0, ry0);
    Render.Flush();
  });
  EXPECT_EQ(o->Vertices[8].Fixed, 1);
  EXPECT_TRUE(near_colour(px, at[8].first, at[8].second, 0, 0, 255));
  EXPECT_TRUE(near_colour(px, at[0].first, at[0].second, 255, 255, 255));
  // The intersect mode: a previous one outside shows magenta and is dropped.
  LASTQ = LASTQ_INTERSECT;
  px = DrawFrame([&] {
    editor_gl::camera();
    DrawSelectedVerticesQuad(Scene, rx1, ry1, rx0, ry0);
    Render.Flush();
  });
  EXPECT_EQ(o->Vertices[8].Fixed, 0);
  EXPECT_EQ(o->Vertices[0].Fixed, 0) << "not selected before";
  EXPECT_TRUE(near_colour(px, at[8].first, at[8].second, 255, 0, 255));
}

TEST_F(EditorGLRegion, CircleOverlayAndObjectQuad) {
  const auto px = DrawFrame([&] {
    editor_gl::camera();
    DrawSelectedVerticesCircle(Scene, 40, 60, 200, 140);
    Render.UpdateLines();
    Render.Flush();
  });
  EXPECT_TRUE(near_colour(px, 120, 100, 64, 64, 64, 20)) << "the centre is filled";
  EXPECT_TRUE(near_colour(px, 45, 65, 0, 0, 0, 5)) << "the corner outside the ellipse is not";
  EXPECT_TRUE(near_colour(px, 200, 100, 255, 255, 255)) << "the outline's right end";
  // A circle of no height: no span, nothing inside.
  for (int i = 0; i < 9; i++) o->Vertices[i].Fixed = 1;
  const auto flat = DrawFrame([&] {
    editor_gl::camera();
    DONT_DRAW_REGION_SELECT = 0;
    DrawSelectedVerticesCircle(Scene, 0, 128, 256, 128);
    Render.Flush();
  });
  for (int i = 0; i < 9; i++) EXPECT_EQ(o->Vertices[i].Fixed, 0);
  int grey = 0;
  for (int y = 0; y < kH; y++) grey += near_colour(flat, 60, y, 64, 64, 64, 10);
  EXPECT_EQ(grey, 0);
  // The object rectangle with its corners the wrong way round.
  const auto q = DrawFrame([&] {
    DrawSelectedObjectQuad(200, 200, 100, 150);
    Render.UpdateLines();
    Render.Flush();
  });
  EXPECT_TRUE(near_colour(q, 150, 175, 64, 83, 83, 20)) << int(pixel(q, 150, 175)[1]);
  EXPECT_TRUE(near_colour(q, 100, 175, 255, 255, 255));
}

TEST_F(EditorGLRegion, RingBufferRefill) {
  Cercle2.Release();
  Cercle2.Type = 3;
  Cercle2.Init(64, 192);
  PatchVB_cercle2(1, 2, 1, 1, 1, 1, 0, 0, 0, 0);
  ASSERT_EQ(Cercle2.nVertices, 64);
  for (int i : {0, 8, 31}) {
    const float a = float(i) * PI / 16;
    EXPECT_NEAR(Cercle2.Positions[3 * i], std::cos(a), 1e-6);
    EXPECT_NEAR(Cercle2.Positions[3 * (32 + i) + 1], 2 * std::sin(a), 1e-6);
  }
  Cercle2.Release();
  PatchVB_cercle2(1, 2, 1, 1, 1, 1, 0, 0, 0, 0);  // not created: nothing
}

TEST_F(EditorGLRegion, MappingWindowBoundsAndTheClippedDrag) {
  const int keep = Render.RenderHeight;
  Render.RenderHeight = 500;
  mappereditmania = {100, 100};
  EXPECT_FLOAT_EQ(MappingWindowSide(), 400);
  const struct {
    int x;
    bool in;
  } cases[] = {{68, false}, {69, true}, {531, true}, {532, false}};
  mouse_y = 300;
  for (const auto& c : cases) {
    mouse_x = c.x;
    MAPPEREDIT_MANIA = 0;
    EXPECT_FALSE(MapperManiaEdition());
    MAPPEREDIT_MANIA = 1;
    EXPECT_EQ(MapperManiaEdition(), c.in) << c.x;
  }
  Render.RenderHeight = keep;
  // Faces by their mean texture coordinates: (0.5, 0.5) is the screen
  // centre wherever the window is.
  CObject3D* f = new CObject3D();
  f->Init(3, 1);
  f->Faces[0].Init(0, 1, 2);
  const CVector2 uv[3] = {{0.4f, 0.5f}, {0.6f, 0.4f}, {0.5f, 0.6f}};
  for (int i = 0; i < 3; i++) f->Vertices[i].Map = uv[i];
  o->Free();
  delete o;
  o = f;
  Scene.WorldObjects[0] = o;
  for (float wx : {0.0f, 90.0f}) {
    mappereditmania = {wx, 10};
    DrawFrame([&] { SelectMappingSelectingFaces(Scene, kW / 2 - 2, kH / 2 - 2, kW / 2 + 2, kH / 2 + 2); });
    EXPECT_EQ(o->Faces[0].tag2, 1);
    DrawFrame([&] { SelectMappingSelectingFaces(Scene, kW / 2 + 1, kH / 2 - 2, kW / 2 + 5, kH / 2 + 2); });
    EXPECT_EQ(o->Faces[0].tag2, 0);
  }
  // A drag past the window's right edge: drawn up to the edge, the
  // vertices beyond it selected all the same. S = 0.8 x 256.
  o->Free();
  delete o;
  o = new CObject3D();
  o->Init(9, 0);
  for (int i = 0; i < 9; i++) o->Vertices[i].Stok = {float(i % 3) - 1, float(i / 3) - 1, 0};
  Scene.WorldObjects[0] = o;
  mappereditmania = {0, 0};
  const float S = MappingWindowSide();
  // Vertex 8 moved along x until it lies 20 pixels right of the window.
  editor_gl::camera();
  const int beyond = 8;
  for (float x = 0; x < 8; x += 0.01f)
    if (SelectionProject(Render, CVector{x, 1, 0}).x > S + 20) {
      o->Vertices[beyond].Stok = {x, 1, 0};
      break;
    }
  ASSERT_GT(o->Vertices[beyond].Stok.x, 0);
  const auto at = numpy_project({o->Vertices[beyond].Stok});
  ASSERT_EQ(at.size(), 1u);
  ASSERT_GT(at[0].first, S + 19) << "numpy agrees it lies beyond the edge";
  const auto px = DrawFrame([&] {
    editor_gl::camera();
    DrawSelectedVerticesQuadMappermania(Scene, 1, 1, kW - 1, kH - 1);
    Render.UpdateLines();
    Render.Flush();
    Render.SetViewport(0, 0, kW, kH);
  });
  EXPECT_EQ(o->Vertices[beyond].Fixed, 1);
  EXPECT_TRUE(near_colour(px, S - 3, 100, 64, 64, 64, 20));
  EXPECT_TRUE(near_colour(px, S + 8, 100, 0, 0, 0, 5)) << "nothing right of the window";
}

// ---- the outline ----

// A flat mesh in the plane z = 0 from triangles given as corner lists.
CObject3D* flat_mesh(const std::vector<std::array<float, 2>>& pts, const std::vector<std::array<int, 3>>& tris) {
  auto* m = new CObject3D();
  m->Init(int(pts.size()), int(tris.size()));
  for (size_t i = 0; i < pts.size(); i++) m->Vertices[i].Stok = {pts[i][0], pts[i][1], 0};
  for (size_t k = 0; k < tris.size(); k++) m->Faces[k].Init(tris[k][0], tris[k][1], tris[k][2]);
  m->Radius = 1;
  return m;
}

TEST_F(EditorGLRegion, OutlineBandsMatchShapelysUnion) {
  const CObject3D* shapes[2] = {
      flat_mesh({{-1.5f, -1}, {1.5f, -1}, {1.5f, 1}, {-1.5f, 1}}, {{0, 1, 2}, {0, 2, 3}}),
      flat_mesh({{-1.5f, -1.5f}, {1.5f, -1.5f}, {1.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 1.5f}, {-1.5f, 1.5f}},
                {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}}),
  };
  for (const CObject3D* shape : shapes) {
    CObject3D* m = const_cast<CObject3D*>(shape);
    editor_gl::camera({0.0f, 0.0f, -10.0f});
    m->Calculate();
    OutlineBands bands;
    ASSERT_TRUE(OutlineBandsOf(m, bands));
    std::vector<CVector> pts;
    for (int i = 0; i < m->nVertices; i++) pts.push_back(m->Vertices[i].Calc);
    const auto at = numpy_project(pts);
    ASSERT_EQ(at.size(), pts.size());
    std::ostringstream py;
    py << "from shapely.geometry import Polygon, box\nfrom shapely.ops import unary_union\nP=[";
    for (const auto& p : at) py << "(" << p.first << "," << p.second << "),";
    py << "]\nU=unary_union([Polygon([P[a],P[b],P[c]]) for a,b,c in [";
    for (int k = 0; k < m->nFaces; k++) py << "(" << m->Faces[k].n0 << "," << m->Faces[k].n1 << "," << m->Faces[k].n2 << "),";
    py << "]])\nH=" << bands.H << "\nfor l in range(" << bands.B << "):\n"
       << " ends=[]\n for y in (l*H+0.01, l*H+H-0.01):\n"
       << "  c=U.intersection(box(-1e4,y-1e-4,1e4,y+1e-4))\n"
       << "  ends.append(None if c.is_empty else (c.bounds[0],c.bounds[2]))\n"
       << " if ends[0] and ends[1] and abs(ends[0][0]-ends[1][0])<1 and abs(ends[0][1]-ends[1][1])<1:\n"
       << "  print(l, ends[0][0], ends[0][1])\n";
    std::istringstream out(run_python(py.str()));
    int l, checked = 0;
    double lo, hi;
    while (out >> l >> lo >> hi) {
      EXPECT_NEAR(bands.left[size_t(l)], lo, 1.0) << "band " << l;
      EXPECT_NEAR(bands.right[size_t(l)], hi, 1.0) << "band " << l;
      checked++;
    }
    EXPECT_GT(checked, 20) << "python3-shapely is needed";
    m->Free();
    delete m;
  }
}

TEST_F(EditorGLRegion, OutlineRefusalsBackFacesAndAnUnchangedMesh) {
  editor_gl::camera({0.0f, 0.0f, -10.0f});
  CObject3D* m = flat_mesh({{-1, -1}, {1, -1}, {0, 1}}, {{0, 1, 2}});
  for (int i = 0; i < 3; i++) m->Vertices[i].Calc2 = {float(i), 7, 8};
  OutlineBands bands;
  DrawCircle(m);  // recomputes Calc
  ASSERT_TRUE(OutlineBandsOf(m, bands));
  for (int i = 0; i < 3; i++) EXPECT_EQ(m->Vertices[i].Calc2.x, float(i)) << "the mesh is unchanged";
  m->Radius = 100;  // half the render width or more on the screen
  EXPECT_FALSE(OutlineBandsOf(m, bands));
  m->Radius = 1;
  m->Coo = {0, 0, -9.9f};  // within 0.2 of its radius in front of the camera
  m->Calculate();
  EXPECT_FALSE(OutlineBandsOf(m, bands));
  m->Coo = {0, 0, 0};
  // A corner behind the camera: the face adds nothing.
  m->Vertices[2].Stok = {0, 1, -20};
  m->Calculate();
  ASSERT_TRUE(OutlineBandsOf(m, bands) || bands.B < 2);
  bool covered = false;
  for (int l = 0; l < bands.B; l++) covered = covered || bands.left[size_t(l)] < bands.right[size_t(l)];
  EXPECT_FALSE(covered);
  // All vertices in bands 0 and 1: M below 2, no outline.
  editor_gl::camera({0.0f, 0.0f, -10.0f});
  // A world height whose screen row lies within the first two bands (one
  // pixel each on this surface).
  float wy = 0;
  for (float y = -6; y <= 6; y += 0.01f) {
    const float sy = SelectionProject(Render, CVector{0, y, 0}).y;
    if (sy > 0.2f && sy < 1.8f) wy = y;
  }
  ASSERT_NE(wy, 0);
  CObject3D* top = flat_mesh({{-1, wy}, {1, wy}, {0, wy}}, {{0, 1, 2}});
  top->Calculate();
  EXPECT_FALSE(OutlineBandsOf(top, bands));
  for (CObject3D* x : {m, top}) {
    x->Free();
    delete x;
  }
}

TEST_F(EditorGLRegion, DashesAndClipping) {
  RENDERX = 1024, RENDERY = 768;
  const int keep = Render.RenderWidth;
  Render.RenderWidth = 1024;  // a dash unit of 1.6 pixels
  KT = 0;
  const float len = 4 * 1.6f + 0.5f;  // n = 4 dash units
  auto d = PLineDashes(10, 10, 10 + len, 10);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0].x, 10, 1e-4);
  EXPECT_NEAR(d[0].z, 10 + len / 4, 1e-3);
  EXPECT_NEAR(d[1].x, 10 + len / 2, 1e-3);
  EXPECT_NEAR(d[1].z, 10 + 3 * len / 4, 1e-3);
  EXPECT_TRUE(PLineDashes(10, 10, 11.5f, 10).empty()) << "shorter than a dash";
  EXPECT_TRUE(PLineDashes(-5, 10, -1, 500).empty()) << "both ends left of the area";
  // A line from far off the screen is cut to the area before it is dashed.
  d = PLineDashes(-1e7f, 100, 500, 100);
  EXPECT_LE(d.size(), size_t(500 / 1.6f / 2 + 2));
  for (const auto& s : d) EXPECT_GE(s.x, -0.01f);
  Render.RenderWidth = keep;
}

// ---- the nodes ----

TEST_F(EditorGLRegion, NodeCirclesAndTheNearestNodeUnderTheMouse) {
  ASSERT_TRUE(Scene.WorldNodes) << "the scene allocates its node rows";
  CNode a, b, c;
  a.id = 0, b.id = 1, c.id = 2;
  a.pivot = {0, 0, 2};   // farther
  b.pivot = {0, 0, -2};  // nearer, on the same line of sight
  c.pivot = {1, 0, 0};
  a.nbChildren = b.nbChildren = c.nbChildren = 0;
  Scene.WorldObjects[0]->Radius = 20;
  Scene.WorldNoding[0] = 3;
  Scene.WorldNodes[0][0] = &a;
  Scene.WorldNodes[0][1] = &b;
  Scene.WorldNodes[0][2] = &c;
  float answer = 0, depth_b = 0;
  const auto px = DrawFrame([&] {
    editor_gl::camera({0.0f, 0.0f, -10.0f});
    const CVector2 s = SelectionProject(Render, b.pivot);
    mouse_x = int(s.x), mouse_y = int(s.y);
    SELECTIONNODE_TEMP_BLUE = -1;
    answer = DrawObjectNodes(Scene, 0);
    depth_b = 8;
    Render.UpdateLines();
  });
  EXPECT_NEAR(answer, depth_b, 1e-3);
  EXPECT_EQ(SELECTIONNODE_TEMP, 1);
  EXPECT_EQ(SELECTIONNODE_TEMP_BLUE, 1);
  const auto at = numpy_project({c.pivot + CVector{0.375f, 0, 0}});
  ASSERT_EQ(at.size(), 1u);
  EXPECT_TRUE(near_colour(px, at[0].first, at[0].second, 255, 255, 0)) << "node c's yellow circle";
  // Off: nothing drawn, no node kept.
  TOGGLE_SHOWBONESANDJOINTS = 0;
  const auto off = DrawFrame([&] {
    editor_gl::camera({0.0f, 0.0f, -10.0f});
    EXPECT_EQ(DrawSingleNode(&b, 20, 0), OVERLAY_NOTHING);
    DrawObjectNodes(Scene, 0);
    Render.UpdateLines();
  });
  EXPECT_EQ(SELECTIONNODE_TEMP, -1);
  EXPECT_EQ(lit_count(off), 0);
  TOGGLE_SHOWBONESANDJOINTS = 1;
  // The package's count is not trusted past the row or an empty slot.
  Scene.WorldNoding[0] = 30000;
  Scene.WorldNodes[0][1] = nullptr;
  DrawFrame([&] {
    editor_gl::camera({0.0f, 0.0f, -10.0f});
    DrawObjectNodes(Scene, 0);
  });
  EXPECT_EQ(SELECTIONNODE_TEMP, 0) << "the list stops at the empty slot: b is not reached, a behind it is kept";
  for (int j = 0; j < 3; j++) Scene.WorldNodes[0][j] = nullptr;
  Scene.WorldNoding[0] = 0;
  SELECTIONNODE_TEMP_BLUE = SELECTIONNODE_TEMP = -1;
}

// ---- splats ----

TEST(SplatPlacement, ClosedFormsAndZeroAxis) {
  CObject3D o;
  o.Init(6, 2);
  for (int i = 0; i < 3; i++) {
    o.Vertices[i].Stok = {0, 0, 0};
    o.Vertices[i].Norm = {1, 0, 0};
    o.Vertices[i].Map = {1, 0};
    o.Vertices[3 + i].Stok = {1, 2, 3};
    o.Vertices[3 + i].Norm = {0, 0, 0};
    o.Vertices[3 + i].Map = {1, 1};
  }
  CalculateGaussianSplats(&o);
  const float r3 = 2 * std::sqrt(3.0f);
  const CVector want[3] = {{0, 0, 2}, {r3, 0, -1}, {-r3, 0, -1}};
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(o.Vertices[i].Calc.x, want[i].x, 1e-5);
    EXPECT_NEAR(o.Vertices[i].Calc.y, want[i].y, 1e-5);
    EXPECT_NEAR(o.Vertices[i].Calc.z, want[i].z, 1e-5);
    const CVector& z = o.Vertices[3 + i].Calc;
    EXPECT_TRUE(z.x == 1 && z.y == 2 && z.z == 3) << "a zero axis falls on the centre";
    EXPECT_EQ(o.Vertices[3 + i].NormCalc.Norme(), 0);
  }
  o.Free();
}

TEST(SplatPlacement, AgreesWithNumpyOnRandomSplats) {
  constexpr int kSplats = 10000;
  CObject3D o;
  o.Init(3 * kSplats, kSplats);
  o.Rot = {20, -35, 50};
  o.Coo = {0.5f, -1, 2};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  std::ostringstream in;
  in.precision(9);
  for (int i = 0; i < 3 * kSplats; i++) {
    CVertex& v = o.Vertices[i];
    if (i % 3 == 0) v.Stok = {u(rng), u(rng), u(rng)}, v.Norm = {u(rng), u(rng), u(rng)}, v.Map = {u(rng), u(rng)};
    else v.Stok = o.Vertices[i - 1].Stok, v.Norm = o.Vertices[i - 1].Norm, v.Map = o.Vertices[i - 1].Map;
    in << v.Stok.x << " " << v.Stok.y << " " << v.Stok.z << " " << v.Norm.x << " " << v.Norm.y << " " << v.Norm.z
       << " " << v.Map.x << " " << v.Map.y << "\n";
  }
  const std::string data = "/tmp/qor_editor2_splats_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(data.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(in.str().c_str(), f);
  std::fclose(f);
  CMatrix R;
  R.Id();
  R.RotationDegre(o.Rot);
  CMatrix M = R;
  M.Translation(o.Coo);
  CalculateGaussianSplats(&o);
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nR=np.array([";
  for (int i = 0; i < 16; i++) py << R.m[i] << ",";
  py << "]).reshape(4,4)\nM=np.array([";
  for (int i = 0; i < 16; i++) py << M.m[i] << ",";
  py << "]).reshape(4,4)\nD=np.loadtxt('" << data << "')\n"
        "S=np.c_[D[:,0:3],np.ones(len(D))]@M\nA=D[:,3:6]@R[:3,:3]\nL=np.linalg.norm(A,axis=1)\n"
        "n=A/np.where(L>0,L,1)[:,None]\nT1=np.c_[n[:,2],0*n[:,0],-n[:,0]]\n"
        "T2=np.c_[-n[:,1]*n[:,0],n[:,0]**2+n[:,2]**2,-n[:,1]*n[:,2]]\n"
        "Dd=D[:,6:7]*T1+D[:,7:8]*T2\nO=np.array([(0,-2),(3**0.5,1),(-3**0.5,1)])[np.arange(len(D))%3]\n"
        "C=S[:,:3]+2*O[:,0:1]*A+O[:,1:2]*L[:,None]*Dd\nfor c in C: print('%.7f %.7f %.7f'%tuple(c))\n";
  std::istringstream out(run_python(py.str()));
  std::remove(data.c_str());
  int i = 0;
  double x, y, z, worst = 0;
  while (out >> x >> y >> z && i < 3 * kSplats) {
    const CVector& c = o.Vertices[i++].Calc;
    worst = std::fmax(worst, std::fmax(std::fabs(c.x - x), std::fmax(std::fabs(c.y - y), std::fabs(c.z - z))));
  }
  EXPECT_EQ(i, 3 * kSplats) << "python3-numpy is needed";
  EXPECT_LT(worst, 1e-5);
  o.Free();
}

}  // namespace
