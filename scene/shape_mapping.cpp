// Shape-group mappings around an axis that follows the selection's shape,
// and the clamp of coordinates to the non-transparent part of a texture.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/editing/texture_layout.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/box_overlay.h"
#include "physics/body.h"
#include "scene/classQOR.h"
#include "scene/texture_tools.h"

namespace {

constexpr float INV_TWO_PI = 0.15915494f;
constexpr float SEAM_SPAN = 0.9f;

// Face tags from the selection (every face 1 when none is selected) and a
// per-vertex mark of the vertices to measure: all faces' vertices, or only
// the selected faces' (selectedOnly). Answers whether any face is selected.
bool MarkWorkingSet(CObject3D* o, bool selectedOnly, std::vector<uint8_t>& marked) {
  marked.assign((size_t)o->nVertices, 0);
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.tag = f.tag2;
    any |= f.tag2 != 0;
    if (selectedOnly && f.tag2 == 0) continue;
    marked[(size_t)f.n0] = marked[(size_t)f.n1] = marked[(size_t)f.n2] = 1;
  }
  if (!any) {
    marked.assign((size_t)o->nVertices, 1);
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 1;
  }
  return any;
}

float CylinderAngle(float x, float y) {
  if (x > 0) {
    const float a = std::atan(y / x);
    return a < 0 ? a + TWO_PI : a;
  }
  if (x < 0) return PI - std::atan(y / -x);
  return y > 0 ? HALF_PI : PI + HALF_PI;
}

float BoxAngle(float m, float o) {
  if (std::fabs(m) < SMALLF) return o > 0 ? HALF_PI : PI + HALF_PI;
  const float len = std::sqrt(m * m + o * o);
  float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, m / len)));
  if (o < 0) a = TWO_PI - a;
  return a;
}

struct Frame {
  CVector K, A, t0, t1;
  float lo = 10000000, hi = -10000000;
};

void AxialRange(const CObject3D* o, const std::vector<uint8_t>& marked, Frame& fr) {
  for (int i = 0; i < o->nVertices; i++) {
    if (!marked[(size_t)i]) continue;
    const float a = dot(o->Vertices[i].Stok - fr.K, fr.A);
    fr.lo = std::fmin(fr.lo, a);
    fr.hi = std::fmax(fr.hi, a);
  }
}

// A range of zero width maps to 0 rather than dividing by zero.
float Unit(float x, float lo, float hi) { return hi > lo ? (x - lo) / (hi - lo) : 0.0f; }

// Writes the corners of the tagged faces from angle(P) and the axial
// position, mends the seam, rescales to the unit square and moves the
// corners back to vertices.
template <class Angle>
void MapCorners(CObject3D* o, const Frame& fr, bool keepU, Angle angle) {
  float umin = 10000, umax = -10000, vmin = 10000, vmax = -10000;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    CVector2* mp[3] = {&f.mp0, &f.mp1, &f.mp2};
    const int n[3] = {f.n0, f.n1, f.n2};
    for (int c = 0; c < 3; c++) {
      const CVector P = o->Vertices[n[c]].Stok - fr.K;
      mp[c]->y = Unit(dot(P, fr.A), fr.lo, fr.hi);
      if (!keepU) mp[c]->x = angle(P);
    }
    float first = std::fmax(-1000.0f, std::fmin(1000.0f, mp[0]->x));
    const float hi = std::fmax(first, std::fmax(mp[1]->x, mp[2]->x));
    const float lo = std::fmin(first, std::fmin(mp[1]->x, mp[2]->x));
    if (hi - lo > SEAM_SPAN)
      for (int c = 0; c < 3; c++)
        if (mp[c]->x < 0.5f) mp[c]->x += 1.0f;
    for (int c = 0; c < 3; c++) {
      umin = std::fmin(umin, mp[c]->x), umax = std::fmax(umax, mp[c]->x);
      vmin = std::fmin(vmin, mp[c]->y), vmax = std::fmax(vmax, mp[c]->y);
    }
  }
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    for (CVector2* m : {&f.mp0, &f.mp1, &f.mp2}) {
      if (umax > umin) m->x = (m->x - umin) / (umax - umin);
      if (vmax > vmin) m->y = (m->y - vmin) / (vmax - vmin);
    }
  }
  o->SetMappingVerticesFromFaces();
  o->Modified = 1;
}

bool Mappable(CObject3D* o) { return o && o->nFaces > 0 && MeshFacesSound(o); }

}  // namespace

void OrientedCyl(CObject3D* o, bool keepU) {
  if (!Mappable(o)) return;
  std::vector<uint8_t> marked;
  MarkWorkingSet(o, false, marked);
  o->SetFaces();
  CPOBGenerator fit;
  CPOB* box = fit.POBFrom2(o, 1, 0);
  Frame fr;
  fr.K = box->centre;
  const float e0 = box->maxX, e1 = box->maxY, e2 = box->maxZ;
  fr.A = box->axisX;
  if (e1 >= e0 && e1 >= e2) fr.A = box->axisY;
  if (e2 >= e1 && e2 >= e0) fr.A = box->axisZ;
  if (OrientedBoxOverlayHook) OrientedBoxOverlayHook(0, o, box);
  o->SetMappingFacesFromVertices();
  fr.t0.Base(fr.A, 0);
  fr.t1.Base(fr.A, 1);
  AxialRange(o, marked, fr);
  // The reference angle: that of the vertex farthest along t1.
  float best = 0, a0 = 0;
  for (int i = 0; i < o->nVertices; i++) {
    if (!marked[(size_t)i]) continue;
    const CVector P = o->Vertices[i].Stok - fr.K;
    const float s = dot(P, fr.t1);
    if (s > best) best = s, a0 = CylinderAngle(s, dot(P, fr.t0));
  }
  MapCorners(o, fr, keepU, [&fr, a0](const CVector& P) {
    float a = CylinderAngle(dot(P, fr.t1), dot(P, fr.t0)) - a0;
    if (a < 0) a += TWO_PI;
    return a * INV_TWO_PI;
  });
  delete box;
}

void OrientedBox(CObject3D* o) {
  if (!Mappable(o)) return;
  std::vector<uint8_t> marked;
  const bool selected = MarkWorkingSet(o, true, marked);
  Frame fr;
  fr.K = CVector{0, 0, 0};
  if (selected) {
    CVector sum{0, 0, 0};
    int n = 0;
    for (int i = 0; i < o->nVertices; i++)
      if (marked[(size_t)i]) sum += o->Vertices[i].Stok, n++;
    if (n) fr.K = sum * (1.0f / (float)n);
  }
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
  for (int i = 0; i < o->nVertices; i++) {
    if (!marked[(size_t)i]) continue;
    const CVector P = o->Vertices[i].Stok - fr.K;
    lo = {std::fmin(lo.x, P.x), std::fmin(lo.y, P.y), std::fmin(lo.z, P.z)};
    hi = {std::fmax(hi.x, P.x), std::fmax(hi.y, P.y), std::fmax(hi.z, P.z)};
  }
  const float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
  // The longest extent; of tied longest extents the first axis (x, y, z).
  fr.A = CVector{1, 0, 0};
  if (ey > ex && ey >= ez) fr.A = CVector{0, 1, 0};
  if (ez > ex && ez > ey) fr.A = CVector{0, 0, 1};
  o->SetMappingFacesFromVertices();
  fr.t0.Base(fr.A, 0);
  fr.t1.Base(fr.A, 1);
  AxialRange(o, marked, fr);
  MapCorners(o, fr, false, [&fr](const CVector& P) { return BoxAngle(dot(P, fr.t0), dot(P, fr.t1)) * INV_TWO_PI; });
}

int MappingGroupSameForms(CObject3D* o, int kind) {
  if (!o || o->nFaces == 0 || !MeshFacesSound(o)) return 0;
  o->SetF012Near();
  const int nf = o->nFaces;
  // The links share the faces' corner storage with the coordinates the
  // mappings write: kept aside so that the search goes on over them.
  std::vector<int> links((size_t)nf * 3);
  int S = 0;
  for (int i = 0; i < nf; i++) {
    CFace& f = o->Faces[i];
    links[(size_t)i * 3] = f.nf01, links[(size_t)i * 3 + 1] = f.nf12, links[(size_t)i * 3 + 2] = f.nf20;
    f.tag = 0;
    S += f.tag2 != 0;
  }
  auto restore_links = [o, &links, nf] {
    for (int i = 0; i < nf; i++) {
      CFace& f = o->Faces[i];
      f.nf01 = links[(size_t)i * 3], f.nf12 = links[(size_t)i * 3 + 1], f.nf20 = links[(size_t)i * 3 + 2];
    }
  };
  const int tolerance = S / 20;
  for (int i = 1;; i++) {
    int seed = -1;
    for (int k = 0; k < nf && seed < 0; k++) {
      const int a = links[(size_t)k * 3], b = links[(size_t)k * 3 + 1], c = links[(size_t)k * 3 + 2];
      if (o->Faces[k].tag == 0 && a != b && b != c && a != c) seed = k;
    }
    if (seed < 0) return o->nFaces;
    TagCloseToCloseFacesTagTag(o, seed, i);
    int count = 0;
    for (int k = 0; k < nf; k++) count += o->Faces[k].tag == i;
    if (std::abs(count - S) >= tolerance) continue;
    for (int k = 0; k < nf; k++) {
      CFace& f = o->Faces[k];
      f.tag2 = f.tag == i ? 1 : 0;
      f.nL = f.tag;
    }
    if (kind == 1) OrientedCyl(o, false);
    else OrientedBox(o);
    for (int k = 0; k < nf; k++) o->Faces[k].tag = o->Faces[k].nL;
    restore_links();
  }
}

void AdaptToClamp(CObject3D* o) {
  if (!o || !MeshFacesSound(o)) return;
  // The slot of each vertex: the last face that uses it; -1 for vertices no
  // face uses, which keep their coordinates.
  std::vector<int> slotOf((size_t)o->nVertices, -1);
  bool used[QOR_TEXTURE_SLOTS] = {};
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const int t = (uint16_t)f.nT;
    if (t >= QOR_TEXTURE_SLOTS) continue;
    slotOf[(size_t)f.n0] = slotOf[(size_t)f.n1] = slotOf[(size_t)f.n2] = t;
    used[t] = true;
  }
  struct Rect {
    bool ok = false;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  };
  std::vector<Rect> rects(QOR_TEXTURE_SLOTS);
  for (int t = 0; t < QOR_TEXTURE_SLOTS; t++) {
    const InfoTexture& tex = Scene.Textures[t];
    if (!used[t] || !tex.used || !tex.pixels || tex.width < 1 || tex.height < 1) continue;
    const int w = tex.width, h = tex.height;
    int minX = w, maxX = 0, minY = h, maxY = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (tex.pixels[((size_t)y * w + x) * 4 + 3]) {
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    // A texture without content leaves its vertices as they are.
    if (minX > maxX || minY > maxY) continue;
    Rect& r = rects[(size_t)t];
    r.ok = true;
    r.u0 = std::fmax(0.0f, ((float)minX - 1.5f) / (float)w);
    r.v0 = std::fmax(0.0f, ((float)minY - 1.5f) / (float)h);
    r.u1 = std::fmin(1.0f, ((float)maxX + 1.5f) / (float)w);
    r.v1 = std::fmin(1.0f, ((float)maxY + 1.5f) / (float)h);
  }
  for (int i = 0; i < o->nVertices; i++) {
    if (slotOf[(size_t)i] < 0 || !rects[(size_t)slotOf[(size_t)i]].ok) continue;
    const Rect& r = rects[(size_t)slotOf[(size_t)i]];
    CVector2& m = o->Vertices[i].Map;
    m = {r.u0 + m.x * (r.u1 - r.u0), r.v0 + m.y * (r.v1 - r.v0)};
  }
  o->Modified = 1;
}
