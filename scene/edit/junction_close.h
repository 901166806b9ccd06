#pragma once
// The junction of the current object with the previously current one.
class CObject3D;
class QOR;

// Welds copies of the current and the previous object of the active table
// (keeping their vertex selections), keeps the selected vertices on open
// edges and stitches the copies' border loops: a new "JUNCTION" mesh in
// world space with the commands' scene group, owned by the caller and in
// no table; null when either index names no filled slot or no junction
// forms in either order.
CObject3D* JunctionEdgesClose(QOR& scene);
