// The transforms of the editing tools and commands: moves, rotations,
// inversions and scalings of the current object, the selected light, the
// current bone tree or vegetation entry, or the members of the multiple
// selection, and moves and scalings of the tagged vertices of one object.
// They read the selection state the interpreter reads (TOGGLE_ADDED,
// TOGGLE_SELECTION, WorldObjectSelected, SelectedObject,
// VertexSelectionMode) and the editing modes, tested in this order where a
// routine knows them: TOGGLE_GREEN (vegetation), TOGGLE_AMPOULES = 1 (the
// light SelectedLight), TOGGLE_TREEEDIT (the bone tree of the current world
// object), then the object itself.
//
// The editor tools (no script_ prefix) also take the keys held down as an
// EditModifiers record; the command-line forms (script_ prefix) take fixed
// values and no keys, but for the morph keys of script_ScaleVertices.
#pragma once

#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "scene/edit/edit_command.h"

class QOR;
class CObject3D;
class CTree;

// Bone-tree editing (TOGGLE_TREEEDIT): edit_command.h.
// The principal axes of the last vertex cloud CalculateAxisVertexCloud saw.
extern CVector AxisX, AxisY, AxisZ;

// The current object of the active table when SelectedObject lies inside
// it, else null (also for a null entry).
CObject3D* EditCurrentObject(QOR* scene);
// The light the light mode edits: its number when TOGGLE_AMPOULES is 1 and
// SelectedLight names a light of the scene's render API (below its
// LightCount), else -1.
int EditedLight(QOR& scene);
// The bone tree the tree mode edits: that of world object SelectedObject,
// or null.
CTree* EditedTree(QOR& scene);
// Sets CALC_METABALLS when o is a metaball object (status 666 or 667).
void MetaballCheck(const CObject3D* o);

// ---- editor tools: moves, rotations, inversion ----
// Moves the vegetation entry, the light, the tree or the current object by
// d (halved while left Shift is held). The objects linked under an added
// object follow it, each once; nothing is marked modified.
void MoveSelectedWO(QOR& scene, const EditModifiers& keys, float dx, float dy, float dz);
// Tree mode: the tree's rotation grows by the angles (degrees). Otherwise
// the current object: in vertex mode its tagged vertices turn about their
// mean; a world object's rotation grows by the angles; an added object
// turns by |(a, b, c)| degrees about that axis (in its own frame unless key
// 18 is held) around its position, or its parent's link point, carrying
// its linked objects along.
void RotSelectedWO(QOR& scene, const EditModifiers& keys, float a, float b, float c);
// Turns the selected objects (world objects with a bone tree left out)
// about the middle of their placed box. With Return held the turn is baked
// into the vertices and every member ends with rotation (0, 0, 0);
// otherwise the angles are added to the members' rotations.
void RotSelectedWOs(QOR& scene, const EditModifiers& keys, float a, float b, float c);
// The group rotation without the bake and without the metaball check.
void RotSelectedWOs2(QOR& scene, float a, float b, float c);
// Reverses the marked faces of the current object (every face when none is
// marked) and recomputes the normals.
void InvSelectedWO(QOR& scene);
// Raises every vertex of the current object by its distance from the
// object's vertical axis. The three arguments are not used.
void RadialScaleSelectedWO(QOR& scene, float, float, float);
// The placement of object (its rotation, then its position) followed by m
// about pivot: a model-space point times the result is the placed point
// transformed by m around the pivot.
CMatrix CalcMatricePivot(CVector pivot, CObject3D* object, CMatrix m);
// Whole turns of an angle in radians (toward zero), and what is left of it
// (the sign of a kept, strictly between -2 pi and 2 pi).
float basemodulo(float a);
float modulo(float a);

// ---- editor tools: scaling ----
// Increments grow an object by so many units along an axis relative to its
// extent (the largest absolute coordinate): factor (e + d) / e, 1 when the
// extent is at most SMALLF2.
// The increment tool: the light's strength, else the current object (and
// its level-of-detail copy); metaball objects grow uniformly. A world
// object's node list and bone tree follow (the tree not while left Shift
// is held).
void ScaleSelectedWO(QOR& scene, const EditModifiers& keys, float dx, float dy, float dz);
// The multi-object increment tool, called once per selected object: the
// light, the tree (tree mode), or the current object, whose position moves
// away from centre by the factors; with Return held only the position
// changes. World objects with a bone tree are skipped.
void ScaleSelectedWOmulti(QOR& scene, const EditModifiers& keys, float dx, float dy, float dz, CVector centre);
// The same with one set of extents for the whole selection; metaball
// objects scale per axis.
void ScaleSelectedWOmultiXYZ(QOR& scene, const EditModifiers& keys, float dx, float dy, float dz, float ex,
                             float ey, float ez, CVector centre);
// Plain factors on the selection or the current object. A negative count
// of factors that is odd turns the faces over so that they stay outward; a
// world object with a bone tree scales with it.
void ScaleSelectedWOraw(QOR& scene, const EditModifiers& keys, float sx, float sy, float sz);
// Plain factors on the current object: the tagged vertices about their
// mean in vertex mode, else the object with its level-of-detail copy and
// node list (keys too, not while left Shift is held).
void ScaleSelectedWOa(QOR& scene, const EditModifiers& keys, float sx, float sy, float sz);
// As ScaleSelectedWOa, mirroring the rotation with the scaled axes (and the
// position, with moveToo); the faces turn over once for an odd count of
// negative factors.
void ScaleSelectedWOaC(QOR& scene, const EditModifiers& keys, int moveToo, float sx, float sy, float sz);
// Increments along the current object's own principal axes, applied only
// when the middle axis is more than 1.2 times each of the others.
void ScaleSelectedWOJacobi(QOR& scene, float da, float db, float dc);
// Scales the mesh by s and its skeleton too (unless left Shift is held);
// an odd count of negative factors turns the faces over.
void ApplyScalingTree(CObject3D* object, CTree* tree, CVector s, const EditModifiers& keys);
// Scales only the skeleton (unless left Shift is held); the normals are
// recomputed and the object marked either way.
void ApplyScalingOnlyTree(CObject3D* object, CTree* tree, CVector s, const EditModifiers& keys);

// ---- command-line transforms ----
// Vegetation mode: the entry's position moves; light mode: the light's;
// tree mode: the tree's position; otherwise the current object's, which is
// marked modified. A negative SelectedObject changes nothing.
void script_MoveSelectedWO(QOR* scene, float dx, float dy, float dz);
// Vertex mode: the tagged vertices of the current object turn about their
// mean; tree mode: the tree's rotation grows; otherwise the object's
// rotation grows by the angles (degrees). The object is marked modified.
void script_RotSelectedWO(QOR* scene, int ax, int ay, int az);
// Turns the selected objects of the active table as one group about the
// middle of their box (degrees), baking the turn into their vertices: each
// ends with rotation (0, 0, 0).
void script_RotSelectedWOm(QOR* scene, float ax, float ay, float az);
// Increments: the light's strength, the tree's pivots (tree mode), or the
// current object alone (no node list, tree or level-of-detail copy).
void script_ScaleSelectedWO(QOR* scene, float dx, float dy, float dz);
// The multi-object increment step with the selection's extents; moveOnly
// leaves the vertices as they are. Metaball objects grow uniformly and keep
// their position.
void script_ScaleSelectedWOmulti(QOR* scene, float dx, float dy, float dz, float ex, float ey, float ez,
                                 CVector centre, int moveOnly);
// Factors on the current object (world objects with a bone tree skipped),
// then on a world object's node list (pivots and the first 256 keys)
// outside vertex mode.
void script_ScaleSelectedWOa(QOR* scene, float sx, float sy, float sz);
// Factors on the selection or the current object (the mirror of FLIP):
// normals and winding as they are, except that a mirror (an odd count of
// negative factors) turns the faces over and recomputes the normals, so
// the object is not drawn inside out.
void script_ScaleSelectedWOraw(QOR* scene, float sx, float sy, float sz);
// InvSelectedWO on the given scene.
void InvSelectedWOaa(QOR* scene);
// Moves the tagged vertices by a quarter of d, and the same vertices of
// every morph key in the key's own normal frame. The object is not marked.
void script_MoveVertices(CObject3D* o, CVector d);
// Scales the tagged vertices along a unit axis about their mean by
// (increment + R) / R, R the object's radius; the morph keys follow (only
// the key shown while left Shift is held). Normals are recomputed and the
// object marked, also with no tagged vertex.
void script_ScaleVertices(CObject3D* o, CVector axis, float increment, const EditModifiers& keys);
// The principal axes of the tagged vertices (eigenvectors of their
// population covariance) into AxisX, AxisY, AxisZ; no tagged vertex leaves
// them as they were.
void CalculateAxisVertexCloud(CObject3D* o);
// Rebuilds texture slot `slot` of the scene from its stored picture with an
// opacity (percent, 0 to 100, for pictures without alpha) and its coloured
// twin at slot + 512 (mode 0 to 3: fourth, third, second power or tint
// r, g, b; other modes the colours as they are). A slot outside the table
// or without a stored picture changes nothing.
void GetTextureScene(QOR* scene, int slot, int percent, int mode, int r, int g, int b);

// The tagged vertices of o, model positions times m (row vectors, w = 1).
// False, with nothing changed, when no vertex is tagged.
bool TransformTaggedVertices(CObject3D* o, const CMatrix& m);
// The mean model position of the tagged vertices; false when none is.
bool TaggedCentre(const CObject3D* o, CVector& centre);
