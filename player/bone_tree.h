#pragma once
// World objects that carry a bone tree: the pose of the mesh by its bones,
// its preview drawing (skinned by a matrix palette on the graphics
// processor for trees of at most 192 bones, from the processor's pose for
// larger ones) and the display of the selected object's bones.
#include <cstdint>

#include "foundation/maths.h"

struct CMatrix;
class CNode;
class CObject3D;
class CTree;
class CVertexBuffer;
class QOR;

// Node ids drawn as the selected and the previously selected joint (-1:
// none; set by the editing tools).
extern int32_t SELECTED_PIVOT, PREV_SELECTED_PIVOT;
// Bones are drawn only while this is non-zero.
extern int32_t TOGGLE_SHOWBONESANDJOINTS;
// 1: the frame draws the wireframe of every world object (show_details).
extern int32_t SHOW_DETAILS;

// The skinning effect text: position and normal blended over the four
// bone slots of the PALETTE (192 matrices, the tree's bone matrices with
// the object's placement), diffuse = clamp(Light . N, 0.2, 1) x Color.
extern const char* const script_tree;
// Its holder, made on the first tree drawing; null before.
extern CVertexBuffer* shader_tree;

// Poses world object i of Scene by its tree: every vertex blends its first
// two bones (the first weighted by its diffuse red, the second by the
// rest; bone numbers past the tree's ids follow bone 0), the normals the
// same way and normalised, and the faces' normals follow. The tree's
// matrices then include the object's placement. Nothing for an index
// without an object or a tree.
void AltDOFrame(int i);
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

// The world object under the pointer (-1: none; reset every fourth frame)
// and the table the picking tools found it in (0 world, 1 added).
extern int32_t TMPSELWO, STATE_TOGGLE_ADDED;
// The hover outline is drawn only while the object's screen radius is
// below RENDERX / KRCT (2).
extern int32_t KRCT;
// Phase of the outline's dashes, in dash units within (0, 2]: grows by
// 0.05 x the frame time each frame.
extern float KT;
// The older bone display: each node once per walk from the root, red
// circles for the selected and the previously selected joint, a yellow
// one for the others, grey screen lines to the children in front of the
// camera.
void DrawNodeOld(CTree* tree, CNode* node, float s);
// The dashed orange outline of an object from its transformed positions
// (Calc): its triangles in front of the camera rasterised into screen
// bands, the bands' left and right ends joined and the top and bottom
// closed. Nothing for an object too close or too big on the screen.
void DrawCircleTree(CObject3D* object, int unused);
// A dashed 2D line (dashes and gaps of 0.0015625 x the surface width,
// moved along by KT); nothing when both ends lie beyond one edge of the
// render area.
void PLine(float x1, float y1, float x2, float y2, float r, float g, float b);

// The node ids of a tree that the drawing can walk from its root (ids
// within the visited flags and the matrices, at most 128 children per
// node), 0 for one it cannot: the count its bone matrices cover.
int DrawableTreeEntries(CTree* t);
// o posed by t with its bone matrices computed from m (the first n ids):
// Calc and NormCalc hold the two-bone blend, the faces' normals follow.
void PoseTreeMesh(CObject3D* o, CTree* t, const CMatrix& m, int n);
// The tree buffer of world object i of s for a tree of n ids (palette
// skinning up to 192, the processor's pose above), made when missing or
// made for the other kind.
CVertexBuffer* PreviewTreeBuffer(QOR& s, int i, int n);
// The processor's pose of o uploaded into its tree buffer vb with the
// colour shade(normal) (red, green, blue) for every vertex.
void UploadTreePose(CVertexBuffer* vb, const CObject3D* o, CVector (*shade)(const CVector& normal, const void* context),
                    const void* context);
