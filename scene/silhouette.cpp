// Flat outlines of a mesh seen through a matrix: the mesh's height range is
// cut into eight bands, each face edge widens the horizontal extent of the
// bands it crosses, and the filled bands become a strip of quads.
#include <cmath>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

constexpr int BANDS = QOR_SILHOUETTE_BANDS;
// Room of the gathered outlines: three strips of at most BANDS rows.
constexpr int SILHOUETTE_VERTICES = 3 * 2 * BANDS;
constexpr int SILHOUETTE_FACES = 3 * 2 * (BANDS - 1);

int band_of(float t) {
  if (!(t > 0)) return 0;
  return t >= BANDS - 1 ? BANDS - 1 : (int)t;
}

bool valid_face(const CObject3D* o, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < o->nVertices && f.n1 < o->nVertices &&
         f.n2 < o->nVertices;
}

}  // namespace

void QOR::SilhouetteLine(CObject3D* mesh, int a, int b, float* mins, float* maxs) {
  if (!mesh || !mins || !maxs || a < 0 || b < 0 || a >= mesh->nVertices || b >= mesh->nVertices) return;
  const CVector p = mesh->Vertices[a].Calc2, q = mesh->Vertices[b].Calc2;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) return;
  auto widen = [&](int k, float x) {
    if (x < mins[k]) mins[k] = x;
    if (x > maxs[k]) maxs[k] = x;
  };
  widen(band_of(p.y), p.x);
  widen(band_of(q.y), q.x);
  const float lo = p.y < q.y ? p.y : q.y, hi = p.y < q.y ? q.y : p.y;
  const int first = lo > 0 ? (int)ceilf(lo) : 0;
  for (int k = first; k < BANDS && (float)k <= hi; k++) {
    const float s = hi > lo ? ((float)k - p.y) / (q.y - p.y) : 0.0f;
    widen(k, p.x + s * (q.x - p.x));
  }
}

CObject3D* QOR::Create3DSilhouettePartial(CObject3D* mesh, const CMatrix& matrix) {
  if (!mesh || mesh->nVertices <= 0 || !mesh->Vertices) return nullptr;
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < mesh->nVertices; i++) {
    const CVector t = mesh->Vertices[i].Stok * matrix;
    mesh->Vertices[i].Calc2 = t;
    lo = {fminf(lo.x, t.x), fminf(lo.y, t.y), fminf(lo.z, t.z)};
    hi = {fmaxf(hi.x, t.x), fmaxf(hi.y, t.y), fmaxf(hi.z, t.z)};
  }
  // Heights become band coordinates, 0 at the bottom, one unit per band.
  const float step = (hi.y - lo.y) / BANDS;
  for (int i = 0; i < mesh->nVertices; i++) {
    CVector& c = mesh->Vertices[i].Calc2;
    c.y = step > 0 ? (c.y - lo.y) / step : 0.0f;
  }
  float mins[BANDS], maxs[BANDS];
  for (int k = 0; k < BANDS; k++) {
    mins[k] = 1e30f;
    maxs[k] = -1e30f;
  }
  for (int i = 0; i < mesh->nFaces; i++) {
    const CFace& f = mesh->Faces[i];
    if (!valid_face(mesh, f)) continue;
    SilhouetteLine(mesh, f.n0, f.n1, mins, maxs);
    SilhouetteLine(mesh, f.n1, f.n2, mins, maxs);
    SilhouetteLine(mesh, f.n2, f.n0, mins, maxs);
  }
  int filled[BANDS], n = 0;
  for (int k = 0; k < BANDS; k++)
    if (mins[k] <= maxs[k]) filled[n++] = k;
  const float z = (lo.z + hi.z) / 2;
  CObject3D* out = new CObject3D();
  if (n < 2) {
    out->Init(4, 2);
    out->Vertices[0].Stok = {lo.x, lo.y, z};
    out->Vertices[1].Stok = {hi.x, lo.y, z};
    out->Vertices[2].Stok = {hi.x, hi.y, z};
    out->Vertices[3].Stok = {lo.x, hi.y, z};
    out->Carre(0, 0, 1, 2, 3);
  } else {
    out->Init(2 * n, 2 * (n - 1));
    for (int i = 0; i < n; i++) {
      const float y = lo.y + step * (float)filled[i];
      out->Vertices[2 * i].Stok = {mins[filled[i]], y, z};
      out->Vertices[2 * i + 1].Stok = {maxs[filled[i]], y, z};
    }
    for (int i = 0; i + 1 < n; i++) out->Carre(2 * i, 2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2);
  }
  CMatrix back;
  back.Inverse4x4(matrix);
  for (int i = 0; i < out->nVertices; i++) out->Vertices[i].Stok = out->Vertices[i].Stok * back;
  out->SetFaces();
  out->SetRefTexture();
  out->CalculateNormals(-1);
  out->Coo = mesh->Coo;
  out->Rot = mesh->Rot;
  return out;
}

CObject3D* Create3DSilhouette(QOR& s, CObject3D* mesh) {
  if (!mesh || mesh->nVertices <= 0 || !mesh->Vertices) return nullptr;
  // The three outlines, a third of a turn apart about the vertical axis,
  // gathered into one mesh (at most two faces a band each).
  CGenerator gathered(SILHOUETTE_VERTICES, SILHOUETTE_FACES);
  for (const float turn : {0.0f, 120.0f, 240.0f}) {
    CMatrix m;
    m.Id();
    m.RotationDegre(0, turn, 0);
    CObject3D* outline = s.Create3DSilhouettePartial(mesh, m);
    if (!outline) continue;
    gathered.Add(outline);
    outline->Free();
    delete outline;
  }
  CObject3D* out = gathered.pResObjet();
  if (!out) return nullptr;
  out->Coo = mesh->Coo;
  out->Rot = mesh->Rot;
  return out;
}
