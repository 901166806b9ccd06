// Draping a form onto a surface, and around an obstacle.
#include "editor/draping.h"

#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"

int32_t face_spouze_vertices = 0;
int32_t POZADDED_SINGLE = 0, POZADDED_SINGLE_START = 0;

namespace {

constexpr float kNoHit = 1000000.0f;
constexpr float kLanded = 10000.0f;
constexpr float kBand = 12.0f;
constexpr int kCells = 128;
constexpr int kSamples = 12;
constexpr int16_t kSolid = 12288;
constexpr int kBlurPasses = 5;

bool MeshOk(const CObject3D* m) { return m && m->Vertices && (m->nFaces == 0 || m->Faces); }

// ---- the three steps both modes share ----

// Whether the target is worked on reversed: added objects, or a plain
// object (property code 0). Decided once, so the restore matches.
bool ReversedTarget(const CObject3D* target) { return TOGGLE_ADDED != 0 || target->Status == 0; }

void Orient(CObject3D* target, bool reversed) {
  if (reversed) target->InverseOrientation();
}

// Candidate faces (tag3): all while Shift is held, else the faces with a
// vertex within sqrt(1.7) radii of the form's position.
void MarkCandidates(CObject3D* form, CObject3D* target, bool shift) {
  if (shift) {
    for (int i = 0; i < target->nFaces; i++) target->Faces[i].tag3 = 1;
    return;
  }
  const float R = form->CalculateRadius();
  for (int i = 0; i < target->nVertices; i++) {
    const CVector d = target->Vertices[i].Calc - form->Coo;
    target->Vertices[i].mark = dot(d, d) < 1.7f * R * R ? 1 : 0;
  }
  for (int i = 0; i < target->nFaces; i++) {
    CFace& f = target->Faces[i];
    f.tag3 = (f.v0->mark || f.v1->mark || f.v2->mark) ? 1 : 0;
  }
}

struct Landing {
  CMatrix Minv;
  CVector N{0, 0, 0};
  float ymax = 0, H = 0;
  int landed = 0;
};

// Places, projects and lifts every form vertex. With `keep` the height
// before landing goes to Diffuse.a and the surface hit to Calc2.
Landing Land(CObject3D* form, CObject3D* target, const CVector& V, const CMatrix& M, bool keep) {
  Landing L;
  L.Minv = M.Inverse4x4();
  L.N = V;
  L.N.Normalise();
  const CVector D = V.Norme() >= 1.0f ? V : L.N;
  float ymin = 1000000.0f, ymax = -1000000.0f;
  for (int i = 0; i < form->nVertices; i++) {
    const float y = form->Vertices[i].Stok.y;
    ymin = y < ymin ? y : ymin;
    ymax = y > ymax ? y : ymax;
  }
  L.ymax = ymax;
  L.H = ymax - ymin;
  const float k = dot(L.N, form->Coo);
  for (int i = 0; i < form->nVertices; i++) {
    CVertex& v = form->Vertices[i];
    v.tag = 0;
    v.Mass = -1;
    v.Calc = v.Stok * M;
    CVector hit{0, 0, 0};
    if (!(SpouzeVertice(v.Calc, D, target, &hit) < kLanded)) continue;
    v.Mass = (float)face_spouze_vertices;
    if (keep) {
      v.Diffuse.a = v.Stok.y;
      v.Calc2 = hit;
    }
    v.Calc = hit + (ymax - v.Stok.y) * L.N;
    v.Stok = v.Calc * L.Minv;
    L.landed++;
    const float s = dot(L.N, v.Calc) - k;
    v.tag = (-kBand * L.H < s && s < kBand * L.H) ? 1 : 0;
  }
  return L;
}

// The form keeps the faces tagged 1 and their vertices.
void KeepTagged(CObject3D* form) {
  if (CObject3D* kept = form->DuplicateSelected2(1)) AdoptMeshOf(form, kept);
}

void TagFacesOfLanded(CObject3D* form) {
  for (int i = 0; i < form->nFaces; i++) {
    const CFace& f = form->Faces[i];
    form->Faces[i].tag = (f.v0->tag == 1 && f.v1->tag == 1 && f.v2->tag == 1) ? 1 : 0;
  }
}

// ---- the obstacle's proximity field ----

struct ProximityGrid {
  CVector lo, hi;
  int n[3] = {1, 1, 1};
  std::vector<int16_t> cells;

  int64_t Count() const { return (int64_t)n[0] * n[1] * n[2]; }
  int64_t At(int x, int y, int z) const { return x + (int64_t)n[0] * (y + (int64_t)n[1] * z); }
  // The cell of p, or -1 outside the grid (and on an axis without size).
  int64_t CellOf(const CVector& p) const {
    const float P[3] = {p.x, p.y, p.z}, a[3] = {lo.x, lo.y, lo.z}, b[3] = {hi.x, hi.y, hi.z};
    int idx[3];
    for (int k = 0; k < 3; k++) {
      if (!(b[k] > a[k])) return -1;
      idx[k] = trunc_to_int32((P[k] - a[k]) * (float)n[k] / (b[k] - a[k]));
      if (idx[k] < 0 || idx[k] >= n[k]) return -1;
    }
    return At(idx[0], idx[1], idx[2]);
  }
  bool StrictlyInside(const CVector& p) const {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
  }
};

// The box of the vertices in the band widened by a twelfth per side; false
// when no vertex is in the band (the box would be inverted).
bool GridBox(const CObject3D* form, ProximityGrid& g) {
  CVector lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
  bool any = false;
  for (int i = 0; i < form->nVertices; i++) {
    const CVertex& v = form->Vertices[i];
    if (v.tag == 0) continue;
    any = true;
    lo = CVector{std::fmin(lo.x, v.Calc.x), std::fmin(lo.y, v.Calc.y), std::fmin(lo.z, v.Calc.z)};
    hi = CVector{std::fmax(hi.x, v.Calc.x), std::fmax(hi.y, v.Calc.y), std::fmax(hi.z, v.Calc.z)};
  }
  if (!any) return false;
  const CVector e = (hi - lo) * (1.0f / 12.0f);
  g.lo = lo - e;
  g.hi = hi + e;
  const CVector s = g.hi - g.lo;
  const float ext[3] = {s.x, s.y, s.z};
  const float L = std::fmax(ext[0], std::fmax(ext[1], ext[2]));
  for (int k = 0; k < 3; k++) {
    const int c = L > 0 ? trunc_to_int32(ext[k] * kCells / L) : 1;
    g.n[k] = c < 1 ? 1 : (c > kCells ? kCells : c);
  }
  g.cells.assign((size_t)g.Count(), 0);
  return true;
}

void RasteriseObstacle(CObject3D* obstacle, ProximityGrid& g) {
  obstacle->Calculate();
  for (int i = 0; i < obstacle->nFaces; i++) {
    const CFace& f = obstacle->Faces[i];
    const CVector Q0 = f.v0->Calc, Q1 = f.v1->Calc, Q2 = f.v2->Calc;
    for (int k = 0; k <= kSamples; k++)
      for (int l = 0; l <= kSamples; l++) {
        const float s = (float)k / kSamples, t = (float)l / kSamples;
        const CVector p = Q0 + s * (Q1 - Q0) + (s * t) * (Q2 - Q1);
        if (!g.StrictlyInside(p)) continue;
        const int64_t c = g.CellOf(p);
        if (c >= 0) g.cells[(size_t)c] = kSolid;
      }
  }
}

// Five 3 x 3 x 3 box averages (the cells in the grid summed, over 27).
void Blur(ProximityGrid& g) {
  std::vector<int16_t> other(g.cells.size(), 0);
  for (int pass = 0; pass < kBlurPasses; pass++) {
    for (int z = 0; z < g.n[2]; z++)
      for (int y = 0; y < g.n[1]; y++)
        for (int x = 0; x < g.n[0]; x++) {
          int sum = 0;
          for (int dz = -1; dz <= 1; dz++)
            for (int dy = -1; dy <= 1; dy++)
              for (int dx = -1; dx <= 1; dx++) {
                const int X = x + dx, Y = y + dy, Z = z + dz;
                if (X < 0 || Y < 0 || Z < 0 || X >= g.n[0] || Y >= g.n[1] || Z >= g.n[2]) continue;
                sum += g.cells[(size_t)g.At(X, Y, Z)];
              }
          other[(size_t)g.At(x, y, z)] = (int16_t)(sum / 27);
        }
    g.cells.swap(other);
  }
}

// Vertices in the band inside the field get it in `mark`; above 16 they
// are close to the obstacle (tag 2).
void MarkProximity(CObject3D* form, const ProximityGrid& g) {
  for (int i = 0; i < form->nVertices; i++) {
    CVertex& v = form->Vertices[i];
    v.mark = 0;
    if (v.tag == 0) continue;
    const int64_t c = g.CellOf(v.Calc);
    if (c < 0) continue;
    v.mark = g.cells[(size_t)c];
    if (v.mark > 16) v.tag = 2;
  }
}

void LiftSweep(CObject3D* form, const Landing& L) {
  const float H2 = L.H * L.H;
  for (int i = 0; i < form->nVertices; i++) form->Vertices[i].mark = 0;
  for (int i = 0; i < form->nFaces; i++) {
    CFace& f = form->Faces[i];
    CVertex* c[3] = {f.v0, f.v1, f.v2};
    if (c[0]->tag == 0 || c[1]->tag == 0 || c[2]->tag == 0) continue;
    for (CVertex* v : c) {
      if (v->tag != 2) continue;
      for (int j = 0; j < form->nVertices; j++) {
        const CVertex& w = form->Vertices[j];
        if (w.tag != 1) continue;
        const CVector d = w.Calc - v->Calc;
        const float d2 = dot(d, d);
        if (!(d2 < 18.0f * H2)) continue;
        v->mark = (short)trunc_to_int32(d2 * 3.5555556f / H2 + 1);
        break;
      }
    }
  }
  for (int i = 0; i < form->nVertices; i++) {
    CVertex& v = form->Vertices[i];
    if (v.mark == 0) continue;
    v.tag = 1;
    const float P = (v.mark - 24) * 0.025f;
    if (!(P > 0)) continue;
    const float f = P <= 1 ? 1 - P : 0;
    v.Calc = v.Calc2 + (L.ymax - f * v.Diffuse.a) * L.N;
    v.Stok = v.Calc * L.Minv;
  }
}

// Target face a has b among its neighbours.
bool Touches(const CObject3D* t, int a, int b) {
  const CFace& f = t->Faces[a];
  return f.nf01 == b || f.nf12 == b || f.nf20 == b;
}

// Faces whose three corners landed on three different target faces stay
// only when one of those faces touches the other two.
bool SpreadOut(const CObject3D* target, const CFace& f) {
  const int r[3] = {(int)f.v0->Mass, (int)f.v1->Mass, (int)f.v2->Mass};
  if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) return false;
  for (int k = 0; k < 3; k++) {
    const int a = r[k], b = r[(k + 1) % 3], c = r[(k + 2) % 3];
    if (a >= 0 && a < target->nFaces && Touches(target, a, b) && Touches(target, a, c)) return false;
  }
  return true;
}

CObject3D* Obstacle(QOR& scene) {
  const int i = POZADDED_SINGLE_START;
  if (i < 0 || i >= scene.nbAddedObjects || i >= QOR_MAX_OBJECTS) return nullptr;
  CObject3D* o = scene.AddedObjects[i];
  return MeshOk(o) && o->nFaces > 0 ? o : nullptr;
}

}  // namespace

float SpouzeVertice(CVector& P, CVector D, CObject3D* target, CVector* hit) {
  float best = kNoHit;
  if (!MeshOk(target)) return best;
  const CVector A = P + 100.0f * D, B = P - 100.0f * D;
  CVector n = D;
  n.Normalise();
  for (int i = 0; i < target->nFaces; i++) {
    const CFace* f = &target->Faces[i];
    if (f->tag3 == 0 || !(dot(n, f->NormCalc) < 0)) continue;
    if (!target->IntersectFaceApprox(A, B, f)) continue;
    const float d = (target->hitPoint - P).Norme();
    if (d < best) {
      best = d;
      if (hit) *hit = target->hitPoint;
      face_spouze_vertices = i;
    }
  }
  return best;
}

void SpouzeFormObjectNormal(CObject3D* form, CObject3D* target, CVector, CVector V, CMatrix M, DrapeKeys keys) {
  if (!MeshOk(form) || !MeshOk(target)) return;
  const bool reversed = ReversedTarget(target);
  Orient(target, reversed);
  target->Calculate();
  MarkCandidates(form, target, keys.shift);
  if (form->nVertices > 0) {
    const Landing L = Land(form, target, V, M, false);
    if (L.landed < form->nVertices) {
      TagFacesOfLanded(form);
      KeepTagged(form);
    }
  }
  Orient(target, reversed);
}

void SpouzeFormObjectAvoid(QOR& scene, CObject3D* form, CObject3D* target, CVector unused, CVector V, CMatrix M,
                           DrapeKeys keys) {
  CObject3D* obstacle = Obstacle(scene);
  if (!obstacle) return SpouzeFormObjectNormal(form, target, unused, V, M, keys);
  if (!MeshOk(form) || !MeshOk(target)) return;
  const bool reversed = ReversedTarget(target);
  Orient(target, reversed);
  target->Calculate();
  MarkCandidates(form, target, keys.shift);
  const Landing L = Land(form, target, V, M, true);
  if (L.landed < form->nVertices) {
    ProximityGrid g;
    // No vertex in the band: nothing to lift from.
    if (GridBox(form, g)) {
      RasteriseObstacle(obstacle, g);
      Blur(g);
      MarkProximity(form, g);
      g.cells.clear();
      g.cells.shrink_to_fit();
      LiftSweep(form, L);
      LiftSweep(form, L);
    }
    for (int i = 0; i < form->nFaces; i++) {
      CFace& f = form->Faces[i];
      f.tag = 0;
      if (SpreadOut(target, f)) continue;
      f.tag = (f.v0->tag == 1 && f.v1->tag == 1 && f.v2->tag == 1) ? 1 : 0;
    }
    KeepTagged(form);
  }
  Orient(target, reversed);
}

void SpouzeFormObject(QOR& scene, CObject3D* form, CObject3D* target, CVector unused, CVector V, CMatrix M,
                      DrapeKeys keys) {
  if (keys.x && POZADDED_SINGLE != 0 && POZADDED_SINGLE_START >= 0)
    SpouzeFormObjectAvoid(scene, form, target, unused, V, M, keys);
  else
    SpouzeFormObjectNormal(form, target, unused, V, M, keys);
}
