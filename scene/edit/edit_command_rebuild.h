#pragma once
// Shared by the mesh rebuilding and refinement commands: the replacement
// of a table entry, the walk over the entries of the targets, and the
// operations of other toolboxes that the commands reach through a
// function pointer. A null pointer means the operation is not in this
// build: the command logs that once (NotAvailable) and changes nothing.
#include <functional>

class QOR;
class CObject3D;

namespace edit_ops {
// The bevel of every edge by a width: a new mesh, or null.
extern CObject3D* (*Bevel)(CObject3D* o, float width);
// The weld with position and mapping tolerances: a new mesh, or null.
extern CObject3D* (*ConvertLinearA)(CObject3D* o, float a, float b);
// The Euler-frame rebuild of a mesh by a parameter: a new mesh, or null.
extern CObject3D* (*OEF)(CObject3D* o, float n);
// OPTIMIZE's weld and coplanar merge of one object: a new mesh, or null.
extern CObject3D* (*Optimize)(CObject3D* o);
// Re-meshing by mapping-coplanar face groups: a new mesh, or null.
extern CObject3D* (*ReMeshByMapping)(CObject3D* o);
// The tagged faces cut where their texture is transparent (three or four
// subdivision passes): a new mesh, or null.
extern CObject3D* (*AlphaTess)(CObject3D* o);
extern CObject3D* (*AlphaTess2)(CObject3D* o);
// Subdivision by mapping length: a new mesh, or null.
extern CObject3D* (*MappingCooTesselate)(CObject3D* o);
// Relief of the tagged faces from their texture: a new mesh, or null.
extern CObject3D* (*TextureBump)(int levels, float factor, CObject3D* o, int flag);
// Random displacement of every vertex, in place.
extern void (*Randomize)(CObject3D* o, float amplitude);
// Closing of an object's gaps by merging its close borders, in place.
extern void (*MergeClose)(CObject3D* o);
}  // namespace edit_ops

// The entry's object released and `made` stored with its face tags and
// selection marks cleared. With placement, `made` first takes over the
// position, rotation and status of the old object.
void ReplaceEntry(CObject3D** entry, CObject3D* made, bool placement);
// The current object's entry of the active table; null when absent.
CObject3D** CurrentEntry(QOR& s);
// The entries of the selected objects of the active table (non-null), in
// increasing number; the count is read again after each call. A run asked
// to end (EditStopRequested) stops the walk before the next object, with a
// log line.
void ForEachSelectedEntry(QOR& s, const std::function<void(CObject3D** entry)>& f);
// Clears the face tags and selection marks of a freshly built object.
void ClearFaceMarks(CObject3D* o);
// Face tags from the selection marks; false when no face is selected.
bool TagsFromSelection(CObject3D* o);
// The bare release of an object (Free, then delete); null is ignored.
void ReleaseObject(CObject3D* o);
// VERTICES SPLIT on the current object.
void VerticesSplit(QOR& s);
