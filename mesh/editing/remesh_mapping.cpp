// Re-meshing by mapping groups, the corner-coordinate copy and the patch
// flood over stored neighbours.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/editing/texture_layout.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

void TagCloseToCloseFacesTagTag(CObject3D* o, int face, int tag) {
  if (!o || face < 0 || face >= o->nFaces) return;
  o->Faces[face].tag = tag;
  std::deque<int> queue{face};
  while (!queue.empty()) {
    const CFace& f = o->Faces[queue.front()];
    queue.pop_front();
    for (int n : {f.nf01, f.nf12, f.nf20}) {
      if (n < 0 || n >= o->nFaces || o->Faces[n].tag != 0) continue;
      o->Faces[n].tag = tag;
      queue.push_back(n);
    }
  }
}

CObject3D* CObject3D::ReMeshByMapping() {
  CObject3D* r = new CObject3D;
  if (!MeshFacesSound(this) || nFaces == 0) {
    r->InheritSettings(this);
    return r;
  }
  SetFaces();
  // Groups: coplanar faces whose mapping continues linearly across edges.
  for (int i = 0; i < nFaces; i++) Faces[i].tag = 0;
  int groups = 0;
  // One edge table for every fill: the faces do not move between fills.
  const FaceEdges edges(Faces, nFaces, nVertices);
  for (int seed = 0; seed < nFaces; seed++) {
    if (Faces[seed].tag != 0) continue;
    TagCoplanarFacesMC(seed, seed, ++groups, edges);
    Faces[seed].tag = groups;
  }
  // Faces by group (a counting sort keeps the face order inside a group).
  std::vector<int> start((size_t)groups + 2, 0), order((size_t)nFaces);
  for (int i = 0; i < nFaces; i++) start[(size_t)Faces[i].tag + 1]++;
  for (int g = 1; g <= groups + 1; g++) start[(size_t)g] += start[(size_t)g - 1];
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < nFaces; i++) order[(size_t)fill[(size_t)Faces[i].tag]++] = i;
  }
  // Each group's vertices in index order; a vertex used by several groups
  // is copied once per group. New indices live in an int table, so results
  // of any size stay sound.
  std::vector<int> seen((size_t)nVertices, 0), newIndex((size_t)nVertices, -1);
  std::vector<std::vector<int>> members((size_t)groups + 1);
  size_t total = 0;
  for (int g = 1; g <= groups; g++) {
    std::vector<int>& m = members[(size_t)g];
    for (int j = start[(size_t)g]; j < start[(size_t)g + 1]; j++) {
      const CFace& f = Faces[order[(size_t)j]];
      for (int c : {f.n0, f.n1, f.n2})
        if (seen[(size_t)c] != g) seen[(size_t)c] = g, m.push_back(c);
    }
    std::sort(m.begin(), m.end());
    total += m.size();
  }
  if (total > (size_t)INT32_MAX) {
    r->InheritSettings(this);
    return r;
  }
  r->Init((int)total, nFaces);
  int nv = 0, nf = 0;
  for (int g = 1; g <= groups; g++) {
    for (int v : members[(size_t)g]) {
      r->Vertices[nv] = Vertices[v];
      r->Vertices[nv].tag = 0;
      newIndex[(size_t)v] = nv++;
    }
    for (int j = start[(size_t)g]; j < start[(size_t)g + 1]; j++) {
      CFace& f = r->Faces[nf++];
      f = Faces[order[(size_t)j]];
      f.n0 = newIndex[(size_t)f.n0];
      f.n1 = newIndex[(size_t)f.n1];
      f.n2 = newIndex[(size_t)f.n2];
      f.flag = f.flag2 = 0;
    }
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(this);
  return r;
}

CObject3D* ConvertMptoUV(CObject3D* o) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  const float threshold = SMALLF * SMALLF;
  std::vector<CVertex> verts;
  verts.reserve((size_t)o->nVertices + (size_t)o->nFaces);
  auto copy_of = [](const CVertex& s) {
    CVertex v{};
    v.Stok = s.Stok;
    v.Map2 = s.Map2;
    v.Diffuse = s.Diffuse;
    return v;
  };
  for (int i = 0; i < o->nVertices; i++) verts.push_back(copy_of(o->Vertices[i]));
  std::vector<int> uses(verts.size(), 0);
  std::vector<CFace> faces((size_t)o->nFaces, CFace{});
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& s = o->Faces[i];
    const int src[3] = {s.n0, s.n1, s.n2};
    const CVector2 mp[3] = {s.mp0, s.mp1, s.mp2};
    int out[3];
    for (int c = 0; c < 3; c++) {
      int at = src[c];
      const CVector2 d = {verts[(size_t)at].Map.x - mp[c].x, verts[(size_t)at].Map.y - mp[c].y};
      if (uses[(size_t)at] > 0 && d.x * d.x + d.y * d.y > threshold) {
        at = (int)verts.size();
        verts.push_back(copy_of(o->Vertices[src[c]]));
        uses.push_back(0);
      }
      verts[(size_t)at].Map = mp[c];
      uses[(size_t)at]++;
      out[c] = at;
    }
    CFace& f = faces[(size_t)i];
    f.Init(out[0], out[1], out[2]);
    f.nT = s.nT;
    f.nT2 = s.nT2;
    f.flag = s.flag;
    f.mp0 = mp[0], f.mp1 = mp[1], f.mp2 = mp[2];
  }
  if (verts.size() > (size_t)INT32_MAX) return nullptr;
  CObject3D* r = new CObject3D;
  r->Init((int)verts.size(), o->nFaces);
  for (size_t i = 0; i < verts.size(); i++) r->Vertices[i] = verts[i];
  for (int i = 0; i < o->nFaces; i++) r->Faces[i] = faces[(size_t)i];
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}
