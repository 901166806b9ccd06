// Tests of one body against one world plane, by the body's shape, and the
// computations on a body's oriented boxes: sphere overlap, volume, inertia.
#include <cmath>

#include "mesh/edgelist.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"
#include "physics/world.h"

namespace {

// Corner signs in the order every box visit uses.
constexpr float kCorner[8][3] = {{-1, 1, 1}, {1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                                 {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};

CVector PlaneNormal(const CPlane& p) { return {p.a, p.b, p.c}; }

void AppendPlane(std::vector<ContactStruct>& list, float depth, const CVector& n, const CVector& point, int plane) {
  list.push_back({depth, n, point, CONTACT_PLANE, plane});
}

}  // namespace

int CPhysic::IsObjCollidingPlane(int body, int plane, int append, int slot) {
  const CPhysicBody& b = *bodies[body];
  const CPlane& P = planes[plane];
  const CVector n = PlaneNormal(P);
  const float s = P.Distance(b.position);
  const float reach = COEF_ENVELOPPE * (float)append + b.radius;
  std::vector<ContactStruct>& list = contacts[slot];
  switch (b.shape) {
    case SHAPE_CYLINDER:
      return IsCylinderCollidingPlane(body, plane, append, slot);
    case SHAPE_SPHERE:
      if (!(s < reach)) return 0;
      if (append == 1) AppendPlane(list, b.radius - s, n, b.position - n * b.radius, plane);
      return 1;
    case SHAPE_MESH: {
      if (!(s < reach) || !b.mesh || !b.mesh->Edges || b.mesh->Edges->nItems <= 0) return 0;
      const CObject3D* m = b.mesh;
      int r = 0;
      for (int e = 0; e < m->Edges->nItems; e++) {
        const EdgeListItem& it = m->Edges->Items[e];
        if (it.a < 0 || it.a >= m->nVertices || it.b < 0 || it.b >= m->nVertices) continue;
        const CVector p0 = m->Vertices[it.a].Calc, p1 = m->Vertices[it.b].Calc;
        const float d0 = P.Distance(p0), d1 = P.Distance(p1);
        if (!(d0 * d1 < 0.0f)) continue;
        r = 1;
        if (append != 1) return 1;
        AppendPlane(list, f_abs(d0 < d1 ? d0 : d1), n, p0 + (p1 - p0) * (d0 / (d0 - d1)), plane);
      }
      return r;
    }
    case SHAPE_SPHERE_TREE:
      if (!(s < reach) || !b.sphereTree || b.sphereTree->nb <= 0) return 0;
      return IsSphereTreeCollidingPlane(body, b.sphereTree->nb - 1, plane, append, slot);
    case SHAPE_CUBE: {
      if (!(s < b.radius)) return 0;
      int r = 0;
      for (const auto& c : kCorner) {
        const CVector local = b.axisX * (c[0] * b.halfX) + b.axisY * (c[1] * b.halfY) + b.axisZ * (c[2] * b.halfZ);
        const CVector w = local * b.worldMatrix;
        const float e = P.Distance(w);
        if (!(e < 0.0f)) continue;
        r = 1;
        if (append != 1) return 1;
        AppendPlane(list, -e, n, w, plane);
      }
      return r;
    }
    case SHAPE_POB:
      if (!(s < b.radius) || !b.pob) return 0;
      return IsPOBCollidingPlane(body, b.pob, plane, append, slot);
    default:
      return 0;
  }
}

int CPhysic::IsPOBClosingCollidingPlane(int body, CPOB* box, int plane, int append, int slot) {
  const CPhysicBody& b = *bodies[body];
  const CPlane& P = planes[plane];
  const CVector n = PlaneNormal(P);
  const float t = COEF_ENVELOPPE * (float)append;
  int r = 0;
  for (const auto& c : kCorner) {
    const CVector local = box->centre + box->axisX * (c[0] * box->maxX) + box->axisY * (c[1] * box->maxY) +
                          box->axisZ * (c[2] * box->maxZ);
    const CVector w = local * b.worldMatrix;
    const float e = P.Distance(w);
    if (!(e < t)) continue;
    r = 1;
    if (append != 1) return 1;
    AppendPlane(contacts[slot], -e, n, w - n * e, plane);
  }
  return r;
}

int CPhysic::IsPOBCollidingPlane(int body, CPOB* node, int plane, int append, int slot) {
  // Walks at most 64 levels deep; a missing child answers 0.
  for (int depth = 0; node && depth < 64; depth++) {
    switch (node->kind) {
      case POB_MULTI:
        if (!IsPOBClosingCollidingPlane(body, node, plane, 0, slot)) return 0;
        node = node->left;
        continue;
      case POB_CLOSING:
        return IsPOBClosingCollidingPlane(body, node, plane, append, slot);
      case POB_CLOSING_LIST: {
        const int c = IsPOBClosingCollidingPlane(body, node, plane, append, slot);
        const int l = node->left ? IsPOBCollidingPlane(body, node->left, plane, append, slot) : 0;
        return c | l;
      }
      default: {
        if (!IsPOBClosingCollidingPlane(body, node, plane, 0, slot)) return 0;
        const int l = node->left ? IsPOBCollidingPlane(body, node->left, plane, append, slot) : 0;
        const int r = node->right ? IsPOBCollidingPlane(body, node->right, plane, append, slot) : 0;
        return l | r;
      }
    }
  }
  return 0;
}

int CPhysic::IsCylinderCollidingPlane(int body, int plane, int append, int slot) {
  const CPhysicBody& b = *bodies[body];
  const CPlane& P = planes[plane];
  CVector a = Rotated(b.cylinderAxis, b.rotationMatrix);
  a.Normalise();
  CVector n = PlaneNormal(P);
  n.Normalise();
  CVector w{0, 0, 0};
  if (f_abs(n.dot(a)) <= 1.0f - SMALLF) {
    w = cross(cross(a, n), a);
    w.Normalise();
  }
  const float h = b.cylinderLength * 0.5f;
  const CVector P1 = b.position - w * b.radius + a * h;
  const CVector P2 = b.position - w * b.radius - a * h;
  const float e1 = P.Distance(P1), e2 = P.Distance(P2);
  std::vector<ContactStruct>& list = contacts[slot];
  if (e1 * e2 >= 0.0f) {
    if (e1 >= 0.0f) return 0;
    if (append != 0) {
      AppendPlane(list, 0.0f, n, P1, plane);
      AppendPlane(list, 0.0f, n, P2, plane);
    }
    return 1;
  }
  float u = e1 / (e1 - e2);
  u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
  if (append != 0) AppendPlane(list, -(e1 < 0.0f ? e1 : e2), n, P1 + (P2 - P1) * u, plane);
  return 1;
}

int CPhysic::IsBallCollidingPlane(const CVector& centre, float radius, int plane, int append, int slot) {
  const CPlane& P = planes[plane];
  const float e = P.Distance(centre);
  if (!(e < radius)) return 0;
  if (append == 1) {
    const CVector n = PlaneNormal(P);
    AppendPlane(contacts[slot], radius - e, n, centre - n * radius, plane);
  }
  return 1;
}

int CPhysic::IsPobSphere(const CVector& centre, float radius, const CVector& half, const CMatrix& box,
                         float boxRadius) const {
  const CVector t = box.getTranslation();
  const CVector d = centre - t;
  if (d.Norme() >= radius + boxRadius) return 0;
  const CVector a1 = box.row(0) * half.x, a2 = box.row(1) * half.y, a3 = box.row(2) * half.z;
  const CVector dirs[7] = {a1, a2, a3, a1 + a2, a1 + a3, a2 + a3, a1 + a2 + a3};
  for (CVector u : dirs) {
    u.Normalise();
    if (f_abs(u.dot(d)) > f_abs(u.dot(a1)) + f_abs(u.dot(a2)) + f_abs(u.dot(a3)) + radius) return 0;
  }
  return 1;
}

float CPhysic::VolumObjUnderPlane(int body, int plane) const {
  const CPhysicBody& b = *bodies[body];
  if (!b.pob) return 0;
  const CPOB& p = *b.pob;
  const CPlane& P = planes[plane];
  float hi = -100000.0f, lo = 100000.0f;
  bool any = false;
  for (const auto& c : kCorner) {
    const CVector local =
        p.centre + p.axisX * (c[0] * p.maxX) + p.axisY * (c[1] * p.maxY) + p.axisZ * (c[2] * p.maxZ);
    const CVector w = Rotated(local, b.rotationMatrix) + b.position;
    if (!(P.Distance(w) < 0.0f)) continue;
    any = true;
    if (w.y > hi) hi = w.y;
    if (w.y < lo) lo = w.y;
  }
  const float mean = (p.maxX + p.maxY + p.maxZ) * 0.6666667f;
  return any ? (hi - lo) / mean : -200000.0f / mean;
}

namespace {

// Visits the boxes that carry volume (kinds 2 and 3) of a tree, 64 levels
// deep at most; kind 4 follows its successor, kind 1 both children (kind 4
// as kind 1 when `multiAsTree`).
template <class Fn>
void VisitBoxes(const CPOB* node, bool multiAsTree, Fn&& fn, int depth = 0) {
  while (node && depth < 64) {
    depth++;
    switch (node->kind) {
      case POB_CLOSING:
        fn(*node);
        return;
      case POB_CLOSING_LIST:
        fn(*node);
        node = node->left;
        break;
      case POB_MULTI:
        if (!multiAsTree) {
          node = node->left;
          break;
        }
        [[fallthrough]];
      default:
        VisitBoxes(node->left, multiAsTree, fn, depth);
        node = node->right;
        break;
    }
  }
}

}  // namespace

float CPhysic::CalculateVolumePOB(const CPOB* node) const {
  float v = 0;
  VisitBoxes(node, false, [&](const CPOB& p) { v += 8.0f * p.maxX * p.maxY * p.maxZ; });
  return v;
}

void CPhysic::CalculateMatriceInertiePOB(const CPOB* node, CMatrix* inertia, float density) const {
  VisitBoxes(node, true, [&](const CPOB& p) {
    const float dm = density * p.maxX * p.maxY * p.maxZ / 32768.0f;
    double sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++)
        for (int k = 0; k < 64; k++) {
          const CVector q = p.centre + p.axisX * (p.maxX * (i / 32.0f - 1)) + p.axisY * (p.maxY * (j / 32.0f - 1)) +
                            p.axisZ * (p.maxZ * (k / 32.0f - 1));
          sx += (q.y * q.y + q.z * q.z) * dm;
          sy += (q.x * q.x + q.z * q.z) * dm;
          sz += (q.x * q.x + q.y * q.y) * dm;
        }
    inertia->m[0] += (float)sx;
    inertia->m[5] += (float)sy;
    inertia->m[10] += (float)sz;
  });
}
