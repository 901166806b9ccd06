#pragma once
// Two skeleton extractions over a welded working copy of a mesh: one flips
// the edges of concave folds (each flip records the segment between the
// two opposite corners), the other peels vertices off concave folds (each
// removal records the segment from the vertex to the centre of its ring).
// Both fill one segment store; the scene rows (scene/builtins/
// toolbox_medial.h) mark the longer segments with "POINTER" and "NODE"
// objects.
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;

// One recorded segment in the working copy's frame (the mesh turned by its
// own rotation, without its position). length is written by the merge.
struct MedialSegment {
  CVector A, B;
  float length;
};

constexpr int MEDIAL_SEGMENTS_MAX = 65536;
// The store: recording stops when it is full (the extraction goes on).
extern MedialSegment SegmentsMedialAxis[MEDIAL_SEGMENTS_MAX];
extern int nSegmentsMedialAxis;
// The most faces around one vertex that a removal takes: a vertex with
// more is never removed.
constexpr int MEDIAL_FAN_MAX = 4096;

// The welded working copy of an extraction: weld at SMALLF (mapping
// ignored), turned inside out when inside > 0, the mesh's rotation applied
// (rotation then 0), face normals and adjacency computed. Its position is
// the mesh's. Null without a face. The caller disposes of it.
CObject3D* MedialWorkingCopy(CObject3D* mesh, int inside);

// ---- edge flips ----
// Tests (and with flip, performs) the flip of the edge shared by faces a
// and b; o1 and o2 receive a's neighbours across its two edges at the
// corner opposite the shared edge. With shift each recorded segment runs
// along the axis.
bool IterationObjectMedialAxis(CObject3D* W, int a, int b, int& o1, int& o2, bool flip, const CVector& axis,
                               bool shift);
// The flips spreading from face f (depth first, an explicit stack in the
// order of the recursive walk); true when f's own flip happened.
bool Iterations(int depth, CObject3D* W, int f, const CVector& axis, bool shift);
// Runs the flips over the working copy of mesh and fills the store; Pw
// receives the copy's position. The number of segments.
int MedialAxisFlips(CObject3D* mesh, int inside, bool shift, CVector& Pw);
// The half-length threshold of the "POINTER" marks of the flips: the
// middle of the shortest and longest half-lengths.
float MedialFlipThreshold();

// ---- vertex removal ----
// Removes vertex x when its faces close into a disk that no other face's
// edge crosses: the disk's faces go, a fan from its first ring vertex
// closes the hole and a segment from x to the ring's centre is recorded.
// r receives the index of the first new face.
bool IterationObjectMedialAxis2cone(CObject3D* W, int x, int, int, int& r, bool);
// Tries the removal of the two corners of face a on its edge towards b.
bool IterationObjectMedialAxis2(CObject3D* W, int a, int b, int& r, bool);
// The removals chained from face f; true when one around f happened.
bool Iterations2(int depth, CObject3D* W, int f);
// Runs the removals over the working copy of mesh, merges similar
// segments when merge is on, and fills the store; Pw receives the copy's
// position. The number of segments.
int MedialAxisRemovals(CObject3D* mesh, int inside, bool merge, CVector& Pw);
// The merge of the store's segments (lengths written, longest first).
void MergeMedialSegments();

// ---- marks ----
// A pyramid "POINTER" of sizes w, w, h turned along segment s and placed at
// its middle plus Pw; a cube "NODE" of side d / 3 at s.B plus Pw with every
// vertex's v mapping set to v. The caller owns them.
CObject3D* MedialPointer(const MedialSegment& s, float w, float h, const CVector& Pw);
CObject3D* MedialNode(const MedialSegment& s, float d, float v, const CVector& Pw);
