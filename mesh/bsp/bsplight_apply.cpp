// Cutting meshes into lit and shadowed faces along the planes of the light
// BSP trees, and setting the light's bit on the faces it reaches.
//
// A face keeps the light's bit when it turns toward the light and every
// tree sends it to a lit leaf. Faces turned toward the light are first cut
// by every distinct plane of the tree, so each piece lies on one side of
// each plane and its centroid decides its leaf. After each tree the mesh is
// welded and its coplanar pieces of equal tag merged again.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/checked.h"
#include "mesh/bsp/bsplight.h"

namespace {

CVector Centroid(const CShortFace& f) { return (f.p0->Calc + f.p1->Calc + f.p2->Calc) * 0.33333334f; }

bool NearEnd(float t) { return t < SMALLF2 || t > 1.0f - SMALLF2; }

uint64_t EdgeKey(int a, int b) {
  uint32_t lo = (uint32_t)(a < b ? a : b), hi = (uint32_t)(a < b ? b : a);
  return ((uint64_t)hi << 32) | lo;
}

void ClearBit(CObject3D* o, int bit) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag &= ~bit;
}

bool FaceValid(const CObject3D* o, const CFace& f) {
  return qor::in_range(f.n0, o->nVertices) && qor::in_range(f.n1, o->nVertices) &&
         qor::in_range(f.n2, o->nVertices);
}

// The 8 corners and 12 faces of the object's box, in world coordinates.
CObject3D* BoxMesh(const CObject3D* o) {
  CObject3D* b = new CObject3D;
  b->Init(8, 12);
  memset((void*)b->Vertices, 0, 8 * sizeof(CVertex));
  memset((void*)b->Faces, 0, 12 * sizeof(CFace));
  const float xs[8] = {o->XMin, o->XMax, o->XMax, o->XMin, o->XMin, o->XMax, o->XMax, o->XMin};
  const float ys[8] = {o->YMax, o->YMax, o->YMin, o->YMin, o->YMax, o->YMax, o->YMin, o->YMin};
  const float zs[8] = {o->ZMax, o->ZMax, o->ZMax, o->ZMax, o->ZMin, o->ZMin, o->ZMin, o->ZMin};
  for (int i = 0; i < 8; i++) b->Vertices[i].Stok = {xs[i], ys[i], zs[i]};
  static const int quads[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4},
                                  {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
  for (int q = 0; q < 6; q++) {
    const int* c = quads[q];
    b->Faces[2 * q].Init(c[0], c[1], c[2]);
    b->Faces[2 * q + 1].Init(c[0], c[2], c[3]);
  }
  b->SetFaces();
  return b;
}

// The object's calculated positions, with the box that starts at its
// position, stored as its bounding values.
void UpdateBounds(CObject3D* o) {
  o->Calculate();
  CVector lo = o->Coo, hi = o->Coo;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Calc;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  o->XMin = lo.x;
  o->YMin = lo.y;
  o->ZMin = lo.z;
  o->XMax = hi.x;
  o->YMax = hi.y;
  o->ZMax = hi.z;
}

void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace

CObject3D* CBSPLight::BspApply(CObject3D* obj, int bit, CVector& light, bool* failed) {
  return ApplyTrees(obj, bit, light, false, failed);
}

CObject3D* CBSPLight::BspDirectionnalApply(CObject3D* obj, int bit, CVector& direction, bool* failed) {
  return ApplyTrees(obj, bit, direction, true, failed);
}

CObject3D* CBSPLight::ApplyTrees(CObject3D* obj, int bit, CVector& light, bool directional, bool* failed) {
  if (failed) *failed = false;
  UpdateBounds(obj);
  CObject3D* box = BoxMesh(obj);
  CObject3D* w = obj->Duplicate2();
  for (int i = 0; i < w->nFaces; i++) w->Faces[i].tag = bit == 1 ? 1 : w->Faces[i].tag + bit;
  const int tagValues = (bit == 1 || bit == 2 || bit == 4 || bit == 8) ? 2 * bit : 1;
  for (CElement<CBSPLightNode*>* e = trees.first; e; e = e->next) {
    if (!TestIfShadowsExt(box, e->data, light)) continue;
    CObject3D* cut = RootApplyWith(e->data, w, bit, light, directional);
    CObject3D* welded = cut->ConvertLinearMap2(SMALLF * SMALLF);
    CObject3D* merged = welded->OptimizeMeshBooleanTag(tagValues, true);
    if (!merged) {
      // The re-merge failed: this tree's cut is dropped.
      merged = w->Duplicate2();
      TRIANGULARISATION_ERROR = true;
      if (failed) *failed = true;
    }
    Release(cut);
    Release(welded);
    Release(w);
    w = merged;
  }
  Release(box);
  return w;
}

CObject3D* CBSPLight::RootApply(CBSPLightNode* tree, CObject3D* obj, int bit, CVector& light) {
  return RootApplyWith(tree, obj, bit, light, false);
}

CObject3D* CBSPLight::RootApplyDirectionnal(CBSPLightNode* tree, CObject3D* obj, int bit, CVector& direction) {
  CObject3D* r = RootApplyWith(tree, obj, bit, direction, true);
  planes.Free();
  return r;
}

CObject3D* CBSPLight::RootApplyWith(CBSPLightNode* tree, CObject3D* w, int bit, CVector& light,
                                    bool directional) {
  w->Calculate();
  ClearWork();
  workIndex_.clear();
  for (int i = 0; i < w->nVertices; i++) {
    const CVertex& s = w->Vertices[i];
    CVertex v;
    memset((void*)&v, 0, sizeof v);
    v.Stok = s.Stok;
    v.Calc = s.Calc;
    v.Map = s.Map;
    v.Map2 = s.Map2;
    AddWorkVertex(v);
  }
  const bool inverted = w->Status != 0;
  for (int i = 0; i < w->nFaces; i++) {
    const CFace& f = w->Faces[i];
    if (!FaceValid(w, f)) continue;
    CShortFace s{f.n0, f.n1, f.n2, f.nT, f.nT2, f.nL, (short)f.tag, f.flag,
                 workIndex_[f.n0], workIndex_[f.n1], workIndex_[f.n2]};
    if (f.Norm.NormeCarree() < 0.01f) {
      facesToCut.Add(s);
      continue;
    }
    float side = directional ? dot(f.NormCalc, light) : dot(light - Centroid(s), f.NormCalc);
    if (inverted) side = -side;
    bool toward = directional ? side < 0 : side > 0;
    if (toward && (s.tag & bit)) {
      facesToCut.Add(s);
    } else {
      s.tag = (short)(s.tag & ~bit);
      keptFaces.Add(s);
    }
  }
  litFaces.Free();
  CObject3D* r = nullptr;
  if (facesToCut.count == 0) {
    r = w->Duplicate2();
    ClearBit(r, bit);
  } else {
    planes.Free();
    PlaneList(tree);
    CutFacesFast(0, &facesToCut, facesToCut.count, -1.0f);
    ShadowTraitment(tree, &cutFaces, 0, bit);
    cutFaces.Free();
    vertexCount = vertices.count;
    if (litFaces.count && keptFaces.count) {
      r = new CObject3D;
      r->Init(vertexCount, keptFaces.count + litFaces.count);
      memset((void*)r->Vertices, 0, sizeof(CVertex) * (size_t)vertexCount);
      memset((void*)r->Faces, 0, sizeof(CFace) * (size_t)r->nFaces);
      for (int i = 0; i < vertexCount; i++) {
        r->Vertices[i].Stok = workIndex_[i]->Stok;
        r->Vertices[i].Map = workIndex_[i]->Map;
        r->Vertices[i].Map2 = workIndex_[i]->Map2;
      }
      int n = 0;
      for (CList<CShortFace>* l : {&keptFaces, &litFaces})
        for (CElement<CShortFace>* e = l->first; e; e = e->next, n++) {
          const CShortFace& s = e->data;
          CFace& f = r->Faces[n];
          f.Init(s.vertex0, s.vertex1, s.vertex2);
          f.nT = s.nT;
          f.nT2 = s.nT2;
          f.nL = s.nL;
          f.tag = s.tag;
          f.flag = s.flags;
        }
    } else {
      r = w->Duplicate2();
      if (!litFaces.count) ClearBit(r, bit);
    }
  }
  r->InheritSettings(w);
  r->SetFaces();
  ClearWork();
  workIndex_.clear();
  vertexCount = 0;
  return r;
}

void CBSPLight::PlaneList(CBSPLightNode* start) {
  std::vector<CBSPLightNode*> stack;
  if (start) stack.push_back(start);
  while (!stack.empty()) {
    CBSPLightNode* n = stack.back();
    stack.pop_back();
    if (n->type != BSP_SPLIT) continue;
    CPlane p{n->a, n->b, n->c, n->d};
    p.Normalise();
    bool duplicate = false;
    for (CElement<CPlane>* e = planes.first; e && !duplicate; e = e->next) {
      const CPlane& q = e->data;
      float c = p.a * q.a + p.b * q.b + p.c * q.c;
      duplicate = (c > 0.999f && std::fabs(p.d - q.d) < SMALLF) || (c < -0.999f && std::fabs(p.d + q.d) < SMALLF);
    }
    if (!duplicate) planes.Add(p);
    stack.push_back(n->back);
    stack.push_back(n->front);
  }
}

void CBSPLight::CutFacesFast(int first, CList<CShortFace>* faces, int k, float coef) {
  int i = 0;
  for (CElement<CPlane>* e = planes.first; e; e = e->next, i++) {
    if (i < first) continue;
    const CPlane& pl = e->data;
    for (CElement<CVertex>* v = vertices.first; v; v = v->next) v->data.Mass = pl.Distance(v->data.Calc);
    // One cut point per mesh edge, shared by the faces on both sides.
    std::unordered_map<uint64_t, int> split;
    auto cutPoint = [&](int l, int x, float t) {
      auto it = split.find(EdgeKey(l, x));
      if (it != split.end()) return it->second;
      int q;
      if (t < SMALLF2) {
        q = l;
      } else if (t > 1.0f - SMALLF2) {
        q = x;
      } else {
        const CVertex &a = *workIndex_[l], &b = *workIndex_[x];
        CVertex n;
        memset((void*)&n, 0, sizeof n);
        n.Stok = a.Stok + t * (b.Stok - a.Stok);
        n.Calc = a.Calc + t * (b.Calc - a.Calc);
        n.Map = {a.Map.x + t * (b.Map.x - a.Map.x), a.Map.y + t * (b.Map.y - a.Map.y)};
        n.Map2 = {a.Map2.x + t * (b.Map2.x - a.Map2.x), a.Map2.y + t * (b.Map2.y - a.Map2.y)};
        q = vertices.count;
        AddWorkVertex(n);
      }
      split.emplace(EdgeKey(l, x), q);
      return q;
    };
    CElement<CShortFace>* f = faces->first;
    for (int visited = 0, count = k; visited < count && f; visited++, f = f->next) {
      CShortFace& s = f->data;
      const int c[3] = {s.vertex0, s.vertex1, s.vertex2};
      float d[3];
      int ahead = 0;
      for (int j = 0; j < 3; j++) {
        d[j] = workIndex_[c[j]]->Mass;
        if (d[j] >= coef * SMALLF) ahead++;
      }
      if (ahead == 0 || ahead == 3) continue;
      int l = 0;
      for (int j = 0; j < 3; j++)
        if ((d[j] >= coef * SMALLF) == (ahead == 1)) l = j;
      int ia = (l + 1) % 3, ib = (l + 2) % 3;
      float tA = d[l] / (d[l] - d[ia]), tB = d[l] / (d[l] - d[ib]);
      if (NearEnd(tA) && NearEnd(tB)) continue;
      int L = c[l], A = c[ia], B = c[ib];
      int qa = cutPoint(L, A, tA), qb = cutPoint(L, B, tB);
      CShortFace base = s;
      auto set = [&](CShortFace& x, int v0, int v1, int v2) {
        x.vertex0 = v0;
        x.vertex1 = v1;
        x.vertex2 = v2;
        x.p0 = workIndex_[v0];
        x.p1 = workIndex_[v1];
        x.p2 = workIndex_[v2];
      };
      set(s, L, qa, qb);
      CShortFace x = base, y = base;
      set(x, qb, qa, A);
      set(y, qb, A, B);
      faces->Add(x);
      faces->Add(y);
      k += 2;
    }
  }
  cutFaces.Free();
  for (CElement<CShortFace>* f = faces->first; f; f = f->next) cutFaces.Add(f->data);
}

void CBSPLight::ShadowTraitment(CBSPLightNode* start, CList<CShortFace>* faces, float, int bit) {
  struct Work {
    const CBSPLightNode* node;
    std::vector<CShortFace> faces;
  };
  std::vector<Work> stack(1);
  stack[0].node = start;
  for (CElement<CShortFace>* e = faces->first; e; e = e->next) stack[0].faces.push_back(e->data);
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const CBSPLightNode* n = w.node;
    if (n && n->type == BSP_SHADOW) {
      for (CShortFace s : w.faces) {
        s.tag = (short)(s.tag & ~bit);
        keptFaces.Add(s);
      }
      continue;
    }
    if (!n || n->type == BSP_LIT) {  // an empty tree shadows nothing
      for (const CShortFace& s : w.faces) litFaces.Add(s);
      continue;
    }
    std::vector<CShortFace> front, back;
    for (const CShortFace& s : w.faces) (n->Distance(Centroid(s)) > -SMALLF ? front : back).push_back(s);
    if (!back.empty()) stack.push_back({n->back, std::move(back)});
    if (!front.empty()) stack.push_back({n->front, std::move(front)});
  }
}
