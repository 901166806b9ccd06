#pragma once
// The scatter generators of the toolbox over the scene's tables: grass
// blades, impostor copies of a bank object and fur over the faces of the
// current world object, the grouping of identical added objects into
// impostors of one base and back, the vertex card clouds, and the ground
// placement tools. Each checks its input before anything changes; a
// refused call changes nothing and shows no message.
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;
class QOR;

// ---- grass and impostor scatter ----

// Blades on the current world object's faces, gathered into "GRASS" added
// objects (split by a quadtree of `split` levels), the first of them
// current. Refused: a texture slot outside the table or of width 0, a
// blade width of 0, no current world object, more blades than a blade
// mesh holds.
void CreateGrass(QOR& s, int texture, int width, int height, int density, int split, int firstQuad, int secondQuad,
                 int seed, int noUnder);
// The quadtree split of a blade mesh into "GRASS" added objects, quadrant
// 1 first, depth first; a mesh of one blade group (or a split that leaves
// one quadrant with every face) is appended as it stands. Appends stop
// when the added table is full. The mesh is centred but stays the caller's.
void RecursGrass(QOR& s, int depth, int maxDepth, CObject3D* mesh);
// Copies of the model over the current world object's faces: mode 0 laid
// on the surface, 1 upright (both merged and split into "GRASS" objects),
// 666 one "BASEIMP%d" copy and "IMP%d" placeholders naming it. Refused: no
// model, a model of radius 0, no current world object, a merged mesh past
// the int range. The model is left as it was.
void CreateImpostors(QOR& s, CObject3D* model, int, int, int density, int split, int, int, int seed, int noUnder,
                     int mode);
// The most placements a merged scatter of a model of `faces` faces may
// make (fur, impostors): together they hold at most kGeneratedMostFaces
// faces (at least one placement). The walk is refused past it.
int64_t ScatterMostPlacements(int faces);
// The log line of a scatter refused past ScatterMostPlacements: `what`
// (PLUME, IMPOSTORS) made nothing.
void SayScatterTooLarge(const char* what, int faces);
// RecursGrass with groups of the model's face count.
void RecursGrassImp(QOR& s, int depth, int maxDepth, CObject3D* mesh, CObject3D* model);
// The world boxes of every added object (an instance measured with its
// base's mesh at its own placement), as the under-object test reads them.
void RefreshAddedBoxes(QOR& s);

// ---- fur ----

// The fur command's settings (furdir, furdens ...):
// scene/edit/edit_command_tools.h.
// Feathers planted over the current world object's faces, leaning along
// `direction`, merged into one added object "FUR" (appended even when
// empty). No feather stands where the direction is zero or along the
// face's normal. Refused: no current world object, a table with no room, a
// merged mesh past the int range.
void CreatePlumes(QOR* s, CObject3D* feather, CVector direction, int, int, int density, int, int texture);

// ---- impostor grouping and restoring ----

// Added object `slot` replaced by a placeholder cube of edge 0.5 named
// "TAG" followed by the current (or `base`) added object's name, keeping
// its position, rotation and parameter, with the attribute text
// IMPOSTORNAME "name". Names are cut to fit. Nothing for a slot or base
// naming no object.
void ReplaceAdddedWithTag(QOR& s, int slot, int texture);
void ReplaceAdddedWithTag(QOR& s, int base, int slot, int texture);
// Every added object identical to the base (the current added object, or
// `base`) replaced by placeholders; the attribute texts then read again so
// that the placeholders draw with the base's mesh.
void ImpostorsGrouping(QOR& s, int, int);
void ImpostorsGroupingBase(QOR& s, int base);
// Grouping around every added object that is no instance, no base of one
// and (under multiple selection) not selected.
void ImpostorsGroupingAll(QOR& s);
// Selects the current added object and every one identical to it.
void ImpostorsGroupingSelect(QOR& s);
// Instances (the selected ones under multiple selection) replaced by full
// copies of their base at their own placement; an instance naming no
// filled slot stays as it is. Answers the number of added objects.
int RestoreImpostors(QOR& s);

// ---- vertex impostors ----

// A cloud of cards, one per vertex of `source` (split `level` times, see
// BuildVertexCards), appended as the added object "IMPOSTORS" at the
// source's placement. The keys are read from the key table. Refused: a
// negative level, a working mesh without faces, a full table.
void CreateAddedVertexImpostorStar(QOR& s, CObject3D* source, int level);
void CreateAddedVertexImpostorVerticalStar(QOR& s, CObject3D* source, int level);
void CreateAddedVertexImpostorQuad(QOR& s, CObject3D* source, int level);

// ---- ground placement ----

// Rests obj on the ground below it (the selected objects of the active
// table, or its current object): the last face hit by the vertical segment
// through obj's position gives the height. Answers the new y.
float ResetToGround(QOR& s, CObject3D* obj);
// Rests every added object that takes part in instancing.
void ResetToGround(QOR& s);
// A jittered grid of model copies stood on the top of a ground object,
// merged into the added object "POPULATED", which becomes current. False,
// with nothing made: an instance as ground, no such ground, a model with no
// extent along x or z, a merged mesh past the int range, a full table.
bool GeneratePopulated(QOR& s, int added, int slot, CObject3D* model);

// ---- command words ----

// "IMPOSTORS", "IMPOSTORSNOUNDER" (grass, or with "BANK" impostors),
// "VERTICALIMPOSTORS[NOUNDER]" and "VERTICALSINGLEIMPOSTORS[NOUNDER]" with
// "BANK", "PLUME", "PLUME4", and "INSIDE" "REPLICATE": true when one took
// the line.


// How the toolbox disposes of an object it took out of a table (arrays,
// body, sphere tree, the object). The scene's deletion helpers may install
// their own; the default frees and deletes.
extern void (*ToolboxDisposeObject)(CObject3D* o);

// The append of the scatter tools: o goes to the end of the added table
// with its face tags cleared, state 2, the given parameter, normals
// recomputed, the scene group and its modified flag; the count grows by 1.
// False, with o left to the caller, when the table is full.
bool AppendToolboxAdded(QOR& s, CObject3D* o, int parameter);
