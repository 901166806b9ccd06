// Light BSP queries: points, segments, quads, objects and boxes against the
// shadow trees. Descents that visit both sides keep their own stack: the
// trees are unbalanced and deep.
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/checked.h"
#include "mesh/bsp/bsplight.h"

namespace {

// The leaf a point reaches: front at signed distance >= -SMALLF.
const CBSPLightNode* Descend(const CBSPLightNode* n, const CVector& p) {
  while (n->type == BSP_SPLIT) n = n->Distance(p) >= -SMALLF ? n->front : n->back;
  return n;
}

bool LitLeaf(const CBSPLightNode* root, const CVector& p) { return Descend(root, p)->type == BSP_LIT; }

}  // namespace

bool CBSPLight::Lighted(const CVector& p) const {
  for (CElement<CBSPLightNode*>* e = trees.first; e; e = e->next)
    if (e->data && !LitLeaf(e->data, p)) return false;
  return true;
}

bool CBSPLight::RootLight(const CBSPLightNode* root, const CVector& p) { return root && LitLeaf(root, p); }

bool CBSPLight::RootShadow(const CBSPLightNode* root, const CVector& p) {
  return !root || Descend(root, p)->type == BSP_SHADOW;
}

bool __RootShadow(const CBSPLightNode* root, const CVector& p, const CVector& q) {
  std::vector<const CBSPLightNode*> stack{root};
  while (!stack.empty()) {
    const CBSPLightNode* n = stack.back();
    stack.pop_back();
    while (n->type == BSP_SPLIT) {
      float dp = n->Distance(p), dq = n->Distance(q);
      if (dp * dq >= 0) {
        n = (dp > -SMALLF && dq > -SMALLF) ? n->front : n->back;
      } else {
        stack.push_back(n->back);
        n = n->front;
      }
    }
    if (n->type == BSP_SHADOW) return true;
  }
  return false;
}

bool CBSPLight::RootExtShadowVolume(const CBSPLightNode* root, const CVector& p) {
  std::vector<const CBSPLightNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const CBSPLightNode* n = stack.back();
    stack.pop_back();
    bool dead = false;
    while (n->type == BSP_SPLIT) {
      if (!n->front || !n->back || n->tag > 1) {
        dead = true;
        break;
      }
      if (n->tag == 0) {
        // The occluder's own planes do not decide: both sides are asked.
        stack.push_back(n->back);
        n = n->front;
      } else {
        n = n->Distance(p) >= -SMALLF ? n->front : n->back;
      }
    }
    if (!dead && n->type == BSP_LIT) return true;
  }
  return false;
}

bool CBSPLight::RootShadowedQuad(const CBSPLightNode* root, const CVector& q0, const CVector& q1,
                                 const CVector& q2, const CVector& q3) {
  if (!root || root->type == BSP_SHADOW) return true;
  if (root->type == BSP_LIT) return false;
  float k = 3.0f * std::sqrt((q1 - q0).NormeCarree() * (q3 - q0).NormeCarree());
  int m = k < 300.0f ? (int)k : 300;
  int n = (int)((float)(m * m) * 0.013333334f);
  if (n < 17) n = 16;
  for (int i = 0; i < n; i++) {
    float w = (float)i / (float)n;
    CVector a = q0 + w * (q3 - q0), c = q1 + w * (q2 - q1);
    for (int j = 0; j < n; j++) {
      float s = (float)j / (float)n;
      if (!LitLeaf(root, a + s * (c - a))) return true;
    }
  }
  return false;
}

namespace {

// Calls f(a, b) for every edge of the object's directed edge list, open
// entries first; stops and answers true when f does.
template <class F>
bool AnyEdge(CObject3D* o, F f) {
  const EdgeListD* e = o->EdgesD;
  if (!e) return false;
  for (int i = 0; i < e->nItems; i++)
    if (f(e->Items[i].a, e->Items[i].b)) return true;
  for (int i = 0; i < e->nItemsD; i++)
    if (f(e->ItemsD[i].a, e->ItemsD[i].b)) return true;
  return false;
}

}  // namespace

bool CBSPLight::ObjectInShadow(const CBSPLightNode* root, CObject3D* o) {
  o->Calculate();
  auto valid = [o](int a, int b) { return a >= 0 && b >= 0 && a < o->nVertices && b < o->nVertices; };
  return AnyEdge(o, [&](int ia, int ib) {
    if (!valid(ia, ib)) return false;
    if (!root || root->type == BSP_SHADOW) return true;
    if (root->type == BSP_LIT) return false;
    const CVector &A = o->Vertices[ia].Calc, &B = o->Vertices[ib].Calc;
    float e = 8.0f * std::sqrt((B - A).NormeCarree());
    int n = e < 2.0e9f ? (int)e : 2000000000;
    float steps = std::trunc(e);
    for (int k = 0; k <= n; k++) {
      float r = steps > 0 ? (float)k / steps : 0.0f;
      if (!LitLeaf(root, B + r * (A - B))) return true;
    }
    return false;
  });
}

bool CBSPLight::TestIfShadowsExt(CObject3D* box, const CBSPLightNode* root, const CVector&) {
  CVertex** work = new CVertex*[box->nVertices > 0 ? box->nVertices : 1];
  for (int i = 0; i < box->nVertices; i++) {
    CVertex v = box->Vertices[i];
    v.Calc = v.Stok;
    v.tag = 0;
    work[i] = AddWorkVertex(v);
  }
  CList<CShortFace> faces;
  for (int i = 0; i < box->nFaces; i++) {
    const CFace& f = box->Faces[i];
    if (!qor::in_range(f.n0, box->nVertices) || !qor::in_range(f.n1, box->nVertices) ||
        !qor::in_range(f.n2, box->nVertices))
      continue;
    CShortFace s{};
    s.vertex0 = f.n0;
    s.vertex1 = f.n1;
    s.vertex2 = f.n2;
    s.p0 = work[f.n0];
    s.p1 = work[f.n1];
    s.p2 = work[f.n2];
    faces.Add(s);
  }
  delete[] work;
  shadowFound = 0;
  if (root) ApplyToFacesGruged(root, &faces);
  ClearWork();
  vertexCount = 0;
  return shadowFound == 1;
}

void CBSPLight::ApplyToFacesGruged(const CBSPLightNode* start, CList<CShortFace>* input) {
  struct Work {
    const CBSPLightNode* node;
    std::vector<CShortFace> faces;
  };
  std::vector<Work> stack(1);
  stack[0].node = start;
  for (CElement<CShortFace>* e = input->first; e; e = e->next) stack[0].faces.push_back(e->data);
  while (!stack.empty() && !shadowFound) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const CBSPLightNode* n = w.node;
    if (n->IsLeaf()) continue;
    std::vector<CShortFace> front, back;
    auto toSide = [&](bool inFront, const CShortFace& f) {
      const CBSPLightNode* child = inFront ? n->front : n->back;
      if (child->type == BSP_SHADOW) shadowFound = 1;
      else (inFront ? front : back).push_back(f);
    };
    for (const CShortFace& f : w.faces) {
      if (shadowFound) break;
      CVertex* c[3] = {f.p0, f.p1, f.p2};
      float d[3];
      int count = 0;
      for (int i = 0; i < 3; i++) {
        d[i] = n->Distance(c[i]->Calc);
        if (d[i] >= -SMALLF) count++;
      }
      if (count == 3 || count == 0) {
        toSide(count == 3, f);
        continue;
      }
      int l = 0;
      for (int i = 0; i < 3; i++)
        if ((d[i] >= -SMALLF) == (count == 1)) l = i;
      int ia = (l + 1) % 3, ib = (l + 2) % 3;
      bool lFront = count == 1;
      // L and the other two lie on opposite sides of -SMALLF: no zero division.
      float tA = -d[l] / (d[ia] - d[l]);
      float tB = -d[l] / (d[ib] - d[l]);
      if (tA < SMALLF2 && tB < SMALLF2) {
        toSide(!lFront, f);
        continue;
      }
      if (1.0f - tA < SMALLF2 && 1.0f - tB < SMALLF2) {
        toSide(lFront, f);
        continue;
      }
      if (n->front->type == BSP_SHADOW || n->back->type == BSP_SHADOW) {
        shadowFound = 1;
        break;
      }
      CVertex qa{}, qb{};
      qa.Calc = c[l]->Calc + tA * (c[ia]->Calc - c[l]->Calc);
      qb.Calc = c[l]->Calc + tB * (c[ib]->Calc - c[l]->Calc);
      CVertex* pa = AddWorkVertex(qa);
      CVertex* pb = AddWorkVertex(qb);
      std::vector<CShortFace>& lSide = lFront ? front : back;
      std::vector<CShortFace>& other = lFront ? back : front;
      lSide.push_back(CShortFace{0, 0, 0, 0, 0, 0, 0, 0, c[l], pa, pb});
      other.push_back(CShortFace{0, 0, 0, 0, 0, 0, 0, 0, pb, pa, c[ia]});
      other.push_back(CShortFace{0, 0, 0, 0, 0, 0, 0, 0, pb, c[ia], c[ib]});
    }
    if (shadowFound) break;
    // Front is searched before back: push back first.
    if (!back.empty()) stack.push_back({n->back, std::move(back)});
    if (!front.empty()) stack.push_back({n->front, std::move(front)});
  }
}
