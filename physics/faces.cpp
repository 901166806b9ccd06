// Bodies against the faces of static collision meshes, and the face-pair
// tests of two mesh bodies. Collision meshes are one-sided: a body whose
// centre is not strictly in front of a face gets nothing from it. Faces are
// read through their world vertices (Calc) and their stored world normal
// (NormCalc, used as stored).
#include <cmath>

#include "mesh/bounds.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"
#include "physics/world.h"

namespace {

constexpr float kCorner[8][3] = {{-1, 1, 1}, {1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                                 {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
constexpr int kBoxEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 6}, {6, 7},
                                 {7, 4}, {4, 5}, {6, 2}, {5, 1}, {4, 0}, {7, 3}};
constexpr int kMaxDepth = 64;

bool Usable(const CFace* f) { return f && f->v0 && f->v1 && f->v2; }

// Signed distance of P to the face's plane, with the normal as stored.
float Side(const CFace& f, const CVector& P) { return f.NormCalc.dot(P) - f.NormCalc.dot(f.v0->Calc); }

enum class EdgeRule { Tolerant, NonNegative, Positive };

// Whether Q lies within the face's three edges, by the rule's comparison.
bool InsideEdges(const CFace& f, const CVector& Q, EdgeRule rule) {
  const CVector* V[3] = {&f.v0->Calc, &f.v1->Calc, &f.v2->Calc};
  for (int e = 0; e < 3; e++) {
    const CVector& a = *V[e];
    const CVector& b = *V[(e + 1) % 3];
    const float v = cross(Q - a, b - a).dot(f.NormCalc);
    const bool ok = rule == EdgeRule::Tolerant ? v > -SMALLF : (rule == EdgeRule::NonNegative ? v >= 0.0f : v > 0.0f);
    if (!ok) return false;
  }
  return true;
}

// The crossing of segment A-B with the face's plane; false when the ends
// are not strictly on both sides.
bool Crossing(const CFace& f, const CVector& A, const CVector& B, CVector* X, float* dA, float* dB) {
  *dA = Side(f, A);
  *dB = Side(f, B);
  if (!(*dA * *dB < 0.0f)) return false;
  const float t = *dA / (*dA - *dB);
  *X = A + (B - A) * t;
  return true;
}

bool BoxesOverlap(const CVector& lo1, const CVector& hi1, const CVector& lo2, const CVector& hi2) {
  return lo1.x <= hi2.x && lo2.x <= hi1.x && lo1.y <= hi2.y && lo2.y <= hi1.y && lo1.z <= hi2.z && lo2.z <= hi1.z;
}

// The eight world corners of a box enlarged by the collision margin.
void Corners(const CPhysicBody& b, const CPOB& box, CVector out[8]) {
  const float E = COEF_ENVELOPPE;
  for (int k = 0; k < 8; k++) {
    const CVector local = box.centre + box.axisX * (kCorner[k][0] * (box.maxX + E)) +
                          box.axisY * (kCorner[k][1] * (box.maxY + E)) + box.axisZ * (kCorner[k][2] * (box.maxZ + E));
    out[k] = local * b.worldMatrix;
  }
}

}  // namespace

int CPhysic::IsBallCollidingFace(const CVector& centre, float radius, CFace* face, int append, int slot) {
  if (!Usable(face)) return 0;
  const CFace& F = *face;
  // The foot of the centre on the face's plane, where the probe line from
  // 1000 along the normal to 1000 against it crosses the plane; taken from
  // the centre's own distance, which keeps float's precision at the foot.
  const float n2 = F.NormCalc.NormeCarree();
  const float h = Side(F, centre);
  if (!(f_abs(h) < 1000.0f * n2)) return 0;
  const CVector Q = centre - F.NormCalc * (h / n2);
  const float dist = (Q - centre).Norme();
  if (!(dist < radius)) return 0;
  if (!InsideEdges(F, Q, EdgeRule::Tolerant)) return 0;
  if (append == 1) contacts[slot].push_back({radius - dist, F.NormCalc, Q, CONTACT_FACE, F.tag});
  return 1;
}

int CPhysic::IsBallCollidingFace(const CVector& centre, float radius, CFace* face, int append, int slot, float a,
                                 float b, float c, float d) {
  if (!Usable(face)) return 0;
  const CFace& F = *face;
  auto v = [&](const CVector& P) { return a * P.x + b * P.y + c * P.z + d; };
  const CVector P1 = centre + F.NormCalc * 1000.0f, P2 = centre - F.NormCalc * 1000.0f;
  const float v1 = v(P1), v2 = v(P2);
  if (v1 == v2) return 0;  // the plane does not cross the probe line
  const float t = v1 / (v1 - v2);
  const CVector Q = P1 - F.NormCalc * (2000.0f * t);
  const float d2 = (Q - centre).NormeCarree();
  if (!(d2 < radius * radius)) return 0;
  if (!InsideEdges(F, Q, EdgeRule::Positive)) return 0;
  if (append == 1) contacts[slot].push_back({radius - std::sqrt(d2), F.NormCalc, Q, CONTACT_FACE, F.tag});
  return 1;
}

int CPhysic::IsCylinderCollidingFace(int body, CFace* face, int append, int slot) {
  if (!Usable(face) || body < 0 || body >= bodyCount || !bodies[body]) return 0;
  const CPhysicBody& C = *bodies[body];
  const CFace& F = *face;
  const CVector O = C.position;
  if (!(Side(F, O) > 0.0f)) return 0;
  const float r = C.radius, L = C.cylinderLength;
  CVector A = Rotated(C.cylinderAxis, C.rotationMatrix);
  A.Normalise();
  CVector N = F.NormCalc;
  N.Normalise();
  // Across the axis toward the face's front; none when the axis stands on
  // the face.
  CVector W{0, 0, 0};
  if (!(f_abs(N.dot(A)) > 1.0f - SMALLF)) {
    W = cross(cross(A, N), A);
    W.Normalise();
  }
  const CVector T = O + A * (0.5f * L), B = O - A * (0.5f * L);
  auto contact = [&](const CVector& P, float depth) {
    contacts[slot].push_back({depth, F.NormCalc, P, CONTACT_FACE, F.tag});
  };
  auto inRange = [](float t) { return t > -SMALLF && t < 1.0f + SMALLF; };
  // The side line T - r side .. B - r side where it crosses the face's
  // plane within the face; its depth is `scale` x the end behind it.
  auto sideLine = [&](const CVector& side, float scale) {
    const CVector Pt = T - side * r, Pb = B - side * r;
    const float Dt = Side(F, Pt), Db = Side(F, Pb);
    if (!(Dt * Db < 0.0f)) return false;
    float t = Dt / (Dt - Db);
    if (!inRange(t)) return false;
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    const CVector P = Pt - A * (t * L);
    if (!InsideEdges(F, P, EdgeRule::Tolerant)) return false;
    if (append != 0) contact(P, scale * (Dt < 0.0f ? Dt : Db));
    return true;
  };

  // The side line nearest to the plane, or its middle when all of it lies
  // behind the plane.
  if (sideLine(W, -2.0f)) return 1;
  {
    const float Dt = Side(F, T - W * r), Db = Side(F, B - W * r);
    if (Dt * Db >= 0.0f && Dt < 0.0f) {
      const CVector M = O - W * r;
      const float dM = Side(F, M);
      const CVector Mp = M - N * dM;
      if (InsideEdges(F, Mp, EdgeRule::Tolerant)) {
        if (append != 0) contact(Mp, -dM);
        return 1;
      }
    }
  }
  // The side line turned away from the face's centroid.
  CVector U = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * (1.0f / 3.0f) - O;
  U.Normalise();
  if (sideLine(U, -1.0f)) return 1;

  // The face's edges through the end discs.
  int result = 0;
  const CVector* V[3] = {&F.v0->Calc, &F.v1->Calc, &F.v2->Calc};
  for (const CVector& centre : {T, B})
    for (int e = 0; e < 3; e++) {
      const CVector& Va = *V[e];
      const CVector& Vb = *V[(e + 1) % 3];
      const float pa = A.dot(Va) - A.dot(centre), pb = A.dot(Vb) - A.dot(centre);
      if (!(pa * pb < 0.0f)) continue;
      const float t = pa / (pa - pb);
      if (!inRange(t)) continue;
      const CVector X = Va + (Vb - Va) * t;
      if (!((X - centre).Norme() < r)) continue;
      result = 1;
      if (append == 1) contact(X, 0);
    }
  return result;
}

int CPhysic::IsSphereTreeCollidingFace(int body, int node, CFace* face, int append, int slot) {
  return SphereTreeFace(body, node, face, append, slot, 0);
}

int CPhysic::SphereTreeFace(int body, int node, CFace* face, int append, int slot, int depth) {
  const CSphereTree* t = bodies[body]->sphereTree;
  if (!t || !t->nodes || node < 0 || node >= t->nb || depth >= kMaxDepth) return 0;
  const CSphereTreeNode& n = t->nodes[node];
  const CVector w = n.centre * bodies[body]->worldMatrix;
  if ((int8_t)n.level <= 1) return IsBallCollidingFace(w, n.radius, face, append, slot);
  if (!IsBallCollidingFace(w, n.radius, face, 0, slot)) return 0;
  int sum = 0;
  // Children come before their parent; anything else is not followed.
  for (int16_t c : n.child)
    if (c != -1 && c < node) sum += SphereTreeFace(body, c, face, append, slot, depth + 1);
  return sum != 0 ? 1 : 0;
}

bool CPhysic::TrivialTestPobFace(int body, CPOB* node, CFace* face) {
  if (!node || !Usable(face)) return false;
  CVector c[8];
  Corners(*bodies[body], *node, c);
  bool below = false, above = false;
  for (const CVector& p : c) {
    const float d = Side(*face, p);
    below = below || d <= 0.0f;
    above = above || d >= 0.0f;
  }
  return below && above;
}

int CPhysic::IsPobClosingCollidingFace(int body, CPOB* box, CFace* face, int append, int slot) {
  if (!box || !Usable(face)) return 0;
  const CFace& F = *face;
  CVector c[8];
  Corners(*bodies[body], *box, c);
  float d[8];
  bool any = false;
  for (int k = 0; k < 8; k++) {
    d[k] = Side(F, c[k]);
    any = any || d[k] <= 0.0f;
  }
  if (!any) return 0;
  int r = 0;
  for (const auto& e : kBoxEdge) {
    const float da = d[e[0]], db = d[e[1]];
    if (!(da * db < 0.0f)) continue;
    const CVector X = c[e[0]] + (c[e[1]] - c[e[0]]) * (da / (da - db));
    if (!InsideEdges(F, X, EdgeRule::Tolerant)) continue;
    r = 1;
    if (append == 1) contacts[slot].push_back({-(da < 0.0f ? da : db), F.NormCalc, X, CONTACT_FACE, F.tag});
  }
  return r;
}

int CPhysic::IsPOBCollidingFace(int body, CPOB* node, CFace* face, int append, int slot) {
  return PobFace(body, node, face, append, slot, 0);
}

int CPhysic::PobFace(int body, CPOB* node, CFace* face, int append, int slot, int depth) {
  // A missing child answers 0; the walk stops 64 levels deep.
  for (; node && depth < kMaxDepth; depth++) {
    switch (node->kind) {
      case POB_MULTI:
        if (!IsPobClosingCollidingFace(body, node, face, 0, slot)) return 0;
        node = node->left;
        continue;
      case POB_CLOSING:
        return IsPobClosingCollidingFace(body, node, face, append, slot);
      case POB_CLOSING_LIST: {
        const int a = IsPobClosingCollidingFace(body, node, face, append, slot);
        const int b = PobFace(body, node->left, face, append, slot, depth + 1);
        return (a + b) != 0 ? 1 : 0;
      }
      default: {
        if (!IsPobClosingCollidingFace(body, node, face, 0, slot)) return 0;
        const int a = PobFace(body, node->left, face, append, slot, depth + 1);
        const int b = PobFace(body, node->right, face, append, slot, depth + 1);
        return (a + b) != 0 ? 1 : 0;
      }
    }
  }
  return 0;
}

int CPhysic::SegmentCollisionFace(CObject3D*, const CVector& p, const CVector& q, CFace* face, int kind, int tag,
                                  int append, int slot) {
  if (!Usable(face)) return 0;
  CVector X;
  float dA, dB;
  if (!Crossing(*face, p, q, &X, &dA, &dB)) return 0;
  if (!InsideEdges(*face, X, EdgeRule::NonNegative)) return 0;
  if (append == 1) contacts[slot].push_back({-(dA < 0.0f ? dA : dB), face->NormCalc, X, kind, tag});
  return 1;
}

int CPhysic::EdgeCollisionFace(CObject3D* mesh, int a, int b, CFace* face, int kind, int tag, int append, int slot) {
  if (!mesh || a < 0 || b < 0 || a >= mesh->nVertices || b >= mesh->nVertices) return 0;
  return SegmentCollisionFace(mesh, mesh->Vertices[a].Calc, mesh->Vertices[b].Calc, face, kind, tag, append, slot);
}

int CPhysic::PropGenEdgeCollisionFace(int body, CFace* face, int kind, int tag, int append, int slot) {
  if (!Usable(face)) return 0;
  CPhysicBody& B = *bodies[body];
  const CFace& F = *face;
  const CVector R = B.previousPosition, Q = B.predicted;
  const CVector D = Q - R;
  const float x = D.NormeCarree();
  if (!(x > 0.0f)) return 0;  // a body that did not move has no path
  const CVector u = D * (B.radius * rsqrt_refined(x));
  const CVector A = R - u, Bp = Q + u;
  const float sA = Side(F, A), sB = Side(F, Bp);
  if (!(sA > 0.0f) || !(sA * sB < 0.0f)) return 0;
  const CVector X = A + (Bp - A) * (sA / (sA - sB));
  if (!InsideEdges(F, X, EdgeRule::NonNegative)) return 0;
  if (append == 1) {
    B.position = X + F.NormCalc * B.radius;
    contacts[slot].push_back({-sB, F.NormCalc, X, kind, tag});
  }
  return 1;
}

int CPhysic::IsObjCollidingMesh(int body, int m, int append, int slot) {
  if (m < 0 || m >= meshCount || body < 0 || body >= bodyCount || !bodies[body]) return 0;
  CCollisionMesh& M = meshes[m].mesh;
  CObject3D* obj = M.object;
  if (!obj || !obj->Faces || !obj->Vertices) return 0;
  CPhysicBody& B = *bodies[body];
  const CVector O = B.position;
  // A cylinder reaches faces as far as the rims of its end discs.
  const float r = B.PairRadius();
  if (!IsPobSphere(O, r, M.halfSize, M.matrix, M.radius)) return 0;
  CList<int>* L = M.ortho.GetFaceList(O, r, M.matrix, slot);
  if (!L) return 0;
  auto face = [&](int k) -> CFace* {
    if (k < 0 || k >= obj->nFaces || !Usable(&obj->Faces[k])) return nullptr;
    return &obj->Faces[k];
  };
  int hit = 0;
  const int root = B.sphereTree ? B.sphereTree->nb - 1 : -1;
  switch (B.shape) {
    case SHAPE_SPHERE:
    case SHAPE_POB:
    case SHAPE_SPHERE_TREE:
    case SHAPE_CYLINDER:
      for (CElement<int>* e = L->first; e; e = e->next) {
        CFace* F = face(e->data);
        if (!F || !(Side(*F, O) > 0.0f)) continue;
        if (B.shape == SHAPE_SPHERE) hit += IsBallCollidingFace(O, r, F, append, slot);
        else if (B.shape == SHAPE_POB) hit += B.pob ? IsPOBCollidingFace(body, B.pob, F, append, slot) : 0;
        else if (B.shape == SHAPE_SPHERE_TREE) hit += root >= 0 ? IsSphereTreeCollidingFace(body, root, F, append, slot) : 0;
        else hit += IsCylinderCollidingFace(body, F, append, slot);
      }
      break;
    case SHAPE_MESH: {
      CObject3D* own = B.mesh;
      if (!own || !own->EdgesD || !own->Vertices) break;
      const SpherePartition* sp = static_cast<const SpherePartition*>(B.spherePartition);
      const CVector lo{O.x - r, O.y - r, O.z - r}, hi{O.x + r, O.y + r, O.z + r};
      for (CElement<int>* e = L->first; e; e = e->next) {
        CFace* F = face(e->data);
        if (!F || !(Side(*F, O) > 0.0f)) continue;
        const CVector flo = F->colCenter - F->colHalf, fhi = F->colCenter + F->colHalf;
        if (!BoxesOverlap(flo, fhi, lo, hi)) continue;
        if (!TrivialTestPobFace(body, B.pob, F)) continue;
        bool marks[64] = {};
        if (sp) {
          for (int k = 0; k < sp->nz && k < 4; k++)
            for (int j = 0; j < sp->ny && j < 4; j++)
              for (int i = 0; i < sp->nx && i < 4; i++) {
                const SpherePartitionCell& c = sp->cells[i + 4 * j + 16 * k];
                marks[i + 4 * j + 16 * k] = f_abs(Side(*F, c.center * B.worldMatrix)) < c.radius;
              }
        }
        const EdgeListD& edges = *own->EdgesD;
        for (int k = 0; k < edges.nItems; k++) {
          const int a = edges.Items[k].a, b = edges.Items[k].b;
          if (a < 0 || b < 0 || a >= own->nVertices || b >= own->nVertices) continue;
          if (sp) {
            const int ca = own->Vertices[a].mark, cb = own->Vertices[b].mark;
            const bool ma = ca >= 0 && ca < 64 && marks[ca], mb = cb >= 0 && cb < 64 && marks[cb];
            if (!ma && !mb) continue;
          }
          const CVector& A = own->Vertices[a].Calc;
          const CVector& Bv = own->Vertices[b].Calc;
          const CVector elo{std::fmin(A.x, Bv.x), std::fmin(A.y, Bv.y), std::fmin(A.z, Bv.z)};
          const CVector ehi{std::fmax(A.x, Bv.x), std::fmax(A.y, Bv.y), std::fmax(A.z, Bv.z)};
          if (!BoxesOverlap(elo, ehi, flo, fhi)) continue;
          hit += EdgeCollisionFace(own, a, b, F, CONTACT_FACE, F->tag, append, slot);
        }
      }
      break;
    }
    default:
      break;
  }
  if (hit != 0) return 1;
  // The swept test of bodies that move farther than their radius in a step.
  if (!(B.velocity.Norme() * timeInterval > r)) return 0;
  int swept = 0;
  for (CElement<int>* e = L->first; e; e = e->next) {
    CFace* F = face(e->data);
    if (F) swept += PropGenEdgeCollisionFace(body, F, CONTACT_FACE, F->tag, append, slot);
  }
  return swept != 0 ? 1 : 0;
}

// ---- two mesh bodies, face against face ----

int CPhysic::FacePair(CFace* A, CFace* B, int other, int append, int slot, float sign) {
  if (!Usable(A) || !Usable(B)) return 0;
  const CVector* V[3] = {&A->v0->Calc, &A->v1->Calc, &A->v2->Calc};
  float d[3];
  for (int k = 0; k < 3; k++) d[k] = Side(*B, *V[k]);
  if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0)) return 0;
  scratch[slot].lastDepth = 0;
  // Every edge of A is tested: the words that would hold edge ownership
  // hold the face's world centre during a step.
  int r = 0;
  for (int k = 0; k < 3; k++) {
    const float da = d[k], db = d[(k + 1) % 3];
    if (!(da * db < 0.0f)) continue;
    const CVector X = *V[k] + (*V[(k + 1) % 3] - *V[k]) * (da / (da - db));
    if (!InsideEdges(*B, X, EdgeRule::NonNegative)) continue;
    r = 1;
    if (append == 1) contacts[slot].push_back({0.0f, B->NormCalc * sign, X, CONTACT_OBJECT, other});
  }
  return r;
}

int CPhysic::ObjectFacesCollisionIntermediate(CFace* A, CFace* B, int other, int append, int slot) {
  return FacePair(A, B, other, append, slot, 1.0f);
}

int CPhysic::ObjectFacesCollisionIntermediate2(CFace* A, CFace* B, int other, int append, int slot) {
  return FacePair(A, B, other, append, slot, -1.0f);
}

int CPhysic::FacesCollisionIntermediate(CFace* A, CFace* B, bool useB, int append, int slot) {
  if (!Usable(A) || !Usable(B)) return 0;
  const CVector* V[3] = {&A->v0->Calc, &A->v1->Calc, &A->v2->Calc};
  int r = 0;
  for (int k = 0; k < 3; k++) {
    CVector X;
    float da, db;
    if (!Crossing(*B, *V[k], *V[(k + 1) % 3], &X, &da, &db)) continue;
    if (!InsideEdges(*B, X, EdgeRule::NonNegative)) continue;
    r = 1;
    if (append == 1) {
      const CFace& N = useB ? *B : *A;
      contacts[slot].push_back({-(da < 0.0f ? da : db), N.NormCalc, X, CONTACT_FACE, N.tag});
    }
  }
  return r;
}

int CPhysic::IsFaceCollidingFace(CFace* A, CFace* B, int append, int slot) {
  return FacesCollisionIntermediate(A, B, true, append, slot);
}

int CPhysic::IsObject1CollidingObject2(int i1, int i2, int append, int slot) {
  scratch[slot].lastDepth = 0;
  scratch[slot].lastDirection = {0, 0, 0};
  CPhysicBody& B1 = *bodies[i1];
  CPhysicBody& B2 = *bodies[i2];
  CObject3D* m1 = B1.mesh;
  CObject3D* m2 = B2.mesh;
  if (!m1 || !m2 || !m1->Faces || !m2->Faces || !m1->Vertices || !m2->Vertices) return 0;
  const SpherePartition* p1 = static_cast<const SpherePartition*>(B1.spherePartition);
  const SpherePartition* p2 = static_cast<const SpherePartition*>(B2.spherePartition);
  const CVector X1 = B1.position, X2 = B2.position;
  const float r1 = B1.radius, r2 = B2.radius;
  bool mark1[64] = {}, mark2[64] = {};
  auto world = [](const CPhysicBody& b, const SpherePartitionCell& c) { return c.center * b.worldMatrix; };
  if (p1 && p2) {
    for (int u = 0; u < 64; u++) {
      if (!p1->cells[u].used) continue;
      const CVector cu = world(B1, p1->cells[u]);
      for (int v = 0; v < 64; v++) {
        if (!p2->cells[v].used) continue;
        const float R = 2 * p2->cells[v].radius;
        if ((world(B2, p2->cells[v]) - cu).NormeCarree() < R * R) mark1[u] = mark2[v] = true;
      }
    }
  } else if (p1) {
    for (int u = 0; u < 64; u++)
      mark1[u] = p1->cells[u].used && (world(B1, p1->cells[u]) - X2).NormeCarree() < (2 * r2) * (2 * r2);
  } else if (p2) {
    for (int v = 0; v < 64; v++)
      mark2[v] = p2->cells[v].used && (world(B2, p2->cells[v]) - X1).NormeCarree() < (2 * r1) * (2 * r1);
  }
  auto candidates = [](CObject3D* m, const SpherePartition* p, const bool* marks, const CVector& X, float r) {
    std::vector<int> out;
    for (int f = 0; f < m->nFaces; f++) {
      const CFace& F = m->Faces[f];
      if (!Usable(&F)) continue;
      if (p) {
        bool in = false;
        for (const CVertex* v : {F.v0, F.v1, F.v2}) in = in || (v->mark >= 0 && v->mark < 64 && marks[v->mark]);
        if (!in) continue;
      }
      const CVector c = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * 0.33333334f;
      if ((c - X).Norme() < F.coef + r) out.push_back(f);
    }
    return out;
  };
  const std::vector<int> f1 = candidates(m1, p1, mark1, X2, r2);
  const std::vector<int> f2 = candidates(m2, p2, mark2, X1, r1);
  int r = 0;
  for (int a : f1)
    for (int b : f2) {
      const int u = ObjectFacesCollisionIntermediate(&m1->Faces[a], &m2->Faces[b], i2, append, slot);
      const int v = ObjectFacesCollisionIntermediate2(&m2->Faces[b], &m1->Faces[a], i2, append, slot);
      r |= u | v;
    }
  return r;
}
