// Face tagging: flood fills that mark groups of faces (flat regions,
// connected patches, faces sharing one mapping) in a face's tag or tag2,
// whole-mesh plane scans and patch numberings.
#include <cmath>
#include <utility>
#include <vector>

#include "mesh/barycentric.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

float COEF_MUL_OPTIMIZEFROM = 1.0f;

namespace {

enum class Mark { Tag, Tag2 };

int Get(const CFace& f, Mark m) { return m == Mark::Tag ? f.tag : f.tag2; }
void Put(CFace& f, Mark m, int v) {
  if (m == Mark::Tag) f.tag = v;
  else f.tag2 = (short)v;
}

// Where a fill finds a face's three neighbours: the stored links, or the
// faces holding each edge reversed (the search rule of Face_01 and kin).
struct Neighbours {
  const CObject3D* o;
  const FaceEdges* edges;  // null: stored links
  int operator()(int f, int edge) const {
    int n = edges ? edges->Across(o->Faces[f], f, edge) : StoredNeighbour(o->Faces[f], edge);
    return n >= 0 && n < o->nFaces ? n : -1;
  }
};

// The common fill over a mesh's faces, on its tag or tag2; onMark sees
// every face marked.
template <class Accept, class Cross>
void Fill(CObject3D* o, int seed, int ref, int value, Mark m, const Neighbours& nb, Accept accept,
          Cross cross, void (*onMark)(CObject3D*, int) = nullptr) {
  if (seed < 0 || seed >= o->nFaces || ref < 0 || ref >= o->nFaces) return;
  // A mark of 0 reads as unmarked: such a fill would never end.
  if ((m == Mark::Tag ? value : (short)value) == 0) return;
  FloodFaces(
      seed, ref, [o, m](int f) { return Get(o->Faces[f], m) == 0; },
      [o, m, value, onMark](int f) {
        Put(o->Faces[f], m, value);
        if (onMark) onMark(o, f);
      },
      accept, nb, cross);
}

auto Always = [](int, int, int) { return true; };

// Normal test against the reference: N . R above 1 - tol, or a near-zero
// normal when small2 (|N|^2 below it) is positive.
struct Coplanar {
  const CObject3D* o;
  int ref;
  float tol;
  float small2;
  bool operator()(int f, int) const {
    const CVector& N = o->Faces[f].Norm;
    if (dot(N, o->Faces[ref].Norm) > 1.0f - tol) return true;
    return small2 > 0 && N.NormeCarree() < small2;
  }
};

void CoplanarFill(CObject3D* o, int face, int ref, int value, Mark m, bool searched, float tol, float small2) {
  if (ref < 0 || ref >= o->nFaces) return;
  FaceEdges edges(searched ? o->Faces : nullptr, searched ? o->nFaces : 0, searched ? o->nVertices : 0);
  Fill(o, face, ref, value, m, {o, searched ? &edges : nullptr}, Coplanar{o, ref, tol, small2}, Always);
}

// The texture coordinates the planar mapping of face f predicts at g's
// corner off the shared edge a-b; true when g's own coordinates agree
// within SMALLF3.
bool SamePlanarMapping(const CObject3D* o, int f, int g, int edge) {
  const CFace& F = o->Faces[f];
  const CFace& G = o->Faces[g];
  int a, b;
  FaceEdges::Ends(F, edge, a, b);
  const CVertex* off = nullptr;
  if (G.n0 != a && G.n0 != b) off = G.v0;
  else if (G.n1 != a && G.n1 != b) off = G.v1;
  else if (G.n2 != a && G.n2 != b) off = G.v2;
  if (!off) return false;
  float w[3];
  if (!Barycentric(F.v0->Stok, F.v1->Stok, F.v2->Stok, off->Stok, w)) return false;
  CVector2 t;
  t.x = w[0] * F.v0->Map.x + w[1] * F.v1->Map.x + w[2] * F.v2->Map.x;
  t.y = w[0] * F.v0->Map.y + w[1] * F.v1->Map.y + w[2] * F.v2->Map.y;
  const float dx = t.x - off->Map.x, dy = t.y - off->Map.y;
  return std::sqrt(dx * dx + dy * dy) < SMALLF3;
}

const CVertex* CornerVertex(const CFace& f, int c) { return c == 0 ? f.v0 : c == 1 ? f.v1 : f.v2; }

bool MapNear(const CVector2& p, const CVector2& q) {
  const float dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy) < SMALLF;
}

// The patch numbering shared by TagGroupCloseToCloseObjectTag and the
// selection numberings: from the lowest face with tag 0, fill the connected
// patch over the stored links with n, n + 1 for the next.
int NumberPatches(CObject3D* o) {
  int n = 1;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) o->TagCloseToCloseFaces2(i, i, n++);
  return n;
}

int NumberSelectedPatches(CObject3D* o, bool near) {
  bool selection = false;
  if (o->nFaces > 0) {
    for (int i = 0; i < o->nFaces; i++) {
      o->Faces[i].tag = 0;
      selection |= o->Faces[i].tag2 != 0;
    }
    o->SetFaces();
  }
  o->CalculateNormals(-1);
  if (near) o->SetF012Near();
  else o->SetF012();
  // Unselected faces are a barrier while the patches are numbered.
  const int kBarrier = -666;
  if (selection)
    for (int i = 0; i < o->nFaces; i++)
      if (o->Faces[i].tag2 == 0) o->Faces[i].tag = kBarrier;
  int n = NumberPatches(o);
  if (selection)
    for (int i = 0; i < o->nFaces; i++)
      if (o->Faces[i].tag2 == 0) o->Faces[i].tag = 0;
  return n;
}

}  // namespace

// ---- the fills of the table ------------------------------------------------

void CObject3D::TagNearToNearFaces(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag2, true, SMALLF2, 0);
}

void CObject3D::TagCoplanarFaces2(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag2, true, SMALLF2, 0);
}

void CObject3D::TagCloseToCloseFaces2(int face, int, int value) {
  Fill(this, face, face, value, Mark::Tag, {this, nullptr}, [](int, int) { return true; }, Always);
}

void CObject3D::TagHCoplanarFaces(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag, true, SMALLF, 0.01f);
}

void CObject3D::TagSetHCoplanarFaces(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag, false, SMALLF, 0.01f);
}

void CObject3D::TagCoplanarFaces(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag, true, SMALLF2, 0.01f);
}

void CObject3D::TagCoplanarFacesSet(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag, false, SMALLF2, 0.01f);
}

void CObject3D::TagCoplanarFacesCool(int face, int ref, int value) {
  CoplanarFill(this, face, ref, value, Mark::Tag, true, 0.2f, 0.01f);
}

void CObject3D::TagCoplanarFacesCool2(int face, int ref, int value) {
  // Each face is compared with the face the fill came from, so the patch
  // follows a gentle curve.
  auto accept = [this](int f, int from) {
    const CVector& N = Faces[f].Norm;
    return dot(N, Faces[from].Norm) > 0.75f || N.NormeCarree() < 0.01f;
  };
  Fill(this, face, ref, value, Mark::Tag, {this, nullptr}, accept, Always);
}

void CObject3D::TagCoplanarFaces_nTnLTag3(int face, int ref, int value) {
  if (ref < 0 || ref >= nFaces) return;
  TagCoplanarFaces_nTnLTag3(face, ref, value, FaceEdges(Faces, nFaces, nVertices));
}

void CObject3D::TagCoplanarFaces_nTnLTag3(int face, int ref, int value, const FaceEdges& edges) {
  if (ref < 0 || ref >= nFaces) return;
  const CFace& R = Faces[ref];
  auto accept = [this, &R](int f, int) {
    const CFace& F = Faces[f];
    if (F.nT != R.nT || F.nL != R.nL) return false;
    return F.tag3 == R.tag3 && dot(F.Norm, R.Norm) > 1.0f - 0.1f * SMALLF2;
  };
  Fill(this, face, ref, value, Mark::Tag, {this, &edges}, accept, Always);
}

void CObject3D::TagCoplanarFaces_nT(int face, int ref, int value) {
  if (ref < 0 || ref >= nFaces) return;
  FaceEdges edges(Faces, nFaces, nVertices);
  const CFace& R = Faces[ref];
  auto accept = [this, &R](int f, int) {
    const CFace& F = Faces[f];
    return F.nT == R.nT && dot(F.Norm, R.Norm) > 1.0f - SMALLF2;
  };
  Fill(this, face, ref, value, Mark::Tag, {this, &edges}, accept, Always);
}

void CObject3D::TagObjetCoplanarFacesTag(int face, int ref, int value, int group) {
  if (ref < 0 || ref >= nFaces) return;
  const CVector R = Faces[ref].Norm;
  auto accept = [this, R, group](int f, int) {
    const CFace& F = Faces[f];
    if (F.tag != group) return false;
    return dot(F.Norm, R) > 1.0f - COEF_MUL_OPTIMIZEFROM * SMALLF || F.coef < 0.01f;
  };
  auto widen = [](CObject3D* o, int f) {
    if (f < o->TagMin) o->TagMin = f;
    if (f > o->TagMax) o->TagMax = f;
  };
  Fill(this, face, ref, value, Mark::Tag2, {this, nullptr}, accept, Always, widen);
}

void CObject3D::TagMappingCoordiantesFaces(int face, int, int value) {
  // Cross an edge only where the neighbour has it reversed in texture space.
  auto cross = [this](int f, int n, int edge) {
    const CFace& F = Faces[f];
    return ChecFaceMapCoord(n, CornerVertex(F, edge)->Map, CornerVertex(F, (edge + 1) % 3)->Map);
  };
  Fill(this, face, face, value, Mark::Tag, {this, nullptr}, [](int, int) { return true; }, cross);
}

void CObject3D::TagCoplanarFacesMC(int face, int ref, int value) {
  if (ref < 0 || ref >= nFaces) return;
  TagCoplanarFacesMC(face, ref, value, FaceEdges(Faces, nFaces, nVertices));
}

void CObject3D::TagCoplanarFacesMC(int face, int ref, int value, const FaceEdges& edges) {
  if (ref < 0 || ref >= nFaces) return;
  const CVector R = Faces[ref].Norm;
  auto accept = [this, R](int f, int) {
    const CVector& N = Faces[f].Norm;
    return dot(N, R) > 1.0f - SMALLF || N.Norme() < 0.1f;
  };
  auto cross = [this](int f, int n, int edge) { return SamePlanarMapping(this, f, n, edge); };
  Fill(this, face, ref, value, Mark::Tag, {this, &edges}, accept, cross);
}

// ---- seeded variants -------------------------------------------------------

void CObject3D::TagGroupFaces(int face, int ref, int value) {
  if (face < 0 || face >= nFaces) return;
  if (Faces[face].tag2 == 0) Faces[face].tag2 = (short)value;
  FaceEdges edges(Faces, nFaces, nVertices);
  for (int e = 0; e < 3; e++) {
    int n = edges.Across(Faces[face], face, e);
    if (n >= 0) TagNearToNearFaces(n, ref, value);
  }
}

void CObject3D::TagCloseToCloseFaces(int face, int, int value) {
  if (nFaces == 0 || face < 0 || face >= nFaces || value == 0) return;
  SetF012();
  Faces[face].tag = value;
  FaceStack queue;
  for (int i = 0; i < nFaces; i++)
    if (Faces[i].tag == value) queue.push_back(i);
  for (size_t at = 0; at < queue.size(); at++) {
    const CFace& f = Faces[queue[at]];
    for (int e = 0; e < 3; e++) {
      int n = StoredNeighbour(f, e);
      if (n < 0 || n >= nFaces || Faces[n].tag != 0) continue;
      Faces[n].tag = value;
      queue.push_back(n);
    }
  }
}

void CObject3D::TagCloseToCloseFaces(int face) { TagCloseToCloseFaces(face, face, 1); }

// ---- whole-mesh scans ------------------------------------------------------

void CObject3D::TagCoplanarOnlyFaces(int face, int value) {
  if (face < 0 || face >= nFaces) return;
  const CVector R = Faces[face].Norm;
  const float d = dot(R, Faces[face].v0->Stok);
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    if (i == face || f.tag != 0) continue;
    const CVector& N = f.Norm;
    const CVector& P0 = f.v0->Stok;
    bool in;
    if (N.Norme() > 0.5f) in = dot(N, R) > 1.0f - SMALLF && std::fabs(d - dot(N, P0)) < SMALLF2;
    else in = std::fabs(d - dot(R, P0)) < SMALLF2;
    if (in) f.tag = value;
  }
  Faces[face].tag = value;
}

void CObject3D::Tag2CoplanarOnlyFaces(int face, int value) {
  if (face < 0 || face >= nFaces) return;
  const CVector R = Faces[face].Norm;
  const float d = dot(R, Faces[face].v0->Stok);
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    if (i == face || f.tag2 != 0) continue;
    if (dot(f.Norm, R) > 1.0f - SMALLF && std::fabs(d - dot(f.Norm, f.v0->Stok)) < SMALLF) f.tag2 = (short)value;
  }
  Faces[face].tag2 = (short)value;
}

// ---- numberings ------------------------------------------------------------

int TagGroupCloseToCloseObjectTag(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  return NumberPatches(o);
}

int CObject3D::TagSelectingFacesClose() { return NumberSelectedPatches(this, false); }
int CObject3D::TagSelectingFacesCloseNear() { return NumberSelectedPatches(this, true); }

bool CObject3D::ChecFaceMapCoord(int face, const CVector2& a, const CVector2& b) const {
  if (face < 0 || face >= nFaces) return false;
  const CFace& f = Faces[face];
  for (int e = 0; e < 3; e++)
    if (MapNear(CornerVertex(f, e)->Map, b) && MapNear(CornerVertex(f, (e + 1) % 3)->Map, a)) return true;
  return false;
}

int CObject3D::SetTag(unsigned int t) {
  const int v = (int)(t & 0xFFFFFF);
  if (t & 0x2000000)
    for (int i = 0; i < nFaces; i++) Faces[i].tag = v;
  if (t & 0x4000000)
    for (int i = 0; i < nFaces; i++) Faces[i].mark = (uint8_t)(t & 0xFF);
  if (t & 0x8000000)
    for (int i = 0; i < nFaces; i++) Faces[i].tag2 = (short)(t & 0xFFFF);
  if (t & 0x10000000)
    for (int i = 0; i < nVertices; i++) Vertices[i].tag = v;
  int result = 0;
  // Flat regions numbered 1, 2, ...: connected ones, then whole planes.
  auto number = [this](bool connected) {
    for (int i = 0; i < nFaces; i++) Faces[i].tag = 0;
    int n = 1;
    for (int i = 0; i < nFaces; i++) {
      if (Faces[i].tag != 0) continue;
      if (connected) TagCoplanarFaces(i, i, n);
      else TagCoplanarOnlyFaces(i, n);
      Faces[i].tag = n++;
    }
    return n;
  };
  if (t & 0x1000000) result = number(true);
  if (t & 0x20000000) result = number(false);
  return result;
}
