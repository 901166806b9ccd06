// The lightmaps of a world object. Its faces are grouped into flat
// patches; each patch gets a block of eight lightmaps: seven colour maps,
// one for each on/off combination of the object's first three light slots,
// and one map of the incoming light's direction in the patch's frame.
// The maps are computed at full size and stored at half or quarter size
// for small patches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/maths.h"
#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/lighting/lighting_maps.h"
#include "scene/vegetal.h"

namespace {

constexpr int kSlots = 6;
constexpr int kSlotsMax = kSlots;
constexpr float kFadeStart = 0.7f;
constexpr float kTiny = 1.1754944e-38f;

bool name_has(const char* name, const char* part) { return strstr(name, part) != nullptr; }

constexpr float kSamples = 1020.0f;  // four samples of 255: a texel wholly lit
constexpr int kEmissiveAnimation = 2;

// Per light slot m, 2s x 2s samples of the patch: 255 where the slot's
// light tree (the sun's for -666) lights the point, 0 in its shadow; a
// light without a tree lights everything, an empty slot nothing.
std::vector<uint8_t> ShadowGrids(const QOR& s, const CObject3D* o, const CVector* F, const CMatrix& M, int side,
                                 int used, int slot) {
  const size_t fine = 2 * size_t(side);
  std::vector<uint8_t> grids(size_t(kSlotsMax) * fine * fine, 0);
  const CVector O = F[0], U = F[1] - F[0], V = F[2] - F[0];
  for (int m = 0; m < used; m++) {
    const int q = o->Params[LIGHT_BLOCK_LIGHTS + m];
    const bool light = q >= 0 && q < std::min(s.nbLights, QOR_MAX_LIGHTS);
    if (!light && q != LIGHT_SUN) continue;
    const CBSPLight* tree = qor_lighting::LightTreeFor(s, slot, q);
    uint8_t* g = grids.data() + size_t(m) * fine * fine;
    for (size_t j = 0; j < fine; j++)
      for (size_t i = 0; i < fine; i++) {
        const CVector Pw = (O + U * (float(i) / float(fine)) + V * (float(j) / float(fine))) * M;
        g[j * fine + i] = !tree || tree->Lighted(Pw) ? 255 : 0;
      }
  }
  return grids;
}

bool emissive_slot(const QOR& s, int t) {
  return t >= 0 && t < QOR_TEXTURE_SLOTS && s.Textures[t].used && s.Textures[t].animation == kEmissiveAnimation &&
         s.Textures[t].pixels && s.Textures[t].width > 0 && s.Textures[t].height > 0;
}

// The world objects with a face textured from an emissive slot.
std::vector<const CObject3D*> EmissiveObjects(const QOR& s) {
  std::vector<const CObject3D*> out;
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    for (int f = 0; f < o->nFaces; f++)
      if (emissive_slot(s, o->Faces[f].nT)) {
        out.push_back(o);
        break;
      }
  }
  return out;
}

}  // namespace

int modulo(int a, int b) {
  if (b <= 0) return 0;
  const int r = a % b;
  return r < 0 ? r + b : r;
}

bool EmitanceColour(const QOR& s, const CObject3D* o, const CVector& p, float rgb[3]) {
  MeshHit hit;
  if (!o->IntersectObjet(p, o->Coo - s.SunDirection * 100.0f, p, hit)) return false;
  bool found = false;
  // The hit point in each emissive face's texture; the last face decides.
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!emissive_slot(s, F.nT)) continue;
    const CVector a = o->Vertices[F.n0].Calc, e1 = o->Vertices[F.n1].Calc - a, e2 = o->Vertices[F.n2].Calc - a;
    CVector n;
    n.cross(e1, e2);
    CMatrix B;
    B.Id();
    B.Base(e1, e2, n);
    CMatrix Bi;
    Bi.Inverse3x3(B);
    const CVector w = Rotated(hit.point - a, Bi);
    const CVector2 t0 = o->Vertices[F.n0].Map, t1 = o->Vertices[F.n1].Map, t2 = o->Vertices[F.n2].Map;
    const float u = t0.x + w.x * (t1.x - t0.x) + w.y * (t2.x - t0.x);
    const float v = t0.y + w.x * (t1.y - t0.y) + w.y * (t2.y - t0.y);
    const InfoTexture& T = s.Textures[F.nT];
    if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > 1e6f || std::fabs(v) > 1e6f) continue;
    const int i = modulo(int(u * float(T.width)), T.width), j = modulo(int(v * float(T.height)), T.height);
    const uint8_t* px = T.pixels + 4 * (size_t(j) * size_t(T.width) + size_t(i));
    for (int c = 0; c < 3; c++) rgb[c] = float(px[c]) / 255.0f;
    found = true;
  }
  return found;
}

namespace {

}  // namespace

int LightmapSizeCode(const CVector* F) {
  const CVector U = F[1] - F[0], V = F[2] - F[0];
  const float uu = dot(U, U), vv = dot(V, V);
  const float area = std::sqrt(uu * vv);
  if (area >= 36.0f) return 4;
  if (area >= 6.25f) return 2;
  return 1;
}

void ComputePatchMaps(const QOR& s, const CObject3D* o, const CVector* F, PatchMaps& maps, int slot) {
  const int side = maps.side;
  CMatrix M;
  M.Id();
  M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  M.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  const CVector O = F[0], U = F[1] - F[0], V = F[2] - F[0];
  CVector Nw = Rotated(F[3], M);
  if (o->Status != VOLUME_EMPTY) Nw = Nw * -1.0f;
  const float lu = U.Norme(), lv = V.Norme();
  const float sigma = F[4].x * F[5].y - F[4].y * F[5].x > 0 ? 1.0f : -1.0f;
  auto tU = [&](const CVector& X) { return lu > 0 ? sigma * dot(X, U) / lu : 0.0f; };
  auto tV = [&](const CVector& X) { return lv > 0 ? dot(X, V) / lv : 0.0f; };
  const CVector D = s.SunDirection;
  CVector Lsun = D * -1.0f;
  Lsun.Normalise();
  const bool underwater = name_has(o->Name, "UNDERWATER");
  const bool exterior = o->Status == VOLUME_EXTERIOR;
  float base[3];
  if (exterior && underwater) base[0] = base[1] = base[2] = 0;
  else if (exterior) base[0] = s.AmbientColor.x, base[1] = s.AmbientColor.y, base[2] = s.AmbientColor.z;
  else base[0] = s.InteriorColor.x, base[1] = s.InteriorColor.y, base[2] = s.InteriorColor.z;
  float sun[3];
  if (underwater) sun[0] = s.UnderwaterColor.r, sun[1] = s.UnderwaterColor.g, sun[2] = s.UnderwaterColor.b;
  else sun[0] = s.DaylightColor.x, sun[1] = s.DaylightColor.y, sun[2] = s.DaylightColor.z;
  const bool single = s.Settings.lightmapMode != 0;
  const int used = single ? 1 : kSlots;
  const float R = s.LightReach, K = s.LightScale;
  const float sunFacing = -dot(D, Nw);
  const float den = side > 1 ? float(side - 1) : 1.0f;
  // The shadow-baking variant: each slot's light trees sampled on a grid
  // twice as fine as the map, four samples per texel.
  const bool baking = s.ShadowBaking != 0;
  std::vector<uint8_t> grids;
  std::vector<const CObject3D*> emissive;
  if (baking) {
    if (underwater) base[0] = base[1] = base[2] = 0;
    else if (o->Status == VOLUME_EMPTY) base[0] = s.InteriorColor.x, base[1] = s.InteriorColor.y, base[2] = s.InteriorColor.z;
    else base[0] = s.AmbientColor.x, base[1] = s.AmbientColor.y, base[2] = s.AmbientColor.z;
    grids = ShadowGrids(s, o, F, M, side, used, slot);
    emissive = EmissiveObjects(s);
  }
  const size_t fine = 2 * size_t(side);
  auto lit = [&](int m, int l, int k) {
    const uint8_t* g = grids.data() + size_t(m) * fine * fine;
    const size_t i = 2 * size_t(l), j = 2 * size_t(k);
    return float(g[j * fine + i] + g[j * fine + i + 1] + g[(j + 1) * fine + i] + g[(j + 1) * fine + i + 1]) * 255.0f;
  };
  for (int k = 0; k < side; k++)
    for (int l = 0; l < side; l++) {
      const CVector P = O + U * (float(l) / den) + V * (float(k) / den);
      const CVector Pw = P * M;
      CVector d{0, 0, 1};
      float colour[kSlots][3] = {};
      for (int m = 0; m < used; m++) {
        const int q = o->Params[LIGHT_BLOCK_LIGHTS + m];
        if (q >= 0 && q < std::min(s.nbLights, QOR_MAX_LIGHTS)) {
          const LightRecord& light = s.Lights[q];
          const CVector delta = light.Position - Pw;
          const float d2 = dot(delta, delta);
          const float dist = d2 < kTiny ? 0.0f : std::sqrt(d2);
          const CVector Ld = dist > 0 ? delta * (1.0f / dist) : CVector{0, 0, 0};
          const float lambda = dot(Ld, Nw);
          float f = 0;
          if (dist <= light.Range && lambda > 0) f = 1.0f / (light.Attenuation * dist * K);
          if (dist > kFadeStart * R) f = dist >= R ? 0.0f : f * (1.0f - std::sqrt((dist - kFadeStart * R) / (0.3f * R)));
          const float S = baking ? lit(m, l, k) : 0.0f;
          for (int c = 0; c < 3; c++)
            colour[m][c] = baking ? light.Color[c] * std::max(lambda, 0.0f) * f * S / kSamples
                                  : light.Color[c] * f * lambda;
          CVector t{tU(Ld), tV(Ld), lambda};
          const float tl = std::sqrt(t.NormeCarree());  // Norme, inlined: once per texel and light
          if (tl > 0) {
            t = t * (1.0f / tl);
            if (t.z >= 0) d = d + (baking ? (dist > 0 ? t * (S / (204.0f * dist)) : CVector{0, 0, 0}) : t);
          }
        } else if (q == LIGHT_SUN && baking) {
          const float S = lit(m, l, k) / kSamples;
          const float w = dot(D, Nw) <= 0 ? sunFacing : 0.0f;
          for (int c = 0; c < 3; c++) colour[m][c] = sun[c] * w * S;
          if (dot(D, Nw) <= 0) d = d + CVector{tU(Lsun), tV(Lsun), w} * S;
          // An emissive surface the sun's ray crosses gives its own colour.
          for (const CObject3D* e : emissive) EmitanceColour(s, e, Pw, colour[m]);
        } else if (q == LIGHT_SUN) {
          for (int c = 0; c < 3; c++) colour[m][c] = sun[c] * sunFacing;
          d = d + CVector{tU(Lsun), tV(Lsun), sunFacing};
        }
      }
      const size_t at = 4 * (size_t(k) * size_t(side) + size_t(l));
      for (int u = 1; u <= 7; u++) {
        uint8_t* px = maps.colour[u - 1].data() + at;
        for (int c = 0; c < 3; c++) {
          float v = base[c];
          if (u & 1) v += colour[0][c];
          if (!single) {
            if (u & 2) v += colour[1][c];
            if (u & 4) v += colour[2][c];
            v += colour[3][c] + colour[4][c] + colour[5][c];
          }
          px[c] = unit_to_byte(v);
        }
        px[3] = 255;
      }
      const float dl = std::sqrt(d.NormeCarree());
      const CVector e = dl > 0 ? d * (1.0f / dl) : CVector{0, 0, 1};
      uint8_t* px = maps.direction.data() + at;
      px[0] = uint8_t(int(128.0f - 127.0f * e.x));
      px[1] = uint8_t(int(128.0f - 127.0f * e.y));
      px[2] = uint8_t(int(128.0f + 127.0f * e.z));
      px[3] = 128;
    }
}

void ShrinkMap(const uint8_t* src, int side, int code, uint8_t* dst) {
  const int step = 4 / code, out = side * code / 4;
  for (int j = 0; j < out; j++)
    for (int i = 0; i < out; i++)
      memcpy(dst + 4 * (size_t(j) * size_t(out) + size_t(i)),
             src + 4 * (size_t(j * step) * size_t(side) + size_t(i * step)), 4);
}

void TagPatchVertices(CObject3D* o, int patch) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == patch) o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
}

void WritePatchCoordinates(CObject3D* o, int patch, int code, int block) {
  const int B = code * SIZE_LIGHTMAPS / 4;
  const float scale = B > 0 ? float(B - 1) / float(B) : 0.0f, shift = B > 0 ? 0.5f / float(B) : 0.0f;
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    if (x.tag != 1) continue;
    x.Map2 = {x.Map2.x * scale + shift, x.Map2.y * scale + shift};
    x.Mass = float(code);
  }
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag != patch) continue;
    f.nL = block;
    f.nLV = block + 1;
  }
}

int LargestPatch(const CObject3D* o) {
  int p = 0;
  for (int i = 0; i < o->nFaces; i++) p = std::max(p, o->Faces[i].tag);
  return p;
}

void qor_lighting::BoxVegetal(QOR&, CVegetal* v) {
  if (!v) return;
  CVector lo{1.0e7f, 1.0e7f, 1.0e7f}, hi{-1.0e7f, -1.0e7f, -1.0e7f};
  for (int l = 0; l <= v->levelCount() && l < VEGETAL_LEVELS; l++) {
    const CObject3D* m = v->meshes[l];
    if (!m) continue;
    for (int i = 0; i < m->nVertices; i++) {
      const CVector p = m->Vertices[i].Stok * 1.5f + v->position;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  v->BoxMin = lo;
  v->BoxMax = hi;
  v->Centre = (lo + hi) * 0.5f;
  v->BoxReady = 1;
}

// The table is made by the first reader, not by the lightmap builder: no
// lightmap pass reads it, and its eight shuffles of 128 x 128 entries
// (33 million calls of rand()) were most of a small lit load.
const int32_t* qor_lighting::RandomShadows(QOR& s) {
  if (s.RandomShadowTable) return s.RandomShadowTable;
  constexpr int N = 128;
  int32_t* t = new int32_t[N * N];
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) t[j * N + i] = (rand() % 1000 >= 381 || (j + i) % 2 == 1) ? 700 : 0;
  for (int pass = 0; pass < 8; pass++) {
    for (int r = 0; r < N; r++)
      for (int a = 0; a < N; a++)
        for (int c = 0; c < N; c++)
          if (rand() % 1000 >= 501) std::swap(t[r * N + a], t[r * N + c]);
    for (int c = 0; c < N; c++)
      for (int a = 0; a < N; a++)
        for (int r = 0; r < N; r++)
          if (rand() % 1000 >= 501) std::swap(t[a * N + c], t[r * N + c]);
  }
  s.RandomShadowTable = t;
  return t;
}

void PrepareLightmapShared(QOR& s) {
  // The shadow-baking variant reads the emissive objects' placed positions.
  if (s.ShadowBaking)
    for (const CObject3D* e : EmissiveObjects(s)) const_cast<CObject3D*>(e)->Calculate();
  const int n = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++)
    if (s.Vegetals[i][0] && !s.Vegetals[i][0]->BoxReady) qor_lighting::BoxVegetal(s, s.Vegetals[i][0]);
}

void qor_lighting::CreateLightmapWorldObject(QOR& s, int n) {
  CObject3D* o = n >= 0 && n < std::min(s.nbWorldObjects, QOR_MAX_OBJECTS) ? s.WorldObjects[n] : nullptr;
  if (!o || o->nFaces <= 0) return;
  for (int32_t& w : s.WorldBufferWords[n]) w = 0;
  if (s.WorldDynamic[n] == 1) return;
  PrepareLightmapShared(s);
  C3DAPIBASE* api = s.RenderApi;
  const int side = std::max(s.LightmapSize, 1);
  PatchMaps maps(side);
  CVector* frames = o->CalculateLightmapCoordinates(1);
  const int patches = LargestPatch(o);
  std::vector<uint8_t> small(size_t(side) * size_t(side) * 4);
  for (int p = 1; p <= patches && api; p++) {
    const CVector* F = frames + 6 * size_t(p);
    ComputePatchMaps(s, o, F, maps, -1);
    TagPatchVertices(o, p);
    char* group = api->GetTextureGroup();
    api->SetTextureGroup(nullptr);
    const int code = LightmapSizeCode(F);
    int b = -1;
    for (int k = 0; k < 8; k++) {
      const int t = code == 4 ? api->CreateNewLightmap() : api->CreateNewLightmap(code);
      if (k == 0) b = t;
    }
    auto store = [&](int tile, const std::vector<uint8_t>& map) {
      if (code == 4) api->PatchLightmap(tile, map.data());
      else {
        ShrinkMap(map.data(), side, code, small.data());
        api->PatchLightmap(tile, small.data());
      }
    };
    store(b, maps.colour[0]);
    for (int u = 2; u <= 7; u++) store(b + u, maps.colour[u - 1]);
    store(b + 1, maps.direction);
    api->SetTextureGroup(group);
    WritePatchCoordinates(o, p, code, b);
  }
  delete[] frames;
}

void qor_lighting::CalcLightingEmitance(QOR& s, CObject3D* o, CVector p, float* r, float* g, float* b) {
  *r = *g = *b = 0;
  if (!o) return;
  o->Calculate();
  float rgb[3] = {0, 0, 0};
  if (EmitanceColour(s, o, p, rgb)) *r = rgb[0], *g = rgb[1], *b = rgb[2];
}
