// Splitting objects into parts and removing empty objects: the connected
// parts by coinciding edges, the quadrant split with its coplanar spread,
// and the clean-up of objects without geometry.
#include "scene/edit/edit_detach.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_delete.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/texture_tools.h"

namespace detach_detail {

void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

void ReleaseAll(std::vector<CObject3D*>& parts) {
  for (CObject3D* p : parts) Release(p);
  parts.clear();
}

bool Near(const CVector& p, const CVector& q) { return (p - q).Norme() < SMALLF2; }

// The vertices within SMALLF2 of a vertex, found through the vertices
// sorted by x (a position that is not a number is near nothing).
class NearVertices {
 public:
  explicit NearVertices(const CObject3D* o) : o_(o), byX_(size_t(o->nVertices)), rank_(size_t(o->nVertices)) {
    for (int v = 0; v < o->nVertices; v++) byX_[size_t(v)] = v;
    const auto key = [o](int v) {
      const float x = o->Vertices[v].Stok.x;
      return x != x ? INFINITY : x;
    };
    std::sort(byX_.begin(), byX_.end(), [&](int a, int b) { return key(a) < key(b); });
    for (int r = 0; r < o->nVertices; r++) rank_[size_t(byX_[size_t(r)])] = r;
  }

  template <class Use>
  void Each(int v, Use use) const {
    const CVector& p = o_->Vertices[v].Stok;
    if (p.x != p.x) return;
    const int n = o_->nVertices, r = rank_[size_t(v)];
    for (int t = r; t >= 0 && !(X(t) < p.x - SMALLF2); t--)
      if (Near(o_->Vertices[byX_[size_t(t)]].Stok, p)) use(byX_[size_t(t)]);
    for (int t = r + 1; t < n && !(X(t) > p.x + SMALLF2); t++)
      if (Near(o_->Vertices[byX_[size_t(t)]].Stok, p)) use(byX_[size_t(t)]);
  }

 private:
  float X(int rank) const { return o_->Vertices[byX_[size_t(rank)]].Stok.x; }
  const CObject3D* o_;
  std::vector<int> byX_, rank_;
};

// True when a directed edge of face f runs from near pa to near pb.
bool HasEdgeNear(const CObject3D* o, const CFace& f, const CVector& pa, const CVector& pb) {
  const int c[3] = {f.n0, f.n1, f.n2};
  for (int e = 0; e < 3; e++)
    if (Near(o->Vertices[c[e]].Stok, pa) && Near(o->Vertices[c[(e + 1) % 3]].Stok, pb)) return true;
  return false;
}

// Room for `parts` more objects once the source has left a table of n.
bool Fits(int n, size_t parts) { return size_t(std::max(n - 1, 0)) + parts <= size_t(QOR_MAX_OBJECTS); }

// Appends to the world or added table; the caller has checked the room.
int Append(QOR& s, bool added, CObject3D* o) {
  int& count = added ? s.nbAddedObjects : s.nbWorldObjects;
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  table[count] = o;
  return count++;
}

void DeleteSelected(QOR& s, bool added) {
  if (added) DeleteAddedSelected(s);
  else DeleteWorldSelected(s);
}

int TableCount(const QOR& s, bool added) {
  return std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
}

// The quadrant of a face by the x and z of its centre (a coordinate that
// is not a number counts as not above 0).
int Quadrant(const CObject3D* o, const CFace& f) {
  const CVector& a = o->Vertices[f.n0].Stok;
  const CVector& b = o->Vertices[f.n1].Stok;
  const CVector& c = o->Vertices[f.n2].Stok;
  const float x = (a.x + b.x + c.x) / 3.0f, z = (a.z + b.z + c.z) / 3.0f;
  return 1 + (x > 0 ? 1 : 0) + (z > 0 ? 2 : 0);
}

}  // namespace detach_detail

void SetFaceCloseNeighbours(CObject3D* o) {
  using namespace detach_detail;
  if (!o || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  o->F012 = 1;
  // The faces around each vertex, lowest first.
  std::vector<int> start(size_t(o->nVertices) + 1, 0), around;
  for (int f = 0; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) start[size_t(c) + 1]++;
  for (int v = 0; v < o->nVertices; v++) start[size_t(v) + 1] += start[size_t(v)];
  around.resize(size_t(start[size_t(o->nVertices)]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int f = 0; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) around[size_t(fill[size_t(c)]++)] = f;

  const NearVertices near(o);
  std::vector<int> links(size_t(o->nFaces) * 3);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++) {
      const int a = c[e], b = c[(e + 1) % 3];
      const CVector &pa = o->Vertices[a].Stok, &pb = o->Vertices[b].Stok;
      // A face holding the edge reversed has a corner near b.
      int best = -1;
      near.Each(b, [&](int u) {
        for (int t = start[size_t(u)]; t < start[size_t(u) + 1]; t++) {
          const int g = around[size_t(t)];
          if (g != f && (best < 0 || g < best) && HasEdgeNear(o, o->Faces[g], pb, pa)) best = g;
        }
      });
      links[size_t(f) * 3 + size_t(e)] = best;
    }
  }
  // Written last: the corner area also holds the faces' mapping.
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nf01 = links[size_t(f) * 3];
    o->Faces[f].nf12 = links[size_t(f) * 3 + 1];
    o->Faces[f].nf20 = links[size_t(f) * 3 + 2];
  }
}

void DetachAllFacesGroupingSelected(QOR& s) {
  using namespace detach_detail;
  CObject3D* o = CurrentObject(s);
  if (!o || !MeshFacesSound(o)) return;
  const bool added = TOGGLE_ADDED != 0;
  const int count = TableCount(s, added);
  CObject3D* w = o->Duplicate2();
  if (!w) return;
  SetFaceCloseNeighbours(w);
  for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag = 0;
  // Every part is made before anything changes: without room for all of
  // them the source stays as it is.
  std::vector<CObject3D*> parts;
  int first = 0;  // faces below it are all tagged
  // One part past the room is enough to know the split cannot be stored.
  for (int t = 1; Fits(count, parts.size()); t++) {
    while (first < w->nFaces && w->Faces[first].tag != 0) first++;
    if (first >= w->nFaces) break;
    w->TagCloseToCloseFaces2(first, first, t);
    if (CObject3D* p = w->DuplicateSelected2(t)) parts.push_back(p);
  }
  Release(w);
  if (!Fits(count, parts.size())) return ReleaseAll(parts);

  const int toggle = TOGGLE_ADDED;
  DeleteSelected(s, added);
  const int left = TableCount(s, added);
  std::memset(WorldObjectSelected, 0, size_t(std::min(count, int(sizeof WorldObjectSelected))));
  for (CObject3D* p : parts) {
    p->nGroup = CurrentSceneGroup;
    qor::str_copy(p->Name, "DETACH");
    const int at = Append(s, added, p);
    if (at < int(sizeof WorldObjectSelected)) WorldObjectSelected[at] = 1;
  }
  // The deletion leaves the added mode when it empties the table; the
  // parts are there again, and the selection flags name them.
  if (added && left == 0 && !parts.empty()) TOGGLE_ADDED = toggle;
}

void DetachQuads(QOR& s, int n, int added) {
  using namespace detach_detail;
  const bool toAdded = added != 0;
  const int count = TableCount(s, toAdded);
  if (n < 0 || n >= count) return;
  CObject3D* o = toAdded ? s.AddedObjects[n] : s.WorldObjects[n];
  if (!o || !MeshFacesSound(o)) return;
  CObject3D* w = o->Duplicate2();
  if (!w) return;
  const CVector k0 = w->BoundingCentered();
  w->Coo += k0;
  w->Rot = CVector{0, 0, 0};
  w->SetF012();
  std::vector<int> quadrant(size_t(w->nFaces));
  for (int f = 0; f < w->nFaces; f++) {
    w->Faces[f].tag = 0;
    quadrant[size_t(f)] = Quadrant(w, w->Faces[f]);
  }
  // Earlier quadrants win over later ones along planes they share.
  for (int q = 1; q <= 4; q++)
    for (int f = 0; f < w->nFaces; f++)
      if (quadrant[size_t(f)] == q) TagyCoplanarFaces(w, f, f, q);
  std::vector<CObject3D*> parts;
  for (int t = 1; t <= 4; t++) {
    CObject3D* p = w->DuplicateSelected2(t);
    CObject3D* copy = p && p->nFaces > 0 ? p->Duplicate2() : nullptr;
    Release(p);
    if (!copy) continue;
    resetobjecttags(copy);
    copy->Status = w->Status;
    copy->Attribut = w->Attribut;
    copy->CalculateNormals(-1);
    copy->nGroup = CurrentSceneGroup;
    copy->Modified = 1;
    parts.push_back(copy);
  }
  Release(w);
  if (parts.empty() || !Fits(count, parts.size())) return ReleaseAll(parts);

  const int toggle = TOGGLE_ADDED;
  s.SelectedObject = n;
  DeleteSelected(s, toAdded);
  const int left = TableCount(s, toAdded);
  for (CObject3D* p : parts) Append(s, toAdded, p);
  if (toAdded && left == 0) TOGGLE_ADDED = toggle;
}

int CleanAll(QOR& s) {
  using detach_detail::TableCount;
  // A deletion closes the gap, so the same number is looked at again.
  for (int i = 0; i < TableCount(s, false);) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && o->nVertices == 0 && o->nFaces == 0) {
      const int before = TableCount(s, false);
      DeleteWorldbyNum(s, i);
      if (TableCount(s, false) < before) continue;
    }
    i++;
  }
  for (int i = 0; i < TableCount(s, true);) {
    const CObject3D* o = s.AddedObjects[i];
    if (o && o->nFaces == 0) {
      const int before = TableCount(s, true);
      DeleteAddedbyNum(s, i);
      if (TableCount(s, true) < before) continue;
    }
    i++;
  }
  return s.nbAddedObjects;
}
