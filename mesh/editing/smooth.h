#pragma once
// Smooth subdivision: every qualified triangle split (into nine by edge
// thirds and a centre, or into four by edge midpoints), the pieces welded
// on position, then the interior vertices moved twice towards the mean of
// their neighbours while the open border stays in place.
//
// Every piece of state (the directed edge list, the neighbour records) is
// owned by the call that makes it, so subdivisions may run on several
// threads at once on different meshes.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

// The directed edges of a set of faces: (a, b) and (b, a) are different
// entries. Lookups go through a hash of the pair, not a scan.
class SubdivisionEdgeList {
 public:
  struct Entry {
    int a, b;
    int flag;      // 0 on creation
    int spare[3];  // not read or written here
    int key;       // a + b
  };
  // An empty list with room for n entries, for the vertex numbers of o.
  void EDGELIST_Init(const CObject3D* o, int n);
  // Appends (a, b) unless it is there or the list is full; answers its
  // number, -1 when full.
  int EDGELIST_AddEdge(int a, int b);
  // The number of the entry (a, b), -1 when none.
  int EDGELIST_WitchEdge(int a, int b) const;
  const std::vector<Entry>& EDGELIST_List() const { return list_; }
  int count() const { return static_cast<int>(list_.size()); }
  const CObject3D* mesh() const { return obj_; }
  void EDGELIST_Free();

 private:
  std::vector<Entry> list_;
  std::vector<int> slots_;  // open addressing: entry number, -1 free
  size_t capacity_ = 0;
  const CObject3D* obj_ = nullptr;
};

// The neighbour records of the smoothing: for every vertex, the two other
// corners of each face that uses it (an interior edge appears once from
// each of its faces). Records grow with the vertex's valence: there is no
// cap on the incident faces.
class SmoothingNeighbours {
 public:
  void Build(const CObject3D* o);
  int Count(int v) const { return start_[(size_t)v + 1] - start_[(size_t)v]; }
  const int* Of(int v) const { return ids_.data() + start_[(size_t)v]; }
  // The mean current position of v's record; false (out untouched) for a
  // vertex no face uses.
  bool medium2(const CObject3D* o, int v, CVector& out) const;
  // The same mean over a flat array of the positions, one per vertex.
  bool medium2(const CVector* positions, int v, CVector& out) const;

 private:
  template <class PositionOf>
  bool mean_of(int v, CVector& out, PositionOf position) const;
  std::vector<int> start_, ids_;
};

// The average stored position of the vertices that share a face with v;
// their vertex marks (mark) end 1, every other vertex's 0.
CVector medium(CObject3D* o, int v);
// Same Fixed value (the vertex reference word), and both the positions
// and the mappings within SMALLF (squared distances).
bool closy(const CObject3D* o, int a, int b);

// The split and position weld of the qualified faces (every squared edge
// length above SMALLF): nine faces each (full) or four. The source is put
// in height order (ReorderY) and its face tags end as the qualification.
// New mesh; null when no face qualifies.
CObject3D* NurbsSplitWeld(CObject3D* obj, bool full);
// The two smoothing passes on a welded split mesh, in place: every vertex
// off the open border takes the mean of its record, in vertex order (later
// vertices see the moved ones). A vertex no face uses stays where it is.
void NurbsSmooth(CObject3D* w);

// One subdivision step of every qualified face: new mesh (null when no
// face qualifies); the source is reordered and its work words change.
CObject3D* levelnurbs(CObject3D* obj);
CObject3D* levelnurbslow(CObject3D* obj);
// The step on the selected faces only while some but not all are
// selected (the rest copied unchanged and joined without a weld), on the
// whole mesh otherwise; numbers that are not numbers repaired. New mesh
// owned by the caller; null when nothing is left.
CObject3D* nurbs(CObject3D* obj);
CObject3D* nurbslow(CObject3D* obj);
