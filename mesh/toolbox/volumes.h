#pragma once
// Selecting or moving parts of one mesh with a second object used as a
// volume (a solid BSP of a closed primitive) or as a view (the frustum of
// interest that looks back at an object along its mean normal).
#include "foundation/maths.h"

class CObject3D;
struct CFace;

// The most faces a volume object may have for the selections.
constexpr int VOLUME_MAX_FACES = 512;
// The five points of a frustum of interest: the apex, then the four base
// corners in order around the base.
constexpr int FRUSTUM_POINTS = 5;

// Where the refusals of the volume selections go (the editor's message
// output); null sends them to the log.
extern void (*VolumeMessage)(const char* text);

// Adds to the face selection (tag2) the faces whose three corners lie
// inside the volume (outside 0), or none of whose corners does (outside
// nonzero); inverse > 0 turns the volume inside out. A volume of more than
// VOLUME_MAX_FACES faces is refused and nothing changes.
void SelectFacesVolum(CObject3D* o, CObject3D* volume, int inverse, int outside);
// The same for the vertex selection (Fixed), vertex by vertex. The
// selection values keep their low 16 bits.
void SelectVerticesVolum(CObject3D* o, CObject3D* volume, int inverse, int outside);
// Moves the vertices inside the volume (flag nonzero) or outside it (flag
// 0) onto the mid-plane of the volume's box across its thinnest axis (a of
// 1 or -1), or half-way there (any other a), a third of the way while the
// left Shift key is held (leftShift).
void ReplaceVolum(CObject3D* o, CObject3D* volume, int a, int flag, bool leftShift);
// The frustum that looks back at the object from outside along its mean
// world normal, k widening its base. An object without faces gets all
// five points at its position.
void FrustumOfInterest(CObject3D* o, CVector points[FRUSTUM_POINTS], float k);
// False when the three corners (Calc) of the face lie behind one of the
// four side planes of the frustum; the base and the apex bound nothing.
// The last argument is not used.
bool InsideFrustum(const CFace* f, const CVector points[FRUSTUM_POINTS], float unused);
// |x|: x when x > -x, else -x.
float fnvoc(float x);
