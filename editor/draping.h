#pragma once
// Draping a form mesh over a target mesh: each form vertex, placed by a
// matrix, is projected along a direction onto the nearest facing candidate
// face of the target and lifted off it by its depth below the top of the
// form. The avoid mode lifts further the parts that come close to an
// obstacle (an added object of the scene). One draping is in
// progress at a time (face_spouze_vertices is shared).
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;
class QOR;

// The target face of the last successful point projection (0 at start).
extern int32_t face_spouze_vertices;
// Non-zero when an added object is designated as the obstacle, and its
// number in the scene's added objects. Nothing in the engine sets
// them: with their start values the normal mode runs.
extern int32_t POZADDED_SINGLE, POZADDED_SINGLE_START;

// The keys held during the gesture (the caller reads both cases).
struct DrapeKeys {
  bool shift = false;  // every target face is a candidate
  bool x = false;      // the avoid mode, when an obstacle is designated
};

// The distance from P to the nearest hit of a candidate target face (tag3
// set, looking against D) on the segment P +- 100 D; 1,000,000 without one.
// A hit goes to *hit and its face to face_spouze_vertices.
float SpouzeVertice(CVector& P, CVector D, CObject3D* target, CVector* hit);
// V gives the projection direction (V itself when |V| >= 1, else V
// normalised) and, normalised, the lift direction; M places the form. When
// some vertex found no surface, only the faces whose three vertices landed
// within +-12 H of the form's level stay.
void SpouzeFormObjectNormal(CObject3D* form, CObject3D* target, CVector unused, CVector V, CMatrix M,
                            DrapeKeys keys);
// The normal mode, then a lift near the obstacle. An obstacle number
// outside the added objects, or an empty entry, takes the normal mode.
void SpouzeFormObjectAvoid(QOR& scene, CObject3D* form, CObject3D* target, CVector unused, CVector V, CMatrix M,
                           DrapeKeys keys);
// The avoid mode while x is held and an obstacle is designated, else the
// normal mode.
void SpouzeFormObject(QOR& scene, CObject3D* form, CObject3D* target, CVector unused, CVector V, CMatrix M,
                      DrapeKeys keys);
