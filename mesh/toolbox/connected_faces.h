#pragma once
// The editor's connected-face fills: the piece of a picked face (across
// exact or positional links), the flat region around a face, and a tagged
// region walked up to its creases. All walk explicit work lists.
#include "foundation/maths.h"

class CObject3D;

// tag3 = 1 on `face` alone, links rebuilt (SetF012 when exact, else
// SetF012Near, which clears the face tags), then TagCloseToCloseFaces from
// it. Nothing for a face number outside the mesh.
void TAGCLOSE(CObject3D* o, int face, int exact);
// tag 1 on `face`, then a breadth-first fill from every face tagged 1 over
// untagged neighbours; faces with other tags bound it. Builds no links.
void TagCloseToCloseFaces(CObject3D* o, int face);
// tag3 = 1 on the region around `face` whose normals lie within SMALLF2 of
// the reference face's (faces with a degenerate normal join and carry on).
void TagCoplanarFaces4(CObject3D* o, int face, int ref);
// 0 when the walk may cross edge `edge` of face a into face b, 1 when it
// must stop (no shared edge, a fold of 60 degrees or more, or a fold whose
// far corner lies on the `side` of the plane pa..pd).
int Concav(CObject3D* o, int a, int edge, int b, float side, float pa, float pb, float pc, float pd);
// Walks the faces tagged 1 from `face`, clearing their tag and setting
// tagSel, across the edges Concav lets through; a face reached with another
// tag has it cleared and stops the walk there.
void selectTaggedFaces(CObject3D* o, int face, CVector& unused, float side);
