// Face-selection growers over the stored face adjacency: plain connected
// patches, normal-continuous patches, one more ring of neighbours and the
// filling of the selection's notches.
#include "mesh/editing/proximity_tags.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

namespace proximity_tags_detail {

// A stored neighbour number, -1 when there is none or it names no face.
int Neighbour(const CObject3D* o, int f, int edge) {
  const int n = StoredNeighbour(o->Faces[f], edge);
  return n >= 0 && n < o->nFaces ? n : -1;
}

bool Valid(const CObject3D* o, int face) { return o && face >= 0 && face < o->nFaces; }

// The growers build the adjacency first, which needs faces naming vertices
// the mesh has.
bool Growable(const CObject3D* o) { return o && o->nFaces > 0 && MeshFacesSound(o); }

// A normal-continuous step: the face's normal against the reference. A NaN
// dot product is not above the bound.
constexpr float kSameNormal = 0.94f;
bool Continues(const CVector& reference, const CVector& normal) { return dot(reference, normal) > kSameNormal; }

}  // namespace proximity_tags_detail

float absf(float x) { return x > -x ? x : -x; }

void TagCloseFaces(CObject3D* o, int face) {
  using namespace proximity_tags_detail;
  if (!Valid(o, face)) return;
  // The order of the walk does not change the set: every face connected to
  // the seed is tagged.
  FaceStack work{face};
  o->Faces[face].tag = 1;
  while (!work.empty()) {
    const int f = work.back();
    work.pop_back();
    for (int e = 0; e < 3; e++) {
      const int n = Neighbour(o, f, e);
      if (n < 0 || o->Faces[n].tag) continue;
      o->Faces[n].tag = 1;
      work.push_back(n);
    }
  }
}

void TagCloseFacesZ(CObject3D* o, CVector reference, int face) {
  using namespace proximity_tags_detail;
  if (!Valid(o, face)) return;
  // Each entry is a face and the face it was reached from (-1: the seed,
  // judged against `reference`). A face is judged when it is popped, so its
  // neighbours, pushed in reverse, are visited across edge 0 first, edge 1
  // once everything reached through edge 0 is done, then edge 2: the
  // order of a depth-first recursion, and with it the same tagged set.
  std::vector<std::pair<int, int>> work{{face, -1}};
  while (!work.empty()) {
    const auto [f, from] = work.back();
    work.pop_back();
    CFace& F = o->Faces[f];
    if (F.tag) continue;
    if (!Continues(from < 0 ? reference : o->Faces[from].Norm, F.Norm)) continue;
    F.tag = 1;
    for (int e = 2; e >= 0; e--) {
      const int n = Neighbour(o, f, e);
      if (n >= 0 && !o->Faces[n].tag) work.push_back({n, f});
    }
  }
}

void SelectContinuousSameNormals(CObject3D* o) {
  using namespace proximity_tags_detail;
  if (!Growable(o)) return;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2 && !o->Faces[f].tag) TagCloseFacesZ(o, o->Faces[f].Norm, f);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = int16_t(uint16_t(o->Faces[f].tag));
}

void CloseSelectionWithSelectedFaces(CObject3D* o) {
  using namespace proximity_tags_detail;
  if (!Growable(o)) return;
  o->SetF012();
  // The snapshot decides who spreads, so faces added now do not spread.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2;
  for (int f = 0; f < o->nFaces; f++) {
    if (!o->Faces[f].tag) continue;
    for (int e = 0; e < 3; e++) {
      const int n = Neighbour(o, f, e);
      if (n >= 0 && o->Faces[n].tag2 == 0) o->Faces[n].tag2 = 1;
    }
  }
}

void CloseSelectionWithSelectedFacesMinimalEdges(CObject3D* o) {
  using namespace proximity_tags_detail;
  if (!Growable(o)) return;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2;
  for (int f = 0; f < o->nFaces; f++) {
    if (o->Faces[f].tag2) continue;
    int selected = 0;
    for (int e = 0; e < 3; e++) {
      const int n = Neighbour(o, f, e);
      selected += n >= 0 && o->Faces[n].tag2 != 0;
    }
    if (selected == 2) o->Faces[f].tag = 1;
  }
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag) o->Faces[f].tag2 = 1;
}
