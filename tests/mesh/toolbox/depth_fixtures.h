// Small meshes built from corner lists for the depth-grid and mapping tests.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace depth_test {

using Tri = std::array<int, 3>;

// A mesh of the given corners and faces, relinked, normals computed,
// transformed positions equal to the model positions.
inline CObject3D* MakeMesh(const std::vector<CVector>& pts, const std::vector<Tri>& faces) {
  CObject3D* o = new CObject3D;
  o->Init(int(pts.size()), int(faces.size()));
  for (size_t i = 0; i < pts.size(); i++) {
    o->Vertices[i] = CVertex{};
    o->Vertices[i].Stok = o->Vertices[i].Calc = pts[i];
  }
  for (size_t f = 0; f < faces.size(); f++) {
    o->Faces[f] = CFace{};
    o->Faces[f].Init(faces[f][0], faces[f][1], faces[f][2]);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].NormCalc = o->Faces[f].Norm;
  return o;
}

// A square of side s in the plane y = h, corners (x0, z0) to (x0 + s, z0 + s),
// two faces.
inline void AddSquareY(std::vector<CVector>& p, std::vector<Tri>& f, float x0, float z0, float s, float h) {
  const int b = int(p.size());
  p.push_back({x0, h, z0});
  p.push_back({x0 + s, h, z0});
  p.push_back({x0 + s, h, z0 + s});
  p.push_back({x0, h, z0 + s});
  f.push_back({b, b + 1, b + 2});
  f.push_back({b, b + 2, b + 3});
}

// An axis-aligned box of half-size h around c, 12 faces wound as the
// engine's outward faces (clockwise seen from outside); `inward` turns them.
inline void AddBox(std::vector<CVector>& p, std::vector<Tri>& f, CVector c, float h, bool inward = false) {
  static const int faces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                                   {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
  const int b = int(p.size());
  for (int k = 0; k < 8; k++)
    p.push_back({c.x + (k & 1 ? h : -h), c.y + (k & 2 ? h : -h), c.z + (k & 4 ? h : -h)});
  for (const auto& q : faces) f.push_back(inward ? Tri{b + q[0], b + q[2], b + q[1]} : Tri{b + q[0], b + q[1], b + q[2]});
}

// A UV sphere of radius r: `rings` bands of `segments` quads, poles shared.
inline CObject3D* UvSphere(float r, int rings, int segments) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  const float pi = 3.14159265f;
  p.push_back({0, r, 0});
  for (int i = 1; i < rings; i++) {
    const float th = pi * float(i) / float(rings);
    for (int j = 0; j < segments; j++) {
      const float ph = 2 * pi * float(j) / float(segments);
      p.push_back({r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph)});
    }
  }
  p.push_back({0, -r, 0});
  const int south = int(p.size()) - 1;
  const auto at = [segments](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; j++) f.push_back({0, at(1, j + 1), at(1, j)});
  for (int i = 1; i < rings - 1; i++)
    for (int j = 0; j < segments; j++) {
      f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  for (int j = 0; j < segments; j++) f.push_back({south, at(rings - 1, j), at(rings - 1, j + 1)});
  return MakeMesh(p, f);
}

// depth_peers.py with the given arguments: its output.
inline std::string Peer(const std::string& args) {
  return qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/toolbox/depth_peers.py " + args);
}

inline void Dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace depth_test
