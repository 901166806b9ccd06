#pragma once
// Off-screen captures of the scene for the rendering built-ins: the static
// environment probe (six views laid out as a cube cross, made a
// latitude-longitude map), the reflection capture, and the snapshot of one
// object alone. Every capture renders into secondary surface SECONDARY6
// (50043), reads it back and puts the camera, target, roll, view matrix,
// render target and focal value back as they were.
//
// Surface numbers and texture slots come from scripts: a capture refuses
// (-1) a slot that holds no texture and, for the static probe, one that is
// not square, instead of writing past its pixels.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "formats/image.h"

class CObject3D;
class CVertexBuffer;
struct Fonction;

constexpr int CAPTURE_SURFACE = 50043;  // SECONDARY6
constexpr int PROBE_MAP_SIZE = 2048;

// The view of one face of the cube cross: face 0 +z, 1 -z, 2 +x, 3 -x,
// 4 +y, 5 -y (any other number is face 0). The view matrix looks from pos
// along the face's direction with no roll; column, row and the flips place
// the face in the cross; eye is pos and target pos + the direction.
void ProbeParams(const CVector& pos, CMatrix* view, int face, int* column, int* row, int* flipX, int* flipY,
                 CVector* eye, CVector* target);
// The face of an orientation text: a sign and an axis letter in either case
// ("-x" face 3); any other text face 0.
int ProbeFaceOf(const char* orientation);

// The S x S face pixels (RGBA) copied into the cell (column, row) of the
// probe image, flipped as asked, alpha 255; frees pixels.
void setDataToProbe(unsigned char* pixels, int column, int row, int flipX, int flipY);

// The static probe at pos: nt < 0 makes a new texture of the primary scene
// from the 2048 x 2048 map (its slot is the result, -1 when no slot is
// free); nt >= 0 writes the map over the current scene's slot nt at that
// slot's size (nt, or -1 for a missing or non-square slot). With save the
// map and the cube cross are written as probe_polaris.png and
// probe_crux.png in the data folder. fn, when given, draws instead of the
// scene.
int CreateNewTextureProbe(int nt, const CVector& pos, Fonction* fn, int save);
int CreateNewTextureProbe(int nt, const CVector& pos, Fonction* fn);
// One view from pos along dir: a new texture of the primary scene at the
// surface's size (nt < 0), or resampled over the current scene's slot nt.
int CreateNewTextureReflection(int nt, const CVector& pos, const CVector& dir, Fonction* fn, int save);

// The real-time cube probe: the six views from pos rendered into surface
// surf, each warped at once into its part of a latitude-longitude map over
// the whole of surface surfto. -1, nothing drawn, unless both name
// distinct secondary surfaces; else 0.
int DrawSecondaryProbe(int surfto, int surf, const CVector& pos, Fonction* fn);
// The warp mesh of real-time face 0..5 (a new buffer) and its drawing with
// the texture bound last, over a w x h surface.
CVertexBuffer* ProbeFace(int face);
void InitRealtimeProbe();
void DrawRealtimeProbeFace(int face, int w, int h, int flipX, int flipY);

// The real-time tetrahedral probe: four views from pos into surf, each
// warped into the part of the polar tetrahedron's latitude-longitude map
// (x the longitude from +x towards +z, y the latitude, 1 up) that its face
// covers, over the whole of surfto. The views' focal value is
// TETRA_PROBE_FOCAL x the height of surf (a 140 degree field). -1 as the
// cube probe.
constexpr float TETRA_PROBE_FOCAL = 0.18f;
int DrawSecondaryProbe4(int surfto, int surf, const CVector& pos, Fonction* fn);
// The warp mesh of tetrahedral view 0..3 (a new buffer) and its drawing.
CVertexBuffer* ProbeFace4(int view);
void DrawRealtimeProbeFace4(int view, int w, int h, int flipX, int flipY);

// The picture of one object alone into `out` (SECONDARY6's size, pixels
// newly allocated, owned by the caller): seen from eye towards target, or
// with fit from a camera on the eye's side that frames the object's box.
void CreateNewTextureFromObjectSingle(CObject3D* object, IMAGE_DATAS* out, const CVector& eye,
                                      const CVector& target, int lighting, int fit);
// The object drawn with the snapshot effects into the current surface,
// lit by the primary scene's sun (lighting > 0, or < 0 for objects whose
// shading flags ask for it) at k times the sun's direction, never below 0.3.
void DrawSingleObject(CObject3D* object, int lighting, float k);
// A snapshot of the primary scene's selection (added objects with
// TOGGLE_ADDED, else world objects; every selected one with
// TOGGLE_SELECTION, else SelectedObject) in a new texture of the primary
// scene, saved as "shot(x_y_z).png" in the data folder when save is set;
// the slot, or -1 without an object, a picture or a free slot.
int CreateNewTextureFromObject(const CVector& eye, const CVector& target, int lighting, int save, int fit);
// A new texture of the primary scene from RGBA pixels; its slot or -1.
int NewPrimaryTexture(const unsigned char* rgba, int w, int h);
// The camera of a fitted snapshot: on the eye's side of target, at the
// distance that frames the box [min, max] for the given focal value.
CVector SnapshotFitEye(const CVector& min, const CVector& max, const CVector& eye, const CVector& target,
                       float focal, float fullHeight);
// The box of an object's transformed vertices and its position.
void BoxCalcC(CObject3D* object, CVector& min, CVector& max);

// Binds the capture built-ins (renderDrawScene, the probes, the
// reflection captures, renderAddedToTexture) to their registry rows.
int CaptureBuiltinsInstall();
