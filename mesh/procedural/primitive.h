#pragma once
// The steps every primitive generator shares: allocation of the new mesh,
// its name, and the finishes (faces relinked, normals, markers cleared).
#include <cstdint>

#include "mesh/object3d.h"

namespace prim {

// Largest meshes a parametric generator builds: script counts reach the
// generators unchecked, and a larger request gives the empty mesh.
constexpr int64_t MAX_VERTICES = 1 << 20;
constexpr int64_t MAX_FACES = 1 << 21;

// Replaces the mesh of o by nv vertices and nf faces, every field zero
// (state 0), and names the object (name null keeps it). A mesh o already
// held is released first.
void Begin(CObject3D* o, int nv, int nf, const char* name);

// Begin with counts computed in 64 bits from a shape's parameters. When the
// parameters are outside the shape's sound range (sound false) or a count
// exceeds its cap, the object becomes the empty mesh named "OBJ" and the
// answer is false: the generator then writes nothing.
bool BeginCounted(CObject3D* o, int64_t nv, int64_t nf, bool sound);

// A count parameter as a 64-bit value for the vertex and face products:
// kept below -1 and above 2^21 at those bounds, which are outside every
// sound range and past every cap, so no product can overflow.
inline int64_t CountOf(int n) { return n < -1 ? -1 : n > (1 << 21) ? (1 << 21) : n; }

// The angle of segment k of n, k * 2pi * (1/n) in single precision.
inline float Segment(float k, int n) { return k * TWO_PI * (1.0f / (float)n); }

// Relinks the faces and computes the normals of every face.
void FinishNormals(CObject3D* o);

// FinishNormals, then every vertex marker and the face tags, texture numbers
// and flags cleared.
void Finish(CObject3D* o);

// Finish with the normals smoothed across vertices at the same position.
void FinishSmooth(CObject3D* o);

inline CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

// Writes the corner texture coordinates of a split quad: (0,0), (1,0),
// (1,1) on the first face and (0,0), (1,1), (0,1) on the second.
void QuadSplitCorners(CFace& first, CFace& second);

// Sets vertex k's model position and texture coordinates.
inline void Place(CObject3D* o, int k, CVector p, float u, float v) {
  o->Vertices[k].Stok = p;
  o->Vertices[k].Map.Init(u, v);
}

}  // namespace prim
