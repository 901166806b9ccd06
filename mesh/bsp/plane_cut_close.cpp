// The closing of a plane cut's pieces: what the cut left open (a sliver
// between two cuts' seams, a corner of no face) is closed or dropped, and
// the faces are added or taken in place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/bsp/plane_cut.h"
#include "mesh/bsp/plane_cut_internal.h"
#include "mesh/bsp/seam_stitch.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace plane_cut_parts {

void keep_unmarked_faces(CObject3D* o, const std::vector<uint8_t>& drop, int dropped) {
  if (!dropped || dropped == o->nFaces) return;
  int n = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (!drop[size_t(f)]) {
      if (n != f) o->Faces[n] = o->Faces[f];
      n++;
    }
  std::memset(static_cast<void*>(o->Faces + n), 0, size_t(o->nFaces - n) * sizeof(CFace));
  o->nFaces = n;
  o->SetFaces();
}

void drop_unused_vertices(CObject3D* o) {
  if (o->nKeys || o->Velocities || o->Forces) return;  // arrays per vertex beside Vertices
  std::vector<int> index(size_t(o->nVertices), -1);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    index[size_t(F.n0)] = index[size_t(F.n1)] = index[size_t(F.n2)] = 0;
  }
  int kept = 0;
  for (int v = 0; v < o->nVertices; v++)
    if (index[size_t(v)] == 0) {
      index[size_t(v)] = kept;
      if (kept != v) o->Vertices[kept] = o->Vertices[v];
      kept++;
    }
  if (kept == o->nVertices) return;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.n0 = index[size_t(F.n0)], F.n1 = index[size_t(F.n1)], F.n2 = index[size_t(F.n2)];
  }
  std::memset(static_cast<void*>(o->Vertices + kept), 0, size_t(o->nVertices - kept) * sizeof(CVertex));
  o->nVertices = kept;
  o->SetFaces();
}

void add_faces(CObject3D*& o, const std::vector<CFace>& added) {
  if (added.empty()) return;
  CObject3D* r = new CObject3D();
  r->Init(o->nVertices, o->nFaces + int(added.size()));
  std::copy(o->Vertices, o->Vertices + o->nVertices, r->Vertices);
  std::copy(o->Faces, o->Faces + o->nFaces, r->Faces);
  std::copy(added.begin(), added.end(), r->Faces + o->nFaces);
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(o);
  std::memcpy(r->Name, o->Name, sizeof r->Name);
  r->nGroup = o->nGroup;
  r->AnimString = o->AnimString;
  o->AnimString = nullptr;
  destroy(o);
  o = r;
}

}  // namespace plane_cut_parts

namespace {

using namespace plane_cut_parts;

// The holes of three edges without a twin (between corners at the same
// calculated places), each filled with one face on the corners of the
// faces around it, wound against them; the face takes the texture and
// kind of the face along its first edge. Such a hole is a sliver a cut
// left out away from its cap (where its plane passes within a hair of a
// corner), whose corners lie too far apart for the stitch to make them
// one point.
std::vector<CFace> triangle_holes(const CObject3D* o) {
  std::unordered_map<CutPos, int, CutPosHash> ids;
  std::vector<int> pid(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Calc;
    pid[size_t(v)] = ids.emplace(CutPos{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}, int(ids.size())).first->second;
  }
  FlatEdgeUses count(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int c[3] = {pid[size_t(F.n0)], pid[size_t(F.n1)], pid[size_t(F.n2)]};
    count.add(c);
  }
  // The open edges leaving each place: the place each leads to, the vertex
  // it starts at and its face.
  struct Open {
    int to, vertex, face;
  };
  std::unordered_map<int, std::vector<Open>> from;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int v[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++) {
      const int a = pid[size_t(v[e])], b = pid[size_t(v[(e + 1) % 3])];
      if (a != b && count.uses(a, b) == 1 && count.uses(b, a) == 0) from[a].push_back(Open{b, v[e], f});
    }
  }
  // The one open edge leaving place a, or null.
  const auto only = [&](int a) -> const Open* {
    auto it = from.find(a);
    return it != from.end() && it->second.size() == 1 ? &it->second[0] : nullptr;
  };
  std::vector<CFace> added;
  std::vector<uint8_t> done(ids.size(), 0);
  for (int f = 0; f < o->nFaces; f++)
    for (const int a : {pid[size_t(o->Faces[f].n0)], pid[size_t(o->Faces[f].n1)], pid[size_t(o->Faces[f].n2)]}) {
      const Open* ab = done[size_t(a)] ? nullptr : only(a);
      const Open* bc = ab ? only(ab->to) : nullptr;
      const Open* ca = bc ? only(bc->to) : nullptr;
      if (!ca || ca->to != a || bc->to == a) continue;
      CFace F = o->Faces[ab->face];
      F.n0 = ab->vertex, F.n1 = ca->vertex, F.n2 = bc->vertex;
      added.push_back(F);
      done[size_t(a)] = done[size_t(ab->to)] = done[size_t(bc->to)] = 1;
    }
  return added;
}

// Drops, in place, the faces of no thickness that keep a piece open: a
// face thinner than a hair of the piece's extent whose removal leaves fewer
// edges (between corners at the same calculated places) that are not met
// once each way. They come in fans of collinear corners along a long edge
// of a neighbour, left where two cuts' seams meet; dropping them changes
// no volume. Repeated while one is dropped.
void drop_open_slivers(CObject3D* o) {
  std::unordered_map<CutPos, int, CutPosHash> ids;
  std::vector<int> pid(size_t(o->nVertices));
  CVector lo = o->Vertices[0].Calc, hi = lo;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Calc;
    pid[size_t(v)] = ids.emplace(CutPos{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}, int(ids.size())).first->second;
    lo = CVector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = CVector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const float hair = 1e-4f * std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  EdgeUses count;
  auto corners = [&](const CFace& F, int c[3]) { c[0] = pid[size_t(F.n0)], c[1] = pid[size_t(F.n1)], c[2] = pid[size_t(F.n2)]; };
  for (int f = 0; f < o->nFaces; f++) {
    int c[3];
    corners(o->Faces[f], c);
    count.add(c);
  }
  const auto bad = [&](int a, int b) { return !(count.uses(a, b) == 1 && count.uses(b, a) == 1); };
  // How many of the face's edges are bad, counted with the face or without it.
  const auto bad_edges = [&](const int c[3]) {
    int n = 0;
    for (int e = 0; e < 3; e++) n += bad(c[e], c[(e + 1) % 3]);
    return n;
  };
  auto thin = [&](const CFace& F) {
    return sliver(o->Vertices[F.n0].Calc, o->Vertices[F.n1].Calc, o->Vertices[F.n2].Calc, hair);
  };
  std::vector<uint8_t> drop(size_t(o->nFaces), 0);
  int dropped = 0;
  for (bool again = true; again;) {
    again = false;
    for (int f = 0; f < o->nFaces; f++) {
      int c[3];
      corners(o->Faces[f], c);
      if (drop[size_t(f)] || c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
      const int with = bad_edges(c);
      if (!with || !thin(o->Faces[f])) continue;
      count.add(c, -1);
      if (bad_edges(c) < with) {
        drop[size_t(f)] = 1;
        dropped++;
        again = true;
      } else {
        count.add(c, 1);
      }
    }
  }
  keep_unmarked_faces(o, drop, dropped);
}

}  // namespace

int ClosePieceHoles(CObject3D*& o) {
  if (!has_faces(o) || !MeshFacesSound(o) || o->nKeys) return 0;
  o->Calculate();
  int changes = StitchSeams(o, nullptr);
  const int faces = o->nFaces;
  drop_open_slivers(o);
  changes += faces - o->nFaces;
  const std::vector<CFace> added = triangle_holes(o);
  add_faces(o, added);
  changes += int(added.size());
  if (changes) drop_unused_vertices(o);
  return changes;
}
