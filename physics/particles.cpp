// What a fluid particle's segment of one sub-step, P0 to P1, meets: world
// planes, static collision meshes and bodies. The particle is a point; every
// contact has depth 0. mode 1 appends contacts, any other value only tests.
#include <cmath>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "physics/world.h"

namespace {

constexpr int8_t kCorner[8][3] = {{-1, 1, 1},  {1, 1, 1},   {1, -1, 1},  {-1, -1, 1},
                                  {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
constexpr int8_t kQuad[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
constexpr int8_t kQuadNormal[6][3] = {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};

// The smaller root s in [0, 1] of A s^2 + B s + E = 0; false when there is
// none (a zero A leaves none).
bool FirstRoot(float A, float B, float E, float* s) {
  const float disc = B * B - 4 * A * E;
  if (disc < 0 || !(A > 0)) return false;
  const float q = std::sqrt(disc);
  *s = std::fmin((-B - q) / (2 * A), (-B + q) / (2 * A));
  return *s >= 0 && *s <= 1;
}

// Whether the segment meets the sphere's surface, by the sphere test's rule.
bool CrossesSphere(const CVector& P0, const CVector& P1, const CVector& S, float r, float* s) {
  const CVector D = P1 - P0, F = P0 - S;
  return FirstRoot(D.dot(D), 2 * F.dot(D), F.dot(F) - r * r, s);
}

// Whether X lies on the inner side of every edge of the polygon V (n
// corners) with normal n: the edge value is compared with `strict` < or <=.
bool InsidePolygon(const CVector* const* V, int count, const CVector& X, const CVector& n, bool strict) {
  for (int k = 0; k < count; k++) {
    const CVector& a = *V[k];
    const CVector& b = *V[(k + 1) % count];
    const float v = cross(b - a, X - a).dot(n);
    if (strict ? !(v < 0) : !(v <= 0)) return false;
  }
  return true;
}

}  // namespace

void CPhysic::AppendParticleContact(const CVector& normal, const CVector& point, int kind, int tag, int list) {
  contacts[list].push_back({0.0f, normal, point, kind, tag});
}

int CPhysic::ParticleCollisionPlane(const CVector& P0, const CVector& P1, int plane, int mode, int list) {
  if (plane < 0 || plane >= planeCount) return 0;
  const CPlane& p = planes[plane];
  const CVector n{p.a, p.b, p.c};
  const float f0 = n.dot(P0) + p.d, f1 = n.dot(P1) + p.d;
  // A segment that starts on the plane and goes behind it crosses it too:
  // a particle stopped on the plane must not leave through it next.
  if (!(f0 * f1 < 0) && !(f0 == 0 && f1 < 0)) return 0;
  const float s = f0 == 0 ? 0.0f : f0 / (n.dot(P0) - n.dot(P1));
  if (mode == 1) AppendParticleContact(n, P0 + (P1 - P0) * s, CONTACT_PLANE, plane, list);
  return 1;
}

int CPhysic::ParticleCollisionMesh(const CVector& P0, const CVector& P1, int mesh, CCollisionMesh* M, int mode,
                                   int list) {
  if (!M || !M->object || !M->object->Faces) return 0;
  const float R = (P1 - P0).Norme() + 0.5f;
  if (!IsPobSphere(P0, R, M->halfSize, M->matrix, M->radius)) return 0;
  CList<int>* L = M->ortho.GetFaceList(P0, R, M->matrix, list);
  if (!L) return 0;
  CObject3D* obj = M->object;
  int hit = 0;
  for (CElement<int>* e = L->first; e; e = e->next) {
    const int f = e->data;
    if (f < 0 || f >= obj->nFaces) continue;
    hit |= ParticleCollisionFace(P0, P1, &obj->Faces[f], CONTACT_FACE, mesh * MESH_TAG_STRIDE, mode, list);
  }
  return hit;
}

int CPhysic::ParticleCollisionProp(const CVector& P0, const CVector& P1, int body, int mode, int list) {
  if (body < 0 || body >= bodyCount || !bodies[body]) return 0;
  switch (bodies[body]->shape) {
    case SHAPE_SPHERE: return ParticleCollisionSphere(P0, P1, body, mode, list);
    case SHAPE_POB: return ParticleCollisionPob(P0, P1, body, bodies[body]->pob, mode, list);
    case SHAPE_CYLINDER: return ParticleCollisionCylinder(P0, P1, body, mode, list);
    case SHAPE_MESH: return ParticleCollisionObject(P0, P1, body, mode, list);
    default: return 0;
  }
}

int CPhysic::ParticleCollisionBall(const CVector& P0, const CVector& P1, const CVector& centre, float radius) {
  if ((P0 - centre).Norme() < radius || (P1 - centre).Norme() < radius) return 1;
  float s;
  return CrossesSphere(P0, P1, centre, radius, &s) ? 1 : 0;
}

int CPhysic::ParticleCollisionSphere(const CVector& P0, const CVector& P1, int body, int mode, int list) {
  if (body < 0 || body >= bodyCount || !bodies[body]) return 0;
  const CPhysicBody& b = *bodies[body];
  float s;
  if (!CrossesSphere(P0, P1, b.position, b.radius, &s)) return 0;
  const CVector Q = P0 + (P1 - P0) * s;
  CVector n = Q - b.position;
  n.Normalise();
  if (mode == 1) AppendParticleContact(n, Q, CONTACT_OBJECT, body, list);
  return 1;
}

int CPhysic::ParticleCollisionCylinder(const CVector& P0, const CVector& P1, int body, int mode, int list) {
  if (body < 0 || body >= bodyCount || !bodies[body]) return 0;
  const CPhysicBody& b = *bodies[body];
  const CVector S = b.position;
  const CVector H = Rotated(b.cylinderAxis, b.rotationMatrix);
  const CVector d = P0 - S;
  // A start farther from the axis than the radius plus the step's length
  // cannot reach the side. (Comparing |d|^2 - (d.H)|d| with the radius
  // itself, a squared length against a length, turned away particles that
  // do cross, every one of them for radii of 1 and more.)
  const float reach = b.radius + (P1 - P0).Norme();
  if (d.NormeCarree() - d.dot(H) * d.dot(H) >= reach * reach) return 0;
  CVector U, W;
  U.Base(H, 0);
  W.Base(H, 1);
  U.Normalise();
  W.Normalise();
  const CVector e = P1 - S;
  const float ax = d.dot(U), ay = d.dot(W), bx = e.dot(U), by = e.dot(W);
  const float gx = bx - ax, gy = by - ay;
  float s;
  if (!FirstRoot(gx * gx + gy * gy, 2 * (ax * gx + ay * gy), ax * ax + ay * ay - b.radius * b.radius, &s)) return 0;
  const CVector Q = P0 + (P1 - P0) * s;
  // Past an end along the axis. (The whole distance |Q - S| also counted
  // the radius, so a cylinder as wide as half its length was never hit.)
  if (f_abs((Q - S).dot(H)) >= b.cylinderLength * 0.5f) return 0;
  CVector n = Q - S;
  n.Normalise();
  if (mode == 1) AppendParticleContact(n, Q, CONTACT_OBJECT, body, list);
  return 1;
}

int CPhysic::ParticleCollisionQuad(const CVector& P0, const CVector& P1, const CVector& Q0, const CVector& Q1,
                                   const CVector& Q2, const CVector& Q3, const CVector& n, int kind, int tag, int mode,
                                   int list) {
  const float u = n.dot(P0) - n.dot(Q0);
  if (!(u > 0)) return 0;
  if (!((n.dot(P1) - n.dot(Q0)) < 0)) return 0;
  const CVector X = P0 + (P1 - P0) * (u / (n.dot(P0) - n.dot(P1)));
  const CVector* V[4] = {&Q0, &Q1, &Q2, &Q3};
  if (!InsidePolygon(V, 4, X, n, false)) return 0;
  if (mode == 1) AppendParticleContact(n, X, kind, tag, list);
  return 1;
}

int CPhysic::ParticleCollisionPob(const CVector& P0, const CVector& P1, int body, CPOB* pob, int mode, int list) {
  if (!pob || body < 0 || body >= bodyCount || !bodies[body]) return 0;
  const CPhysicBody& b = *bodies[body];
  // Only the root box: its subtree is not walked.
  const CVector K = pob->centre * b.worldMatrix;
  const CVector A[3] = {Rotated(pob->axisX, b.rotationMatrix), Rotated(pob->axisY, b.rotationMatrix),
                        Rotated(pob->axisZ, b.rotationMatrix)};
  const float e[3] = {pob->maxX, pob->maxY, pob->maxZ};
  CVector corner[8];
  for (int c = 0; c < 8; c++)
    corner[c] = K + A[0] * (kCorner[c][0] * e[0]) + A[1] * (kCorner[c][1] * e[1]) + A[2] * (kCorner[c][2] * e[2]);
  for (int f = 0; f < 6; f++) {
    const CVector n = A[0] * kQuadNormal[f][0] + A[1] * kQuadNormal[f][1] + A[2] * kQuadNormal[f][2];
    if (ParticleCollisionQuad(P0, P1, corner[kQuad[f][0]], corner[kQuad[f][1]], corner[kQuad[f][2]],
                              corner[kQuad[f][3]], n, CONTACT_OBJECT, body, mode, list))
      return 1;
  }
  return 0;
}

int CPhysic::ParticleCollisionFace(const CVector& P0, const CVector& P1, CFace* F, int kind, int tag, int mode,
                                   int list) {
  if (!F || !F->v0 || !F->v1 || !F->v2) return 0;
  const CVector& n = F->NormCalc;
  const CVector& V0 = F->v0->Calc;
  const CVector* V[3] = {&F->v0->Calc, &F->v1->Calc, &F->v2->Calc};
  const float u = n.dot(P0) - n.dot(V0);
  const float u1 = n.dot(P1) - n.dot(V0);
  // A start on the face's plane going behind it counts as in front of it:
  // a particle stopped on the face must not leave through it next.
  if (!(u > 0) && !(u == 0 && u1 < 0)) return 0;
  auto found = [&](const CVector& X) {
    if (mode == 1) AppendParticleContact(n, X, kind, tag, list);
    return 1;
  };
  if (u == 0) {
    if (InsidePolygon(V, 3, P0, n, false)) return found(P0);
  } else if (u1 * u < 0) {
    const CVector X = P0 + (P1 - P0) * (u / (n.dot(P0) - n.dot(P1)));
    if (InsidePolygon(V, 3, X, n, false)) return found(X);
  }
  // The foot of P0 on the plane, where the line from P0 + 100 n to
  // P0 - 100 n crosses it.
  const CVector T0 = P0 + n * 100.0f, T1 = P0 - n * 100.0f;
  const float a = n.dot(T0) - n.dot(V0), c = n.dot(T1) - n.dot(V0);
  const CVector Y = T0 + (T1 - T0) * (a / (a - c));
  if ((Y - P0).NormeCarree() >= 0.0025000002f) return 0;
  return InsidePolygon(V, 3, Y, n, true) ? found(Y) : 0;
}

int CPhysic::ParticleCollisionObject(const CVector& P0, const CVector& P1, int body, int mode, int list) {
  if (body < 0 || body >= bodyCount || !bodies[body]) return 0;
  const CPhysicBody& b = *bodies[body];
  CObject3D* m = b.mesh;
  if (!m || !m->Faces || !m->Vertices) return 0;
  if (!ParticleCollisionBall(P0, P1, b.position, b.radius)) return 0;
  const float e = (P1 - P0).Norme();
  // Cells of the body's partition that the segment reaches; kept here, per
  // call, so that callers on other lists share nothing.
  const SpherePartition* sp = static_cast<const SpherePartition*>(b.spherePartition);
  bool marks[64] = {};
  if (sp)
    for (int k = 0; k < sp->nz && k < 4; k++)
      for (int j = 0; j < sp->ny && j < 4; j++)
        for (int i = 0; i < sp->nx && i < 4; i++) {
          const SpherePartitionCell& c = sp->cells[i + 4 * j + 16 * k];
          marks[i + 4 * j + 16 * k] = ParticleCollisionBall(P0, P1, c.center * b.worldMatrix, c.radius) != 0;
        }
  for (int f = 0; f < m->nFaces; f++) {
    CFace& F = m->Faces[f];
    if (!F.v0 || !F.v1 || !F.v2) continue;
    if (sp) {
      bool in = false;
      for (const CVertex* v : {F.v0, F.v1, F.v2}) in = in || (v->mark >= 0 && v->mark < 64 && marks[v->mark]);
      if (!in) continue;
    }
    const CVector centre = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * 0.33333334f;
    if (!((centre - P0).Norme() < F.coef + e)) continue;
    if (ParticleCollisionFace(P0, P1, &F, CONTACT_OBJECT, body, mode, list)) return 1;
  }
  return 0;
}
