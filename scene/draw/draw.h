#pragma once
// The whole-scene draw: free functions over the scene record and its frame
// state (QOR::Frame, scene/draw/draw_frame.h). The library links the scene
// core and the lighting library; the player and the script rows call it.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"

class CObject3D;
class CVertexBuffer;
struct refl;
struct wolight;

// Field of view (degrees) of the four shadow maps of a light, and the field
// of view and aspect used instead when they are folded into a polar map.
extern float ANGLE_FOURTY, PROBE_VALUE_FOV, PROBE_VALUE_ASPECT;
// Whether point lies in the shadow cone that apex throws along axis (the
// cone's radius grows by factor per axis length); axis is scaled to the
// point's projection on it.
bool Conic(CVector& apex, CVector& axis, CVector& point, float factor);

// Gives the scene's spot-map effects the spot's reach r as "Radius" =
// (1/r, -1/r, 0); a reach that is not positive is left unset (false).
bool UpdateShaderSpot(QOR* scene, float r);


namespace qor_draw {

// One view of the whole scene, as Draw and the technique procedures take it.
struct DrawRequest {
  CVector camera{0, 0, 0}, target{0, 0, 0};
  int width = 0, height = 0;  // the view in pixels
  // The mirror planes gathered and the reflections in them drawn; with
  // mirrorPass too, the mirrors' stencil pass of the plain world pass.
  bool mirrors = false;
  bool mirrorPass = false;
  // The shadow phase and the lit passes of the lights after the base pass;
  // without it the lights are swept unshadowed.
  bool shadowsAndLights = false;
  // The stencil-shadow variant (STENCILSHADOW_MANIA): from 2 on the point
  // lights cast the added objects' shadows; a value below 0 counts as 0.
  int shadowMania = 0;
};

// The view of the request: saves the render API's containers, resolves the
// forced technique and calls the procedure of ShadowMethod
// (QOR_TECHNIQUE_STENCIL DrawSTENCIL, QOR_TECHNIQUE_SHDMAP DrawSHDMAP,
// QOR_TECHNIQUE_DIRECT DrawDIRECTSHDMAP, QOR_TECHNIQUE_SOFT DrawSOFTSHDMAP).
void Draw(QOR& s, const DrawRequest& request);
void FreeDrawFrame(QOR& s);
void DrawSTENCIL(QOR& s, const DrawRequest& request);
void DrawSHDMAP(QOR& s, const DrawRequest& request);
void DrawDIRECTSHDMAP(QOR& s, const DrawRequest& request);
void DrawSOFTSHDMAP(QOR& s, const DrawRequest& request);
void CalcVisibleLights(QOR& s);
void SetupBaseEffects(QOR& s);
void Recurs_pPVS(QOR& s, int from, int index, int depth, int maxDepth);
int OcclusionM(QOR& s, CObject3D* object, int unused);
void LightSort(QOR& s, CObject3D* object, CVector position, int container, int* l0, int* l1, int* l2, QOR* scene);
int HasKeys(QOR& s, int n);
void SetMorph(QOR& s, int n);
void DrawAddedFlat(QOR& s, int n, bool last, QOR* scene);
void DrawAddedNormal(QOR& s, int n, QOR* scene);
void DrawAdded(QOR& s, int n, CVector position, CMatrix world, CMatrix reflection, int, int, int, int, QOR* primary);
void DrawAddedExt(QOR& s, int n, int lightCount, CVector position, CMatrix world, CMatrix reflection, int, int, int,
                  QOR* primary);
// Each clone's world matrix (scaled by Scale, rotated by Rot in degrees,
// moved to Coo, then placed by the scene's placement: a secondary scene's
// base), whether its draw mode lets it draw, and its tag when it asked for
// one or moved; run before the passes and again before a scene's clones.
void PlaceClones(QOR& s);
void ClonesDrawing(QOR& s, QOR* scene);
void ClonesDrawingSelfShadows(QOR& s, int light, bool selfShadows, QOR* primary);
int WorldObjectTreeDrawing(QOR& s, int light, int index, int container, CVector position, int volume, int, QOR* scene);
void DrawPointClouds(QOR& s, int index, int light, int lit);
// Stencil shadow volumes (draw_shadow_volumes.cpp).
bool OcclusionShadows(QOR& s, CVector& point, CMatrix& view);
void DrawObjShadowVolume(QOR& s, CVertexBuffer* edges, CObject3D* object, CVector position, CVector lightPosition,
                         float length);
void DrawObjMorphShadowVolume(QOR& s, CVertexBuffer* edges, CObject3D* object, CVector position, CVector lightPosition,
                              float length);
bool ClonesStencilBufferShadowing(QOR& s, int light, QOR* primary);
// Shadow maps (draw_shadow_maps.cpp): the daylight's one map, map k of
// the four of light `number`, and the stencil pass of the four; each
// answers whether a caster was drawn (the stencil pass 0).
int MainSingleShadowMapping(QOR& s, int table, CMatrix& view, wolight* light, int number, CVector& direction, int target);
int MainSingleShadowMappingFourty(QOR& s, int k, int table, CMatrix& view, wolight* light, int number, CVector& direction,
                                  int target);
int MainSingleShadowMappingStencil(QOR& s, int table, CMatrix& view, wolight* light, int number, CVector& direction,
                                   int target);
// "MULTI" = VECTOR_MULTI on the shadow-map effects; the light's pair of
// VECTOR_MULTI (the default or setVarsLights') and then MultiShaders;
// "FALLOFF" on the four-map receivers.
void MultiShaders(QOR& s);
void SetupVarsShadowMapping(QOR& s, int light);
void SetupShadersFalloff(QOR& s, CVector& falloff);
// Before a light's lit pass under the shadow-map techniques: with
// ShadowMapSizeVarName set, every script effect of the scene and of its
// registered secondary scenes gets under that name the size of the maps the
// light was drawn with, the single map's for the daylight (light -666),
// the fourfold maps' for any other light.
void SetupSecondarySceneSizeValue(QOR& s, int light);
void DrawSecondReality(QOR& s, refl* plane, CObject3D* mirror, CMatrix reflection, float width, float height);
// World object i (its bone tree or its buffer) in the base pass's ambient
// effect, with the winding turned round when drawn mirrored.
void DrawWorldObjectBase(QOR& s, int i, bool mirrored);
// The environment map seen from pos, looking towards camera, into the
// current target: the background the player keeps (EnvironmentBackground,
// when set), then the visible world and added objects in their base
// effects. Glass objects stay out, as in the other environment passes, and
// so do the added objects drawn with environment mapping, which read the
// surface being drawn; a map inside the map is therefore never drawn and
// depth changes nothing.
void DrawEnviro(QOR& s, CVector camera, CVector pos, int depth);
extern void (*EnvironmentBackground)();
void BackToDrawingSurface(QOR& s, int target);
// The sun sprite and its halo, laid additively where the source of a light
// travelling along `direction` projects (the scene's sun for DrawDayLight);
// nothing when it stands behind the eye.
void DrawLightVector(QOR& s, const CVector& direction);
void DrawDayLight(QOR& s);
// The lights the added objects carry (their attribute texts' LIGHT,
// SPOTLIGHT and SPOTMAP lines), each added at once over the frame where
// its object stands, with the shadow volumes when `shadows` and the
// light casts them; then those of the registered secondary scenes whose
// slot has its lights on (or forced), where the frame placed them
// (scene/draw/draw_dynamic_lights.cpp).
void DrawDynamicLighting(QOR& s, bool shadows);
// One render-API light's share added over what the frame drew
// (scene/draw/draw_dynamic_lights.cpp): a point light, a spot light along
// direction, a spot projecting texture `texture` along direction, onto
// the visible world and added objects in its reach; shadows non-zero
// keeps the light off the pixels inside the shadow volumes of the added
// objects in its reach. A light number outside the table or never
// defined, a directional light, a zero direction or a missing texture
// draws nothing and answers false.
bool DrawDynamicLight(QOR& s, int light, int shadows);
bool DrawSpotLight(QOR& s, int light, CVector direction, int shadows);
bool DrawSpotLightMap(QOR& s, int light, CVector direction, int shadows, int texture);
// A light drawn once over the scene as it stands (a script's extra light
// and a secondary scene's): render light n, the first free one, is
// defined for the call only (the light count is not raised, the record
// keeps what was written), the base effects are made ready and the light
// is drawn by its kind as above. A range that is not positive (NaN
// included) or no free light draws nothing and answers false.
enum class OneLightKind { Point, Spot, SpotMap };
struct OneLight {
  OneLightKind kind = OneLightKind::Point;
  CVector position{0, 0, 0}, colour{0, 0, 0}, axis{0, 0, 0};
  float attenuation = 0.0f;
  float range = 12.0f;  // what the rows without a range give
  int texture = -1;     // the spot map's projected texture
  int shadows = 0;
};
bool DrawOneLight(QOR& s, const OneLight& light);
void DrawFlatAtEnd(QOR& s);
inline void DrawKeyMorph(QOR&) {}
// Sets up the exterior reflection of the frame: the plane (the script's
// mirror while one is set with inverted culling, else that of the first
// visible outdoor world object with planes, whose number goes to
// ReflectionObject: the plane a script set, or the object's first), the
// mirror matrix as the render API's reflection and, in the reflection
// modes 1 and 2, the reflection target cleared and selected. True when the
// eye is on the plane's front side and the mirror's region lies ahead;
// false (nothing set up) otherwise, with exterior reflections off or the
// reflection mode negative.
bool IsExteriorReflection(QOR& s);
// Ends it: identity reflection, the drawing surface back (or, drawn in
// place, the depths cleared for the main view).
void CloseGrugeReflection(QOR& s);
void SetFrame(QOR& s);
// Sorts entries first..last by key, largest first (a NaN key counts as 0).
void QuickSort(QOR::sort_value* entries, int first, int last);

}  // namespace qor_draw
