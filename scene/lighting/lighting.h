#pragma once
// Precomputed lighting: light trees, lightmaps, potentially visible sets,
// vegetation shadow maps and the light-projected lightmaps, as free
// functions over the scene record. The library links the scene core; the
// drawing library, the player and the script rows call it.
#include <cstdint>
#include <functional>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "scene/classQOR.h"

class CBSPLight;
class CObject3D;
class CVegetal;
class CVertexBuffer;
struct CTriangles;

namespace qor_lighting {

void ShadowMapsVegetalsReload(QOR& s);
// Marks the world objects seen from object through the link table, up
// to limit links away; depth 0 clears the marks first.
void Recurs_CheckVisibility(QOR& s, int previous, int object, int depth, int limit);
// 1 when world object wo lies where light's holder lights first: the
// holder itself, an object its visibility walk marks, or an object placed
// inside (0.1 widened) the box of a marked one; 1 for a negative light,
// 0 for a world object or light outside the tables.
int PrimaryLight(QOR& s, int wo, int light);
// The same walk for a viewpoint of the potentially visible set; each
// marked object's LinkDepth is the depth it was reached at.
void Recurs_CheckVisibilityPVS(QOR& s, int previous, int object, int depth, int limit);
// 1 when the sun lights the point (the sun's shadow tree, then the
// vegetation shadows), 0 in shadow; 1 without a sun tree.
int ExteriorLighted(QOR& s, CVector& point);
void InitLightmaps(QOR& s);
void InitLightmapsLoad(QOR& s);
void Recurs_MergeObjectsLight(QOR& s, int first, CVector position, float reach, int depth);
void Recurs_MergeObjectsLightAdded(QOR& s, int index, CVector position, float reach, int last);
void Recurs_MergeObjectsLightGen(QOR& s, int first, CVector position, float reach, int depth);
int Inclusion(QOR& s, CObject3D* a, CObject3D* b);
void Recurs_FindLights(QOR& s, int previous, int object, int depth, int start);
void TabLight(QOR& s, int object, int* out);
void CalculeBSPLight(QOR& s, int light, float rebuild, float reach);
inline void CalculeBSPLight(QOR& s, int light, float rebuild) { CalculeBSPLight(s, light, rebuild, 1.0f); }
inline void CalculeBSPLight(QOR& s, int light) { CalculeBSPLight(s, light, 1.0f, 1.0f); }
void CalculeBSPDayLight(QOR& s, int vegetation);
inline void CalculeBSPDayLight(QOR& s) { CalculeBSPDayLight(s, s.SunLight); }
void AddPortion(QOR& s, CList<CTriangles>* list, CVector light);
void AddPortionDirectionnal(QOR& s, CList<CTriangles>* list);
void CreateLightmapWorldObject(QOR& s, int n);
void BoxVegetal(QOR& s, CVegetal* v);
// The scene's random-shadow table (128 x 128 entries of 0 or 700), made
// on the first call and kept until the light trees are released. Main
// thread only.
const int32_t* RandomShadows(QOR& s);
void CreateLightmapWorldObject1(QOR& s, int n);
void CreateLightmapWorldObject2(QOR& s, int slot, int n);
// Uploads the computed maps in object order; ready, when given, is called
// with each object before its maps are read (the loader waits there for the
// object's job).
void UploadLightmapWorldObjects(QOR& s, const std::function<void(int)>& ready = nullptr);
// The loader's road: every eligible world object's lightmaps on the
// worker pool, then uploaded in order. One computation at a time runs.
void CalculateLightmapsThreaded(QOR& s);
// Light trees and lightmaps of a package that brings lit copies but no
// lightmaps, computed on the worker pool while it loads (load flags pick
// the lightmap size).
void CalculateLightingAtLoad(QOR& s, uint32_t flags);
void DuplicateBaseBSP(QOR& s);
void CleanGenerators(QOR& s);
// The light tree a lightmap of worker slot `slot` asks for light q (-666
// the sun): the slot's copy when DuplicateBaseBSP made one, else the
// scene's own; null for a light without a tree.
const CBSPLight* LightTreeFor(const QOR& s, int slot, int q);
// The colour of the mode-2 (emissive) texture of o that the segment from
// p toward the sun meets: the texel at the hit point, 0 when none.
void CalcLightingEmitance(QOR& s, CObject3D* o, CVector p, float* r, float* g, float* b);
void Init_CalculateLighting(QOR& s);
bool Do_CalculateLighting(QOR& s);
// Step `step` of the incremental computation; true when it was the last.
bool Step(QOR& s, int step);
// 1 when light (0 none, -666 the sun) lights position; 1 for a light
// outside the table or without a tree.
int getBSPLight(QOR& s, int light, CVector position);
int getBSPDayLight(QOR& s, CVector position);
// Deletes the light trees, the build accumulators, the random-shadow
// table and the pending maps; the slots are left null.
void ReleaseLightTrees(QOR& s);
// Potentially visible sets (lighting_pvs.cpp): PvsTable over the world
// objects, then the shadowing grid (ShadowGrid: bit 1 the sun, 2, 4 and
// 8 the cell's object's first three lights).
void CreatePVS(QOR& s, int depth, float reach);
inline void CreatePVS(QOR& s) { CreatePVS(s, 3, 100.0f); }
void CreateArrayForShadowing(QOR& s);
void FreeArrayForShadowing(QOR& s);
int WOBetween(QOR& s, int a, int b);
void ShadowMapsVegetalsInit(QOR& s);
void ShadowMapsVegetalsBuild(QOR& s);  // Init at the build's tolerances
void ShadowMapsVegetalsKill(QOR& s);
uint8_t* PrecalcShadowMapVegetal(QOR& s, int vegetal, int width, int height, const uint8_t* alpha, int alphaWidth,
                                 int alphaHeight);
bool IntersectQuad(QOR& s, CVector a, CVector b, CVector q0, CVector q1, CVector q2, CVector q3, CVector normal);
bool ShadowedByVegetals(QOR& s, int vegetal, CVector point, float size);
bool ShadowedByVegetalsGruge(QOR& s, int vegetal, CVector point, float size);
// Light-projected lightmap geometry (lighting_projected.cpp): WorldLitVB
// of every receiver the emitters (volume kind 55) light.
void LightMapsInit(QOR& s);
void LightMapsKill(QOR& s);
void DrawLightMaps(QOR& s);
// The shadow receivers of the trees, drawn lifted toward the sun
// (WorldTreeShadowVB), in table order or in reverse.
void DrawShadowMaps(QOR& s);
void DrawShadowMapsDec(QOR& s);
void SetDynamicShadowsForVegetals(QOR& s, bool (*context)(CVertexBuffer*, int, int, int));

}  // namespace qor_lighting
