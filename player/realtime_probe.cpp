// The real-time cube probe: the scene rendered along the six cube axes into
// one secondary surface, each view warped at once into its part of a
// latitude-longitude map in another surface.
//
// The map's x runs over the longitude (x 0.5 looks along -z, 0.75 along +x,
// 0.25 along -x, the seam along +z) and its y over the latitude (y 1 is
// +y). Each face's warp mesh covers its part of the map: the four side
// faces the band y 0.25 to 0.75, the poles y 0.696 to 1 and 0 to 0.304,
// drawn after the sides so that they own the curved borders between them.
// The meshes are grids over those parts, with each vertex's coordinates in
// its face's picture computed from the face's own view.
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/matrix.h"
#include "player/capture_frame.h"
#include "player/captures.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

namespace {

struct MapPart {
  float x0, x1, y0, y1;
};

struct RealtimeFace {
  CVector direction;
  int flipX, flipY;
  MapPart parts[2];  // the face's parts of the map (x1 = x0 for none)
  bool pole;
};

// The side face along +z straddles the seam: its two parts lie at both
// ends of the map.
constexpr RealtimeFace kFaces[6] = {
    {{0, 0, -1}, 0, 0, {{0.375f, 0.625f, 0.25f, 0.75f}, {}}, false},
    {{1, 0, 0}, 0, 0, {{0.625f, 0.875f, 0.25f, 0.75f}, {}}, false},
    {{0, 0, 1}, 0, 0, {{0.875f, 1.0f, 0.25f, 0.75f}, {0.0f, 0.125f, 0.25f, 0.75f}}, false},
    {{-1, 0, 0}, 0, 0, {{0.125f, 0.375f, 0.25f, 0.75f}, {}}, false},
    {{0, 1, 0}, 1, 1, {{0.0f, 1.0f, 0.696f, 1.0f}, {}}, true},
    {{0, -1, 0}, 0, 0, {{0.0f, 1.0f, 0.0f, 0.304f}, {}}, true},
};

constexpr uint32_t kWarpFormat = 0x200087;  // positions, colours, one mapping
constexpr int kSteps = 48;  // grid cells per side of a face's part of the map
constexpr float kPi = 3.14159265358979f;

const char* const shader_hll_quadic_probe =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n\tVECTOR SCALE;\n\tVECTOR MAP;\n"
    "\tVECTOR MAPBASE;\n\tVECTOR DECAL;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\ttPos = (iPos * SCALE) + DECAL;\n"
    "\t\ttPos.w = 1.0;\n\t\toPos = tPos *4 PROJ;\n\t[MAPPING0]\n\t\toTexture0.xy = MAPBASE.xy + iTexture0.xy * MAP.xy;\n"
    "\t[SHADER]\n\t\tOut = sample(0,Tex0);\n\t\tOut.a = 1.0;\n\t[RENDER_STATE]\n\t\tTexture[0] Tex\n"
    "\t\tTextureCoordinate[0] TexCoo0\n[END]\n\n";

CVertexBuffer* vb_rt_probe[6] = {};
CVertexBuffer* vb_shader_rt_probe = nullptr;

// Where a direction lands in the picture of a view along `dir` drawn with
// a 90 degree field: (u, v) in 0..1 inside the picture, top row v 0.
bool face_coordinates(const CVector& dir, const CVector& d, float* u, float* v) {
  CMatrix view;
  view.Id();
  view.View({0, 0, 0}, dir, 0);
  // The view's eye is the origin: as a point, d turns like a direction.
  const CVector q = d * view;
  if (!(q.z > 1e-4f)) return false;
  *u = (q.x / q.z + 1) * 0.5f;
  *v = (q.y / q.z + 1) * 0.5f;
  return true;
}

CVector map_direction(float x, float y) {
  const float theta = (x - 0.5f) * 2 * kPi, phi = (y - 0.5f) * kPi;
  return {std::cos(phi) * std::sin(theta), std::sin(phi), -std::cos(phi) * std::cos(theta)};
}

bool inside(float u, float v) { return u >= 0 && u <= 1 && v >= 0 && v <= 1; }
float clamp01(float a) { return a < 0 ? 0 : (a > 1 ? 1 : a); }

}  // namespace

namespace {

struct WarpMesh {
  std::vector<float> x, y, u, v;
  std::vector<std::array<int, 3>> triangles;
};

// One part of a face's map on a grid: the side faces keep every cell that
// reaches them (the poles cover their overhang); the poles keep only the
// cells wholly on them.
void add_part(WarpMesh& m, const RealtimeFace& f, const MapPart& part) {
  constexpr int side = kSteps + 1;
  const int base = int(m.x.size());
  std::vector<uint8_t> ok(side * side), in(side * side);
  for (int r = 0; r < side; r++)
    for (int c = 0; c < side; c++) {
      const int k = r * side + c;
      const float x = part.x0 + (part.x1 - part.x0) * float(c) / kSteps;
      const float y = part.y0 + (part.y1 - part.y0) * float(r) / kSteps;
      float u = 0, v = 0;
      ok[k] = face_coordinates(f.direction, map_direction(x, y), &u, &v) ? 1 : 0;
      in[k] = ok[k] && inside(u, v);
      m.x.push_back(x);
      m.y.push_back(y);
      m.u.push_back(u);
      m.v.push_back(v);
    }
  for (int r = 0; r < kSteps; r++)
    for (int c = 0; c < kSteps; c++) {
      const int a = r * side + c, b = a + 1, d = a + side, e = d + 1;
      for (const std::array<int, 3>& t : {std::array<int, 3>{a, b, e}, std::array<int, 3>{a, e, d}}) {
        const bool usable = ok[t[0]] && ok[t[1]] && ok[t[2]];
        const bool keep = f.pole ? (in[t[0]] && in[t[1]] && in[t[2]]) : (in[t[0]] || in[t[1]] || in[t[2]]);
        if (usable && keep) m.triangles.push_back({base + t[0], base + t[1], base + t[2]});
      }
    }
}

}  // namespace

CVertexBuffer* ProbeFace(int face) {
  const RealtimeFace& f = kFaces[face >= 0 && face < 6 ? face : 0];
  WarpMesh m;
  for (const MapPart& part : f.parts)
    if (part.x1 > part.x0) add_part(m, f, part);
  const int vertices = int(m.x.size()), triangles = int(m.triangles.size());
  CVertexBuffer* vb = new CVertexBuffer();
  vb->Type = kWarpFormat;
  vb->Init(vertices, 3 * (triangles > 0 ? triangles : 1));
  for (int k = 0; k < vertices; k++) {
    // The table's flips are applied when the face is drawn: the mesh holds
    // the coordinates they turn back into the picture's.
    const float u = clamp01(m.u[k]), v = clamp01(m.v[k]);
    vb->SetVertex(k, m.x[k], m.y[k], 0.9f);
    vb->SetTexCoo(k, f.flipX ? 1 - u : u, f.flipY ? 1 - v : v);
    vb->SetColor(k, 1, 1, 1, 1);
  }
  for (int t = 0; t < triangles; t++) vb->SetIndices(t, m.triangles[t][0], m.triangles[t][1], m.triangles[t][2]);
  if (triangles == 0) vb->SetIndices(0, 0, 0, 0);
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

void InitRealtimeProbe() {
  if (vb_shader_rt_probe) return;
  for (int f = 0; f < 6; f++) vb_rt_probe[f] = ProbeFace(f);
  vb_shader_rt_probe = new CVertexBuffer();
  vb_shader_rt_probe->BasicEffect();
  if (const char* failure = vb_shader_rt_probe->SetVertexProgram(shader_hll_quadic_probe))
    fprintf(stderr, ">> ERROR: probe effect: %s\n", failure);
}

void DrawRealtimeProbeFace(int face, int w, int h, int flipX, int flipY) {
  InitRealtimeProbe();
  CVertexBuffer* e = vb_shader_rt_probe;
  if (!e || !e->Program || face < 0 || face >= 6) return;
  e->setTexture("Tex", Render.StageTexture[0]);
  e->setMatrix("PROJ", Render.Matrix2D);
  e->setVector4("MAP", {flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f, 0, 0});
  e->setVector4("MAPBASE", {flipX ? 1.0f : 0.0f, flipY ? 1.0f : 0.0f, 0, 0});
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_CULL, 0);
  Render.SetVertexBuffer(vb_rt_probe[face]);
  // The 2D drawing's shift: its offset less the viewport's centre.
  const float dx = Render.QuadOffset.x - Render.ViewportMatrix.m[12];
  const float dy = Render.QuadOffset.y - Render.ViewportMatrix.m[13];
  e->setVector4("SCALE", {float(w), float(h), 1, 1});
  e->setVector4("DECAL", {dx, dy, 0, 0});
  Render.SetEffect(e);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetEffect(nullptr);
}

int DrawSecondaryProbe(int surfto, int surf, const CVector& pos, Fonction* fn) {
  const int from = surf - API_FIRST_SECONDARY, to = surfto - API_FIRST_SECONDARY;
  if (from < 0 || from >= API_SECONDARY || to < 0 || to >= API_SECONDARY || from == to) return -1;
  CaptureFrame capture;
  Render.SetParams(PARAM_TARGET, surfto);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
  Render.ClearVideoAndZBuffer();
  for (int face = 0; face < 6; face++) {
    const RealtimeFace& f = kFaces[face];
    capture.Draw(surf, pos, f.direction, float(Render.SecondaryHeight[from] / 2), fn);
    Render.SetParams(PARAM_TARGET, surfto);
    Render.SetParams(PARAM_SECONDARY, 37);
    Render.SetViewport(0, 0, Render.SecondaryWidth[to], Render.SecondaryHeight[to]);
    Render.SetTexture(SecondaryTextureFromSurface(surf));
    DrawRealtimeProbeFace(face, Render.SecondaryWidth[to], Render.SecondaryHeight[to], f.flipX, f.flipY);
  }
  capture.Restore();
  return 0;
}
