// World parts: which world object owns a point, so that an added object is
// lit with the lights of the part of the world it stands in.
#include <cmath>

#include "mesh/object3d.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"

namespace {

constexpr float kMiss = 10000.0f;      // distance of a cast that hits nothing
constexpr float kReach = 1000.0f;      // casts farther than this do not decide
constexpr float kVoidMargin = 2.5f;    // a void object's box grown on every axis
constexpr float kLastMargin = 6.0f;    // the last chance: x and z only
constexpr float kHeightShare = 0.05f;  // solid boxes: 5 % of the height

bool candidate(const CObject3D* o, const QOR& s, int i) {
  return o && o->nKeys == 0 && o->nFaces > 0 && !s.WorldTrees[i];
}

// Distance along the ray from p towards target to the first face of o
// (calculated positions), kMiss when it meets none.
float first_hit(const CObject3D* o, const CVector& p, const CVector& target) {
  CVector d = target - p;
  const float len = d.Norme();
  if (len <= 0) return kMiss;
  d = d * (1.0f / len);
  float best = kMiss;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const CVector a = o->Vertices[f.n0].Calc, b = o->Vertices[f.n1].Calc, c = o->Vertices[f.n2].Calc;
    const CVector e1 = b - a, e2 = c - a;
    CVector h;
    h.cross(d, e2);
    const float det = e1.dot(h);
    if (std::fabs(det) < 1e-12f) continue;
    const float inv = 1.0f / det;
    const CVector sv = p - a;
    const float u = sv.dot(h) * inv;
    if (u < 0 || u > 1) continue;
    CVector q;
    q.cross(sv, e1);
    const float v = d.dot(q) * inv;
    if (v < 0 || u + v > 1) continue;
    const float t = e2.dot(q) * inv;
    if (t > 0 && t < best) best = t;
  }
  return best;
}

bool in_solid_box(const CObject3D* o, const CVector& p) {
  const float h = (o->YMax - o->YMin) * kHeightShare;
  return p.x > o->XMin && p.x < o->XMax && p.z > o->ZMin && p.z < o->ZMax && p.y > o->YMin + h &&
         p.y < o->YMax + h;
}

bool in_box(const CObject3D* o, const CVector& p, float m, bool test_y) {
  return p.x >= o->XMin - m && p.x <= o->XMax + m && p.z >= o->ZMin - m && p.z <= o->ZMax + m &&
         (!test_y || (p.y >= o->YMin - m && p.y <= o->YMax + m));
}

// The void object wins when a cast towards target meets it strictly before
// the solid one and both casts land within reach.
bool void_first(const CObject3D* solid, const CObject3D* hollow, const CVector& p, const CVector& target) {
  const float ds = first_hit(solid, p, target), dv = first_hit(hollow, p, target);
  return ds <= kReach && dv <= kReach && ds > dv;
}

}  // namespace

int QOR::WO_w_added(const CVector& p) {
  int solid = -1, hollow = -1;
  float best_top = 0, best_d = 0;
  for (int i = 0; i < nbWorldObjects; i++) {
    const CObject3D* o = WorldObjects[i];
    if (!candidate(o, *this, i)) continue;
    if (o->Status != STATUS_VOID) {
      if (in_solid_box(o, p) && (solid < 0 || o->YMax > best_top)) {
        solid = i;
        best_top = o->YMax;
      }
    } else if (in_box(o, p, kVoidMargin, true)) {
      const float d = (o->Coo - p).Norme();
      if (hollow < 0 || d < best_d) {
        hollow = i;
        best_d = d;
      }
    }
  }
  if (solid >= 0 && hollow >= 0) {
    const CObject3D* s = WorldObjects[solid];
    const CObject3D* v = WorldObjects[hollow];
    const CObject3D* nearer = (s->Coo - p).Norme() <= (v->Coo - p).Norme() ? s : v;
    const CVector aim = nearer->Coo;
    const float ds = first_hit(s, p, aim), dv = first_hit(v, p, aim);
    if (ds <= kReach && dv <= kReach) return ds > dv ? hollow : solid;
    // Retry towards eight points inside the nearer object's box.
    const float xs[8] = {nearer->XMin, nearer->XMax, nearer->XMin, nearer->XMax, nearer->XMin, nearer->XMax, aim.x, aim.x};
    const float zs[8] = {nearer->ZMin, nearer->ZMin, nearer->ZMax, nearer->ZMax, aim.z, aim.z, nearer->ZMin, nearer->ZMax};
    for (int k = 0; k < 8; k++) {
      const CVector t{0.85f * xs[k] + 0.15f * aim.x, aim.y, 0.85f * zs[k] + 0.15f * aim.z};
      if (void_first(s, v, p, t)) return hollow;
    }
    return solid;
  }
  if (solid >= 0) return solid;
  if (hollow >= 0) return hollow;
  for (int i = 0; i < nbWorldObjects; i++) {
    const CObject3D* o = WorldObjects[i];
    if (candidate(o, *this, i) && o->Status == STATUS_VOID && in_box(o, p, kLastMargin, false)) return i;
  }
  return -1;
}
