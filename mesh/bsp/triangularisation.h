#pragma once
// Triangulation of closed planar contours of mesh vertices by ear clipping,
// and of regions with holes by joining each hole to the outline with a
// bridge first.
//
// The outline turns clockwise about the plane normal (clockwise seen from
// the side the normal points to), holes the other way. Sides are measured
// with the plane through a contour edge that contains the normal: for the
// directed edge a -> b its unit normal is normalise(normal x (b - a)), and
// the inside of the contour lies at negative distances. Emitted triangles
// keep the contour's turning direction.
//
// The contour is consumed: the points of every ear cut are removed from it.
// The triangles go into a caller's face array and the vertices they use are
// copied into a caller's vertex array, both with their capacities: a contour
// whose result does not fit is refused before anything is written.
#include <cstdint>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "mesh/bsp/bsplight.h"
#include "mesh/bsp/figure.h"

// The tolerances the triangulation starts from, kept for the editing tools
// that read them. Calls never change them: each takes its own TriParams.
extern float SMALLF_TRIANGULARISATION;
extern float SMALLF_TRIANGULARISATION2;
extern int OPTIMIZE_FORDEGEN;
// Calls of Triangularisation0 (some scene tools reset it).
extern std::atomic<int> count_number_of_triangularisation;

struct TriParams {
  float small;   // convexity margin of the edge-plane tests
  float small2;  // minimum edge length, point coincidence, crossing margins
  bool forDegen = false;  // the closing fan looks for a root without slivers
  // The current foundation tolerances (they change with the low-precision
  // setting), without the fan search.
  static TriParams Current() { return {SMALLF, SMALLF2, false}; }
};

// The vertex array the contour's indices refer to.
struct TriInput {
  const CVertex* vertices;
  int count;
};

struct TriOutput {
  CVertex* vertices = nullptr;
  int vertexCapacity = 0;
  int vertexCount = 0;
  CShortFace* faces = nullptr;
  int faceCapacity = 0;
  int faceCount = 0;
  bool refused = false;  // a contour did not fit or named a vertex outside the input
  int droppedHoles = 0;  // holes no bridge could reach (their area came out filled)
};

struct TriAttributes {
  int nT = 0, nT2 = 0, nL = 0;
  uint8_t flags = 0;
  int tag = 0;
};

// True unless the closing fan wrote a triangle turning against the contour,
// or the contour was refused. A contour of fewer than 3 points writes
// nothing and succeeds.
bool TriangularisationSimple(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                             const TriAttributes& attr, const TriParams& prm = TriParams::Current());
inline bool TriangularisationSimple2(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                     const TriAttributes& attr, const TriParams& prm = TriParams::Current()) {
  return TriangularisationSimple(in, figure, normal, out, attr, prm);
}
// Cuts only ears whose corners carry mixed 0/1 marks (the vertices' tag):
// cur and succ one mark, prev the other. Gives up after 20 laps.
bool TriangularisationSimpleTag(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                const TriAttributes& attr, const TriParams& prm = TriParams::Current());
// Writes faces in the input's own vertex numbering (only the three corner
// indices), copies no vertex, has no point-inside test and stops after 500
// steps; the fan is not checked. False only when refused.
bool TriangularisationSimplePreserve(TriInput in, CFigure* figure, const CVector& normal, TriOutput& out,
                                     const TriParams& prm = TriParams::Current());

// A region of one outline (the contour with the longest edge) and holes.
// The list is emptied. Returns the final ear clipping's result; holes no
// bridge could reach are counted in out.droppedHoles.
bool Triangularisation0(TriInput in, CList<CFigure>* figures, const CVector& normal, TriOutput& out,
                        const TriAttributes& attr, const TriParams& prm = TriParams::Current());
inline bool Triangularisation(TriInput in, CList<CFigure>* figures, const CVector& normal, TriOutput& out,
                              TriAttributes attr, const TriParams& prm = TriParams::Current()) {
  attr.tag = 0;
  return Triangularisation0(in, figures, normal, out, attr, prm);
}
inline bool Triangularisation2(TriInput in, CList<CFigure>* figures, const CVector& normal, TriOutput& out,
                               const TriAttributes& attr, const TriParams& prm = TriParams::Current()) {
  return Triangularisation0(in, figures, normal, out, attr, prm);
}

// ---- the edge-plane tests, over a figure's points ----
bool TRIANGULARISATION_PointsInsideTriangle(TriInput in, const CFigure* figure, const CVector& normal,
                                            int i0, int i1, int i2, const TriParams& prm);
bool TRIANGULARISATION_NouveauSegmentIntersectionnant(TriInput in, const CFigure* figure,
                                                      const CVector& normal, int a, int b,
                                                      bool touching, const TriParams& prm);
bool TRIANGULARISATION_PlanSecant(TriInput in, const CFigure* figure, float pa, float pb, float pc,
                                  float pd, int i, int j, const TriParams& prm);
bool TRIANGULARISATION_PlanSecant2(TriInput in, const CFigure* figure, const CVector& normal, int i,
                                   int j, const TriParams& prm);

// Points of the figure within small2 of vertex i, the first point counted
// twice; and the corner rule of the hole joining (a repeated point, or a
// and b in the same direction from i).
int FIGURE_Recurence(const CFigure* figure, TriInput in, int i, const TriParams& prm);
bool FIGURE_Recurence(const CFigure* figure, TriInput in, int i, int a, int b, const TriParams& prm);
