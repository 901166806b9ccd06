// Solid BSP volumes of closed meshes: the build from coplanar groups, the
// point and face descents and the plane list.
#include "mesh/bsp/bspvolumic.h"

#include <cmath>
#include <utility>

#include "mesh/object3d.h"

namespace {

struct Group {
  std::vector<CTriangle> triangles;
  CVector normal;
};

struct Piece {
  CTriangle t;
  bool front;
};

// The pieces of t on each side of the plane: whole, or cut at the lone
// point's two edges. Nothing when no point qualifies as the lone one.
int SplitSolid(float tol, const CTriangle& t, const CPlane& p, Piece out[3]) {
  const float e = tol * SMALLF;
  const CVector P[3] = {t.p0, t.p1, t.p2};
  float d[3];
  int n = 0;
  for (int i = 0; i < 3; i++) {
    d[i] = p.Distance(P[i]);
    n += d[i] > e;
  }
  if (n == 3 || n == 0) {
    out[0] = {t, n == 3};
    return 1;
  }
  const float s = n == 1 ? 1.0f : -1.0f;
  int L = -1;
  for (int i = 0; i < 3 && L < 0; i++)
    if (s * d[i] > s * e) L = i;
  if (L < 0) return 0;
  const int A = (L + 1) % 3, B = (L + 2) % 3;
  const float t1 = d[L] / (d[L] - d[A]), t2 = d[L] / (d[L] - d[B]);
  const bool loneFront = n == 1;
  if ((t1 < SMALLF2 && t2 < SMALLF2) || (1 - t1 < SMALLF2 && t2 < SMALLF2) || (t1 < SMALLF2 && 1 - t2 < SMALLF2)) {
    out[0] = {t, !loneFront};
    return 1;
  }
  if (1 - t1 < SMALLF2 && 1 - t2 < SMALLF2) {
    out[0] = {t, loneFront};
    return 1;
  }
  auto at = [&](int end, float k) {
    if (k < SMALLF2) return P[L];
    if (k > 1 - SMALLF2) return P[end];
    return P[L] + k * (P[end] - P[L]);
  };
  const CVector P1 = at(A, t1), P2 = at(B, t2);
  out[0] = {{P[L], P1, P2}, loneFront};
  out[1] = {{P1, P[A], P[B]}, !loneFront};
  out[2] = {{P1, P[B], P2}, !loneFront};
  return 3;
}

CBSPNode* Leaf(int type) {
  CBSPNode* n = new CBSPNode;
  n->type = type;
  return n;
}

// A triangle of a group being built: the groups of one cell lie in one
// flat array, each group's triangles together, in group order.
struct Tri {
  CTriangle t;
  int group;  // index into the normals
};

CBSPNode* BuildGroups(std::vector<Group> start, float tol) {
  if (start.empty()) return nullptr;
  std::vector<CVector> normals;
  std::vector<Tri> all;
  for (const Group& g : start) {
    for (const CTriangle& t : g.triangles) all.push_back({t, (int)normals.size()});
    normals.push_back(g.normal);
  }
  struct Work {
    std::vector<Tri> tris;
    CBSPNode** slot;
  };
  CBSPNode* result = nullptr;
  std::vector<Work> stack;
  stack.push_back({std::move(all), &result});
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const int first = w.tris[0].group;
    const CVector& n = normals[(size_t)first];
    CBSPNode* node = new CBSPNode;
    node->type = BSPV_SPLIT;
    node->a = n.x, node->b = n.y, node->c = n.z;
    node->d = -dot(n, w.tris[0].t.p0);
    *w.slot = node;
    const CPlane plane{node->a, node->b, node->c, node->d};
    std::vector<Tri> front, back;
    // The splitting group's own triangles go to neither side.
    for (const Tri& tr : w.tris) {
      if (tr.group == first) continue;
      Piece pieces[3];
      int np = SplitSolid(tol, tr.t, plane, pieces);
      for (int i = 0; i < np; i++) (pieces[i].front ? front : back).push_back({pieces[i].t, tr.group});
    }
    w.tris = std::vector<Tri>();
    if (back.empty()) node->right = Leaf(BSPV_IN);
    else stack.push_back({std::move(back), &node->right});
    if (front.empty()) node->left = Leaf(BSPV_OUT);
    else stack.push_back({std::move(front), &node->left});
  }
  return result;
}

// Edges longer than SMALLF2 and no corner within a few degrees of straight.
bool NotSliver(const CVector& P0, const CVector& P1, const CVector& P2) {
  CVector e01 = P1 - P0, e12 = P2 - P1, e20 = P0 - P2;
  float l01 = e01.Norme(), l12 = e12.Norme(), l20 = e20.Norme();
  if (!(l01 > SMALLF2 && l12 > SMALLF2 && l20 > SMALLF2)) return false;
  e01 = e01 * (1 / l01);
  e12 = e12 * (1 / l12);
  e20 = e20 * (1 / l20);
  const float lim = 1 - SMALLF3;
  return dot(e01, e12) < lim && dot(e12, e20) < lim && dot(e20, e01) < lim;
}

int LeafOf(const CBSPNode* n, const CVector& p, float threshold) {
  while (n && n->type == BSPV_SPLIT) n = n->Distance(p) > threshold ? n->left : n->right;
  return n ? n->type : 0;
}

}  // namespace

void CBSPVolumic::Build(CObject3D* M, float o, float tol) {
  M->Calculate();
  M->SetF012();
  if (!grouped)
    for (int i = 0; i < M->nFaces; i++)
      if (M->Faces[i].Norm.NormeCarree() < 0.25f) M->Faces[i].tag = -1;
  std::vector<Group> groups;
  int g = 1;
  for (int seed = 0; seed < M->nFaces; seed++) {
    CFace& S = M->Faces[seed];
    if (S.tag != 0 || (grouped && S.Norm.NormeCarree() < 0.25f)) continue;
    std::vector<int> taken;
    if (grouped) {
      M->TagSetHCoplanarFaces(seed, seed, g);
      S.tag = g;
      for (int i = 0; i < M->nFaces; i++)
        if (M->Faces[i].tag == g) taken.push_back(i);
    } else {
      S.tag = g;
      taken.push_back(seed);
    }
    Group group{{}, S.NormCalc * o};
    for (int i : taken) {
      const CFace& F = M->Faces[i];
      const CVector &P0 = F.v0->Calc, &P1 = F.v1->Calc, &P2 = F.v2->Calc;
      if (!NotSliver(P0, P1, P2)) continue;
      group.triangles.push_back(o >= 0 ? CTriangle{P0, P2, P1} : CTriangle{P0, P1, P2});
    }
    if (!group.triangles.empty()) groups.push_back(std::move(group));
    g++;
  }
  root = BuildGroups(std::move(groups), tol);
}

CBSPNode* CBSPVolumic::BuildNode(CList<CTriangles>* list, float tol) {
  std::vector<Group> groups;
  for (CElement<CTriangles>* e = list ? list->first : nullptr; e; e = e->next) {
    Group g{{}, e->data.normal};
    for (CElement<CTriangle>* t = e->data.triangles.first; t; t = t->next) g.triangles.push_back(t->data);
    if (!g.triangles.empty()) groups.push_back(std::move(g));
  }
  return BuildGroups(std::move(groups), tol);
}

bool CBSPVolumic::Inside(const CVector& p) const { return root && LeafOf(root, p, -SMALLF) == BSPV_IN; }

bool CBSPVolumic::Outside(const CVector& p) const { return root && LeafOf(root, p, -SMALLF) != BSPV_IN; }

bool CBSPVolumic::FaceInside(CBSPNode* start, const CFace* f, float tol) {
  if (!start) return false;
  CBSPNode* n = start;
  while (n->type == BSPV_SPLIT) {
    if (n == root) centre = (f->v0->Calc + f->v1->Calc + f->v2->Calc) * 0.33333334f;
    n = n->Distance(centre) > tol * SMALLF ? n->left : n->right;
    if (!n) return false;
  }
  return n->type == BSPV_IN;
}

bool CBSPVolumic::ShortFaceInside(const CBSPNode* start, const CShortFaceMap* f) const {
  const CVector c0 = vertexMaps[f->index[0]].calc, c1 = vertexMaps[f->index[1]].calc,
                c2 = vertexMaps[f->index[2]].calc;
  const CBSPNode* n = start;
  while (n && n->type == BSPV_SPLIT) {
    CVector nrm{n->a, n->b, n->c};
    float s = dot(nrm, c0 + c1 + c2) * 0.33333334f + n->d;
    n = s > 0 ? n->left : n->right;
  }
  return n && n->type == BSPV_IN;
}

void CBSPVolumic::ListePlans(const CBSPNode* node) {
  std::vector<const CBSPNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    const CBSPNode* n = stack.back();
    stack.pop_back();
    if (n->type != BSPV_SPLIT) continue;
    bool known = false;
    for (CElement<CPlane>* e = plans.first; e && !known; e = e->next) {
      const CPlane& q = e->data;
      float dn = n->a * q.a + n->b * q.b + n->c * q.c;
      known = (dn > 1 - SMALLF && std::fabs(n->d - q.d) < SMALLF) || (dn < SMALLF - 1 && std::fabs(n->d + q.d) < SMALLF);
    }
    if (!known) {
      CPlane p{n->a, n->b, n->c, n->d};
      p.Normalise();
      plans.Add(p);
    }
    if (n->right) stack.push_back(n->right);
    if (n->left) stack.push_back(n->left);
  }
}

void CBSPVolumic::FreeNode(CBSPNode* node) {
  std::vector<CBSPNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CBSPNode* n = stack.back();
    stack.pop_back();
    if (n->type == BSPV_SPLIT) {
      if (n->left) stack.push_back(n->left);
      if (n->right) stack.push_back(n->right);
    }
    delete n;
  }
}

void CBSPVolumic::Free() {
  plans.Free();
  FreeNode(root);
  root = nullptr;
}

void DecoupeTRIANGLE(float tol, const CTriangle* t, float a, float b, float c, float d, CList<CTriangle>* front,
                     CList<CTriangle>* back) {
  Piece pieces[3];
  int n = SplitSolid(tol, *t, CPlane{a, b, c, d}, pieces);
  for (int i = 0; i < n; i++) (pieces[i].front ? front : back)->Add(pieces[i].t);
}
