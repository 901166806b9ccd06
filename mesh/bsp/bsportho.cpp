// The axis-aligned face BSP: build and queries.
#include "mesh/bsp/bsportho.h"

#include "mesh/bsp/bsportho_walk.h"

#include <cmath>
#include <utility>
#include <vector>

#include "mesh/object3d.h"

float DIM_ORTHOBSP = 0.5f;
bool BUILD_ORHOBSP_2D = false;

namespace {

const CVector AXES[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

CList<int>* ListOf(const std::vector<int>& v) {
  CList<int>* l = new CList<int>;
  for (int i : v) l->Add(i);
  return l;
}

CBSPOrthoNode* LeafOf(const std::vector<int>& v) {
  CBSPOrthoNode* n = new CBSPOrthoNode;
  n->faces = ListOf(v);
  return n;
}

const CVector& Corner(const CObject3D* m, int f, int k) {
  const CFace& F = m->Faces[f];
  return m->Vertices[k == 0 ? F.n0 : (k == 1 ? F.n1 : F.n2)].Stok;
}

// The subtree of a face list; `planar` restricts the axes to x and z. The
// depth falls by one at every step, axis changes included.
CBSPOrthoNode* BuildTree(int depth, std::vector<int> start, const CObject3D* m, int axis, bool planar) {
  if (start.empty()) return nullptr;
  const int axes = planar ? 2 : 3;
  auto axisVector = [planar](int a) { return planar && a == 1 ? AXES[2] : AXES[a]; };
  struct Work {
    int depth;
    std::vector<int> faces;
    int axis;
    CBSPOrthoNode** slot;
  };
  CBSPOrthoNode* result = nullptr;
  std::vector<Work> stack;
  stack.push_back({depth < 0 ? 0 : depth, std::move(start), axis % axes, &result});
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const size_t n = w.faces.size();
    if (w.depth <= 0 || n == 1) {
      *w.slot = LeafOf(w.faces);
      continue;
    }
    CVector centre{0, 0, 0};
    for (int f : w.faces)
      for (int k = 0; k < 3; k++) centre += Corner(m, f, k);
    centre = centre * (1.0f / (3.0f * (float)n));
    CVector spread{0, 0, 0};
    for (int f : w.faces)
      for (int k = 0; k < 3; k++) {
        CVector d = Corner(m, f, k) - centre;
        spread = {std::fmax(spread.x, std::fabs(d.x)), std::fmax(spread.y, std::fabs(d.y)),
                  std::fmax(spread.z, std::fabs(d.z))};
      }
    auto along = [&](int a) { return dot(axisVector(a), spread); };
    const int next = (w.axis + 1) % axes;
    if (along(w.axis) < DIM_ORTHOBSP) {
      bool other = false;
      for (int a = 0; a < axes; a++)
        if (a != w.axis && along(a) >= DIM_ORTHOBSP) other = true;
      if (other) stack.push_back({w.depth - 1, std::move(w.faces), next, w.slot});
      else *w.slot = LeafOf(w.faces);
      continue;
    }
    CVector nrm = axisVector(w.axis);
    float nc = dot(nrm, centre);
    std::vector<int> front, back;
    for (int f : w.faces) {
      int ahead = 0;
      for (int k = 0; k < 3; k++) ahead += dot(nrm, Corner(m, f, k)) - nc > 0;
      if (ahead > 0) front.push_back(f);
      if (ahead < 3) back.push_back(f);
    }
    if (front.size() == n && back.size() == n) {
      stack.push_back({w.depth - 1, std::move(w.faces), next, w.slot});
      continue;
    }
    CBSPOrthoNode* node = new CBSPOrthoNode;
    node->type = 1;
    node->a = nrm.x;
    node->b = nrm.y;
    node->c = nrm.z;
    node->d = -nc;
    *w.slot = node;
    if (front.empty()) node->front = LeafOf({});
    else stack.push_back({w.depth - 1, std::move(front), next, &node->front});
    if (back.empty()) node->back = LeafOf({});
    else stack.push_back({w.depth - 1, std::move(back), next, &node->back});
  }
  return result;
}

std::vector<int> Faces(CList<int>* l) {
  std::vector<int> v;
  for (CElement<int>* e = l ? l->first : nullptr; e; e = e->next) v.push_back(e->data);
  return v;
}

// Appends a leaf's faces to the result, each once.
void Collect(const CBSPOrthoNode* leaf, std::vector<int>& out, std::vector<uint8_t>& seen) {
  for (CElement<int>* e = leaf->faces ? leaf->faces->first : nullptr; e; e = e->next) {
    int f = e->data;
    if (f < 0) continue;
    if ((size_t)f >= seen.size()) seen.resize((size_t)f + 1, 0);
    if (seen[(size_t)f]) continue;
    seen[(size_t)f] = 1;
    out.push_back(f);
  }
}

// The scratch of one thread's queries, kept between calls: the physics
// repeats the same queries every frame, and a query that finds no more faces
// than the last one allocates nothing.
struct QueryScratch {
  std::vector<uint8_t> seen;
  std::vector<const CBSPOrthoNode*> stack;
  std::vector<int> faces;
};

QueryScratch& Scratch(int faceCount) {
  thread_local QueryScratch s;
  s.seen.assign((size_t)(faceCount > 0 ? faceCount : 0), 0);
  s.stack.clear();
  s.faces.clear();
  return s;
}

// Makes `list` hold exactly `faces`, in order, writing over the elements it
// already has and adding or dropping only the difference.
void Refill(CList<int>*& list, const std::vector<int>& faces) {
  if (!list) list = new CList<int>;
  CElement<int>* e = list->first;
  size_t i = 0;
  for (; e && i < faces.size(); e = e->next) e->data = faces[i++];
  while (e) {
    CElement<int>* next = e->next;
    list->DelEl(e);
    e = next;
  }
  for (; i < faces.size(); i++) list->Add(faces[i]);
  list->cursor = nullptr;
  list->cached_index = -1;
  list->cached_element = nullptr;
}

CVector ToLocal(const CVector& p, const CMatrix& inverse) { return p * inverse; }

void SphereQuery(CList<int>*& out, const CBSPOrthoNode* root, const CVector& position, float radius,
                 const CMatrix& matrix, int faceCount) {
  CVector p = ToLocal(position, matrix.Inverse4x4());
  QueryScratch& s = Scratch(faceCount);
  if (root) s.stack.push_back(root);
  while (!s.stack.empty()) {
    const CBSPOrthoNode* n = s.stack.back();
    s.stack.pop_back();
    if (n->type != 1) {
      Collect(n, s.faces, s.seen);
      continue;
    }
    float d = n->a * p.x + n->b * p.y + n->c * p.z + n->d;
    if (std::fabs(d) <= radius) {
      s.stack.push_back(n->back);
      s.stack.push_back(n->front);
    } else {
      s.stack.push_back(d > radius ? n->front : n->back);
    }
  }
  Refill(out, s.faces);
}

void FreeTree(CBSPOrthoNode* root) {
  std::vector<CBSPOrthoNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    CBSPOrthoNode* n = stack.back();
    stack.pop_back();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
    delete n->faces;
    delete n->groups;
    delete n;
  }
}

}  // namespace

void CBSPOrtho::Build(int depth, CObject3D* mesh) {
  Free();
  faceCount = mesh ? mesh->nFaces : 0;
  std::vector<int> all;
  for (int i = 0; i < faceCount; i++) {
    const CFace& f = mesh->Faces[i];
    if (f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < mesh->nVertices && f.n1 < mesh->nVertices &&
        f.n2 < mesh->nVertices)
      all.push_back(i);
  }
  root = BuildTree(depth, std::move(all), mesh, 0, BUILD_ORHOBSP_2D);
}

CBSPOrthoNode* CBSPOrtho::BuildNode(int depth, CList<int>* faces, CObject3D* mesh, int axis) {
  return BuildTree(depth, Faces(faces), mesh, axis < 0 ? 0 : axis, false);
}

CBSPOrthoNode* CBSPOrtho::BuildNode2D(int depth, CList<int>* faces, CObject3D* mesh, int axis) {
  return BuildTree(depth, Faces(faces), mesh, axis < 0 ? 0 : axis, true);
}

CList<int>* CBSPOrtho::GetFaceList(const CVector& position, float radius, const CMatrix& matrix) {
  SphereQuery(result, root, position, radius, matrix, faceCount);
  return result;
}

CList<int>* CBSPOrtho::GetFaceList(const CVector& position, float radius, const CMatrix& matrix, int slot) {
  if (slot < 0 || slot >= BSPORTHO_SLOTS) return nullptr;
  SphereQuery(slotResult[slot], root, position, radius, matrix, faceCount);
  return slotResult[slot];
}

CList<int>* CBSPOrtho::FrustumGetFaceList(const CVector* points, const CMatrix& matrix) {
  CVector p[5];
  bsportho::ToLocal(points, matrix, p);
  QueryScratch& s = Scratch(faceCount);
  bsportho::FrustumWalk(root, p, [&](const CBSPOrthoNode* leaf) { Collect(leaf, s.faces, s.seen); });
  Refill(result, s.faces);
  return result;
}

void CBSPOrtho::Free() {
  delete groups;
  groups = nullptr;
  delete groupResult;
  groupResult = nullptr;
  FreeTree(root);
  root = nullptr;
  delete result;
  result = nullptr;
  for (CList<int>*& l : slotResult) {
    delete l;
    l = nullptr;
  }
  faceCount = 0;
}
