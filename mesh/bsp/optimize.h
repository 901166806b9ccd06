#pragma once
// The editing toolbox's rebuilds of a mesh after booleans and cuts.
class CObject3D;

// The weld of ConvertLinear (mesh/editing/repair.h) followed by one pass of
// the coplanar face merge (faces of tag 0); the scene group (nGroup) comes
// from the source. The source is not freed. Null when the weld leaves no
// face or the mesh has faces naming vertices it lacks.
CObject3D* Optimize(CObject3D* o);

// A rebuild without degenerate faces: the weld at SMALLF and the coplanar
// merge, then every face dropped that has an edge of SMALLF or shorter,
// collinear corners, a normal shorter than 0.5, a neighbour folded back
// onto it (normals facing apart across a shared edge) or a repeated or
// missing corner; the rest welded and merged again. When every face is bad
// the merged mesh goes on as it is. Work words (vertex mark and tag, face
// tag and selection) end cleared. A mesh whose weld leaves no face gives a
// plain copy; null for a mesh whose faces name vertices it lacks.
CObject3D* Degen(CObject3D* o);

// Degen for a mesh that meets another along its open outline (one half of
// a two-part boolean before the seams are stitched), keeping the outline
// the other mesh has: the coplanar merges run without their wide weld (it
// moves and joins corners up to the square root of SMALLF apart, far
// beyond what the stitch matches). A mesh with no open edge after the
// first weld gives what Degen gives.
CObject3D* DegenKeepOutline(CObject3D* o);

// OptimizeMeshBoolean for one half of a two-part boolean before its seam
// is stitched: the same weld (mapping and tag rules) and coplanar merge,
// but a mesh that has an open outline after a weld at SMALLF is merged
// with that weld alone (the wide one joins corners up to the square root
// of SMALLF apart, moving the outline away from the other half's). A mesh
// without an open edge gives what OptimizeMeshBoolean gives. The source is
// not changed; null as OptimizeMeshBoolean.
CObject3D* OptimizeBooleanKeepOutline(CObject3D* o);

// The coarse rebuild at scale f: the mesh shrunk by 1 / f, welded at SMALLF
// (SMALLF2 x 0.1 in mapping), its coplanar faces merged as they stand,
// grown back by f and welded again. The result keeps the source's name and
// scene group and is in the clean edit state (ResetWO). A factor of 0 (or
// not a number or infinite), or a rebuild that leaves no face, gives a
// plain copy of the source. The source is not changed.
CObject3D* OEF_Function(CObject3D* o, float f);
