#pragma once
// Reference geometry drawn over or under the scene: the ground grid with
// its axis markers, the key-frame paths, the arrow, the morph-key previews
// and the two circle buffers; and the editing overlays of the frame: the
// light sprites with their range circles and the move gizmo.
#include <cstdint>

#include "editor/region_overlays.h"
#include "foundation/maths.h"
#include "scene/anim_paths.h"

class CObject3D;
class CVertexBuffer;
struct CFace;

extern int32_t TOGGLE_GRID;                    // 1: the grid and the paths are drawn
extern int32_t processing_world_illumination;  // 1 while a scene loads
extern int32_t INITCERCLE;
extern float PATH_TIME_DT;
extern CVertexBuffer triflatvb, Cercle1;

// Triangles triflatvb holds at most.
constexpr int TRIFLAT_CAPACITY = 1024;

// The grid at the height of the highest world object (0 while a scene
// loads or without world objects): a 256 x 256 square with a line every 4
// units and a black one every 16, the axes in blue (z) and red (x) with
// 15 markers each. Nothing while the scene runs with SHOWGRID off.
void DrawGrid();
// The grid's height for the primary scene.
float GridHeight();
// The arrow mesh at a, pointing to b (nothing when they are 0.01 or less
// apart), lit by two white lights.
void DrawArrow(const CVector& a, const CVector& b, float size, int texture);
void DrawArrow2(const CVector& a, const CVector& b, float size, int texture);
void DrawArrow2aa(const CVector& a, const CVector& b, float size, int texture);
// The key-frame paths of the camera, its target and the selected objects.
void DrawPaths();
// The texture of camera key i's arrow by the selection tags.
int PathCameraTexture(int i);
// Morph-key previews of world object nwo / added object n between two of
// their keys at t, drawn from their preview buffers.
void DrawKeyMorphObject(int nwo, const CVector& position, int key1, int key2, float t);
void DrawKeyMorphObjectAdded(int n, const CVector& position, int key1, int key2, float t);
// The fading disc and the soft ring.
void GenereCercles();
// One flat triangle appended to triflatvb (nothing once it is full).
void Tri_Flat(const CVector& a, const CVector& b, const CVector& e, float r, float g, float bl);
// Three short lines through p along the axes.
void DrawPoint(const CVector& p, float r, float g, float b);
// The box of a lies strictly inside the box of b grown by 0.1 (false for a == b).
bool Inclusion(const CObject3D* a, const CObject3D* b);

// The segment a-b against a face (transformed positions and normal): true
// when it crosses the face's plane inside its edges, taken in order for
// side > 0 and reversed otherwise; the hit goes into obj's hit fields.
bool IntersectFaceSigned(CObject3D* obj, float side, const CVector& a, const CVector& b, const CFace* face);

// The light sprites of the frame and, while editing an unlit scene, their
// range circles. `normalView` false (the glow view) draws none.
void DrawLightSprites(bool normalView);
// The light sprites and circles with a sprite of half-size `size` / depth.
void DrawLightMarkers(float size);
// The segment count of a light's range circle of radius R on a surface of
// width w: 0 when none is drawn.
int LightCircleSegments(float R, float w);
// The move gizmo of the selected object (or vegetation item, while
// vegetation is edited) and its selection box of corner ticks.
void DrawMoveGizmo(bool normalView);
// The wireframe of the metaball set that world objects of kinds 666 (balls)
// and 667 (subtracting balls) and their links describe, rebuilt when
// CALC_METABALLS asks.
void DrawMetaballPreview();
// True for an added object's name that gets no selection box: "BOT" or
// "CAMERA", alone or followed by a space, or exactly "TAG".
bool GizmoWithoutCube(const char* name);
