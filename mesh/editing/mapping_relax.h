#pragma once
// Mapping relaxation: evens out a mesh's vertex mapping in texture space.
// Mapping edges much shorter than the group's longest push the coordinates
// apart, edges grown longer than it are pulled back to its length. MP works
// on a copy of the positions and coordinates, one face group at a time.
#include "foundation/maths.h"

class CObject3D;

struct MP {
  struct Vertex {
    float x, y, z;  // Stok
    float u, v;     // Map
  };
  struct Face {
    int n[3];
    int group;
  };

  float longest = 0;
  int nVertices = 0;
  int nFaces = 0;
  Vertex* vertices = nullptr;
  // Per vertex the group of the last face using it; -1 for a vertex no
  // face uses (never moved).
  int* vgroups = nullptr;
  Face* faces = nullptr;
  // The spreading pass as a sorted sweep (the plain scan of every vertex
  // per short edge when false); the two agree to rounding.
  bool sweep = true;

  // Loads the mesh; the groups are the face tags (init) or selection marks
  // (init2). The caller releases the arrays (Free).
  void init(CObject3D* o);
  void init2(CObject3D* o);
  void Free();
  // Relaxes one group; a group of 1 or more is then fitted into the
  // rectangle (ua, va) - (ub, vb) (an axis without extent goes to its low
  // side).
  void act(int outer, int inner, int group, float ua, float va, float ub, float vb);
  // One spreading pass: every edge shorter than target shifts what lies
  // beyond its lower corner by (target - length) k.
  void linear(float target, float k, int group);
  // One clamping pass: every edge longer than length is made k x length.
  void iterrelax(float length, float k, int group);
  void decal(CVector2 a, CVector2 b, float amount, int group);

 private:
  void Load(CObject3D* o, bool bySelection);
  void LinearSweep(float target, float k, int group);
};

// Relaxes the whole vertex mapping in place, centred on (0, 0), keeping
// the scale the relaxation gave (the corner coordinates are not touched).
// A mapping without extent (every vertex at one point) stays so. A mesh
// whose faces name missing vertices is left alone.
void MappingParadize(CObject3D* o);
// Relaxes the faces whose selection mark is 1, fitted into the unit square
// and then shifted by the mean of all coordinates.
void MappingParadizePartial(CObject3D* o);
