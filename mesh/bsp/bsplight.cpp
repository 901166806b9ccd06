// Light BSP construction and release.
#include "mesh/bsp/bsplight.h"

#include <utility>

std::atomic<bool> TRIANGULARISATION_ERROR{false};

namespace {

constexpr float THIRD = 0.33333334f;

float CentroidDistance(const CTriangle& t, const CPlane& p) {
  return ((t.p0.x + t.p1.x + t.p2.x) * p.a + (t.p0.y + t.p1.y + t.p2.y) * p.b +
          (t.p0.z + t.p1.z + t.p2.z) * p.c) * THIRD + p.d;
}

void PlaceByCentroid(const CTriangle& t, const CPlane& p, std::vector<CTriangle>& front,
                     std::vector<CTriangle>& back) {
  if (CentroidDistance(t, p) > -SMALLF) front.push_back(t);
  else back.push_back(t);
}

// Edge parameter of the cut from L towards X, 0 for an edge parallel to the
// plane, clamped to [0, 1].
float CutParameter(float dL, float dX) {
  float den = dX - dL;
  float t = den != 0.0f ? -dL / den : 0.0f;
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

bool NearEnd(float t) { return t < SMALLF2 || 1.0f - t < SMALLF2; }

// A group of a list being split: its triangles are owned by the builder.
struct Group {
  CVector normal;
  CVector point;
  int tag;
  std::vector<CTriangle> tris;
};

struct BuildWork {
  std::vector<Group> groups;
  CBSPLightNode** slot;
};

CBSPLightNode* NewLeaf(uint8_t type) {
  CBSPLightNode* n = new CBSPLightNode;
  n->type = type;
  return n;
}

CBSPLightNode* NewSplit(const Group& s) {
  CBSPLightNode* n = new CBSPLightNode;
  n->type = BSP_SPLIT;
  n->tag = (uint8_t)(s.tag & 0xFF);
  float r = rsqrt_refined(s.normal.NormeCarree());
  CVector u = s.normal * r;
  n->a = u.x;
  n->b = u.y;
  n->c = u.z;
  n->d = -dot(u, s.point);
  return n;
}

}  // namespace

void SplitTriangle(float coef, const CTriangle& t, const CPlane& p, std::vector<CTriangle>& front,
                   std::vector<CTriangle>& back) {
  const CVector* c[3] = {&t.p0, &t.p1, &t.p2};
  float dist[3];
  int n = 0;
  for (int i = 0; i < 3; i++) {
    dist[i] = p.Distance(*c[i]);
    if (dist[i] >= coef * SMALLF) n++;
  }
  if (n == 3) {
    front.push_back(t);
    return;
  }
  if (n == 0) {
    back.push_back(t);
    return;
  }
  // The corner alone on its side.
  int l = 0;
  for (int i = 0; i < 3; i++) {
    bool counted = dist[i] >= coef * SMALLF;
    if (counted == (n == 1)) l = i;
  }
  int ia = (l + 1) % 3, ib = (l + 2) % 3;
  float tA = CutParameter(dist[l], dist[ia]);
  float tB = CutParameter(dist[l], dist[ib]);
  if (NearEnd(tA) && NearEnd(tB)) {
    PlaceByCentroid(t, p, front, back);
    return;
  }
  const CVector &L = *c[l], &A = *c[ia], &B = *c[ib];
  CVector qa = L + tA * (A - L), qb = L + tB * (B - L);
  PlaceByCentroid({L, qa, qb}, p, front, back);
  PlaceByCentroid({qa, A, B}, p, front, back);
  PlaceByCentroid({qa, B, qb}, p, front, back);
}

void DecoupeTRIANGLE3(float coef, CTriangles*, CTriangles*, CTriangle* t, float a, float b, float c,
                      float d, CList<CTriangle>* front, CList<CTriangle>* back) {
  std::vector<CTriangle> f, k;
  SplitTriangle(coef, *t, CPlane{a, b, c, d}, f, k);
  for (const CTriangle& x : f) front->Add(x);
  for (const CTriangle& x : k) back->Add(x);
}

bool CotePlusTriangle(const CTriangle* t, float a, float b, float c, float d) {
  return CentroidDistance(*t, CPlane{a, b, c, d}) > -SMALLF;
}

int TestSurface(CTriangles* s, CTriangles* g) {
  if (g->tag != 0) return 2;
  float np = dot(s->normal, s->point);
  int in = 0, all = 0;
  for (CElement<CTriangle>* e = g->triangles.first; e; e = e->next) {
    const CVector* c[3] = {&e->data.p0, &e->data.p1, &e->data.p2};
    for (const CVector* p : c) {
      all++;
      if (dot(s->normal, *p) - np >= -SMALLF) in++;
    }
  }
  if (in == 0) return 2;
  return in == all ? 1 : 3;
}

CBSPLightNode* CBSPLight::BuildNode(CList<CTriangles>* list, CVector&) {
  if (!list || list->count == 0) return nullptr;
  CBSPLightNode* result = nullptr;
  std::vector<BuildWork> stack;
  stack.push_back({{}, &result});
  for (CElement<CTriangles>* e = list->first; e; e = e->next) {
    Group g{e->data.normal, e->data.point, e->data.tag, {}};
    for (CElement<CTriangle>* t = e->data.triangles.first; t; t = t->next) g.tris.push_back(t->data);
    stack.back().groups.push_back(std::move(g));
  }
  while (!stack.empty()) {
    BuildWork w = std::move(stack.back());
    stack.pop_back();
    CBSPLightNode* node = NewSplit(w.groups[0]);
    *w.slot = node;
    if (w.groups.size() == 1) {
      node->front = NewLeaf(BSP_SHADOW);
      node->back = NewLeaf(BSP_LIT);
      continue;
    }
    CPlane plane{node->a, node->b, node->c, node->d};
    BuildWork front{{}, &node->front}, back{{}, &node->back};
    for (size_t i = 1; i < w.groups.size(); i++) {
      const Group& g = w.groups[i];
      Group gf{g.normal, g.point, g.tag, {}}, gb{g.normal, g.point, g.tag, {}};
      for (const CTriangle& t : g.tris) SplitTriangle(-1.0f, t, plane, gf.tris, gb.tris);
      if (!gf.tris.empty()) front.groups.push_back(std::move(gf));
      if (!gb.tris.empty()) back.groups.push_back(std::move(gb));
    }
    if (front.groups.empty()) node->front = NewLeaf(BSP_SHADOW);
    else stack.push_back(std::move(front));
    if (back.groups.empty()) node->back = NewLeaf(BSP_LIT);
    else stack.push_back(std::move(back));
  }
  return result;
}

void CBSPLight::Add(CList<CTriangles>* groups, CVector& light) { trees.Add(BuildNode(groups, light)); }

CBSPLightNode* CBSPLight::Build(CList<CTriangles>* groups, CVector& light) {
  root = BuildNode(groups, light);
  return root;
}

void CBSPLight::FreeNode(CBSPLightNode* node) {
  std::vector<CBSPLightNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CBSPLightNode* n = stack.back();
    stack.pop_back();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
    delete n;
  }
}

void CBSPLight::Duplicate(CBSPLight* other) {
  if (!other) return;
  trees.Free();
  for (CElement<CBSPLightNode*>* e = other->trees.first; e; e = e->next) trees.Add(e->data);
  shared = true;
}

void CBSPLight::ClearWork() {
  vertices.Free();
  workIndex_.clear();
  litFaces.Free();
  keptFaces.Free();
  cutFaces.Free();
  facesToCut.Free();
}

void CBSPLight::Free() {
  if (!shared)
    for (CElement<CBSPLightNode*>* e = trees.first; e; e = e->next) FreeNode(e->data);
  trees.Free();
  ClearWork();
  planes.Free();
  shared = false;
}

CVertex* CBSPLight::AddWorkVertex(const CVertex& v) {
  vertices.Add(v);
  workIndex_.push_back(&vertices.last->data);
  return workIndex_.back();
}
