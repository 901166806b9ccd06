#pragma once
// The junction tool: a new mesh of triangles that closes the gap between two
// meshes along their selected open borders (a tube end against the rim of a
// hole, a trunk end against two branch ends).
//
// All working data lives in the one global record JUNK. A call loads the
// selected open edges of both meshes as edge records (Arr), walks them into
// at most two closed loops per mesh (Pts, Nrm, Flag, nPts) and proposes
// candidate triangles between loop points; a candidate is kept only when it
// crosses no face of either mesh and no triangle kept before. Capacities are
// fixed: a border that does not fit is refused (null), a pass stops
// appending once the candidate list is full.
//
// Vertex fields read: Calc (transformed position), NormCalc and Fixed (the
// selection flag; nonzero = selected border vertex). An object's Status 0
// means its faces are wound the other way.
#include "foundation/maths.h"

class CObject3D;

constexpr int JUNCTION_EDGES = 4096;      // edge records of one call, both meshes
constexpr int JUNCTION_POINTS = 4096;     // points of one loop, with room for two repeats
constexpr int JUNCTION_TRIANGLES = 4096;  // candidate triangles of one call
constexpr int JUNCTION_SPLIT_POINTS = 1024;  // loop copies of the two-loop split

// One selected open edge of a mesh, ends in transformed (world) positions.
struct JunctionEdge {
  CVector P0, P1;
  CVector N;         // transformed normal of the face that owns the edge
  int used = 0;      // 1 once a loop walk has taken it
  int chain = -1;    // loop that took it (0 or 1)
  int side = 0;      // mesh it was loaded from (0 first, 1 second)
};

// A candidate triangle: three corners in winding order.
typedef CVector JunctionTri[3];

struct JunctionGrid;

class Junction {
 public:
  JunctionEdge Arr[JUNCTION_EDGES];
  int nArr = 0;
  CVector Cur, CurN;  // the next point (and its normal) found by a loop walk
  CVector Pts[2][2][JUNCTION_POINTS];  // [mesh][loop][point]
  CVector Nrm[2][2][JUNCTION_POINTS];
  int Flag[2][2][JUNCTION_POINTS];
  int nPts[2][2] = {};
  int Work0 = 0, Work1 = -1;
  CObject3D* ObjB = nullptr;  // second mesh of the call
  CObject3D* ObjA = nullptr;  // first mesh of the call
  // While set, the crossing tests of the candidates go through a uniform
  // grid over both meshes' faces and the kept triangles: the same answers
  // as the direct scan over every face and triangle, much sooner.
  bool UseGrid = true;
  JunctionGrid* Grid = nullptr;  // the grid of the running call (null: scan)

  // The junction of a (first) and b (second), or null; a new mesh named
  // "JUNCTION" in world space with scene group `group`, owned by the
  // caller. a and b keep their geometry; their transformed positions and
  // neighbour indices are refreshed, and with two loops on each their
  // vertex selection is rewritten.
  CObject3D* Do(CObject3D* a, CObject3D* b, int group = 0);

  // ---- border loops ----
  // Loads the selected open edges of a mesh as side `side` (s < 0: ends in
  // face order, else reversed) and walks them into loops: 0 (none, a walk
  // that does not close, or more edges or points than the record holds),
  // 1 (loop 0) or 2 (loops 0 and 1). Each loop ends with a repeat of its
  // first point, counted.
  int ARRupload(CObject3D* object, int side, float s);
  // The loop's point normals from the selected vertices at each point.
  void CalcNormals(CObject3D* object, int side, int chain);
  // Nearest loop point to `from` whose normal faces `normal` (dot > -0.5)
  // and that does not lie almost towards `towards`; -1 when none.
  int ARRgetCloserNADX(int side, int chain, const CVector& from, const CVector& normal, const CVector& towards,
                       const JunctionTri* list, int count) const;
  // Nearest flagged loop point to p; -1 when none.
  int ARRgetCloserTag(int side, int chain, const CVector& p) const;
  // Nearest loop point to p within the search radius; -1 when none.
  int Closest(int side, int chain, const CVector& p) const;
  // The edge record joining p and q in either direction; -1 when none.
  int getArr(const CVector& p, const CVector& q) const;

  // ---- triangle tests ----
  static CVector Norm(const CVector& p, const CVector& q, const CVector& r);
  static bool Intersect3(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e);
  static bool TriArr(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e);
  static bool TriTri(const CVector& a0, const CVector& a1, const CVector& a2, const CVector& b0, const CVector& b1,
                     const CVector& b2);
  static bool Tri2Tri(const CVector& a, const CVector& b, const CVector& c, const CVector& d, const CVector& e);
  // True when triangle (a, b, c) crosses a face of the mesh.
  static bool Intersect(const CObject3D* object, const CVector& a, const CVector& b, const CVector& c);
  // True (reject) when list[n] crosses ObjB or ObjA, conflicts with one of
  // list[0 .. n-1] or has two coinciding corners.
  bool triexist(const JunctionTri* list, int n) const;
  bool incorrect(const JunctionTri* list, int n, const CVector& p, const CVector& q, const CVector& x) const;
  bool complet(const JunctionTri* list, int n, const CVector& p, const CVector& q, const CVector& x) const;

  // Crossing of a candidate with a face of ObjB or ObjA, through the grid
  // when one is built.
  bool CrossesObjects(const CVector& a, const CVector& b, const CVector& c) const;
  bool CrossesObject(int side, const CVector& a, const CVector& b, const CVector& c) const;
  // Enters a kept candidate into the grid of the running call.
  void Keep(const JunctionTri& t);
};

extern Junction JUNK;

// ---- border-vertex filtering and loop bridging ----
// Keeps, of the vertex selection (Fixed), the vertices that end an open edge
// whose other end is selected too; adjacency through shared vertex indices
// (UnselectNonEdges) or coincident positions (UnselectNonEdgesNear).
void UnselectNonEdges(CObject3D* object);
void UnselectNonEdgesNear(CObject3D* object);
// Splits the selected border vertices into two loops and answers a new mesh
// of triangles bridging them in angle order, or null (no selected border,
// one loop only, a loop beyond 8,191 vertices).
CObject3D* UnselectNonEdgesMergeSingle(CObject3D* object);
// The weld of the object (SMALLF, mapping 100) keeping the vertex
// selection; null when the weld leaves no face. Clears the face selection
// of the source's first N faces, N the copy's face count.
CObject3D* ConvertLinearTag2(CObject3D* object);
// Turns the loop of selection-1 vertices through `point` into selection 2.
void recursTag2(CObject3D* object, const CVector& point);
bool IsInFace(const CObject3D* object, int face, int vertex);
bool NonLinkNonEdgesMergeSingle(const CObject3D* object, int a, int b);

// ---- drivers ----
// The junction of two meshes along the loops of their open borders that lie
// nearest each other, the mesh lying further along the pair's main
// direction first; null without a closed border on each.
CObject3D* JunctionEdgesClose2(CObject3D* a, CObject3D* b);
// The junction of one mesh with the union of two others.
CObject3D* JunctionEdgesClose3(CObject3D* a, CObject3D* b, CObject3D* e);
void UnSelect(CObject3D* object, const CVector& p);
float distminiU(const CObject3D* object, CVector d);
float distmaxiU(const CObject3D* object, CVector d);
