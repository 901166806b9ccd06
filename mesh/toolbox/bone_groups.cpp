#include "mesh/toolbox/bone_groups.h"

#include <cstdint>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/skin_bones.h"
#include "mesh/toolbox/face_groups.h"

namespace {

constexpr int kBoneCount = 1024;

// Counts of the main bone over a piece. Only the entries a piece touched
// are cleared again, so many small pieces do not pay for the whole table.
struct BoneHistogram {
  int count[kBoneCount] = {};
  std::vector<int> touched;

  void Add(const CVertex& v) {
    uint16_t b[4];
    UnpackBones(v.Map2, b);
    if (b[0] >= kBoneCount) return;
    if (count[b[0]]++ == 0) touched.push_back(b[0]);
  }
  // The first bone whose count is strictly above every earlier one; 0 when
  // nothing was counted.
  int MostFrequent() const {
    int best = 0;
    for (int b : touched)
      if (count[b] > count[best] || (count[b] == count[best] && b < best)) best = b;
    return best;
  }
  void Clear() {
    for (int b : touched) count[b] = 0;
    touched.clear();
  }
};

void set_main_bone(CVertex& v, int bone) {
  uint16_t b[4];
  UnpackBones(v.Map2, b);
  b[0] = uint16_t(bone);
  PackBones(v.Map2, b);
}

void reset_binding(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    uint16_t b[4];
    UnpackBones(v.Map2, b);
    b[1] = b[2] = b[3] = 0;
    PackBones(v.Map2, b);
    v.Diffuse = CRGBA{1, 0, 0, 0};
  }
}

// Numbers the face groups 1 .. G in tag; returns G.
int number_groups(CObject3D* o, int mode) {
  if (mode == 2) {
    o->SetF012Near();
    return TagGroupCloseToCloseObjectTagFull(o) - 1;
  }
  if (mode == 0) o->SetF012();
  else o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  int g = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == 0) o->TagCloseToCloseFaces2(f, f, ++g);
  return g;
}

}  // namespace

void RecalculateIndexAndWeightsGroups(CObject3D* o, int mode) {
  if (!MeshFacesSound(o)) return;
  const int groups = o->nFaces > 0 ? number_groups(o, mode) : 0;
  reset_binding(o);
  // The faces of each group, in face order.
  std::vector<int> start(size_t(groups) + 2, 0), faces(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t >= 1 && t <= groups) start[size_t(t) + 1]++;
  }
  for (int g = 1; g <= groups; g++) start[size_t(g) + 1] += start[size_t(g)];
  std::vector<int> at(start.begin(), start.end());
  for (int f = 0; f < o->nFaces; f++) {
    const int t = o->Faces[f].tag;
    if (t >= 1 && t <= groups) faces[size_t(at[size_t(t)]++)] = f;
  }
  BoneHistogram hist;
  for (int g = 1; g <= groups; g++) {
    hist.Clear();
    for (int i = start[size_t(g)]; i < start[size_t(g) + 1]; i++) {
      const CFace& face = o->Faces[faces[size_t(i)]];
      for (int c : {face.n0, face.n1, face.n2}) hist.Add(o->Vertices[c]);
    }
    const int bone = hist.MostFrequent();
    for (int i = start[size_t(g)]; i < start[size_t(g) + 1]; i++) {
      const CFace& face = o->Faces[faces[size_t(i)]];
      for (int c : {face.n0, face.n1, face.n2}) set_main_bone(o->Vertices[c], bone);
    }
  }
  o->Modified = 1;
}

void RecalculateIndexAndWeightsMore(CObject3D* o, int flag) {
  if (!MeshFacesSound(o)) return;
  reset_binding(o);
  if (flag) {
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& face = o->Faces[f];
      if (face.tag2) o->Vertices[face.n0].tag = o->Vertices[face.n1].tag = o->Vertices[face.n2].tag = 1;
    }
  } else {
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = o->Vertices[v].Fixed;
  }
  BoneHistogram hist;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) hist.Add(o->Vertices[v]);
  const int bone = hist.MostFrequent();
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].tag) set_main_bone(o->Vertices[v], bone);
  o->Modified = 1;
}
