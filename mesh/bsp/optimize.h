#pragma once
// The editing toolbox's rebuild of a mesh after booleans and cuts.
class CObject3D;

// The weld of ConvertLinear (mesh/editing/repair.h) followed by one pass of
// the coplanar face merge (faces of tag 0); the scene group (nGroup) comes
// from the source. The source is not freed. Null when the weld leaves no
// face or the mesh has faces naming vertices it lacks.
CObject3D* Optimize(CObject3D* o);
