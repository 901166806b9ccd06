// Face groups of the axis BSP: coplanar patches of one texture, lightmap
// and tag with their outlines, and the tree built over whole groups.
#include <cmath>
#include <vector>

#include "mesh/bsp/bsportho.h"
#include "mesh/bsp/bsportho_walk.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/figure.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

CFaceGROUP::~CFaceGROUP() {
  delete faces;
  delete figures;
  clean();
}

void CFaceGROUP::clean() {
  if (!volumes) return;
  for (CElement<CBSPVolumicOld*>* e = volumes->first; e; e = e->next) delete e->data;
  delete volumes;
  volumes = nullptr;
}

void CopyGroup(CFaceGROUP* dst, const CFaceGROUP* src) {
  delete dst->faces;
  delete dst->figures;
  dst->faces = new CList<int>;
  dst->figures = new CList<CFigure>;
  for (CElement<int>* e = src->faces ? src->faces->first : nullptr; e; e = e->next) dst->faces->Add(e->data);
  for (CElement<CFigure>* e = src->figures ? src->figures->first : nullptr; e; e = e->next)
    dst->figures->InsertLast()->Copy(&e->data);
  dst->id = src->id;
  dst->nT = src->nT;
  dst->nL = src->nL;
  dst->tag3 = src->tag3;
}

void CBSPOrthoNode::clean() {
  for (CElement<CFaceGROUP>* e = groups ? groups->first : nullptr; e; e = e->next) e->data.clean();
}

namespace {

const CVector AXES[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

bool FaceOk(const CObject3D* m, int f) {
  const CFace& F = m->Faces[f];
  return F.n0 >= 0 && F.n1 >= 0 && F.n2 >= 0 && F.n0 < m->nVertices && F.n1 < m->nVertices && F.n2 < m->nVertices;
}

// The outlines of the open edges, walked edge to edge, each at most
// `steps` long, then simplified.
void TraceContours(EdgeListD& edges, CFaceGROUP* g, const CObject3D* m, int steps) {
  for (;;) {
    int e0 = -1;
    for (int i = 0; i < edges.nItems && e0 < 0; i++)
      if (edges.Items[i].used == 0) e0 = i;
    if (e0 < 0) return;
    CFigure* fig = g->figures->InsertLast();
    fig->List.Add(edges.Items[e0].a);
    edges.Items[e0].used = 1;
    int next = edges.Suivant(edges.Items[e0].b);
    edges.Items[e0].used = 0;
    for (int k = 0; k < steps && next != e0 && next >= 0; k++) {
      edges.Items[next].used = 1;
      fig->List.Add(edges.Items[next].a);
      next = edges.Suivant(edges.Items[next].b);
    }
    edges.Items[e0].used = 1;
    fig->OptimizeFrom(m->Vertices);
  }
}

// Groups the faces whose tag is 0 (numbered from 1) into the list.
void MakeGroups(CObject3D* m, CList<CFaceGROUP>* out, int steps) {
  short g = 1;
  const FaceEdges faceEdges(m->Faces, m->nFaces, m->nVertices);  // tagging leaves the corners as they are
  for (int seed = 0; seed < m->nFaces; seed++) {
    CFace& f = m->Faces[seed];
    if (f.tag != 0 || !FaceOk(m, seed)) continue;
    CFaceGROUP* group = out->InsertLast();
    group->id = g;
    group->nT = f.nT;
    group->nL = (short)(f.nLV - 1);
    group->tag3 = f.tag3;
    m->TagCoplanarFaces_nTnLTag3(seed, seed, g, faceEdges);
    f.tag = g;
    group->faces = new CList<int>;
    group->figures = new CList<CFigure>;
    int count = 0;
    for (int i = 0; i < m->nFaces; i++) count += m->Faces[i].tag == g;
    EdgeListD edges;
    edges.Init(3 * count);
    for (int i = 0; i < m->nFaces; i++) {
      const CFace& F = m->Faces[i];
      if (F.tag != g || !FaceOk(m, i)) continue;
      group->faces->Add(i);
      edges.AddEdge(F.n0, F.n1);
      edges.AddEdge(F.n1, F.n2);
      edges.AddEdge(F.n2, F.n0);
    }
    TraceContours(edges, group, m, steps);
    g++;
  }
}

// Tags come back from their low 16 bits, read unsigned.
void RestoreTags(CObject3D* m) {
  for (int i = 0; i < m->nFaces; i++) m->Faces[i].tag = (unsigned short)m->Faces[i].tag3;
}

void FoldTags(CObject3D* m) {
  for (int i = 0; i < m->nFaces; i++) m->Faces[i].tag3 = (short)(m->Faces[i].tag & 0xFFFF);
}

CBSPOrthoNode* GroupLeaf(const std::vector<const CFaceGROUP*>& list) {
  CBSPOrthoNode* n = new CBSPOrthoNode;
  n->faces = new CList<int>;
  n->groups = new CList<CFaceGROUP>;
  for (const CFaceGROUP* g : list) {
    CopyGroup(n->groups->InsertLast(), g);
    for (CElement<int>* e = g->faces ? g->faces->first : nullptr; e; e = e->next) n->faces->Add(e->data);
  }
  return n;
}

template <class Visit>
void ForCorners(const CObject3D* m, const CFaceGROUP* g, Visit visit) {
  for (CElement<int>* e = g->faces ? g->faces->first : nullptr; e; e = e->next) {
    const CFace& F = m->Faces[e->data];
    visit(m->Vertices[F.n0].Stok, m->Vertices[F.n1].Stok, m->Vertices[F.n2].Stok);
  }
}

// The tree over groups. `planar`: axes 0 x, 1 z, 2 y, the spread test on x
// and z only, children alternating z and x.
CBSPOrthoNode* BuildGroupTree(int depth, std::vector<const CFaceGROUP*> start, const CObject3D* m, int axis,
                              bool planar) {
  if (start.empty()) return nullptr;
  auto axisVector = [planar](int a) {
    if (!planar) return AXES[a];
    return a == 0 ? AXES[0] : (a == 1 ? AXES[2] : AXES[1]);
  };
  struct Work {
    int depth;
    std::vector<const CFaceGROUP*> groups;
    int axis;
    CBSPOrthoNode** slot;
  };
  CBSPOrthoNode* result = nullptr;
  std::vector<Work> stack;
  stack.push_back({depth < 0 ? 0 : depth, std::move(start), axis, &result});
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    if (w.groups.empty()) {
      *w.slot = GroupLeaf({});
      continue;
    }
    if (w.depth <= 0 || w.groups.size() < 3) {
      *w.slot = GroupLeaf(w.groups);
      continue;
    }
    CVector centre{0, 0, 0};
    int corners = 0;
    for (const CFaceGROUP* g : w.groups)
      ForCorners(m, g, [&](const CVector& a, const CVector& b, const CVector& c) {
        centre += a + b + c;
        corners += 3;
      });
    if (corners) centre = centre * (1.0f / (float)corners);
    CVector spread{0, 0, 0};
    for (const CFaceGROUP* g : w.groups)
      ForCorners(m, g, [&](const CVector& a, const CVector& b, const CVector& c) {
        for (const CVector* p : {&a, &b, &c}) {
          CVector d = *p - centre;
          spread = {std::fmax(spread.x, std::fabs(d.x)), std::fmax(spread.y, std::fabs(d.y)),
                    std::fmax(spread.z, std::fabs(d.z))};
        }
      });
    const int tested = planar ? 2 : 3;
    auto along = [&](int a) { return dot(axisVector(a), spread); };
    if (w.axis < tested && along(w.axis) < DIM_ORTHOBSP) {
      bool other = false;
      for (int a = 0; a < tested; a++)
        if (a != w.axis && along(a) >= DIM_ORTHOBSP) other = true;
      if (other) stack.push_back({w.depth - 1, std::move(w.groups), (w.axis + 1) % tested, w.slot});
      else *w.slot = GroupLeaf(w.groups);
      continue;
    }
    const CVector nrm = axisVector(w.axis);
    const float nc = dot(nrm, centre);
    CBSPOrthoNode* node = new CBSPOrthoNode;
    node->type = 1;
    node->a = nrm.x, node->b = nrm.y, node->c = nrm.z;
    node->d = -nc;
    *w.slot = node;
    std::vector<const CFaceGROUP*> front, back;
    for (const CFaceGROUP* g : w.groups) {
      int F = 0, B = 0;
      ForCorners(m, g, [&](const CVector& a, const CVector& b, const CVector& c) {
        int ahead = (dot(nrm, a) - nc > 0) + (dot(nrm, b) - nc > 0) + (dot(nrm, c) - nc > 0);
        F += ahead > 0;
        B += ahead < 3;
      });
      if (F) front.push_back(g);
      if (B) back.push_back(g);
    }
    const int next = planar ? (w.axis + 1) % 2 : (w.axis + 1) % 3;
    stack.push_back({w.depth - 1, std::move(front), next, &node->front});
    stack.push_back({w.depth - 1, std::move(back), next, &node->back});
  }
  return result;
}

std::vector<const CFaceGROUP*> Pointers(CList<CFaceGROUP>* l) {
  std::vector<const CFaceGROUP*> v;
  for (CElement<CFaceGROUP>* e = l ? l->first : nullptr; e; e = e->next) v.push_back(&e->data);
  return v;
}

}  // namespace

void CBSPOrtho::BuildWithFigures(int depth, CObject3D* mesh) {
  Free();
  faceCount = mesh->nFaces;
  groups = new CList<CFaceGROUP>;
  FoldTags(mesh);
  for (int i = 0; i < mesh->nFaces; i++) mesh->Faces[i].tag = 0;
  MakeGroups(mesh, groups, BSPORTHO_CONTOUR_STEPS);
  root = BUILD_ORHOBSP_2D ? BuildNodeWithFigures2D(depth, groups, mesh, 2) : BuildNodeWithFigures(depth, groups, mesh, 0);
  RestoreTags(mesh);
}

void CBSPOrtho::BuildWithFigures2(int, CObject3D* mesh) {
  Free();
  faceCount = mesh->nFaces;
  groups = new CList<CFaceGROUP>;
  FoldTags(mesh);
  for (int i = 0; i < mesh->nFaces; i++) mesh->Faces[i].tag = mesh->Faces[i].tag == 0 ? -1 : 0;
  MakeGroups(mesh, groups, 100);
  const int n = groups->count;
  const int depth = n < 100 ? 3 : n < 200 ? 6 : n < 400 ? 9 : n < 600 ? 12 : 15;
  root = BuildNodeWithFigures(depth, groups, mesh, 0);
  RestoreTags(mesh);
}

CBSPOrthoNode* CBSPOrtho::BuildNodeWithFigures(int depth, CList<CFaceGROUP>* list, CObject3D* mesh, int axis) {
  return BuildGroupTree(depth, Pointers(list), mesh, ((axis % 3) + 3) % 3, false);
}

CBSPOrthoNode* CBSPOrtho::BuildNodeWithFigures2D(int depth, CList<CFaceGROUP>* list, CObject3D* mesh, int axis) {
  return BuildGroupTree(depth, Pointers(list), mesh, ((axis % 3) + 3) % 3, true);
}

CList<CFaceGROUP*>* CBSPOrtho::FrustumGetGroupList(const CVector* points, const CMatrix& matrix) {
  delete groupResult;
  groupResult = new CList<CFaceGROUP*>;
  CVector p[5];
  bsportho::ToLocal(points, matrix, p);
  std::vector<uint8_t> seen(65536, 0);
  bsportho::FrustumWalk(root, p, [&](const CBSPOrthoNode* leaf) {
    for (CElement<CFaceGROUP>* e = leaf->groups ? leaf->groups->first : nullptr; e; e = e->next) {
      uint8_t& s = seen[(unsigned short)e->data.id];
      if (s) continue;
      s = 1;
      groupResult->Add(&e->data);
    }
  });
  return groupResult;
}

CList<CFaceGROUP*>* CBSPOrtho::GetGroupList() {
  delete groupResult;
  groupResult = new CList<CFaceGROUP*>;
  for (CElement<CFaceGROUP>* e = groups ? groups->first : nullptr; e; e = e->next) groupResult->Add(&e->data);
  return groupResult;
}

void CBSPOrtho::clean() {
  std::vector<CBSPOrthoNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    CBSPOrthoNode* n = stack.back();
    stack.pop_back();
    n->clean();
    if (n->front) stack.push_back(n->front);
    if (n->back) stack.push_back(n->back);
  }
  for (CElement<CFaceGROUP>* e = groups ? groups->first : nullptr; e; e = e->next) e->data.clean();
}
