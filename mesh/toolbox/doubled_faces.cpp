#include "mesh/toolbox/doubled_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/full_weld.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr int kGrid = DOUBLED_VIEW_GRID;

// A face's corners rotated so that the smallest index comes first: two
// faces wound alike over the same vertices have the same key.
using FaceKey = std::array<int, 3>;
FaceKey canonical(int a, int b, int c) {
  if (b < a && b < c) return {b, c, a};
  if (c < a && c < b) return {c, a, b};
  return {a, b, c};
}
FaceKey key_of(const CFace& f) { return canonical(f.n0, f.n1, f.n2); }
FaceKey reversed_key_of(const CFace& f) { return canonical(f.n0, f.n2, f.n1); }

// The faces of a list sorted by their key, then by index: the first face
// after a given index wound as a key asks is one binary search away.
class ReversedFaces {
 public:
  explicit ReversedFaces(const CObject3D* o, const std::vector<int>& faces) {
    entries_.reserve(faces.size());
    for (int f : faces) entries_.push_back({key_of(o->Faces[f]), f});
    std::sort(entries_.begin(), entries_.end());
  }
  // The lowest listed face above `after` that is the reverse of face f; -1.
  int FirstAfter(const CFace& f, int after) const {
    const Entry probe{reversed_key_of(f), after + 1};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), probe);
    return it != entries_.end() && it->key == probe.key ? it->face : -1;
  }

 private:
  struct Entry {
    FaceKey key;
    int face;
    bool operator<(const Entry& e) const { return key != e.key ? key < e.key : face < e.face; }
  };
  std::vector<Entry> entries_;
};

std::vector<int> all_faces(const CObject3D* o) {
  std::vector<int> v(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) v[size_t(f)] = f;
  return v;
}

// The box of a group's corners moved along their face's normal.
struct OffsetBox {
  CVector lo{10000000.0f, 10000000.0f, 10000000.0f}, hi{-10000000.0f, -10000000.0f, -10000000.0f};
  void Grow(const CVector& p) {
    lo = CVector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = CVector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  void GrowFace(const CObject3D* o, const CFace& f, float k) {
    for (int c : {f.n0, f.n1, f.n2}) Grow(o->Vertices[c].Stok + k * f.Norm);
  }
  float Diagonal() const { return (hi - lo).Norme(); }
};

// Numbers W's groups 1 .. G in tag over its current links; returns G.
int number_groups(CObject3D* W) {
  for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag = 0;
  int g = 0;
  for (int f = 0; f < W->nFaces; f++)
    if (W->Faces[f].tag == 0) W->TagCloseToCloseFaces2(f, f, ++g);
  return g;
}

// Each source face takes the selection of the copy face made from it.
void write_back(CObject3D* o, const CObject3D* W, const std::vector<int>& from, bool fromTag) {
  for (int i = 0; i < W->nFaces && size_t(i) < from.size(); i++) {
    const CFace& f = W->Faces[i];
    o->Faces[from[size_t(i)]].tag2 = short(fromTag ? (f.tag & 0xFFFF) : f.tag2);
  }
}

int neighbour(const CObject3D* W, int link) { return link >= 0 && link < W->nFaces ? link : -1; }

// The sum of the selection marks of a face's neighbours.
int selected_neighbours(const CObject3D* W, const CFace& f) {
  int s = 0;
  for (int l : {f.nf01, f.nf12, f.nf20})
    if (neighbour(W, l) >= 0) s += W->Faces[l].tag2;
  return s;
}

// A corner's grid point: column, row and depth as the view left them.
const CVector& corner(const CObject3D* o, int v) { return o->Vertices[v].Calc2; }

}  // namespace

void SelectView(CObject3D* o, CMatrix M, float k) {
  if (!MeshFacesSound(o) || o->nFaces == 0) return;
  CVector lo{10000000.0f, 10000000.0f, 10000000.0f}, hi{-10000000.0f, -10000000.0f, -10000000.0f};
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.Calc = x.Stok * M;
    lo = CVector{std::min(lo.x, x.Calc.x), std::min(lo.y, x.Calc.y), std::min(lo.z, x.Calc.z)};
    hi = CVector{std::max(hi.x, x.Calc.x), std::max(hi.y, x.Calc.y), std::max(hi.z, x.Calc.z)};
  }
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].NormCalc = o->Faces[f].Norm * M;
  // A view without extent across the grid has no cell to draw into.
  const float ex = hi.x - lo.x, ez = hi.z - lo.z;
  if (!(ex > 0) || !(ez > 0)) return;
  const float w = -k * SMALLF2;
  const float sx = float(kGrid - 1) / ex, sz = float(kGrid - 1) / ez;
  // Each face is drawn from its corners moved along its own normal; the
  // test reads the corners back from Calc2, as the last face through each
  // vertex left them.
  const size_t n = size_t(o->nFaces);
  std::vector<CVector> drawn(3 * n), tested(3 * n);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    const CVector off = w * face.NormCalc;
    CVector* c = &drawn[size_t(f) * 3];
    for (int c3 : {face.n0, face.n1, face.n2}) {
      CVertex& x = o->Vertices[c3];
      const CVector p = x.Calc + off;
      x.Calc2 = CVector{(p.x - lo.x) * sx, (p.z - lo.z) * sz, p.y};
      *c++ = x.Calc2;
    }
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    CVector* c = &tested[size_t(f) * 3];
    c[0] = corner(o, face.n0), c[1] = corner(o, face.n1), c[2] = corner(o, face.n2);
  }
  std::unique_ptr<bool[]> hidden(new bool[drawn.size() / 3]);
  TriZDrawThenTest(drawn.data(), tested.data(), o->nFaces, kGrid, hi.y, TRIZ_MOSTLY_HIDDEN, k, hidden.get());
  for (int f = 0; f < o->nFaces; f++)
    if (!hidden[size_t(f)]) o->Faces[f].tag = 1;
}

CObject3D* SelectDoublonsDiscrim(CObject3D* o, float k) {
  std::vector<int> from;
  CObject3D* W = FullConvertLinear(o, SMALLF, &from);
  if (!W) return o;
  for (int f = 0; f < W->nFaces; f++) {
    CFace& face = W->Faces[f];
    const CVertex* V = W->Vertices;
    face.adjCenter = (V[face.n0].Stok + V[face.n1].Stok + V[face.n2].Stok) * (1.0f / 3.0f);
    face.tag = 0;
  }
  for (int gamma = -72; gamma <= 72; gamma += 18)
    for (int beta = 0; beta < 360; beta += 60) {
      CMatrix M;
      M.Id();
      M.RotationDegre(0, float(beta), float(gamma));
      SelectView(W, M, k);
    }
  for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag2 = short(W->Faces[f].tag & 0xFFFF);

  // A group stays selected when more than half its faces were seen.
  W->SetF012Cull(0.9f);
  const int groups = number_groups(W);
  std::vector<int> size(size_t(groups) + 1, 0), seen(size_t(groups) + 1, 0);
  for (int f = 0; f < W->nFaces; f++) {
    const CFace& face = W->Faces[f];
    size[size_t(face.tag)]++;
    seen[size_t(face.tag)] += face.tag2 == 1;
  }
  for (int f = 0; f < W->nFaces; f++) {
    CFace& face = W->Faces[f];
    face.tag2 = seen[size_t(face.tag)] > 0.5 * size[size_t(face.tag)] ? 1 : 0;
  }

  // Of each back-to-back pair still selected, the face with fewer selected
  // neighbours goes. The list is the selection before any of this.
  W->SetF012Cull(0);
  std::vector<int> listed;
  for (int f = 0; f < W->nFaces; f++)
    if (W->Faces[f].tag2) listed.push_back(f);
  const ReversedFaces twins(W, listed);
  for (int h : listed) {
    const CFace& face = W->Faces[h];
    const int G = twins.FirstAfter(face, h);
    if (G < 0) continue;
    if (selected_neighbours(W, W->Faces[G]) < selected_neighbours(W, face)) W->Faces[G].tag2 = 0;
  }
  write_back(o, W, from, false);
  DisposeObject(W);
  o->Modified = 1;
  return o;
}

void SelectDoublonsDiscrimGroups(CObject3D* o, float) {
  if (!MeshFacesSound(o)) return;
  const float R = o->CalculateRadius();
  std::vector<int> from;
  CObject3D* W = FullConvertLinear(o, SMALLF, &from);
  if (!W) return;
  W->SetF012Cull(0);
  const int groups = number_groups(W);
  // Each group's first face and normal-offset box, measured once.
  const float k = 0.05f * R;
  std::vector<int> first(size_t(groups) + 1, -1);
  std::vector<OffsetBox> box(size_t(groups) + 1);
  for (int f = 0; f < W->nFaces; f++) {
    CFace& face = W->Faces[f];
    face.tag2 = 0;
    if (first[size_t(face.tag)] < 0) first[size_t(face.tag)] = f;
    box[size_t(face.tag)].GrowFace(W, face, k);
  }
  std::vector<std::vector<int>> members(size_t(groups) + 1);
  for (int f = 0; f < W->nFaces; f++) members[size_t(W->Faces[f].tag)].push_back(f);
  const auto select_group = [&](int g) {
    for (int f : members[size_t(g)]) W->Faces[f].tag2 = 1;
  };
  const ReversedFaces twins(W, all_faces(W));
  std::vector<uint8_t> done(size_t(groups) + 1, 0);
  for (int g = 1; g <= groups; g++) {
    if (done[size_t(g)]) continue;
    done[size_t(g)] = 1;
    const int twin = twins.FirstAfter(W->Faces[first[size_t(g)]], -1);
    if (twin < 0) {
      select_group(g);
      continue;
    }
    const int h = W->Faces[twin].tag;
    select_group(box[size_t(h)].Diagonal() <= box[size_t(g)].Diagonal() ? h : g);
    done[size_t(h)] = 1;
  }
  write_back(o, W, from, false);
  DisposeObject(W);
  o->Modified = 1;
}

bool SelectDoublonsSel(CObject3D* o, float) {
  if (!MeshFacesSound(o)) return false;
  bool selected = false;
  for (int f = 0; f < o->nFaces && !selected; f++) selected = o->Faces[f].tag2 != 0;
  if (!selected) return false;
  o->ReorderY();
  o->CalculateNormals(-1);
  std::vector<int> from;
  CObject3D* W = FullConvertLinear(o, SMALLF, &from);
  if (!W) return false;
  W->SetF012Cull(0.8f);
  for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag = 0;
  for (int f = 0; f < W->nFaces; f++)
    if (W->Faces[f].tag2 && W->Faces[f].tag == 0) W->TagCloseToCloseFaces2(f, f, 1);
  write_back(o, W, from, true);
  DisposeObject(W);
  return true;
}

float RadiusGroup(CObject3D* o, int g, float k) {
  OffsetBox box;
  if (MeshFacesSound(o))
    for (int f = 0; f < o->nFaces; f++)
      if (o->Faces[f].tag == g) box.GrowFace(o, o->Faces[f], k);
  return box.Diagonal();
}

int FaceGroupWithDouble(CObject3D* o, int a, int b, int c) {
  if (!o || !o->Faces) return -1;
  const FaceKey want = canonical(a, c, b);
  for (int f = 0; f < o->nFaces; f++)
    if (key_of(o->Faces[f]) == want) return f;
  return -1;
}
