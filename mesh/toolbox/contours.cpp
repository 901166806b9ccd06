#include "mesh/toolbox/contours.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

namespace {

constexpr float kSmoothDot = 0.94f;
constexpr int kDropRatio = 4;
constexpr int kSmallShare = 16;
constexpr float kWeldMapping = 100.0f;

bool faced(const CObject3D* o) { return o && o->Faces && o->nFaces > 0; }

struct Region {
  int count, number;
};

// The regions taken: positions 1 .. l - 1 of the list ordered largest
// first, l the first cut; every region when no cut exists.
int regions_taken(const std::vector<Region>& list, int faces) {
  for (size_t l = 1; l < list.size(); l++)
    if (list[l].count * kDropRatio < list[l - 1].count || list[l].count < faces / kSmallShare) return int(l);
  return int(list.size());
}

}  // namespace

void TagFacesNormals(CObject3D* o, int face, int t) {
  if (!faced(o) || face < 0 || face >= o->nFaces || t == 0) return;
  if (o->Faces[face].tag == 0) {
    o->Faces[face].tag = t;
    std::vector<int> queue{face};
    for (size_t at = 0; at < queue.size(); at++) {
      const CFace& f = o->Faces[queue[at]];
      for (int e = 0; e < 3; e++) {
        const int n = face_groups::Neighbour(o, queue[at], e);
        if (n < 0 || o->Faces[n].tag != 0 || !(dot(o->Faces[n].Norm, f.Norm) > kSmoothDot)) continue;
        o->Faces[n].tag = t;
        queue.push_back(n);
      }
    }
  }
  for (int i = 0; i < o->nFaces; i++) {
    if (o->Faces[i].tag != t) continue;
    for (int e = 0; e < 3; e++) {
      const int n = face_groups::Neighbour(o, i, e);
      if (n >= 0) o->Faces[n].tag = t;
    }
  }
}

void TagWithNormals(CObject3D* o) {
  if (!faced(o)) return;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  int G = 0;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) TagFacesNormals(o, i, ++G);
  std::vector<Region> list(static_cast<size_t>(G));
  for (int g = 0; g < G; g++) list[size_t(g)] = {0, g + 1};
  for (int i = 0; i < o->nFaces; i++) {
    const int t = o->Faces[i].tag;
    if (t >= 1 && t <= G) list[size_t(t - 1)].count++;
  }
  for (size_t k = 0; k + 1 < list.size(); k++)
    for (size_t m = k + 1; m < list.size(); m++)
      if (list[k].count < list[m].count) std::swap(list[k], list[m]);
  std::vector<char> taken(size_t(G) + 1, 0);
  const int l = regions_taken(list, o->nFaces);
  for (int k = 0; k < l; k++) taken[size_t(list[size_t(k)].number)] = 1;
  for (int i = 0; i < o->nFaces; i++) {
    const int t = o->Faces[i].tag;
    o->Faces[i].tag2 = t >= 1 && t <= G && taken[size_t(t)] ? 1 : 0;
  }
}

void SelectVerticesOnContours(CObject3D* o) {
  if (!faced(o) || !MeshFacesSound(o)) return;
  CObject3D* W = ConvertLinear(o, SMALLF, kWeldMapping, 1);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 0;
  if (W) {
    W->SetF012();
    TagWithNormals(W);
    for (int i = 0; i < W->nVertices; i++) W->Vertices[i].tag = 0;
    for (int i = 0; i < W->nFaces; i++) {
      const CFace& f = W->Faces[i];
      if (f.tag2) continue;
      for (int v : {f.n0, f.n1, f.n2})
        if (v >= 0 && v < W->nVertices) W->Vertices[v].tag = 1;
    }
    // The weld uses the vertices' Mass as its own scratch, so a welded
    // vertex is traced back by its position instead: it is a copy of the
    // first source vertex of its group, the lowest index at exactly that
    // place. The others merged into it stay unselected.
    std::unordered_map<std::string, int> first;
    auto key = [](const CVector& p) { return std::string(reinterpret_cast<const char*>(&p), sizeof(CVector)); };
    for (int i = o->nVertices - 1; i >= 0; i--) first[key(o->Vertices[i].Stok)] = i;
    for (int i = 0; i < W->nVertices; i++) {
      const auto it = first.find(key(W->Vertices[i].Stok));
      if (it != first.end()) o->Vertices[it->second].Fixed = W->Vertices[i].tag;
    }
    W->Free();
    delete W;
  }
  // The vertex commands read their selection from tag: it follows Fixed.
  for (int i = 0; i < o->nVertices; i++) {
    o->Vertices[i].tag = o->Vertices[i].Fixed;
    o->Vertices[i].Mass = 0;
  }
}

int MappingCoordClosed(CObject3D* o) {
  if (!faced(o) || !MeshFacesSound(o)) return o ? o->nFaces : 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->SetF012Near();
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag2) o->TagMappingCoordiantesFaces(i, i, 1);
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag) o->Faces[i].tag2 = 1;
  o->Modified = 1;
  return o->nFaces;
}

void CleanNaNVertices(CObject3D* o) {
  if (!o || !o->Vertices) return;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    o->Vertices[i].tag = std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z) ? 0 : 1;
  }
}
