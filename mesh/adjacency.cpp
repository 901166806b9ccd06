#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"


namespace {

// The faces using each vertex, ascending: faces of vertex v are
// items[start[v]] .. items[start[v + 1] - 1].
struct IncidentFaces {
  std::vector<int> start, items;

  explicit IncidentFaces(const CObject3D* o) {
    start.assign((size_t)o->nVertices + 1, 0);
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      start[f.n0 + 1]++;
      start[f.n1 + 1]++;
      start[f.n2 + 1]++;
    }
    for (int v = 0; v < o->nVertices; v++) start[v + 1] += start[v];
    items.resize(start[o->nVertices]);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      items[fill[f.n0]++] = i;
      items[fill[f.n1]++] = i;
      items[fill[f.n2]++] = i;
    }
  }
  bool Has(int v, int face) const {
    return std::binary_search(items.begin() + start[v], items.begin() + start[v + 1], face);
  }
  // First face other than self in the list of a that is also in the list of b.
  int Shared(int self, int a, int b) const {
    for (int t = start[a]; t < start[a + 1]; t++) {
      int j = items[t];
      if (j != self && Has(b, j)) return j;
    }
    return -1;
  }
};

inline void Corners(const CFace& f, int c[3]) {
  c[0] = f.n0;
  c[1] = f.n1;
  c[2] = f.n2;
}

inline int& Link(CFace& f, int edge) { return edge == 0 ? f.nf01 : edge == 1 ? f.nf12 : f.nf20; }

}  // namespace

void CObject3D::SetF012() {
  if (nFaces == 0) return;
  F012 = 1;
  IncidentFaces inc(this);
  for (int i = 0; i < nFaces; i++) {
    int c[3];
    Corners(Faces[i], c);
    for (int e = 0; e < 3; e++) Link(Faces[i], e) = inc.Shared(i, c[e], c[(e + 1) % 3]);
  }
}

void CObject3D::SetWF012() {
  SetF012();
  for (int i = 0; i < nFaces; i++) Faces[i].coef = Faces[i].Norm.NormeCarree();
}

// Searching from b's list when a's gives nothing finds nothing new, so the
// neighbours are those of SetF012.
void CObject3D::SetF012Inv() { SetF012(); }

// Neighbours by shared positions: weld a copy, find neighbours on the weld
// and map them back through the face numbers kept in nL.
static void NearAdjacency(CObject3D* o, bool borderOnly, float mapping, bool inv) {
  if (o->nFaces == 0) return;
  o->F012 = 1;
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = 0;
    o->Faces[i].nL = i;
  }
  CObject3D* copy = o->Duplicate2();
  if (borderOnly) {
    copy->SetF012();
    for (int i = 0; i < copy->nFaces; i++) {
      const CFace& f = copy->Faces[i];
      copy->Faces[i].tag = (f.nf01 < 0 || f.nf12 < 0 || f.nf20 < 0) ? 1 : 0;
    }
  }
  CObject3D* welded = copy->ConvertLinearFull(SMALLF, mapping);
  if (welded) {
    if (inv) welded->SetF012Inv();
    else welded->SetF012();
    for (int k = 0; k < welded->nFaces; k++) {
      CFace& w = welded->Faces[k];
      int self = w.nL;
      if (self < 0 || self >= o->nFaces) continue;
      for (int e = 0; e < 3; e++) {
        int n = Link(w, e);
        Link(o->Faces[self], e) = n >= 0 ? welded->Faces[n].nL : -1;
      }
    }
    welded->Free();
    delete welded;
  }
  copy->Free();
  delete copy;
  o->Modified = 1;
}

void CObject3D::SetF012Near() { NearAdjacency(this, true, 100.0f, false); }
void CObject3D::SetF012MapNear() { NearAdjacency(this, false, SMALLF2, false); }
void CObject3D::SetF012NearInv() { NearAdjacency(this, false, 100.0f, true); }

void CObject3D::SetF012Cull(float threshold) {
  F012 = 1;
  IncidentFaces inc(this);
  constexpr int kMax = 8;
  struct Cand {
    int n = 0;
    int f[kMax];
  };
  std::vector<Cand> cand((size_t)nFaces * 3);
  for (int k = 0; k < nFaces; k++) {
    CFace& f = Faces[k];
    f.nf01 = f.nf12 = f.nf20 = -1;
    int c[3];
    Corners(f, c);
    for (int e = 0; e < 3; e++) {
      int a = c[e], b = c[(e + 1) % 3];
      Cand& cd = cand[(size_t)k * 3 + e];
      for (int t = inc.start[a]; t < inc.start[a + 1] && cd.n < kMax; t++) {
        int j = inc.items[t];
        if (j != k && inc.Has(b, j)) cd.f[cd.n++] = j;
      }
    }
  }
  for (int j = 0; j < nFaces; j++) {
    int c[3];
    Corners(Faces[j], c);
    for (int e = 0; e < 3; e++) {
      if (Link(Faces[j], e) != -1) continue;
      const Cand& cd = cand[(size_t)j * 3 + e];
      int chosen = -1;
      float best = threshold;
      for (int t = 0; t < cd.n; t++) {
        float d = dot(Faces[cd.f[t]].Norm, Faces[j].Norm);
        if (d > best) {
          best = d;
          chosen = cd.f[t];
        }
      }
      if (chosen < 0) continue;
      Link(Faces[j], e) = chosen;
      int a = c[e], b = c[(e + 1) % 3];
      int ec[3];
      Corners(Faces[chosen], ec);
      for (int g = 0; g < 3; g++)
        if (ec[g] == b && ec[(g + 1) % 3] == a) Link(Faces[chosen], g) = j;
    }
  }
}

// ---- single-face searches ------------------------------------------------

static bool HasDirectedEdge(const CFace& f, int a, int b) {
  return (f.n0 == a && f.n1 == b) || (f.n1 == a && f.n2 == b) || (f.n2 == a && f.n0 == b);
}

static void EdgeEnds(const CFace& f, int edge, int& a, int& b) {
  int c[3];
  Corners(f, c);
  a = c[edge];
  b = c[(edge + 1) % 3];
}

static int FaceAcross(const CObject3D* o, int face, int edge) {
  if (face < 0 || face >= o->nFaces) return -1;
  int a, b;
  EdgeEnds(o->Faces[face], edge, a, b);
  for (int i = 0; i < o->nFaces; i++)
    if (i != face && HasDirectedEdge(o->Faces[i], b, a)) return i;
  return -1;
}

int CObject3D::Face_01(int face) const { return FaceAcross(this, face, 0); }
int CObject3D::Face_12(int face) const { return FaceAcross(this, face, 1); }
int CObject3D::Face_20(int face) const { return FaceAcross(this, face, 2); }

// True when a directed edge of f runs from near pa to near pb.
template <class Near>
static bool HasEdgeNear(const CObject3D* o, const CFace& f, const CVector& pa, const CVector& pb, Near near) {
  int c[3];
  Corners(f, c);
  for (int e = 0; e < 3; e++)
    if (near(o->Vertices[c[e]].Stok, pa) && near(o->Vertices[c[(e + 1) % 3]].Stok, pb)) return true;
  return false;
}

static int FaceCloseAcross(const CObject3D* o, int face, int edge) {
  if (face < 0 || face >= o->nFaces) return -1;
  int a, b;
  EdgeEnds(o->Faces[face], edge, a, b);
  const CVector &pa = o->Vertices[a].Stok, &pb = o->Vertices[b].Stok;
  auto near = [](const CVector& p, const CVector& q) { return (p - q).Norme() < SMALLF2; };
  for (int i = 0; i < o->nFaces; i++)
    if (i != face && HasEdgeNear(o, o->Faces[i], pb, pa, near)) return i;
  return -1;
}

int CObject3D::FaceClose_01(int face) const { return FaceCloseAcross(this, face, 0); }
int CObject3D::FaceClose_12(int face) const { return FaceCloseAcross(this, face, 1); }
int CObject3D::FaceClose_20(int face) const { return FaceCloseAcross(this, face, 2); }

static int FaceAcrossQZ(const CObject3D* o, int face, int edge, int low, int high) {
  if (face < 0 || face >= o->nFaces) return -1;
  int a, b;
  EdgeEnds(o->Faces[face], edge, a, b);
  const CVector &pa = o->Vertices[a].Stok, &pb = o->Vertices[b].Stok;
  auto near = [](const CVector& p, const CVector& q) { return (p - q).NormeCarree() < SMALLF; };
  auto match = [&](int i) {
    return HasDirectedEdge(o->Faces[i], b, a) || HasEdgeNear(o, o->Faces[i], pb, pa, near);
  };
  low = std::max(low, 0);
  high = std::min(high, o->nFaces);
  if (low < face)
    for (int i = std::min(face - 1, o->nFaces - 1); i >= low; i--)
      if (match(i)) return i;
  for (int i = face + 1; i < high; i++)
    if (match(i)) return i;
  return -1;
}

int CObject3D::Face_01QZ(int face, int low, int high) const { return FaceAcrossQZ(this, face, 0, low, high); }
int CObject3D::Face_12QZ(int face, int low, int high) const { return FaceAcrossQZ(this, face, 1, low, high); }
int CObject3D::Face_20QZ(int face, int low, int high) const { return FaceAcrossQZ(this, face, 2, low, high); }

bool ABClose(const CVector& a, const CVector& b) { return (a - b).Norme() < SMALLF2; }

int search_value_in_tab(const int* values, int count, int value) {
  for (int i = 0; i < count; i++)
    if (values[i] == value) return i;
  return -1;
}

// ---- coincident-vertex table ---------------------------------------------------
// Rows start 32 ints wide; a row that fills makes every row wider, so no
// entry is ever dropped or written past its row.

static int RowLength(const int* row) {
  int n = 0;
  while (row[n] >= 0) n++;
  return n;
}

static void WidenMCV(CObject3D* o, int width) {
  int* t = (int*)calloc((size_t)o->nVertices * width, sizeof(int));
  for (int v = 0; v < o->nVertices; v++) {
    const int* row = o->MCVRow(v);
    memcpy(t + (size_t)v * width, row, sizeof(int) * (RowLength(row) + 1));
  }
  free(o->MCV);
  o->MCV = t;
  o->MCVWidth = width;
}

void CObject3D::MCVSet(int vertex, int value) {
  if (!MCV || vertex < 0 || vertex >= nVertices) return;
  int n = RowLength(MCVRow(vertex));
  if (n + 1 >= MCVWidth) WidenMCV(this, MCVWidth * 2);
  int* row = MCV + (size_t)vertex * MCVWidth;
  row[n] = value;
  row[n + 1] = -1;
}

void CObject3D::CreateMCV() {
  FreeMCV();
  if (nVertices <= 0) return;
  // Vertices sorted by x: only those within SMALLF2 along x can be close.
  std::vector<int> byX((size_t)nVertices);
  for (int i = 0; i < nVertices; i++) byX[i] = i;
  auto xKey = [this](int i) {
    float x = Vertices[i].Stok.x;
    return x != x ? INFINITY : x;
  };
  std::sort(byX.begin(), byX.end(), [&](int a, int b) { return xKey(a) < xKey(b); });
  std::vector<std::vector<int>> rows((size_t)nVertices);
  size_t widest = 0;
  for (int s = 0; s < nVertices; s++) {
    int i = byX[s];
    const CVector& p = Vertices[i].Stok;
    std::vector<int>& row = rows[i];
    if (p.x != p.x) continue;  // a NaN position is close to nothing
    for (int t = s; t >= 0 && !(Vertices[byX[t]].Stok.x < p.x - SMALLF2); t--)
      if (ABClose(Vertices[byX[t]].Stok, p)) row.push_back(byX[t]);
    for (int t = s + 1; t < nVertices && !(Vertices[byX[t]].Stok.x > p.x + SMALLF2); t++)
      if (ABClose(Vertices[byX[t]].Stok, p)) row.push_back(byX[t]);
    std::sort(row.begin(), row.end());
    widest = std::max(widest, row.size());
  }
  MCVWidth = 32;
  while ((size_t)MCVWidth < widest + 1) MCVWidth *= 2;
  MCV = (int*)calloc((size_t)nVertices * MCVWidth, sizeof(int));
  for (int i = 0; i < nVertices; i++) {
    int* r = MCV + (size_t)i * MCVWidth;
    std::copy(rows[i].begin(), rows[i].end(), r);
    r[rows[i].size()] = -1;
  }
}

void CObject3D::FreeMCV() {
  free(MCV);
  MCV = nullptr;
  MCVWidth = 0;
}
