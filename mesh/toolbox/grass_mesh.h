#pragma once
// The scatter over a ground mesh shared by the grass, impostor and fur
// generators, and the grass blade mesh.
//
// The scatter walks the ground's faces in order with a running count: each
// face adds its doubled area (|E1 x E2| of the transformed positions) times
// a factor, and every whole unit of the count is one candidate on that face
// (the fraction carries over to the next face). A candidate's place comes
// from two draws of the shared random table; the generators differ in the
// factor, in a third draw and further discarded draws per candidate, in
// which state of the ground flips the normals, and in the test that keeps
// or drops a candidate.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

// One placement: a point on a ground face and the ground's interpolated
// unit normal there.
struct ScatterRecord {
  CVector position;
  CVector normal;
  int face = -1;  // the ground face it stands on
};

struct ScatterWalk {
  // |E1 x E2| times these, in this order, is what a face adds to the count.
  float factors[3] = {1, 1, 1};
  bool thirdDraw = false;      // a third value drawn after the two of the place
  int discardAfter = 0;        // values drawn and dropped after each candidate
  bool flipOnStateZero = true; // normals negated when the ground's state is 0 (else when nonzero)
  int64_t limit = 0;           // most records; a walk that would pass it is refused
  // Called once per face that has candidates with the mean of its corners;
  // its answer goes to `keep`. Null: false.
  std::function<bool(const CVector& centroid)> faceTest;
  // Whether a candidate becomes a record, from the face test, the place and
  // the third draw (0 without it). Null: every candidate.
  std::function<bool(bool faceUnder, const CVector& place, int third)> keep;
};

// Appends the records of the walk over the ground's transformed positions
// and normals (the caller has computed them). False, with `out` cleared,
// when the records would pass the limit or one face alone would carry more
// candidates than a float count can step through (2^24); faces naming
// vertices the mesh lacks are skipped.
bool ScatterOnFaces(const CObject3D& ground, const ScatterWalk& walk, std::vector<ScatterRecord>& out);

// The most blades a blade mesh holds (16 vertices each within the int range).
constexpr int64_t GRASS_MAX_BLADES = INT32_MAX / 16;

// The blade mesh: per blade a double-sided quad along each of the two
// tangents that is switched on, in the blades' order, four draws of the
// shared table each (size, wider, taller, turn). With both quads on a blade
// has 16 vertices and 8 faces, otherwise 8 and 4 (with both off nothing is
// written into them). Every face carries `texture` and flag 1; the mesh is
// relinked, its normals computed and centred on its box: its position is
// the centre, its name "GRASS". Null when the blades pass GRASS_MAX_BLADES.
CObject3D* GrassBladeMesh(const std::vector<ScatterRecord>& blades, int texture, int width, int height, float aspect,
                          bool firstQuad, bool secondQuad);

// The quadrant split's tagging: each face takes the quadrant (1 to 4) of
// the mean x and z of its model positions (a mean of exactly 0 on either
// axis keeps the tag it had); then, for t = 1 to 4, every run of `group`
// faces (aligned on multiples of it) that holds a face of tag t gets t on
// all its faces, so a run goes to its lowest quadrant.
void TagQuadrantGroups(CObject3D* mesh, int group);
