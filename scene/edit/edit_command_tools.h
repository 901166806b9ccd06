#pragma once
// The toolbox operations that the shape, mapping, placement and generator
// commands hand objects to, reached through function pointers as in
// edit_command_rebuild.h. A null pointer means the operation is not in this
// build: the command logs that once (NotAvailable) and changes nothing.
#include <cstdint>

#include "foundation/maths.h"
#include "mesh/toolbox/overlap_cut.h"

class QOR;
class CObject3D;

namespace edit_ops {
// A surface given a thickness along axis 0, 1 or 2, in place.
extern void (*CompleteThickness)(CObject3D* o, int axis);
// The mapping flattened on axis 0, 1 or 2, organic (1) or spherical (0).
extern void (*MapAplatir)(CObject3D* o, int axis, int organic);
// v of each vertex from its ring number away from the selected faces.
extern void (*DepthLinearMappingY)(CObject3D* o);
// The rotation set from a plane fitted to the selected vertices (else
// faces, else the whole object); the grid form leaves the object and gives
// a new square marker on that plane for the world table (null: none).
extern void (*OrientationPlane)(CObject3D* o);
extern CObject3D* (*OrientationPlaneGrid)(CObject3D* o);
// The rotation set so that the main group of faces stands vertical.
extern void (*OrientationVertical)(CObject3D* o);
// The faces not seen from above removed; f is the orientation, 1 or -1.
extern void (*OptimizeVerticalUpperView2)(CObject3D* o, float f);
// Opposite sides fitted to each other for tiling.
extern void (*BorderFit)(CObject3D* o);
// The open-border vertices fitted to the object's own height field.
extern void (*MergeBordersFromObject)(CObject3D* o, float f);
// A new object: a with its faces cut where they meet b (null: none, with
// the reason in *end).
extern CObject3D* (*TreatmentFacesOverlap)(CObject3D* a, CObject3D* b, OverlapCut* end);
// The leaf groups of o replaced by copies of the model (mode 1) or by
// copies oriented on each group (mode 0), in place.
extern void (*ReplaceLeavesByReplicate)(CObject3D* o, CObject3D* model, int mode);
// A new object in which the selected face groups have their mapping
// flipped at random above the threshold (null: none).
extern CObject3D* (*DispatchMapCoord)(CObject3D* o, int threshold);
// The connected pieces of o moved along, or scaled and turned about, the
// direction by random amounts of the amplitude.
extern void (*AlterWorldObject)(CObject3D* o, float amplitude, CVector direction);
extern void (*AlterScaleWorldObject)(CObject3D* o, float amplitude, CVector direction);
// The toolbox's operations (CreateImpostors, CreateGrass, CreatePlumes,
// WorldObjectRemoved, AddedObjectRemoved, GeneratorCommands):
// edit_command.h.
}  // namespace edit_ops

// The fur command's settings (furdir, furdens ...): edit_command.h.

// PathToolStep, the player's path tool: edit_command.h.
// The path object that the path tool works on.
extern int32_t TOGGLE_SELECTPATHS_OBJECT;

// The backup of the shaping curve: at most SHAPE_BACKUP points.
constexpr int SHAPE_BACKUP = 8192;
extern CVector baklist[SHAPE_BACKUP];
extern int32_t nbak;

// The warps of the scene's current world object along the shaping curve,
// the parameter from x, y or z.
void TransformWarpObjectX(QOR* scene);
void TransformWarpObjectY(QOR* scene);
void TransformWarpObjectZ(QOR* scene);
// Reverses key slots from .. to - 1 of every node of the bone tree of world
// object n (of the primary scene, or of s): nothing unless n names a tree,
// the tree has entries and 0 <= from <= to <= TREE_KEYS.
void InvertAnimBones(int n, int from, int to);
void InvertAnimBones(QOR& s, int n, int from, int to);
