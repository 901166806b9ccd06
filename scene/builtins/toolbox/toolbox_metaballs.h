#pragma once
// Metaballs standing for the shape of objects: world objects "BALL +" and
// "BALL -" (one field ball each, state 666 and 667), joined in pairs by
// links that make tubes between them. The frame loop rebuilds the surface
// from them when CALC_METABALLS is set. The balls are never made current.
#include "foundation/maths.h"

class CObject3D;
class QOR;
struct CPOB;

// One adding (or subtracting) ball appended to the world table at its
// count. Its slot, or -1 with nothing made when the table is full.
int AddMetaBall(QOR& s, const CVector& centre, float radius);
int SubMetaBall(QOR& s, const CVector& centre, float radius);
// Two adding balls at a and b linked by the scene's setlink (zero offset,
// weight 1). Nothing when the world table lacks room for both or the link
// table is full.
void AddMetaBallTube(QOR& s, const CVector& a, const CVector& b, float radius);
// Two adding balls of radii rA / 3 and rB / 3 in a new link record owned by
// the second ball, listing the first with A as its vector. Nothing when the
// world table lacks room for both or the link table is full.
void AddMetaballTube(QOR& s, CVector A, CVector B, float rA, float rB);
// The object's single oriented box (over all faces; every vertex mark and
// face tag becomes 1) in world orientation: its centre and its three axes
// scaled by the half extents.
void OrientedVectors(CObject3D* obj, CVector* centre, CVector* ax0, CVector* ax1, CVector* ax2);
// Balls or a tube for one box fitted to `mesh` (box coordinates placed by
// the mesh's position and rotation): two balls for a compact box, else a
// tube along its longest axis; every box is a tube while Shift is held.
// Nothing for a box with a quarter half extent below SMALLF3.
void genPOBMeta(QOR& s, CObject3D* mesh, CPOB* box, bool shift);
// Balls for the chosen boxes of the object's box tree (over its selected
// faces, or all of them); the last two arguments have no effect.
void ApproximateForMetaballs(QOR& s, CObject3D* obj, int, bool, bool shift);
// The entry: the current object approximated by its box tree, or, under
// multiple selection, every selected object by a ball or a tube along its
// longest box axis. Sets CALC_METABALLS. Nothing while bones are edited.
void MegaFunction(QOR& s, bool shift);
// Clears the vertex marks and selection flags and the face tags, selection
// flags and flag bytes.
void ResetRefTagA(CObject3D* obj);
