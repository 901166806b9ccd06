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

const char* const shader_hll_quadic_probe =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n\tVECTOR SCALE;\n\tVECTOR MAP;\n"
    "\tVECTOR MAPBASE;\n\tVECTOR DECAL;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\ttPos = (iPos * SCALE) + DECAL;\n"
    "\t\ttPos.w = 1.0;\n\t\toPos = tPos *4 PROJ;\n\t[MAPPING0]\n\t\toTexture0.xy = MAPBASE.xy + iTexture0.xy * MAP.xy;\n"
    "\t[SHADER]\n\t\tOut = sample(0,Tex0);\n\t\tOut.a = 1.0;\n\t[RENDER_STATE]\n\t\tTexture[0] Tex\n"
    "\t\tTextureCoordinate[0] TexCoo0\n[END]\n\n";

CVertexBuffer* vb_rt_probe[6] = {};
CVertexBuffer* vb_shader_rt_probe = nullptr;

// Where a direction lands in the picture of a view along `dir`: (u, v) in
// 0..1 inside the picture, top row v 0. `scale` is the projection's
// 2 x focal / height: 1 for a 90 degree field.
bool face_coordinates(const CVector& dir, const CVector& d, float* u, float* v, float scale = 1) {
  CMatrix view;
  view.Id();
  view.View({0, 0, 0}, dir, 0);
  // The view's eye is the origin: as a point, d turns like a direction.
  const CVector q = d * view;
  if (!(q.z > 1e-4f)) return false;
  *u = (q.x / q.z * scale + 1) * 0.5f;
  *v = (q.y / q.z * scale + 1) * 0.5f;
  return true;
}

CVector map_direction(float x, float y) {
  const float theta = (x - 0.5f) * 2 * PI, phi = (y - 0.5f) * PI;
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

namespace {

// One face's warp mesh drawn with the texture bound last: the mesh's unit
// square scaled to the w x h surface, the flips mirroring the picture read.
void composite(CVertexBuffer* e, CVertexBuffer* mesh, int w, int h, int flipX, int flipY) {
  e->setTexture("Tex", Render.StageTexture[0]);
  e->setMatrix("PROJ", Render.Matrix2D);
  e->setVector4("MAP", {flipX ? -1.0f : 1.0f, flipY ? -1.0f : 1.0f, 0, 0});
  e->setVector4("MAPBASE", {flipX ? 1.0f : 0.0f, flipY ? 1.0f : 0.0f, 0, 0});
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_CULL, 0);
  Render.SetVertexBuffer(mesh);
  // The 2D drawing's shift: its offset less the viewport's centre.
  const float dx = Render.QuadOffset.x - Render.ViewportMatrix.m[12];
  const float dy = Render.QuadOffset.y - Render.ViewportMatrix.m[13];
  e->setVector4("SCALE", {float(w), float(h), 1, 1});
  e->setVector4("DECAL", {dx, dy, 0, 0});
  Render.SetEffect(e);
  Render.DrawVertexBuffer();
}

}  // namespace

void DrawRealtimeProbeFace(int face, int w, int h, int flipX, int flipY) {
  InitRealtimeProbe();
  CVertexBuffer* e = vb_shader_rt_probe;
  if (!e || !e->Program || face < 0 || face >= 6) return;
  composite(e, vb_rt_probe[face], w, h, flipX, flipY);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetEffect(nullptr);
}

namespace {

// A probe's views of the scene from pos: view k is drawn into surface surf,
// looking along direction(k) with the focal value focal(height of surf),
// then warp(k, w, h) puts it into its place on surface surfto.
template <typename Direction, typename Focal, typename Warp>
int DrawProbeViews(int surfto, int surf, const CVector& pos, Fonction* fn, int views, Direction direction,
                   Focal focal, Warp warp) {
  const int from = surf - API_FIRST_SECONDARY, to = surfto - API_FIRST_SECONDARY;
  if (from < 0 || from >= API_SECONDARY || to < 0 || to >= API_SECONDARY || from == to) return -1;
  CaptureFrame capture;
  Render.SetParams(PARAM_TARGET, surfto);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
  Render.ClearVideoAndZBuffer();
  for (int k = 0; k < views; k++) {
    capture.Draw(surf, pos, direction(k), focal(Render.SecondaryHeight[from]), fn);
    Render.SetParams(PARAM_TARGET, surfto);
    Render.SetParams(PARAM_SECONDARY, 37);
    Render.SetViewport(0, 0, Render.SecondaryWidth[to], Render.SecondaryHeight[to]);
    Render.SetTexture(SecondaryTextureFromSurface(surf));
    warp(k, Render.SecondaryWidth[to], Render.SecondaryHeight[to]);
  }
  capture.Restore();
  return 0;
}

}  // namespace

int DrawSecondaryProbe(int surfto, int surf, const CVector& pos, Fonction* fn) {
  return DrawProbeViews(
      surfto, surf, pos, fn, 6, [](int face) { return kFaces[face].direction; },
      [](int height) { return float(height / 2); },
      [](int face, int w, int h) { DrawRealtimeProbeFace(face, w, h, kFaces[face].flipX, kFaces[face].flipY); });
}

// The real-time tetrahedral probe: four views from the probe's point, each
// towards the centre of one face of the polar tetrahedron of the four-map
// shadows (corners (0, -1, 0), (-1, 0.5, 0), (0.5, 0.5, +-0.866), centred
// on their mean), warped into that layout's latitude-longitude map: x is
// the longitude from +x towards +z (x 0.25 looks along +z, 0.5 along -x),
// y the latitude (y 1 is +y).
//
// A map pixel takes the view of the face its direction meets. Views 1 and
// 2 look at the centres of faces 2 and 1, so view k is warped into the
// face it looks at, not into face k. The views' field is 140 degrees: the
// faces' corners lie up to 72 degrees from their centres (the south pole
// 69.4 degrees from the side faces'), which a 120 degree field leaves
// outside the pictures for 3.7 % of the directions. Each face's mesh is a
// grid over the map keeping the cells whose centre meets the face, every
// vertex's place in the picture computed from its own direction.
namespace {

constexpr CVector kTetraViews[4] = {
    {-1 / 6.0f, -0.125f, 0.288675f}, {-1 / 6.0f, -0.125f, -0.288675f}, {1 / 3.0f, -0.125f, 0}, {0, 0.375f, 0}};
constexpr int kFaceOfView[4] = {0, 2, 1, 3};
constexpr int kTetraColumns = 192, kTetraRows = 96;

CVertexBuffer* vb_rt_probe4[4] = {};
CVertexBuffer* vb_shader_rt_probe4 = nullptr;

struct FacePlane {
  CVector normal;
  float distance;  // of the plane from the centre
};

std::array<FacePlane, 4> tetra_planes() {
  const CVector centre{0, 0.125f, 0};
  const CVector apex = CVector{0, -1, 0} - centre, b0 = CVector{-1, 0.5f, 0} - centre;
  const CVector b1 = CVector{0.5f, 0.5f, 0.8660254f} - centre, b2 = CVector{0.5f, 0.5f, -0.8660254f} - centre;
  const CVector corners[4][3] = {{apex, b0, b1}, {apex, b1, b2}, {apex, b2, b0}, {b0, b2, b1}};
  std::array<FacePlane, 4> planes;
  for (int f = 0; f < 4; f++) {
    CVector n;
    n.cross(corners[f][1] - corners[f][0], corners[f][2] - corners[f][0]);
    n.Normalise();
    float d = n.dot(corners[f][0]);
    if (d < 0) n = n * -1.0f, d = -d;
    planes[size_t(f)] = {n, d};
  }
  return planes;
}

// The face a direction from the centre meets first.
int tetra_face_of(const std::array<FacePlane, 4>& planes, const CVector& d) {
  int best = 0;
  float nearest = -1e30f;
  for (int f = 0; f < 4; f++) {
    const float reach = planes[size_t(f)].normal.dot(d) / planes[size_t(f)].distance;
    if (reach > nearest) nearest = reach, best = f;
  }
  return best;
}

CVector tetra_map_direction(float x, float y) {
  const float lambda = x * 2 * PI, phi = (y - 0.5f) * PI;
  return {std::cos(phi) * std::cos(lambda), std::sin(phi), std::cos(phi) * std::sin(lambda)};
}

CVector normalised(CVector v) {
  v.Normalise();
  return v;
}

}  // namespace

CVertexBuffer* ProbeFace4(int view) {
  if (view < 0 || view >= 4) view = 0;
  const std::array<FacePlane, 4> planes = tetra_planes();
  const CVector dir = normalised(kTetraViews[view]);
  const int face = kFaceOfView[view];
  const float scale = 2 * TETRA_PROBE_FOCAL;
  constexpr int side = kTetraColumns + 1;
  std::vector<int> index(size_t(side) * (kTetraRows + 1), -1);
  std::vector<float> x, y, u, v;
  std::vector<std::array<int, 3>> triangles;
  auto vertex = [&](int r, int c) {
    int& k = index[size_t(r) * side + c];
    if (k >= 0) return k;
    const float px = float(c) / kTetraColumns, py = float(r) / kTetraRows;
    float tu = 0.5f, tv = 0.5f;
    face_coordinates(dir, tetra_map_direction(px, py), &tu, &tv, scale);
    k = int(x.size());
    x.push_back(px);
    y.push_back(py);
    u.push_back(clamp01(tu));
    v.push_back(clamp01(tv));
    return k;
  };
  for (int r = 0; r < kTetraRows; r++)
    for (int c = 0; c < kTetraColumns; c++) {
      const CVector centre = tetra_map_direction((c + 0.5f) / kTetraColumns, (r + 0.5f) / kTetraRows);
      if (tetra_face_of(planes, centre) != face) continue;
      const int a = vertex(r, c), b = vertex(r, c + 1), d = vertex(r + 1, c), e = vertex(r + 1, c + 1);
      triangles.push_back({a, b, e});
      triangles.push_back({a, e, d});
    }
  const int vertices = int(x.size()), count = int(triangles.size());
  CVertexBuffer* vb = new CVertexBuffer();
  vb->Type = kWarpFormat;
  vb->Init(vertices > 0 ? vertices : 1, 3 * (count > 0 ? count : 1));
  for (int k = 0; k < vertices; k++) {
    vb->SetVertex(k, x[size_t(k)], y[size_t(k)], 0.9f);
    vb->SetTexCoo(k, u[size_t(k)], v[size_t(k)]);
    vb->SetColor(k, 1, 1, 1, 1);
  }
  for (int t = 0; t < count; t++) vb->SetIndices(t, triangles[size_t(t)][0], triangles[size_t(t)][1], triangles[size_t(t)][2]);
  if (count == 0) vb->SetIndices(0, 0, 0, 0);
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

void DrawRealtimeProbeFace4(int face, int w, int h, int flipX, int flipY) {
  if (face < 0 || face >= 4) return;
  if (!vb_shader_rt_probe4) {
    for (int k = 0; k < 4; k++) vb_rt_probe4[k] = ProbeFace4(k);
    vb_shader_rt_probe4 = new CVertexBuffer();
    vb_shader_rt_probe4->BasicEffect();
    if (const char* failure = vb_shader_rt_probe4->SetVertexProgram(shader_hll_quadic_probe))
      fprintf(stderr, ">> ERROR: probe effect: %s\n", failure);
  }
  CVertexBuffer* e = vb_shader_rt_probe4;
  if (!e->Program) return;
  composite(e, vb_rt_probe4[face], w, h, flipX, flipY);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetEffect(nullptr);
}

int DrawSecondaryProbe4(int surfto, int surf, const CVector& pos, Fonction* fn) {
  return DrawProbeViews(
      surfto, surf, pos, fn, 4, [](int view) { return normalised(kTetraViews[view]); },
      [](int height) { return float(height) * TETRA_PROBE_FOCAL; },
      [](int view, int w, int h) { DrawRealtimeProbeFace4(view, w, h, 0, 0); });
}
