// The cookie cutter and the plane cut: one cut pass per volume over work
// arrays lent to the solid BSP, the kept pieces turned into a mesh, and the
// meshes of the passes merged.
#include "mesh/toolbox/cookie_cut.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr int kQuadCutCapacity = 8192;
constexpr int kGrowth = 16;

// The work arrays of one call, sized once and lent to every pass.
struct CutArrays {
  std::unique_ptr<CShortVertexMap[]> vertices;
  std::unique_ptr<CShortFaceMap[]> faces;
  int vertexCap = 0, faceCap = 0;

  bool Allocate(int64_t nv, int64_t nf) {
    vertexCap = (int)std::min<int64_t>(nv, BSPV_MAX_MAPS);
    faceCap = (int)std::min<int64_t>(nf, BSPV_MAX_MAPS);
    vertices.reset(new (std::nothrow) CShortVertexMap[(size_t)std::max(vertexCap, 1)]);
    faces.reset(new (std::nothrow) CShortFaceMap[(size_t)std::max(faceCap, 1)]);
    return vertices && faces;
  }
};

bool FaceCornersOk(const CObject3D* m, const CFace& f) {
  return f.n0 >= 0 && f.n1 >= 0 && f.n2 >= 0 && f.n0 < m->nVertices && f.n1 < m->nVertices && f.n2 < m->nVertices;
}

// Fills the work arrays from obj: every vertex, then every face. False when
// obj has no face, a face names a missing vertex, or the arrays are full.
bool FillWork(CBSPVolumicOld& bsp, const CObject3D* obj) {
  if (obj->nFaces <= 0) return false;
  for (int i = 0; i < obj->nVertices; i++) {
    const CVertex& v = obj->Vertices[i];
    CShortVertexMap m{};
    m.position = v.Stok;
    m.calc = v.Calc;
    m.mapping[0] = v.Map.x, m.mapping[1] = v.Map.y;
    m.source = i;
    if (bsp.AddVertexMap(m) < 0) return false;
  }
  for (int i = 0; i < obj->nFaces; i++) {
    const CFace& f = obj->Faces[i];
    if (!FaceCornersOk(obj, f)) return false;
    CShortFaceMap m{};
    m.index[0] = f.n0, m.index[1] = f.n1, m.index[2] = f.n2;
    m.nT = f.nT;
    if (bsp.AddFaceMap(m) < 0) return false;
  }
  return true;
}

// The mesh of every work vertex and the kept pieces, in work-face order.
CObject3D* MeshOfKept(const CBSPVolumicOld& bsp, const std::vector<int>& kept) {
  CObject3D* r = new CObject3D;
  r->Init(bsp.nbVertexMaps, (int)kept.size());
  for (int i = 0; i < bsp.nbVertexMaps; i++) {
    const CShortVertexMap& m = bsp.vertexMaps[i];
    CVertex& v = r->Vertices[i];
    v.Stok = v.Calc = m.calc;
    v.Map = {m.mapping[0], m.mapping[1]};
    v.SetDiffuse(1, 1, 1, 1);
  }
  for (size_t k = 0; k < kept.size(); k++) {
    const CShortFaceMap& m = bsp.faceMaps[kept[k]];
    CFace& f = r->Faces[k];
    f.Init(m.index[0], m.index[1], m.index[2]);
    f.nT = m.nT;
    f.flag = 0, f.tag = 0, f.tag2 = 0;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}

// One pass over the volume already built in bsp: the pieces of obj whose
// centroids fall in an in leaf, or null (nothing kept, or the arrays
// filled). The volume is released for the next pass either way.
CObject3D* CutPass(CBSPVolumicOld& bsp, CutArrays& work, const CObject3D* obj) {
  CObject3D* result = nullptr;
  bsp.UseArrays(work.faces.get(), work.faceCap, work.vertices.get(), work.vertexCap);
  if (bsp.root && FillWork(bsp, obj)) {
    bsp.ListePlans(bsp.root);
    const int count = bsp.CutFacesMap(0, obj->nFaces, -1.0f);
    if (!bsp.overflow && count > 0) {
      std::vector<int> kept;
      for (int i = 0; i < bsp.nbFaceMaps; i++)
        if (bsp.ShortFaceInside(bsp.root, &bsp.faceMaps[i])) kept.push_back(i);
      if (!kept.empty()) result = MeshOfKept(bsp, kept);
    }
  }
  bsp.Free();
  bsp.ClearMaps();
  return result;
}

// The first pass result becomes the accumulated one; later ones are
// appended and released.
void Merge(CObject3D*& into, CObject3D* pass) {
  if (!pass) return;
  if (!into) {
    into = pass;
    return;
  }
  into->Add(pass);
  DisposeObject(pass);
}

bool Usable(const CObject3D* m) { return m && m->Vertices && m->Faces && m->nFaces > 0 && m->nVertices > 0; }

bool Selected(const CFace& f) { return f.tag == 1; }

}  // namespace

bool JoinCoplanarQuad(const CObject3D* cutter, int j, CVector q[4], int* partner) {
  const CFace& f = cutter->Faces[j];
  const int corner[3] = {f.n0, f.n1, f.n2};
  const int link[3] = {f.nf01, f.nf12, f.nf20};
  const CVector P[3] = {f.v0->Calc, f.v1->Calc, f.v2->Calc};
  for (int e = 0; e < 3; e++) {
    const int g = link[e];
    if (g < 0 || g >= cutter->nFaces) continue;
    const CFace& G = cutter->Faces[g];
    if (G.tag3 != 0 || dot(f.NormCalc, G.NormCalc) <= 1 - SMALLF) continue;
    const int a = corner[e], b = corner[(e + 1) % 3];
    const int gc[3] = {G.n0, G.n1, G.n2};
    int far = -1;
    for (int k = 0; k < 3; k++)
      if (gc[k] == b && gc[(k + 1) % 3] == a) far = gc[(k + 2) % 3];
    if (far < 0 || far >= cutter->nVertices) continue;
    const CVector X = cutter->Vertices[far].Calc;
    // The far corner goes between the ends of the joined edge.
    int n = 0;
    for (int k = 0; k < 3; k++) {
      q[n++] = P[k];
      if (k == e) q[n++] = X;
    }
    *partner = g;
    return true;
  }
  return false;
}

CObject3D* CutByObjSelectedFaces(CObject3D* obj, CObject3D* cutter) {
  if (!Usable(obj) || !Usable(cutter)) return nullptr;
  int S = 0;
  for (int i = 0; i < cutter->nFaces; i++) {
    cutter->Faces[i].tag3 = 0;
    S += Selected(cutter->Faces[i]);
  }
  if (S == 0) return nullptr;
  CutArrays work;
  if (!work.Allocate(int64_t(kGrowth) * obj->nVertices, int64_t(kGrowth) * obj->nFaces)) return nullptr;
  CBSPVolumicOld bsp;
  CObject3D* result = nullptr;
  for (int j = 0; j < cutter->nFaces; j++) {
    CFace& f = cutter->Faces[j];
    if (!Selected(f) || f.tag3 != 0 || !FaceCornersOk(cutter, f)) continue;
    CVector q[4];
    int partner = -1;
    if (S == 2 && JoinCoplanarQuad(cutter, j, q, &partner)) {
      f.tag3 = 1;
      cutter->Faces[partner].tag3 = 1;
      bsp.BuildVolumeQuadNormal(f.NormCalc, q[0], q[1], q[2], q[3], -1, -1);
    } else {
      f.tag3 = 1;
      bsp.BuildVolumeFaceNormal(cutter, j, -1, -1);
    }
    Merge(result, CutPass(bsp, work, obj));
  }
  return result;
}

CObject3D* CutByObjSelectedFacesQuad(CObject3D* obj, CObject3D* cutter) {
  if (!Usable(obj) || !Usable(cutter)) return nullptr;
  CutArrays work;
  if (!work.Allocate(kQuadCutCapacity, kQuadCutCapacity)) return nullptr;
  CBSPVolumicOld bsp;
  CObject3D* result = nullptr;
  for (int j = 0; j < cutter->nFaces; j++) {
    if (!Selected(cutter->Faces[j]) || !FaceCornersOk(cutter, cutter->Faces[j])) continue;
    bsp.BuildVolumeFaceNormal(cutter, j, -1, -1);
    Merge(result, CutPass(bsp, work, obj));
  }
  return result;
}

CObject3D* CutByPlaneSelectedFaces(CObject3D* obj, float a, float b, float c, float d) {
  if (!Usable(obj)) return nullptr;
  CutArrays work;
  if (!work.Allocate(int64_t(kGrowth) * obj->nVertices, int64_t(kGrowth) * obj->nFaces)) return nullptr;
  CBSPVolumicOld bsp;
  // The plane with its in leaf in front (strictly positive side).
  CBSPNode* root = new CBSPNode;
  root->type = BSPV_SPLIT;
  root->a = a, root->b = b, root->c = c, root->d = d;
  root->left = new CBSPNode;
  root->left->type = BSPV_IN;
  root->right = new CBSPNode;
  root->right->type = BSPV_OUT;
  bsp.root = root;
  return CutPass(bsp, work, obj);
}
