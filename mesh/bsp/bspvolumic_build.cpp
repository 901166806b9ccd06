// Volumes made from a few planes (prisms, pyramids, swept outlines, the
// plane groups of a whole mesh) and the face-pair tests of the booleans.
#include <cmath>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/bsportho.h"
#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"

namespace {

CPlane PlaneOf(CVector normal, const CVector& point) {
  normal.Normalise();
  return {normal.x, normal.y, normal.z, -dot(normal, point)};
}

// The plane through P -> Q that holds direction n.
CPlane EdgePlane(const CVector& P, const CVector& Q, const CVector& n) { return PlaneOf(cross(n, Q - P), P); }

// The plane through P -> Q and the point L.
CPlane PointPlane(const CVector& P, const CVector& Q, const CVector& L) { return PlaneOf(cross(Q - L, P - L), L); }

CBSPNode* Leaf(int type) {
  CBSPNode* n = new CBSPNode;
  n->type = type;
  return n;
}

// Each plane's node has an out leaf in front and the next plane behind; the
// last one an in leaf behind: inside means behind every plane.
CBSPNode* EdgeChain(const CPlane* planes, int n) {
  CBSPNode* next = Leaf(BSPV_IN);
  for (int i = n - 1; i >= 0; i--) {
    CBSPNode* node = new CBSPNode;
    node->type = BSPV_SPLIT;
    node->a = planes[i].a, node->b = planes[i].b, node->c = planes[i].c, node->d = planes[i].d;
    node->left = Leaf(BSPV_OUT);
    node->right = next;
    next = node;
  }
  return next;
}

bool VolumeFaceOk(const CObject3D* m, int face) {
  if (!m || face < 0 || face >= m->nFaces) return false;
  const CFace& f = m->Faces[face];
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < m->nVertices && f.n1 < m->nVertices && f.n2 < m->nVertices;
}

const CVector& CalcOf(const CObject3D* m, int v) { return m->Vertices[v].Calc; }

}  // namespace

void CBSPVolumic::BuildVolumeFaceNormal(CObject3D* m, int face, float, float) {
  if (!VolumeFaceOk(m, face)) return;
  const CFace& f = m->Faces[face];
  const CVector &P0 = CalcOf(m, f.n0), &P1 = CalcOf(m, f.n1), &P2 = CalcOf(m, f.n2);
  const CPlane p[3] = {EdgePlane(P0, P1, f.NormCalc), EdgePlane(P1, P2, f.NormCalc), EdgePlane(P2, P0, f.NormCalc)};
  root = EdgeChain(p, 3);
}

void CBSPVolumic::BuildVolumeQuadNormal(const CVector& n, const CVector& a, const CVector& b, const CVector& c,
                                        const CVector& d, float, float) {
  const CPlane p[4] = {EdgePlane(a, b, n), EdgePlane(b, c, n), EdgePlane(c, d, n), EdgePlane(d, a, n)};
  root = EdgeChain(p, 4);
}

void CBSPVolumic::BuildVolumeFace(CObject3D* m, int face, float, float, const CVector& L) {
  if (!VolumeFaceOk(m, face)) return;
  const CFace& f = m->Faces[face];
  const CVector &P0 = CalcOf(m, f.n0), &P1 = CalcOf(m, f.n1), &P2 = CalcOf(m, f.n2);
  const CPlane p[3] = {PointPlane(P0, P1, L), PointPlane(P1, P2, L), PointPlane(P2, P0, L)};
  root = EdgeChain(p, 3);
}

bool CBSPVolumic::BuildGroupVolume(CObject3D* m, const CFaceGROUP* group, float o, float tol, const CVector& L) {
  if (!m || !group || !group->figures) return false;
  // Per-call records that grow: outlines of any length, threads apart.
  std::vector<CTriangle2> records;
  for (CElement<CFigure>* e = group->figures->first; e; e = e->next) {
    const std::vector<int> outline = e->data.Points();
    const size_t k = outline.size();
    if ((int64_t)(records.size() + k) > BSPV_MAX_GROUP_RECORDS / 3) return false;
    for (size_t i = 0; i < k; i++) {
      const int c = outline[i], n = outline[(i + 1) % k];
      if (c < 0 || n < 0 || c >= m->nVertices || n >= m->nVertices) return false;
      const CVector &Pc = CalcOf(m, c), &Pn = CalcOf(m, n);
      const CVector U = Pc - L, V = Pn - L;
      CVector N = cross(U, V);
      float len = N.Norme();
      N = len > 0 ? N * (o / len) : CVector{0, 0, 0};
      records.push_back({(1 - SMALLF) * Pn + SMALLF * L, Pc, Pn, N, 0});
    }
  }
  overflow = false;
  root = BuildNode2(records, 0, -1, tol);
  if (!overflow) return true;
  FreeNode(root);
  root = nullptr;
  return false;
}

bool maskequiv(int side, int depth, int tag) {
  if (side == -1 || tag < 0) return side == -1 && tag >= 0;
  return side + 2 * depth == tag;
}

void DecoupeTRIANGLE_array(float tol, int i, const CPlane& p, std::vector<CTriangle2>& records, int depth, int* back,
                           int* front) {
  const float e = tol * SMALLF;
  CTriangle2 r = records[i];
  const CVector P[3] = {r.p0, r.p1, r.p2};
  float d[3];
  int n = 0;
  for (int k = 0; k < 3; k++) {
    d[k] = p.Distance(P[k]);
    n += d[k] > e;
  }
  const int frontTag = 2 * depth + 3, backTag = 2 * depth + 2;
  if (n == 3 || n == 0) {
    records[i].tag = n == 3 ? frontTag : backTag;
    (n == 3 ? *front : *back) += 1;
    return;
  }
  const float s = n == 1 ? 1.0f : -1.0f;
  int L = -1;
  for (int k = 0; k < 3; k++)
    if (s * d[k] > s * e && (L < 0 || s * d[k] > s * d[L])) L = k;
  const bool loneFront = n == 1;
  auto whole = [&](bool toFront) {
    records[i].tag = toFront ? frontTag : backTag;
    (toFront ? *front : *back) += 1;
  };
  if (L < 0) return whole(!loneFront);
  const int A = (L + 1) % 3, B = (L + 2) % 3;
  auto param = [&](int end) { return d[L] - d[end] != 0 ? d[L] / (d[L] - d[end]) : -1.0f; };
  const float t1 = param(A), t2 = param(B);
  if (t1 < SMALLF3 && t2 < SMALLF3) return whole(!loneFront);
  if (1 - t1 < SMALLF3 && 1 - t2 < SMALLF3) return whole(loneFront);
  const CVector P1 = P[L] + t1 * (P[A] - P[L]), P2 = P[L] + t2 * (P[B] - P[L]);
  const int loneTag = loneFront ? frontTag : backTag, otherTag = loneFront ? backTag : frontTag;
  records[i] = {P[L], P1, P2, r.normal, loneTag};
  records.push_back({P1, P[A], P[B], r.normal, otherTag});
  records.push_back({P1, P[B], P2, r.normal, otherTag});
  (loneFront ? *front : *back) += 1;
  (loneFront ? *back : *front) += 2;
}

CBSPNode* CBSPVolumic::BuildNode2(std::vector<CTriangle2>& records, int depth0, int side0, float tol) {
  struct BuildWork {
    int depth, side;
    CBSPNode** slot;
  };
  CBSPNode* result = nullptr;
  std::vector<BuildWork> stack{{depth0, side0, &result}};
  while (!stack.empty()) {
    const BuildWork w = stack.back();
    stack.pop_back();
    int splitter = -1;
    for (size_t i = 0; i < records.size() && splitter < 0; i++)
      if (maskequiv(w.side, w.depth, records[i].tag)) splitter = (int)i;
    if (splitter < 0) continue;  // the slot stays null
    CTriangle2& S = records[(size_t)splitter];
    S.tag = -1;
    CBSPNode* node = new CBSPNode;
    node->type = BSPV_SPLIT;
    node->a = S.normal.x, node->b = S.normal.y, node->c = S.normal.z;
    node->d = -dot(S.normal, S.p0);
    *w.slot = node;
    const CPlane plane{node->a, node->b, node->c, node->d};
    int back = 0, front = 0, others = 0;
    const size_t count = records.size();
    for (size_t i = 0; i < count; i++) {
      if (!maskequiv(w.side, w.depth, records[i].tag)) continue;
      others++;
      DecoupeTRIANGLE_array(tol, (int)i, plane, records, w.depth, &back, &front);
      if ((int64_t)records.size() > BSPV_MAX_GROUP_RECORDS) {
        overflow = true;
        return result;
      }
    }
    if (others == 0) {
      node->left = Leaf(BSPV_OUT);
      node->right = Leaf(BSPV_IN);
      continue;
    }
    if (back == 0) node->right = Leaf(BSPV_IN);
    else stack.push_back({w.depth + 1, 0, &node->right});
    if (front == 0) node->left = Leaf(BSPV_OUT);
    else stack.push_back({w.depth + 1, 1, &node->left});
  }
  return result;
}

void CBSPVolumic::BuildVolume(CObject3D* m, int, float o, float tol, const CVector& L, int tag) {
  int tagged = 0;
  for (int i = 0; i < m->nFaces; i++) tagged += m->Faces[i].tag == tag;
  if (tagged == 0) return;
  EdgeListD edges;
  edges.Init(3 * tagged);
  for (int i = 0; i < m->nFaces; i++) {
    const CFace& f = m->Faces[i];
    if (f.tag != tag) continue;
    edges.AddEdge(f.n0, f.n1);
    edges.AddEdge(f.n1, f.n2);
    edges.AddEdge(f.n2, f.n0);
  }
  CList<CTriangles> groups;
  for (int i = 0; i < edges.nItems; i++) {
    const int a = edges.Items[i].a, b = edges.Items[i].b;
    if (a < 0 || b < 0 || a >= m->nVertices || b >= m->nVertices) continue;
    const CVector &E0 = CalcOf(m, a), &E1 = CalcOf(m, b);
    const CVector M0 = (E0 + L) * 0.5f, M1 = (E1 + L) * 0.5f;
    CTriangles* g = groups.InsertLast();
    g->triangles.Add({M0, M1, E1});
    g->triangles.Add({M0, E1, E0});
    CVector n = cross(E0 - L, E1 - L);
    n.Normalise();
    g->normal = n * o;
    g->point = M0;
  }
  root = BuildNode(&groups, tol);
}

void CBSPVolumic::BuildObjectVolume(CObject3D* m, float o, float tol) {
  for (int i = 0; i < m->nFaces; i++) m->Faces[i].tag = 0;
  CList<CTriangles> groups;
  int g = 1;
  for (int seed = 0; seed < m->nFaces; seed++) {
    if (m->Faces[seed].tag != 0) continue;
    m->TagCoplanarOnlyFaces(seed, g);
    CTriangles* group = groups.InsertLast();
    group->normal = m->Faces[seed].Norm * o;
    for (int i = 0; i < m->nFaces; i++) {
      const CFace& f = m->Faces[i];
      if (f.tag == g) group->triangles.Add({f.v0->Stok, f.v1->Stok, f.v2->Stok});
    }
    group->point = group->triangles.first->data.p0;
    g++;
  }
  root = BuildNode(&groups, tol);
}

bool CalcFacesCollision(const CFace* f1, const CFace* f2) {
  static const int ArrFace[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  const CVector n = f2->NormCalc;
  const CVector Q[3] = {f2->v0->Calc, f2->v1->Calc, f2->v2->Calc};
  const CVector P[3] = {f1->v0->Calc, f1->v1->Calc, f1->v2->Calc};
  const float d0 = dot(n, Q[0]);
  float s[3];
  for (int i = 0; i < 3; i++) s[i] = dot(n, P[i]) - d0;
  for (const auto& e : ArrFace) {
    const int i = e[0], j = e[1];
    if (s[i] == s[j]) continue;
    const float t = s[i] / (s[i] - s[j]);
    if (!(t > -SMALLF2 && t < 1 + SMALLF2)) continue;
    const CVector X = P[i] + t * (P[j] - P[i]);
    bool inside = true;
    for (int k = 0; k < 3 && inside; k++) {
      const CVector& A = Q[k];
      const CVector& B = Q[(k + 1) % 3];
      CVector c = cross(X - A, B - A);
      float len = c.Norme();
      // A point on the edge line gives a zero cross product: it counts as in.
      inside = len == 0 || dot(c, n) / len > -SMALLF2;
    }
    if (inside) return true;
  }
  return false;
}

bool CalcFacesCollisionTag(const CFace* f1, const CFace* f2, float s) {
  auto box = [s](const CFace* f, CVector& lo, CVector& hi) {
    lo = {10000, 10000, 10000};
    hi = {-10000, -10000, -10000};
    for (const CVertex* v : {f->v0, f->v1, f->v2}) {
      const CVector& p = v->Calc;
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    const CVector m = (lo + hi) * 0.5f;
    lo = m + s * (lo - m);
    hi = m + s * (hi - m);
  };
  CVector lo1, hi1, lo2, hi2;
  box(f1, lo1, hi1);
  box(f2, lo2, hi2);
  return lo2.x <= hi1.x && lo1.x <= hi2.x && lo2.y <= hi1.y && lo1.y <= hi2.y && lo2.z <= hi1.z && lo1.z <= hi2.z;
}
