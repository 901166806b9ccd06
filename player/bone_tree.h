#pragma once
// World objects that carry a bone tree: the pose of the mesh by its bones,
// its preview drawing (skinned by a matrix palette on the graphics
// processor for trees of at most 192 bones, from the processor's pose for
// larger ones) and the display of the selected object's bones.
#include <cstdint>

#include "editor/bone_overlays.h"
#include "editor/outline.h"
#include "foundation/maths.h"
#include "scene/tree_pose.h"

struct CMatrix;
class CNode;
class CObject3D;
class CTree;
class CVertexBuffer;
class QOR;

// 1: the frame draws the wireframe of every world object (show_details).
extern int32_t SHOW_DETAILS;

// The skinning effect text: position and normal blended over the four
// bone slots of the PALETTE (192 matrices, the tree's bone matrices with
// the object's placement), diffuse = clamp(Light . N, 0.2, 1) x Color.
extern const char* const script_tree;
// Its holder, made on the first tree drawing; null before.
extern CVertexBuffer* shader_tree;

// Draws world object i of Scene (the caller loaded its placement as world
// matrix) posed by its tree while the scene is shown unlit, and the bones
// of the selected object while the scene does not run.
void do_aff_objtree(int i);
// Draws clone `clone` of Scene, whose source is a world object with a
// tree posed at the clone's keys by the caller; `position` is not used.
void do_aff_objtree2(int clone, CVector position);
// Circles at the joints of node's subtree and screen lines for its bones;
// scale s sizes the circles. Each node once per walk from the root; the
// result is 0.
float DrawNode(CTree* tree, CNode* node, float s);
// The wireframe of every world object's drawing mesh.
void show_details();

// The node ids of a tree that the drawing can walk from its root (ids
// within the visited flags and the matrices, at most 128 children per
// node), 0 for one it cannot: the count its bone matrices cover.
int DrawableTreeEntries(CTree* t);
// The tree buffer of world object i of s for a tree of n ids (palette
// skinning up to 192, the processor's pose above), made when missing or
// made for the other kind.
CVertexBuffer* PreviewTreeBuffer(QOR& s, int i, int n);
// The processor's pose of o uploaded into its tree buffer vb with the
// colour shade(normal) (red, green, blue) for every vertex.
void UploadTreePose(CVertexBuffer* vb, const CObject3D* o, CVector (*shade)(const CVector& normal, const void* context),
                    const void* context);
