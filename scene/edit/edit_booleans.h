#pragma once
// The solid booleans of the editing commands, the fracture of objects into
// pieces by recursive plane cuts, the open 3 x 3 column cut, the removal of
// duplicate faces, and the move of an added object stopped by the scene
// around it.
//
// A boolean combines the current world object (A, SelectedObject) with the
// previous one (B, PreviousSelectedObject). Each operation has two
// independent halves, the part of one operand on one side of the other;
// both run as jobs of the pool on private copies of A and B, each with its
// own BSP work volume, and the calling thread waits for both before it
// changes the world table. Nothing of a call outlives it.
#include <cstdint>

#include "foundation/matrix.h"

class QOR;
class CObject3D;
class CBSPVolumic;

// What a boolean call did.
enum class BooleanResult {
  Made,       // the world table took the parts the halves kept
  NotRun,     // nothing asked of it (see each call): nothing changed
  OutOfRoom,  // a half's cut needed more room than its work volume holds:
              // the table and both operands are as they were
};

// A and B each replaced by its part outside the other (union) or inside it
// (difference); an operand whose part is empty leaves the table. Nothing
// happens under multiple selection, on the added table, or when A or B is
// not a world object or A equals B.
BooleanResult BooleanAdd(QOR* scene);
BooleanResult BooleanSub(QOR* scene);
// A replaced by its part on one side of B, the other part appended as a
// new world object with A's name and group; B stays.
BooleanResult WazaBool(QOR* scene);
// Most corners, and most faces, the cut of one half of a boolean may make
// (1,500,000): past it the half runs out of room and the boolean is not
// made (OutOfRoom). A cube cut by a sphere of 24 segments would make
// millions of slivers (each plane of a long chain cuts again every piece
// the planes before it left); a test may lower it.
extern int64_t BooleanMostMaps;
// The solid boolean each half of those three runs, on the half's own work
// volume (CBSPVolumic::Boolean); a test may replace it, for instance to
// lower the volume's map limit.
extern CObject3D* (*EditHalfBoolean)(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation,
                                     float side, bool exact);

// The clean-up of a boolean's result: work words cleared, welded, rebuilt,
// rid of degenerate faces and welded by tag group. A new object; R stays
// with the caller. Null when nothing is left.
CObject3D* PostBool(CObject3D* R);
// World object a cut by the selected faces of world object b: null when b
// has no selected face (or a number is not a world object), a plain copy
// of a when the selected faces cannot be copied.
CObject3D* BoolSelected(QOR* scene, int a, int b);
// True when the bounding spheres of world objects a and b are apart (or a
// number is not a world object).
bool DisjointObject(QOR* scene, int a, int b);
// A copy with three vertices of its own per face; O's attribute text moves
// to the copy.
CObject3D* Separate(CObject3D* o);
// Clears the vertices' mark and tag and the faces' tag and selection mark.
void CleanObj(CObject3D* o);

// ---- fracture ----
// Fracture settings, kept from line to line: the index of the last level
// that is cut (3), the sign of the cut direction (1), the world object to
// break in place of the one named (-1: none) and the object whose surface
// places the pieces in patch mode (-1: none).
extern int SimiliVoronoiIterations;
extern float SIGNSPLIT;
extern int SimiliVoronoiPatchBroke, SimiliVoronoiPatch;
// Most levels a fracture cuts: the node tree holds 12 levels.
constexpr int SIMILI_MAX_ITERATIONS = 10;
// Workers the fracture spreads its cuts over (the pool's size at the first
// fracture, at most 128; a test may set it).
extern int BrokenNBTH;
// The box of the last fractured object in its cutting frame.
extern CVector CPSmini, CPSmaxi, CPSmedi;

// What a fracture call did: the object replaced by its pieces, or left as
// it was and why.
enum class FractureResult {
  Broken,     // the object's slot took the last object, the pieces came last
  NoObject,   // the number (or SimiliVoronoiPatchBroke) is not a world object
  NoSolid,    // the object rebuilt has no face to cut
  NoPieces,   // every cut gave nothing: the object would vanish
  TableFull,  // the world table has no room for the pieces
  Stopped,    // the run was asked to end (EditStopRequested) during the cuts
  TooLarge,   // a level's pieces together passed the fracture's size bound
};
// World object n (or SimiliVoronoiPatchBroke when set) replaced by its
// pieces: cut in two, each half in two, for SimiliVoronoiIterations + 1
// levels (counts outside 0..10 are clamped; below 0 the object comes back
// whole). The pieces are appended with the object's name and status and
// the selection mark 2; the object's slot takes the last world object. With
// down set the first two levels cut 0.2 box heights below the centres.
// Anything but Broken leaves the world table as it was. A call consumes
// the patch settings: both are -1 after it, whatever it did.
FractureResult fnSimiliVoronoi(QOR* scene, int n);
FractureResult fnSimiliVoronoi(QOR* scene, int n, int down);
// The reason of a result other than Broken, for a log line ("" for Broken).
const char* FractureFailure(FractureResult r);
// AddedSimiliVoronoi, the one cut of an added object: edit_command.h.
// The frame in which an object is cut: a point is moved by -b, turned into
// the axes of the box fitted to its faces, and moved back by +b (b the box
// centre); identity when the centre lies at the origin.
CMatrix UnsetFrom(CObject3D* o);
// The clean-up of a piece held in the fracture's normalised space (mapped
// out with CPSmini .. CPSmedi, rebuilt, welded by tag and mapped in again).
CObject3D* PostBoolCPS(CObject3D* o);

// ---- direct cuts and duplicate faces ----
// O cut into a 3 x 3 grid of columns by four vertical planes through its
// box widened by a and b; each non-empty cell, scaled to the target width
// tw and depth td, dropped by e and appended to the primary scene's added
// objects. A box of zero width or depth gives no cut.
void Cutting3x3VerticalPlanes(CObject3D* o, float a, float b, float tw, float td, float e);
// The duplicate faces removed from the current object or the selected
// objects of the active table of the primary scene.
void EraseBuggyFaces();
void EraseBuggyFaces(QOR& scene);
