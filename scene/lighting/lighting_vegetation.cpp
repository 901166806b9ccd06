// Vegetation shadow maps: every tree that casts shadows gets a small byte
// map of its silhouette as the sun sees it, rasterised on the CPU, and a
// texture whose alpha is that coverage; and the point queries that tell
// whether a tree shades a point from the sun.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/matrix.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "render/software/software_renderer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/lighting/lighting_projected.h"
#include "scene/vegetal.h"

namespace {

// Vegetation shadow textures end where the next reserved texture numbers
// (the interface's bitmaps) begin.
constexpr int kShadowTexturesEnd = 1800;
constexpr float kSunReach = 1000.0f;

int vegetal_count(const QOR& s) { return std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS); }

CVegetal* tree(QOR& s, int i) { return i >= 0 && i < vegetal_count(s) ? s.Vegetals[i][0] : nullptr; }

int map_side(int quality, float size, int previous) {
  const bool big = size > 3.0f;
  switch (quality) {
    case -1: return big ? 32 : 16;
    case 0: return big ? 64 : 32;
    case 1: return big ? 128 : 64;
    default: return previous;
  }
}

// The corners of the tree's offset box placed at its position, numbered
// 0 (x min, y max, z max) ... 7 (x min, y min, z min).
void vegetal_box_corners(const CVegetal* v, CVector c[8]) {
  const CVector lo = v->position + v->OffsetMin, hi = v->position + v->OffsetMax;
  c[0] = {lo.x, hi.y, hi.z};
  c[1] = {hi.x, hi.y, hi.z};
  c[2] = {hi.x, lo.y, hi.z};
  c[3] = {lo.x, lo.y, hi.z};
  c[4] = {lo.x, hi.y, lo.z};
  c[5] = {hi.x, hi.y, lo.z};
  c[6] = {hi.x, lo.y, lo.z};
  c[7] = {lo.x, lo.y, lo.z};
}

// Texture base + i from the stored map of vegetal i: its alpha is the map,
// its colour white or the scene's ambient colour.
void upload_shadow_texture(QOR& s, int i, bool white) {
  const int m = s.VegetalShadowSides[i];
  const uint8_t* map = static_cast<const uint8_t*>(s.VegetationShadowMapsTable[i]);
  if (!s.RenderApi || m <= 0 || !map || s.VegetalShadowBase + i >= kShadowTexturesEnd) return;
  auto byte = [](float c) { return uint8_t(std::clamp(std::trunc(c * 255.0f), 0.0f, 255.0f)); };
  const uint8_t rgb[3] = {byte(s.AmbientColor.x), byte(s.AmbientColor.y), byte(s.AmbientColor.z)};
  std::vector<uint8_t> texels(size_t(m) * size_t(m) * 4);
  for (size_t k = 0; k < size_t(m) * size_t(m); k++) {
    for (int c = 0; c < 3; c++) texels[4 * k + size_t(c)] = white ? 255 : rgb[c];
    texels[4 * k + 3] = map[k];
  }
  s.RenderApi->CreateTexture(s.VegetalShadowBase + i, m, m, texels.data(), m, m, 1);
}

// A face whose corners are all vertices of its mesh; others are not drawn.
bool corners_inside(const CFace& f, int vertices) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < vertices && f.n1 < vertices && f.n2 < vertices;
}

constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
const CVector kNormals[6] = {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};

}  // namespace

uint8_t* shadowmapalphatexture(int* width, int* height, const uint8_t* rgba, int w, int h) {
  if (!rgba || w <= 0 || h <= 0) return nullptr;
  uint8_t* a = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h)));
  if (!a) return nullptr;
  for (size_t k = 0; k < size_t(w) * size_t(h); k++) a[k] = rgba[4 * k + 3];
  *width = w;
  *height = h;
  return a;
}

bool qor_lighting::IntersectQuad(QOR&, CVector a, CVector b, CVector q0, CVector q1, CVector q2, CVector q3, CVector n) {
  const float d = dot(n, q0), da = dot(n, a) - d, db = dot(n, b) - d;
  if (da * db >= 0) return false;
  const float t = da / (dot(n, a) - dot(n, b));
  const CVector p = a + (b - a) * t;
  const CVector q[5] = {q0, q1, q2, q3, q0};
  for (int k = 0; k < 4; k++)
    if (dot(n, cross(p - q[k], q[k + 1] - q[k])) < -SMALLF) return false;
  return true;
}

bool qor_lighting::ShadowedByVegetalsGruge(QOR& s, int i, CVector point, float) {
  const CVegetal* v = tree(s, i);
  if (!v || !v->castsShadow()) return false;
  CVector c[8];
  vegetal_box_corners(v, c);
  const CVector from = point - s.SunDirection * kSunReach;
  for (int f = 0; f < 6; f++)
    if (IntersectQuad(s, from, point, c[kFaces[f][0]], c[kFaces[f][1]], c[kFaces[f][2]], c[kFaces[f][3]], kNormals[f]))
      return true;
  return false;
}

bool qor_lighting::ShadowedByVegetals(QOR& s, int i, CVector point, float size) {
  if (!ShadowedByVegetalsGruge(s, i, point, size)) return false;
  const CVegetal* v = tree(s, i);
  const int m = s.VegetalShadowSides[i];
  const uint8_t* map = static_cast<const uint8_t*>(s.VegetationShadowMapsTable[i]);
  if (m <= 0 || !map || !(size > 0)) return false;
  const CVector C = v->position + CVector{0, (v->OffsetMin.y + v->OffsetMax.y) * 0.5f, 0};
  const CVector S = s.SunDirection;
  const CVector from = point - S * kSunReach;
  const float den = dot(point - from, S);
  if (den == 0) return false;
  const float t = dot(C - from, S) / den;
  if (!(t > 0 && t < 1)) return false;
  const CVector X = from + (point - from) * t - C;
  CVector rowAxis, columnAxis;
  rowAxis.Base(S, 1);
  columnAxis.Base(S, 0);
  const int row = int((dot(X, rowAxis) / (2 * size) + 0.5f) * float(m));
  const int column = int((dot(X, columnAxis) / (2 * size) + 0.5f) * float(m));
  if (row < 0 || row >= m || column < 0 || column >= m) return false;
  return map[size_t(row) * size_t(m) + size_t(column)] > 128;
}

namespace {

// Rasterisers that the maps of one build reuse: a job takes one for its
// map and gives it back, so a build makes as many as run at once and
// their pixels are faulted in once, not once per tree.
class ScratchRasterisers {
 public:
  std::unique_ptr<CSoftwareRenderer> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<CSoftwareRenderer>();
    std::unique_ptr<CSoftwareRenderer> r = std::move(free_.back());
    free_.pop_back();
    return r;
  }
  void give(std::unique_ptr<CSoftwareRenderer> r) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(r));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<CSoftwareRenderer>> free_;
};

// The map of vegetal i drawn on r, which is set up for it: a width x height
// surface, cleared, drawing always.
uint8_t* bake_map(QOR& s, int i, int width, int height, const uint8_t* alpha, int aw, int ah, CSoftwareRenderer& r) {
  CVegetal* v = tree(s, i);
  if (!v || width <= 0 || height <= 0) return nullptr;
  const int c = std::min(v->levelCount(), VEGETAL_LEVELS - 1);
  if (c < 0) return nullptr;
  // Every byte is written by the read-back below.
  uint8_t* map = static_cast<uint8_t*>(malloc(size_t(width) * size_t(height)));
  if (!map) return nullptr;
  if (r.width != width || r.height != height || !r.surfaces[0]) {
    r.Free();
    r.SetScreen(width, height);
    r.AddSurface();
  }
  r.SetRenderTarget(0);
  if (!r.target) {
    free(map);
    return nullptr;
  }
  r.Clear(0, 100.0f);
  r.SetParams(SOFT_PARAM_DEPTH, SOFT_DEPTH_ALWAYS);
  static const std::vector<uint8_t> opaque(16 * 16, 255);
  const int lastTexture = v->textures[c];
  auto bind = [&](const uint8_t* texels, int w, int h) {
    r.texture = texels;
    r.tex_w = texels ? w : 0;
    r.tex_h = texels ? h : 0;
  };
  if (s.Settings.precalcMode != 0) {
    // Seen from the sun in the frame the map is read in: screen x along
    // the sun's first base axis, y along its second (the query's column and
    // row, and the receivers' texture u and v), depth along the sun.
    CVector ax, ay, az = s.SunDirection;
    ax.Base(s.SunDirection, 0);
    ay.Base(s.SunDirection, 1);
    az.Normalise();
    // The sun-view positions of every level's vertices go to a buffer of
    // this map's own, not into the meshes: trees that share meshes are
    // baked side by side.
    size_t first[VEGETAL_LEVELS] = {}, count = 0;
    for (int l = 0; l <= c; l++)
      if (const CObject3D* m = v->meshes[l]) count += size_t(std::max(m->nVertices, 0));
    std::vector<CVector> seen;
    seen.reserve(count);
    CVector lo{1e7f, 1e7f, 1e7f}, hi{-1e7f, -1e7f, -1e7f};
    for (int l = 0; l <= c; l++) {
      first[l] = seen.size();
      if (CObject3D* m = v->meshes[l])
        for (int k = 0; k < m->nVertices; k++) {
          const CVector& p = m->Vertices[k].Stok;
          const CVector x{dot(p, ax), dot(p, ay), dot(p, az)};
          seen.push_back(x);
          lo = {std::min(lo.x, x.x), std::min(lo.y, x.y), std::min(lo.z, x.z)};
          hi = {std::max(hi.x, x.x), std::max(hi.y, x.y), std::max(hi.z, x.z)};
        }
    }
    const CVector ext{std::max(hi.x - lo.x, 1e-6f), std::max(hi.y - lo.y, 1e-6f), std::max(hi.z - lo.z, 1e-6f)};
    auto screen = [&](const CVector& p, int offset) {
      return CVector{(p.x - lo.x) * float(width) / ext.x - float(offset), (p.y - lo.y) * float(height) / ext.y,
                     (p.z - lo.z) / ext.z + 1};
    };
    int offset = 0;
    for (int l = 0; l <= c; l++) {
      CObject3D* m = v->meshes[l];
      if (!m) continue;
      const CVector* calc = seen.data() + first[l];
      if (v->textures[l] == lastTexture) bind(alpha, aw, ah);
      else bind(opaque.data(), 16, 16);
      if (l == 0 && m->nVertices > 0) {
        float best = 0;
        int at = -1;
        for (int k = 0; k < m->nVertices; k++) {
          const float y = screen(calc[k], 0).y;
          if (y > best) best = y, at = k;
        }
        offset = at >= 0 ? int(screen(calc[at], 0).x) - width / 2 : 0;
      }
      for (int f = 0; f < m->nFaces; f++) {
        const CFace& F = m->Faces[f];
        if (!corners_inside(F, m->nVertices)) continue;
        r.PrimitiveFlatMapping(screen(calc[F.n0], offset), screen(calc[F.n1], offset),
                               screen(calc[F.n2], offset), m->Vertices[F.n0].Map,
                               m->Vertices[F.n1].Map, m->Vertices[F.n2].Map, -1);
      }
    }
  } else if (CObject3D* m = v->meshes[c]) {
    CVector lo{1e7f, 1e7f, 1e7f}, hi{-1e7f, -1e7f, -1e7f};
    for (int k = 0; k < m->nVertices; k++) {
      const CVector& p = m->Vertices[k].Stok;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const CVector ext{std::max(hi.x - lo.x, 1e-6f), std::max(hi.y - lo.y, 1e-6f), std::max(hi.z - lo.z, 1e-6f)};
    auto top = [&](const CVector& p) {
      return CVector{(p.x - lo.x) * float(width) / ext.x, (p.z - lo.z) * float(height) / ext.z,
                     (p.y - lo.y) / ext.y + 1};
    };
    bind(alpha, aw, ah);
    for (int f = 0; f < m->nFaces; f++) {
      const CFace& F = m->Faces[f];
      if (!corners_inside(F, m->nVertices)) continue;
      r.PrimitiveFlatMapping(top(m->Vertices[F.n0].Stok), top(m->Vertices[F.n1].Stok), top(m->Vertices[F.n2].Stok),
                             m->Vertices[F.n0].Map, m->Vertices[F.n1].Map, m->Vertices[F.n2].Map, -1);
    }
  }
  // The low byte of each value, row by row.
  for (size_t k = 0; k < size_t(width) * size_t(height); k++) map[k] = uint8_t(r.target[k].value & 255);
  return map;
}

}  // namespace

uint8_t* qor_lighting::PrecalcShadowMapVegetal(QOR& s, int i, int width, int height, const uint8_t* alpha, int aw, int ah) {
  CSoftwareRenderer r;
  return bake_map(s, i, width, height, alpha, aw, ah, r);
}

void qor_lighting::ShadowMapsVegetalsInit(QOR& s) {
  const int high = s.HighPrecision;
  s.SetLowPrecision();
  ShadowMapsVegetalsBuild(s);
  if (high) s.SetHighPrecision();
}

void qor_lighting::ShadowMapsVegetalsBuild(QOR& s) {
  const int n = vegetal_count(s);
  if (n == 0) return;
  for (int i = 0; i < n; i++)
    if (s.Vegetals[i][0] && !s.Vegetals[i][0]->BoxReady) BoxVegetal(s, s.Vegetals[i][0]);
  // The trees that get a map, their sides and leaf alpha images, in order.
  struct Bake {
    int i, side;
    uint8_t* alpha;
    int aw, ah;
    uint8_t* map;
  };
  std::vector<Bake> bakes;
  int side = 64;
  for (int i = 0; i < n; i++) {
    CVegetal* v = s.Vegetals[i][0];
    if (!v || !v->castsShadow()) continue;
    // The leaf texture is that of the last level; a level count past the
    // ten levels or a texture number past the reserved range gives no map.
    const int levels = v->levelCount();
    if (levels < 0 || levels >= VEGETAL_LEVELS || s.VegetalShadowBase + i >= kShadowTexturesEnd) continue;
    side = map_side(s.VegetalShadowQuality, v->length, side);
    const int slot = v->textures[levels];
    Bake b{i, side, nullptr, 0, 0, nullptr};
    if (slot >= 0 && slot < QOR_TEXTURE_SLOTS && s.Textures[slot].pixels)
      b.alpha = shadowmapalphatexture(&b.aw, &b.ah, s.Textures[slot].pixels, s.Textures[slot].width, s.Textures[slot].height);
    bakes.push_back(b);
  }
  // Each map has a rasteriser and buffers of its own while it is drawn and
  // only reads the tree, its meshes and the leaf image, so the maps are
  // baked side by side.
  // A job bakes a few trees in a row: a tree alone takes tens of
  // microseconds, about what handing a job to the pool costs.
  {
    ScratchRasterisers scratch;
    qor::JobGroup jobs(s.VegetalShadowJobs);
    const size_t per = std::max<size_t>(1, bakes.size() / (4 * size_t(qor::job_workers())));
    for (size_t from = 0; from < bakes.size(); from += per) {
      const size_t to = std::min(bakes.size(), from + per);
      jobs.run([&s, &bakes, &scratch, from, to] {
        std::unique_ptr<CSoftwareRenderer> r = scratch.take();
        for (size_t k = from; k < to; k++) {
          Bake& b = bakes[k];
          b.map = bake_map(s, b.i, b.side, b.side, b.alpha, b.aw, b.ah, *r);
        }
        scratch.give(std::move(r));
        return 0;
      });
    }
    jobs.wait();
  }
  for (Bake& b : bakes) {
    free(b.alpha);
    const int i = b.i, m = b.side;
    uint8_t* map = b.map;
    if (!map) continue;
    free(s.VegetationShadowMapsTable[i]);
    s.VegetationShadowMapsTable[i] = map;
    s.VegetalShadowSides[i] = int16_t(m);
    s.NoteObjectSlot(i);
    upload_shadow_texture(s, i, s.BumpLitTextures != 0);
  }
  BuildVegetalReceivers(s);
}

namespace {

// Projects every shadow-casting tree's texture onto the receiver from the
// sun into its buffer of the given room; the vertices written.
int ProjectTrees(QOR& s, C3DAPI& api, CVertexBuffer* vb, CObject3D* mesh, int vertices, int indices) {
  CCollisionMesh collision;
  collision.Init2(mesh, 0, 0, 9);
  CMatrix id;
  id.Id();
  collision.OwnerMatrix(id);
  vb->Type = 0x2100C7;
  vb->Init(vertices, indices);
  vb->nVertices = vb->nIndices = 0;
  api.ProjectionTarget = vb;
  bool first = true;
  const bool sunView = s.Settings.precalcMode != 0;
  for (int n = 0; n < vegetal_count(s); n++) {
    const CVegetal* v = s.Vegetals[n][0];
    if (!v || !v->castsShadow() || !s.VegetalShadowSides[n]) continue;
    CVector P = v->position;
    if (!sunView) P.y += (v->OffsetMin.y + v->OffsetMax.y) * 0.5f;
    api.SetParams(PARAM_CULL, 5);
    api.SetParams(PARAM_BLEND, 1);
    api.SetTexture(s.VegetalShadowBase + n);
    const int K = api.LightCount;
    api.SetLightPoint(K, P - s.SunDirection * 100.0f, 1, 1, 1, 0, 50);
    if (sunView) {
      const float dx = v->BoxMax.x - v->BoxMin.x, dz = v->BoxMax.z - v->BoxMin.z;
      api.LightProjectTextureMesh(K, P, (v->BoxMax.y - v->BoxMin.y) * 0.5f, 0.4f * std::sqrt(dx * dx + dz * dz),
                                  &collision, 1, first ? 7 : 6);
    } else {
      api.LightProjectTextureMesh(K, P, 3.0f, 3.0f, &collision, 1, first ? 3 : 2);
    }
    api.LightCount = K;
    first = false;
  }
  collision.ortho.Free();
  return vb->nVertices;
}

}  // namespace

// The shadow receivers: every exterior world object gets the parts of its
// surface that the trees' shadow textures fall on.
void BuildVegetalReceivers(QOR& s) {
  // Light projection is a facility of the process's render API: the scene
  // builds its receivers only when it draws through that API.
  if (s.RenderApi != &Render) return;
  C3DAPI& api = Render;
  api.SetAmbient(s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
  api.SetParams(PARAM_LIGHT_GEOMETRY, 66);
  constexpr int kPool = 30000;
  auto work = std::make_unique<CGenerator>(kPool, kPool);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int w = 0; w < n; w++) {
    CObject3D* W = s.WorldObjects[w];
    if (!W || W->Status != VOLUME_EXTERIOR || strcmp(W->Name, "UNDERWATER") == 0) continue;
    CObject3D* inv = W->Inverse2();
    if (!inv) continue;
    for (int f = 0; f < inv->nFaces; f++) inv->Faces[f].tag = inv->Faces[f].flag ? 1 : 0;
    CObject3D* ground = inv->DuplicateSelected2(0);
    FreeMesh(inv);
    if (!ground) continue;
    ground->Coo = W->Coo, ground->Rot = W->Rot;
    CObject3D* mesh = GatherReceiver(work, ground, kPool);
    if (!mesh) continue;
    // The room grows until the receiver's shadows fit.
    ProjectGrown(s.WorldTreeShadowVB[w], 12000, 27000, [&](CVertexBuffer* vb, int vertices, int indices) {
      return ProjectTrees(s, api, vb, mesh, vertices, indices);
    });
    FreeMesh(mesh);
  }
  api.ProjectionTarget = &api.ProjectionBuffer;
}

void qor_lighting::SetDynamicShadowsForVegetals(QOR& s, bool (*context)(CVertexBuffer*, int, int, int)) {
  if (!context) {
    s.DynamicVegetalShadows = 0;
    return;
  }
  if (!s.VegetalShadowContext) s.VegetalShadowContext = new CContextEffectParameters;
  s.DynamicVegetalShadows = 1;
  s.VegetalShadowContext->reset();
  s.VegetalShadowContext->setContextFunction(context);
}

static void draw_receivers(QOR& s, bool reverse) {
  const int count = vegetal_count(s);
  if (count == 0 || !s.RenderApi) return;
  C3DAPIBASE& api = *s.RenderApi;
  CMatrix lift;
  lift.Id();
  lift.Translation(s.SunDirection.x * -0.05f, s.SunDirection.y * -0.05f, s.SunDirection.z * -0.05f);
  api.LoadWorldMatrix(lift);
  for (const auto& [kind, value] : {std::pair{PARAM_DEPTH, 1}, {PARAM_DEPTH, 17}, {PARAM_CULL, 5}, {PARAM_BLEND, 0},
                                    {PARAM_ALPHA_TEST, 264}, {PARAM_ALPHA_TEST, 128}, {PARAM_ALPHA_TEST, 257}})
    api.SetParams(kind, value);
  // With bump-lit textures the receivers take the bump-lit texture set.
  if (s.BumpLitTextures) api.SetTextureTranslate(TEX_BUMP_LIT);
  api.SetParams(PARAM_DEPTH_BIAS, 8);
  CVertexBuffer* effect = SceneEffect(&s, EFFECT_SCRIPT_SHADOWVEGETALS);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int k = 0; k < n; k++) {
    const int i = reverse ? n - 1 - k : k;
    if (!s.WorldTreeShadowVB[i] || !s.VisibilityMark[i]) continue;
    const bool own = s.DynamicVegetalShadows && effect;
    if (own) {
      api.SetEffectContext(s.VegetalShadowContext);
      api.SetEffect(effect);
      effect->setMatrixViewProj("VIEWPROJ");
      effect->setMatrixWorld("WORLD");
    }
    api.SetVertexBuffer(s.WorldTreeShadowVB[i]);
    api.DrawVertexBuffer();
    if (own) {
      api.SetEffect(nullptr);
      api.SetEffectContext(nullptr);
    }
  }
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetParams(PARAM_ALPHA_TEST, 265);
  api.SetTextureTranslate(0);
}

void qor_lighting::DrawShadowMaps(QOR& s) { draw_receivers(s, false); }
void qor_lighting::DrawShadowMapsDec(QOR& s) { draw_receivers(s, true); }

void qor_lighting::ShadowMapsVegetalsKill(QOR& s) {
  const int n = vegetal_count(s);
  if (n == 0) return;
  for (int i = 0; i < n; i++) {
    free(s.VegetationShadowMapsTable[i]);
    s.VegetationShadowMapsTable[i] = nullptr;
    if (s.VegetalShadowSides[i] && s.RenderApi && s.VegetalShadowBase + i < kShadowTexturesEnd)
      s.RenderApi->FreeTexture(s.VegetalShadowBase + i);
    s.VegetalShadowSides[i] = 0;
  }
  for (CVertexBuffer*& vb : s.WorldTreeShadowVB) {
    if (!vb) continue;
    vb->Release();
    delete vb;
    vb = nullptr;
  }
}

void qor_lighting::ShadowMapsVegetalsReload(QOR& s) {
  const int n = vegetal_count(s);
  if (n == 0) {
    // Without vegetation only the precision pair the scene chose is put back.
    if (s.HighPrecision) s.SetHighPrecision();
    else s.SetLowPrecision();
    return;
  }
  for (int b = 0; b < QOR_TEXTURE_SLOTS; b++) {
    const InfoTexture& t = s.BumpTextures[b];
    if (t.used) s.GenerateFakeBumpTexture(b, t.pixels, t.width, t.height);
  }
  // The shadow textures again from the maps the set-up stored, at their
  // stored sides.
  for (int i = 0; i < n; i++) {
    const CVegetal* v = s.Vegetals[i][0];
    if (v && v->castsShadow()) upload_shadow_texture(s, i, s.BumpMappingEnabled != 0);
  }
}

bool VegetationLighted(QOR& s, const CVector& point) {
  const int n = vegetal_count(s);
  for (int i = 0; i < n; i++)
    if (qor_lighting::ShadowedByVegetalsGruge(s, i, point, 3.0f) && qor_lighting::ShadowedByVegetals(s, i, point, 3.0f)) return false;
  return true;
}
