#pragma once
// Measures of an engine mesh from its stored positions, for the benchmarks
// that compare a result's surface or volume with a peer's.
#include <cmath>

#include "mesh/object3d.h"

namespace qor_bench {

// The faces' total area.
inline double StoredArea(const CObject3D* o) {
  double a = 0;
  for (int f = 0; o && f < o->nFaces; f++) {
    const CVector &p = o->Faces[f].v0->Stok, &q = o->Faces[f].v1->Stok, &r = o->Faces[f].v2->Stok;
    const double ux = double(q.x) - p.x, uy = double(q.y) - p.y, uz = double(q.z) - p.z;
    const double vx = double(r.x) - p.x, vy = double(r.y) - p.y, vz = double(r.z) - p.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    a += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
  }
  return a;
}

// The volume the faces enclose (positive for the engine's outward faces,
// clockwise seen from outside).
inline double StoredVolume(const CObject3D* o) {
  double v = 0;
  for (int f = 0; o && f < o->nFaces; f++) {
    const CVector &a = o->Faces[f].v0->Stok, &b = o->Faces[f].v1->Stok, &c = o->Faces[f].v2->Stok;
    v -= double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return v / 6;
}

}  // namespace qor_bench
