// Shadows drawn on Mesa and read back: the planar shadow of a box against
// its silhouette projected from the light and rasterised by shapely over
// the pixel centres (and its darkness against the 0.6 alpha), and the
// stencil shadow volume against Embree rays (an eye ray finds the visible
// point, a second ray tests the light). Pixels on an outline are left out.
// The scene is in clip space (identity matrices): x, y on the surface, z the
// depth, the eye looking along +z. The planar shadow writes its y negated,
// which lands it where the plane is drawn.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/embree_scene.h"
#include "tests/support/support.h"

namespace {

constexpr int kLight = 5;
const CVector kLightAt{0.1f, 0.15f, -0.6f};

class ShadowPixels : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    if (IsSkipped()) return;
    Render.SetLightPoint(kLight, kLightAt, 1, 1, 1, 0, 100);
    Render.SetParams(PARAM_CULL, 0);
    // Shared corners: the volume's silhouette follows the faces' links.
    CObject3D* sides = solids::ToMesh(solids::Box({-0.2f, -0.25f, 0.1f}, {0.15f, 0.2f, 0.35f}));
    box = sides->Regroupe2(SMALLF2);
    box->CalculateNormals(-1);
    box->Calculate();
    solids::Release(sides);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      solids::Release(box);
      Render.SetParams(PARAM_DEPTH, 0);
    }
    BatchTest::TearDown();
  }
  // Pixel (column, row from the top) of a clip-space point.
  static void to_pixel(const CVector& p, double* px, double* py) {
    *px = (p.x + 1) * kApiW / 2;
    *py = (1 - p.y) * kApiH / 2;
  }
  static CVector centre(int col, int row) {
    return {(col + 0.5f) * 2.0f / kApiW - 1.0f, 1.0f - (row + 0.5f) * 2.0f / kApiH, 0};
  }
  void StencilMatchesTheOccludedSet(const std::function<void()>& volume);
  CObject3D* box = nullptr;
};

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

TEST_F(ShadowPixels, PlanarShadowCoversTheBoxSilhouetteProjectedFromTheLight) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  const float plane_z = 0.8f;
  frame(1, 1, 1);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.LightShadowsPlaneFlat(kLight, box, 0, 0, 1, -plane_z);
  const Shot s = shot();

  // Every face of the box projected from the light onto the plane, in pixels.
  const std::string tris = std::string(QOR_BINARY_DIR) + "/planar_shadow.txt";
  {
    std::ofstream out(tris);
    out << kApiW << " " << kApiH << "\n";
    for (int f = 0; f < box->nFaces; f++) {
      const CFace& F = box->Faces[f];
      for (int c : {F.n0, F.n1, F.n2}) {
        const CVector P = box->Vertices[c].Stok;
        const CVector Q = kLightAt + (P - kLightAt) * ((plane_z - kLightAt.z) / (P.z - kLightAt.z));
        double px, py;
        to_pixel(Q, &px, &py);
        out << px << " " << py << " ";
      }
      out << "\n";
    }
  }
  const std::string mask = qor_test::run_output(std::string(Python()) + QOR_SOURCE_DIR "/tests/render/api/shadow_mask.py " + tris);
  std::remove(tris.c_str());
  ASSERT_EQ(mask.size(), size_t(kApiW * kApiH)) << mask;
  int dark = 0, checked = 0;
  for (int row = 0; row < kApiH; row++)
    for (int col = 0; col < kApiW; col++) {
      const char m = mask[size_t(row * kApiW + col)];
      if (m == '?') continue;
      checked++;
      if (m == '1') {
        dark++;
        EXPECT_TRUE(rgb_near(s, col, row, 102, 102, 102)) << "in the shadow";  // 0.6 black over white
      } else {
        EXPECT_TRUE(rgb_near(s, col, row, 255, 255, 255)) << "outside the shadow";
      }
    }
  EXPECT_GT(dark, 20);
  EXPECT_GT(checked, kApiW * kApiH / 2);
}

// The ground (a quad over the whole surface at depth 0.8) and the box drawn
// into the depth buffer through a vertex buffer, the path the silhouette
// volume is drawn by; `volume` then draws into the stencil, which is read
// back and compared with Embree's eye and light rays.
void ShadowPixels::StencilMatchesTheOccludedSet(const std::function<void()>& volume) {
  solids::Soup all;
  all.p = {{-1, -1, 0.8f}, {1, -1, 0.8f}, {1, 1, 0.8f}, {-1, 1, 0.8f}};
  solids::Quad(all, 0, 1, 2, 3);
  const solids::Soup b = solids::Box({-0.2f, -0.25f, 0.1f}, {0.15f, 0.2f, 0.35f});
  const int base = int(all.p.size());
  all.p.insert(all.p.end(), b.p.begin(), b.p.end());
  for (int i : b.idx) all.idx.push_back(base + i);
  CObject3D* scene = solids::ToMesh(all);
  CVertexBuffer vb;
  vb.Type = 3;
  vb.Init(scene->nVertices, 3 * scene->nFaces);
  for (int i = 0; i < scene->nVertices; i++) {
    vb.SetVertex(i, scene->Vertices[i].Calc);
    vb.SetColor(i, 1, 1, 1, 1);
  }
  for (int f = 0; f < scene->nFaces; f++) vb.SetIndices(f, scene->Faces[f].n0, scene->Faces[f].n1, scene->Faces[f].n2);
  vb.UnlockVertices();
  vb.UnlockIndices();

  // A volume leaves its stencil-only mode, its last culling and no depth
  // writes: the scene drawn under them would keep no depth of the box, and
  // the clear would keep the last depths.
  Render.SetParams(PARAM_CULL, 0);
  Render.SetParams(PARAM_TARGET, 21);  // colour and stencil again, as the scene's shadow step ends
  Render.SetParams(PARAM_DEPTH, 1);  // test and write
  frame(0, 0, 0);
  Render.ClearStencilBuffer();
  Render.SetVertexBuffer(&vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_DEPTH, 17);  // test, no write
  volume();
  Render.Flush();
  glFinish();
  std::vector<uint8_t> stencil(size_t(kApiW * kApiH));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kApiW, kApiH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  shot();
  vb.Release();

  // Embree: the scene's visible point per pixel centre, then the light.
  const EmbreeScene rt(scene);
  std::vector<int> want(size_t(kApiW * kApiH), 0);
  for (int row = 0; row < kApiH; row++)
    for (int col = 0; col < kApiW; col++) {
      CVector eye = centre(col, row), far = eye;
      eye.z = -2;
      far.z = 2;
      int face;
      float t;
      if (!rt.Nearest(eye, far, face, t)) continue;
      const CVector hit = eye + (far - eye) * t;
      const CVector lift = hit + (kLightAt - hit) * 1e-3f;  // off the surface it lies on
      want[size_t(row * kApiW + col)] = rt.Occluded(lift, kLightAt) ? 1 : 0;
    }
  int shadowed = 0, checked = 0;
  for (int row = 1; row + 1 < kApiH; row++)
    for (int col = 1; col + 1 < kApiW; col++) {
      const int w = want[size_t(row * kApiW + col)];
      bool edge = false;
      for (int dr = -1; dr <= 1; dr++)
        for (int dc = -1; dc <= 1; dc++) edge = edge || want[size_t((row + dr) * kApiW + col + dc)] != w;
      if (edge) continue;
      checked++;
      shadowed += w;
      // GL rows start at the bottom.
      const int got = stencil[size_t((kApiH - 1 - row) * kApiW + col)] != 0;
      EXPECT_EQ(got, w) << "pixel " << col << ", " << row;
    }
  EXPECT_GT(shadowed, 10);
  EXPECT_GT(checked, kApiW * kApiH / 2);
  if (HasFailure()) {
    for (int row = 0; row < kApiH; row++) {
      std::string line;
      for (int col = 0; col < kApiW; col++)
        line += char('0' + want[size_t(row * kApiW + col)] * 2 + (stencil[size_t((kApiH - 1 - row) * kApiW + col)] != 0));
      printf("%s\n", line.c_str());
    }
  }
  solids::Release(scene);
}

TEST_F(ShadowPixels, StencilVolumeMarksThePixelsTheBoxHidesFromTheLight) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  StencilMatchesTheOccludedSet([&] {
    const int draws = Render.FrameCounters[3];
    Render.DrawShadowVolume(kLight, box);
    EXPECT_EQ(Render.FrameCounters[3], draws + 2);  // the volume, drawn twice
    EXPECT_EQ(Render.ShadowVolumeBuffer.nIndices % 6, 0);
  });
}

TEST_F(ShadowPixels, FaceByFaceVolumeMarksTheSamePixels) {
  // Every face's edge quads, extruded by |length| from the faces turned
  // away from the light (long enough to reach the ground): the quads
  // shared by two such faces cancel, so the count is the silhouette's.
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  CMatrix id;
  id.Id();
  for (float length : {2.0f, -2.0f}) {
    SCOPED_TRACE(length);
    StencilMatchesTheOccludedSet([&] {
      Render.DrawShadowVolumeExotic(kLight, box, id, id, {0, 0, -2}, length);
      int held = 0;  // the eye is outside the shadow: no face holds it
      for (int f = 0; f < box->nFaces; f++) held += box->Faces[f].tag;
      EXPECT_EQ(held, 0);
    });
  }
}

}  // namespace

namespace {

// Two triangles hinged on the edge from (-0.5, 0, 0) to (0.5, 0, 0), the
// light at (0, 0, -1) in front of the first: the hinge is a silhouette edge
// only when the second turns its back to the light. An open border never
// is, and a face seen exactly edge-on from the light counts as lit.
TEST_F(ShadowPixels, SilhouetteEdgesAreHingesBetweenLitAndUnlitFaces) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  Render.SetLightPoint(kLight, {0, 0, -1}, 1, 1, 1, 0, 100);
  struct Case {
    const char* what;
    bool second;
    CVector third;  // the second triangle's own corner
    int edges;
  } cases[] = {
      {"one lit triangle: only open borders", false, {0, 0, 0}, 0},
      {"the second folded behind the first", true, {0, 0.3f, 0.5f}, 1},
      {"the second in the light's plane", true, {0, 0, 0.5f}, 0},
      {"the second flat beside the first", true, {0, -0.5f, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    solids::Soup hinge;
    hinge.p = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, c.third};
    hinge.idx = {0, 1, 2};
    if (c.second) hinge.idx.insert(hinge.idx.end(), {1, 0, 3});
    CObject3D* o = solids::ToMesh(hinge);
    frame(0, 0, 0);
    const int draws = Render.FrameCounters[3];
    Render.ShadowVolumeBuffer.nVertices = -1;
    Render.DrawShadowVolume(kLight, o);
    EXPECT_EQ(o->Faces[0].tag, 1) << "the first triangle faces the light";
    if (c.second) {
      EXPECT_EQ(o->Faces[1].tag, c.edges == 1 ? 0 : 1);
    }
    EXPECT_EQ(Render.FrameCounters[3], draws + (c.edges ? 2 : 0));
    EXPECT_EQ(Render.ShadowVolumeBuffer.nVertices, c.edges ? 4 * c.edges : -1);
    shot();
    solids::Release(o);
  }
}

// 1,600 separate tetrahedra, each lit on some faces: more than 3,333
// silhouette edges in all, past what the buffer and list first hold.
TEST_F(ShadowPixels, VolumesPastTheBuffersFirstSizeStayClosedAndExtrudeFiveTimes) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  solids::Soup s;
  for (int i = 0; i < 1600; i++) {
    const float x = float(i % 40) * 0.05f - 1, y = float(i / 40) * 0.05f - 1;
    const int b = int(s.p.size());
    s.p.insert(s.p.end(), {{x, y, 0.3f}, {x + 0.03f, y, 0.3f}, {x, y + 0.03f, 0.3f}, {x + 0.01f, y + 0.01f, 0.33f}});
    // The engine's winding: normals out of the tetrahedron.
    s.idx.insert(s.idx.end(), {b, b + 1, b + 2, b, b + 3, b + 1, b + 1, b + 3, b + 2, b + 2, b + 3, b});
  }
  CObject3D* o = solids::ToMesh(s);
  frame(0, 0, 0);
  Render.ClearStencilBuffer();
  Render.DrawShadowVolume(kLight, o);
  // Brute force: edges of lit faces whose face across is unlit.
  int edges = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag != 1) continue;
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++)
      for (int g = 0; g < o->nFaces; g++) {
        const CFace& G = o->Faces[g];
        const int d[3] = {G.n0, G.n1, G.n2};
        bool across = false;
        for (int k = 0; k < 3; k++) across = across || (d[k] == c[(e + 1) % 3] && d[(k + 1) % 3] == c[e]);
        if (across) {
          edges += G.tag == 0;
          break;
        }
      }
  }
  ASSERT_GT(edges, 3333);
  const CVertexBuffer& vb = Render.ShadowVolumeBuffer;
  EXPECT_EQ(vb.nVertices, 4 * edges);
  EXPECT_EQ(vb.nIndices, 6 * edges);
  for (int e = 0; e < edges; e++) {
    const CVector pa{vb.Positions[12 * e], vb.Positions[12 * e + 1], vb.Positions[12 * e + 2]};
    const CVector ea{vb.Positions[12 * e + 9], vb.Positions[12 * e + 10], vb.Positions[12 * e + 11]};
    ASSERT_NEAR((ea - (pa + (pa - kLightAt) * 5.0f)).Norme(), 0, 1e-5f) << e;
  }
  shot();
  // With the light inside a closed box no face is lit: nothing is drawn.
  CObject3D* room = solids::ToMesh(solids::Box({-2, -2, -2}, {2, 2, 2}));
  CObject3D* welded = room->Regroupe2(SMALLF2);
  welded->CalculateNormals(-1);
  frame(0, 0, 0);
  const int draws = Render.FrameCounters[3];
  Render.SetLightPoint(kLight, {0, 0, 0}, 1, 1, 1, 0, 100);
  Render.DrawShadowVolume(kLight, welded);
  EXPECT_EQ(Render.FrameCounters[3], draws);
  shot();
  solids::Release(welded);
  solids::Release(room);
  solids::Release(o);
}

}  // namespace
