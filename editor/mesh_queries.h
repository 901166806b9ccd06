#pragma once
// Measurements the editor tools take on a mesh or the scene.
#include "foundation/maths.h"

class CObject3D;
class QOR;

// The unit main axis of the vertex selection (vertex `Fixed`): the longest
// axis of the oriented box fitted to the faces touching a selected vertex,
// shown in box display slot 0; (0, 0, 0) when nothing is selected. The
// faces' and vertices' `tag` come back through 16 bits (faces unsigned,
// vertices signed).
CVector getAxeSelected(CObject3D* obj);
// The largest model-space y of the vertices, at least -10000.
float MaxYObj(CObject3D* obj);
// The index of the vegetation entry nearest to p (the first of equals), 0
// when none lies within 10,000,000.
int VegetalCloser(QOR& scene, CVector p);
