#pragma once
// Picking under the mouse: what the user points at in the main scene.
//
// Every picker shares one set of rules (pick_ray.cpp): the line of sight
// through the mouse pixel, the pick segment from the eye to 1000 view
// depths along it, the distance of an object to that line, the facing sign
// of the candidate faces, the segment-triangle test and the hit list. The
// pickers themselves are the object picks (pick_objects.cpp), the face
// picks (pick_faces.cpp) and the vegetation pick (pick_vegetation.cpp).
// All of it runs on the main thread, once per user action; the picks place
// the scene's meshes in place (their `Calc` positions).
//
// Field names: an object's property code is `Status`, its group `Group`,
// its environment flag `Env`, the added object whose mesh it shows
// `Impostor`, its virtual-object row `Referent`; the draw flags are the
// scene's WorldDrawTag / AddedDrawTag and the reference radii
// WorldRadiusCalc / AddedRadiusCalc.
#include <cstdint>

#include "foundation/list.h"
#include "foundation/maths.h"

class CObject3D;
struct CFace;
class CVegetal;
class QOR;

// ---- pick state -------------------------------------------------------

struct PickSegment {
  CVector Hit;  // world hit point
  CVector Eye;  // Camera when the hit was recorded
};

extern int32_t FACE;        // face hit by the last pick, -1 none
extern CVector Pointer;     // the 3D cursor
extern CList<PickSegment> list_seg;  // hits of the last pick, in the order found
extern CVector Intersection;         // last hit of IntersectFace2 (model space)

// ---- shared rules ------------------------------------------------------

// The pick segment A = Camera to B = Camera + 1000 D, D the line of sight
// through the mouse pixel reaching view depth 1 (not normalised).
struct PickLine {
  CVector A, B, D;
};
constexpr float PICK_SEGMENT_DEPTH = 1000.0f;
constexpr float PICK_BEST_START = 50000.0f;
constexpr float PICK_OBJECT_BEST_START = 100000.0f;

// The line of sight through the editor's mouse pixel, from the render API's
// current matrices and Camera.
PickLine PickLineOfSight();
// The same for a given pixel of a render area w x h.
PickLine PickLineAt(float x, float y, int w, int h);
// Distance of O to the infinite line through A along D (A itself when D is 0).
float PickLineDistance(const PickLine& line, const CVector& O);
// A face is a candidate when sign x (NormCalc . D) < 0; edge-on never.
inline bool PickCandidate(const CVector& normCalc, const CVector& D, float sign) {
  return sign * (normCalc.x * D.x + normCalc.y * D.y + normCalc.z * D.z) < 0;
}
// Starting a pick: FACE = -1, and the hit list emptied when asked.
void StartPick(bool clearHits);
// Appends {hit, Camera} to list_seg.
void RecordHit(const CVector& hit);
// True when the world face is crossed by the segment; the point goes to
// `hit` (and to the scene's HitPoint).
bool PickFace(QOR& scene, const PickLine& line, const CFace& face, CVector& hit);
// The segment-triangle test on the face's model positions (`Stok`, `Norm`);
// requires t > 0; a hit is stored in Intersection.
bool IntersectFace2(CVector A, CVector B, CFace* face);
// Places obj by its Rot and Coo (no scale, normals untouched) and tells
// whether a face whose tag differs from skipTag is crossed (the point is in
// the scene's HitPoint).
bool IntersectObjet(QOR& scene, CVector A, CVector B, CObject3D* obj, int skipTag);
// Bone matrices of every world object that has a tree, for its Rot and Coo.
void Precalcs(QOR& scene);

// ---- line-sphere rejection ---------------------------------------------

// Whether the whole line through a and b meets the sphere (discriminant of
// |a + t (b - a) - q|^2 = r^2 not negative; tangent counts).
bool LineMeetsSphere(const CVector& a, const CVector& b, const CVector& q, float r);
// An ordinary object against the sphere of its Coo and reference radius
// (the scene's WorldRadiusCalc / AddedRadiusCalc entry of it); a virtual
// object (Referent >= 0) through ObjTestVO.
bool ObjTest(CVector& a, CVector& b, CObject3D* object, float radiusRef);
// A virtual object: false when its row names no scene or the scene is not
// loaded; else its Coo against the Radius of the represented object (made
// with CalculateRadius and stored when negative).
bool ObjTestVO(CVector& a, CVector& b, CObject3D* object);
// The object a virtual object (an added object whose Referent names a row)
// stands for, when the row's scene slot is loaded; null otherwise. The
// referent's table (1 added) and the row's scale go to the pointers given.
CObject3D* PickReferent(const CObject3D* object, int* referentAdded, float* scale);
// As ObjTest with half the reference radius and no virtual case.
bool ObjTest2(CVector& a, CVector& b, CObject3D* object, float radiusRef);

// ---- object picks ------------------------------------------------------

extern int32_t FILTER_VOID, FILTER_FULL;  // visibility filters of world objects (1 at start)
extern int32_t TOGGLE_POZGREEN, TOGGLE_POZADDED, ADD_PET_ON_FACE, ADD_REP_SEGMENT;
// Leaves the segment-adding mode when the positioning mode is off.
void AddSegment();
extern int32_t TEXTURE_FACE_POINTER, TEXTURE_FACE_POINTER2, FACE_NT, FACE_NT2;
extern CVector PointerDecalage, PointerDecalageWorld;
extern uint8_t PointerDecalageWorldActive;
extern int32_t TOGGLE_TEMPNOADDED;
extern int32_t ADDED;  // table of the last placing pick: 0 world, 1 added

// The nearest world or added object under the mouse; switchTable non-zero
// writes the table of the result to TOGGLE_ADDED. -1 when nothing is hit.
int GetObjectMouseCloser(QOR& scene, int switchTable);
int GetObjectMouseCloser(QOR& scene);
// The lighter walks: first face crossed per object; see pick_objects.cpp.
int QuickGetObjectMouseCloser(QOR& scene);
int GetObjectMouseCloserPOZ(QOR& scene);
int GetObjectMouseCloserPOZNOADD(QOR& scene);
int TempGetObjectMouseCloser(QOR& scene);
// Whether object group g passes the scene's current layer mask (groups
// outside 0..3 always pass).
bool PickGroupVisible(QOR& scene, int group);

// ---- face picks ----------------------------------------------------------

int GetFaceObjectMouse(QOR& scene);
int GetFaceObjectMouse(QOR& scene, int nt);
int GetFaceObjectMouseAddedOrWorld(QOR& scene);
int GetFaceObjectMouseObject(QOR& scene, int index, CObject3D* obj, float sign);
int GetFaceObjectMouseObj(QOR& scene, CObject3D* obj, float sign);
int GetObjectMouseCloserLight(QOR& scene);
int GetObjectAddedMouseCloserLight(QOR& scene);
int GetObjectMouseCloserTag(QOR& scene);
int GetObjectMouseCloserTagFace(QOR& scene);

extern float distance_light_sol;
// Alpha of the texel the face's texture shows at the world point; 255 for
// a face without a usable texture slot or a point whose weights cannot be
// found.
uint8_t AlphaTextureSelectionFace(QOR& scene, CObject3D* obj, int face, CVector& point);
// From face `face`, across neighbours (edge 0-1, then 1-2, then 2-0, depth
// first) to the first face with NormCalc.y < -0.2; distance_light_sol gets
// Pointer's distance to its plane. 1 found, 0 not; visited faces keep tag 1.
int RecursPositionLight(CObject3D* obj, int face);

// ---- vegetation ------------------------------------------------------------

// A box mesh (caller owns it) around the tree's level meshes and its foot.
CObject3D* CubeVegetal(CVegetal* tree);
// Index in the scene's vegetation table of the nearest tree box hit, -1 none.
int GetVegetalMouseCloser(QOR& scene);
