// World mapping: planar coordinates projected along the fixed direction
// best aligned with each face; and the pieces of the texture atlas tool.
//
// The direction loop visits every direction for every face; a face keeps
// the first direction of best alignment (the comparison is strict), and a
// vertex takes the projection of the last face update that reached it in
// the visiting order (directions outer, faces inner): that is, of the
// face using it with the latest best direction, the higher face number on
// a tie. So the best direction of each face is found first, and each
// vertex is projected once, along its winner's direction.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/texture_tools.h"

TexCooRecord texcoo[TEXCOO_RECORDS];
int PTTS_tex[448];

namespace {

constexpr float WORLD_MAP_ALIGNMENT = 0.7f;
constexpr float FINE_STEP = 0.049087387f;
constexpr float COARSE_STEP = 0.39269909f;

struct Direction {
  CVector N;     // -d, normalised
  float V[9];    // upper 3 x 3 of the view, row-major
};

struct DirectionSet {
  std::vector<Direction> dirs;
  DirectionSet(int e0, int e1, int aCount, float h) {
    for (int e = e0; e <= e1; e++)
      for (int a = 0; a < aCount; a++) {
        const float ea = (float)(2 * e) * h, aa = (float)(2 * a) * h;
        const CVector d{std::sin(aa) * std::cos(ea), std::sin(ea), std::cos(aa) * std::cos(ea)};
        CMatrix M;
        M.View(d, CVector{-d.x, -d.y, -d.z}, 0.0f);
        Direction D;
        D.N = CVector{-d.x, -d.y, -d.z};
        D.N.Normalise();
        const int idx[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        for (int k = 0; k < 9; k++) D.V[k] = M.m[idx[k]];
        dirs.push_back(D);
      }
  }
};

const DirectionSet& Fine() {
  static const DirectionSet set(-16, 15, 64, FINE_STEP);
  return set;
}

const DirectionSet& Coarse() {
  static const DirectionSet set(-2, 1, 8, COARSE_STEP);
  return set;
}

CVector Times3(const CVector& p, const float* m) {
  return {p.x * m[0] + p.y * m[3] + p.z * m[6], p.x * m[1] + p.y * m[4] + p.z * m[7],
          p.x * m[2] + p.y * m[5] + p.z * m[8]};
}

// Maps one object. twoSided: |k| against every face (the whole-world
// mapper); else only faces with tag 0 and a selection that face the
// direction.
void MapObject(CObject3D* o, const DirectionSet& set, float scale, bool twoSided) {
  if (!o || o->nFaces == 0 || !o->Vertices) return;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.n0 < 0 || f.n0 >= o->nVertices || f.n1 < 0 || f.n1 >= o->nVertices || f.n2 < 0 || f.n2 >= o->nVertices)
      return;
  }
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  const int idx[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  float r[9];
  for (int k = 0; k < 9; k++) r[k] = R.m[idx[k]];
  const int nd = (int)set.dirs.size();
  std::vector<int> best((size_t)o->nFaces, -1);
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.NormCalc = Times3(f.Norm, r);
    if (!twoSided && (f.tag != 0 || f.tag2 == 0)) continue;
    float coef = f.coef;
    for (int d = 0; d < nd; d++) {
      const float q = dot(set.dirs[(size_t)d].N, f.NormCalc);
      float k;
      if (twoSided) {
        k = f_abs(-q);
        if (!(k > WORLD_MAP_ALIGNMENT)) continue;
      } else {
        if (!(q < -WORLD_MAP_ALIGNMENT)) continue;
        k = -q;
      }
      if (k > coef) coef = k, best[(size_t)i] = d;
    }
    f.coef = coef;
  }
  std::vector<int> winner((size_t)o->nVertices, -1);
  for (int i = 0; i < o->nFaces; i++) {
    if (best[(size_t)i] < 0) continue;
    const CFace& f = o->Faces[i];
    for (int v : {f.n0, f.n1, f.n2})
      if (best[(size_t)i] >= winner[(size_t)v]) winner[(size_t)v] = best[(size_t)i];
  }
  for (int v = 0; v < o->nVertices; v++) {
    if (winner[(size_t)v] < 0) continue;
    CVertex& V = o->Vertices[v];
    V.Calc = Times3(Times3(V.Stok, r), set.dirs[(size_t)winner[(size_t)v]].V);
    V.Map = {V.Calc.x * scale, V.Calc.y * scale};
  }
}

void Prepare(CObject3D* o) {
  o->Modified = 1;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0, o->Faces[i].coef = 0;
}

void MapSingle(CObject3D* o, const DirectionSet& set, float scale, bool clearSelection) {
  if (!o) return;
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) any |= o->Faces[i].tag2 != 0;
  if (!any)
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 1;
  Prepare(o);
  MapObject(o, set, scale, false);
  if (clearSelection)
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 0;
  Init_WorldUp(0, -1, 0);
}

CObject3D* TableEntry(CObject3D** table, int count, int n) {
  count = std::max(0, std::min(count, QOR_MAX_OBJECTS));
  return n >= 0 && n < count ? table[n] : nullptr;
}

const TexCooRecord* Record(int n) { return n >= 0 && n < TEXCOO_RECORDS ? &texcoo[n] : nullptr; }

CVector2 Remapped(const TexCooRecord& rec, CVector2 m, bool wrap) {
  const float u = wrap ? modulone(m.x) : m.x, v = wrap ? modulone(m.y) : m.y;
  if (rec.transposed) return {rec.offU + rec.scaleU * v, rec.offV + rec.scaleV * u};
  return {rec.offU + rec.scaleU * u, rec.offV + rec.scaleV * v};
}

bool FacesSound(const CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.n0 < 0 || f.n0 >= o->nVertices || f.n1 < 0 || f.n1 >= o->nVertices || f.n2 < 0 || f.n2 >= o->nVertices)
      return false;
  }
  return true;
}

// The vertex forms: each vertex moved once, by the first face reaching it.
void RemapVertices(CObject3D* o, int atlas, bool byNL, bool wrap) {
  if (!o || !FacesSound(o)) return;
  std::vector<uint8_t> moved((size_t)o->nVertices, 0);
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (byNL && f.nL < 0) continue;
    const TexCooRecord* rec = Record(byNL ? f.nL : f.nT);
    if (!rec) continue;
    for (int v : {f.n0, f.n1, f.n2}) {
      if (moved[(size_t)v]) continue;
      o->Vertices[v].Map = Remapped(*rec, o->Vertices[v].Map, wrap);
      moved[(size_t)v] = 1;
    }
    f.nT = (short)atlas;
  }
  o->Modified = 1;
}

void Paste(int slot, uint8_t* atlas, int x0, int y0, int w, int h, int A, int AH, bool transposed) {
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS || !atlas || w < 1 || h < 1 || A < 1 || AH < 1) return;
  const InfoTexture& t = Scene.Textures[slot];
  if (!t.used || !t.pixels || t.width < 1 || t.height < 1) return;
  // The block inside the slot image (texel (i, j) or, transposed, (j, i))
  // and inside the atlas.
  const int sw = transposed ? t.height : t.width, sh = transposed ? t.width : t.height;
  const long long i1 = std::min<long long>({(long long)w, (long long)sw, (long long)A - x0});
  const long long j1 = std::min<long long>({(long long)h, (long long)sh, (long long)AH - y0});
  const long long i0 = std::max<long long>(0, -(long long)x0), j0 = std::max<long long>(0, -(long long)y0);
  for (long long i = i0; i < i1; i++)
    for (long long j = j0; j < j1; j++) {
      const size_t src = transposed ? ((size_t)i * t.width + (size_t)j) * 4 : ((size_t)j * t.width + (size_t)i) * 4;
      memcpy(atlas + ((size_t)(y0 + j) * (size_t)A + (size_t)(x0 + i)) * 4, t.pixels + src, 4);
    }
}

}  // namespace

void WorldMapper(float scale) {
  Init_WorldUp(0, -1, 0);
  const int count = std::max(0, std::min<int>(Scene.nbWorldObjects, QOR_MAX_OBJECTS));
  for (int i = 0; i < count; i++)
    if (CObject3D* o = Scene.WorldObjects[i]) {
      Prepare(o);
      MapObject(o, Fine(), scale, true);
    }
  Init_WorldUp(0, -1, 0);
}

void WorldMapperSingle(int n, float scale) {
  Init_WorldUp(0, -1, 0);
  MapSingle(TableEntry(Scene.WorldObjects, Scene.nbWorldObjects, n), Fine(), scale, true);
}

void WorldMapperSingleA(int n, float scale) {
  Init_WorldUp(0, -1, 0);
  MapSingle(TableEntry(Scene.AddedObjects, Scene.nbAddedObjects, n), Fine(), scale, false);
}

void WorldMapperSingle(CObject3D* o, float scale) {
  Init_WorldUp(0, -1, 0);
  MapSingle(o, Coarse(), scale, true);
}

float modulone(float x) {
  if (x >= 0.0f && x <= 1.0f) return x;
  if (std::isnan(x)) return 0.0f;
  if (x > 1.0f) return x - std::trunc(x);
  return x + 1.0f - std::trunc(x);
}

void PTTS_tagtex(CObject3D* o) {
  if (!o) return;
  for (int i = 0; i < o->nFaces; i++) {
    const int t = o->Faces[i].nT;
    if (t >= 0 && t < QOR_TEXTURE_SLOTS) PTTS_tex[t] = 1;
  }
}

void PTTS_remap(CObject3D* o, int atlas) { RemapVertices(o, atlas, false, true); }

void PTTS_remapNL(CObject3D* o, int atlas) { RemapVertices(o, atlas, true, true); }

void PTTS_remapNoMod(CObject3D* o, int atlas) { RemapVertices(o, atlas, false, false); }

void PTTS_remapMps(CObject3D* o, int atlas) {
  if (!o) return;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    const TexCooRecord* rec = Record(f.nT);
    if (!rec) continue;
    f.mp0 = Remapped(*rec, f.mp0, true);
    f.mp1 = Remapped(*rec, f.mp1, true);
    f.mp2 = Remapped(*rec, f.mp2, true);
    f.nT = (short)atlas;
  }
  o->Modified = 1;
}

void PTTS_PasteTexture(int slot, uint8_t* atlas, int x0, int y0, int w, int h, int A, int AH) {
  Paste(slot, atlas, x0, y0, w, h, A, AH, false);
}

void PTTS_PasteTexture90(int slot, uint8_t* atlas, int x0, int y0, int w, int h, int A, int AH) {
  Paste(slot, atlas, x0, y0, w, h, A, AH, true);
}

void MakeBlur(const uint8_t* image, int W, int H, int x, int y, int* r, int* g, int* b) {
  long long sum[3] = {0, 0, 0}, count = 0;
  if (image && W > 0 && H > 0) {
    const int xa = std::max(x - 8, 0), xb = std::min(x + 8, W), ya = std::max(y - 8, 0), yb = std::min(y + 8, H);
    for (int j = ya; j < yb; j++)
      for (int i = xa; i < xb; i++) {
        const uint8_t* p = image + ((size_t)j * W + i) * 4;
        if (p[0] + p[1] + p[2] < 11) continue;
        sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], count++;
      }
  }
  const int out[3] = {count ? (int)(sum[0] / count) : 0, count ? (int)(sum[1] / count) : 0,
                      count ? (int)(sum[2] / count) : 0};
  if (r) *r = out[0];
  if (g) *g = out[1];
  if (b) *b = out[2];
}

int compose(int a, int b, int c, int d) {
  const int m = std::max(std::max(std::max(a, b), c), d);
  return m < 1 ? 0 : m;
}
