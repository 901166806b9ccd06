#pragma once
// The windowed vertex weld shared by every weld of the engine.
//
// After ReorderY has put a mesh in slice order, vertex j may join the first
// earlier vertex k (lowest index) with j - 2w <= k < j that passes the rule's
// tests; j then takes k's representative. The search looks only at vertices
// in the spatial cells around j, so its result is that of comparing j with
// every vertex of the window, at a fraction of the cost.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

// ---- slice ordering ----

// The 512-bucket slice table over a key range [mn - SMALLF2, mx + SMALLF2];
// a key outside it (NaN) falls into bucket 256.
struct SliceRange {
  float lo, r;
  SliceRange(float mn, float mx);
  int Bucket(float k) const;
};

// The ordering axis: x, then y, then z on equal extents.
int MeshOrderAxis(const CObject3D* o);
float AxisCoord(const CVector& p, int axis);
// Reorders the faces by the slice of their coef, keeping the relative order
// within a slice; fills the 512 slice sizes when given.
void ReorderFacesBySlice(CObject3D* o, const SliceRange& range, int* sizes);
// Reorders vertices and morph keys by slice along the axis, renumbers and
// relinks the faces; returns the largest slice.
int ReorderVerticesBySlice(CObject3D* o, int axis);

// ---- the weld ----

// The smallest float t with sqrt(t) >= d, rounding as the square root
// rounds: sqrt(x) >= d exactly when x >= t, since the rounded square root
// never decreases, so a length test needs no root. For a NaN d no x
// reaches it (NaN); for a d at or below 0 every x but NaN does (0 or -inf).
float SqrtThreshold(float d);

struct WeldRule {
  // Position test: squared distance < posTol2, or, with posSqrt, the
  // distance itself < posDist. A NaN distance never rejects.
  float posTol2 = 0;
  bool posSqrt = false;
  float posDist = 0;
  float mapTol2 = -1;   // Map squared distance must be below; < 0: no test
  float map2Tol2 = -1;  // Map2 squared distance must be below; < 0: no test
  const int* cls = nullptr;  // per-vertex class that must be equal
  // Normal test: the dot product of the two Norm must pass normDotMin;
  // below -1: no test.
  float normDotMin = -2;
  bool onlyRepresentatives = false;  // a vertex that joined is no candidate
  // Per-vertex switch: a vertex whose entry is 0 joins nobody, though later
  // vertices may still join it. Null: every vertex looks for a partner.
  const uint8_t* seeks = nullptr;
};

// Fills rep (one entry per vertex: -1 for a representative, else the index
// of the representative joined) and returns the number of representatives.
// When the thread's stop request is up (foundation/work_stop.h) the vertices
// not yet reached join nobody: the result is sound, and the caller, which
// opened the WorkStop, throws it away.
int WeldVertices(const CObject3D* o, int window, const WeldRule& rule, std::vector<int>& rep);

struct WeldBuild {
  bool dropCollapsed = true;     // drop faces whose corners merged
  bool clearCornerMaps = false;  // zero mp0, mp1, mp2 of the kept faces
  bool carryKeys = false;        // result keeps one key array per source key
  // The kept vertices take only their position, normal, mapping and colour
  // (every other field zero); else the whole source record.
  bool plainVertices = false;
};

// Builds the welded mesh from the representatives, writes the work values
// on the source (mark 1 for a representative, Mass as int -1 or the
// representative, Fixed the result index of a representative), relinks the
// faces and recomputes the normals with CalculateNormals(-1). A face with a
// corner outside the source's vertices is dropped.
CObject3D* BuildWelded(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how);

// A welded mesh that one user fills again and again: its arrays stay from
// one build to the next and grow when a build needs more, so a repeated
// weld neither maps nor clears fresh pages. Records past the counts hold
// what earlier builds left.
struct WeldedScratch {
  CObject3D* mesh;  // owned
  int vertexRoom = 0, faceRoom = 0;  // records the arrays hold
  WeldedScratch();
  ~WeldedScratch();
  WeldedScratch(const WeldedScratch&) = delete;
  WeldedScratch& operator=(const WeldedScratch&) = delete;
  // Frees the arrays when they hold more than maxBytes of records, so one
  // large weld does not pin its memory for the thread's whole life.
  void Trim(size_t maxBytes);
};

// BuildWelded into the scratch's mesh, which it returns: the same vertices,
// faces, normals and work values on the source, the same mesh settings
// (status 0 when a vertex is kept), but no morph keys are carried.
CObject3D* BuildWeldedInto(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how,
                           WeldedScratch& into);
