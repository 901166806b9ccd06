#pragma once
// Cutting a closed mesh in two along a plane through its own origin, and
// the clean-up a boolean's result gets before it is used as an object: the
// weld-and-merge rebuild followed by a weld that keeps apart the vertices
// of faces in different tag groups (so that a cut's cap keeps its own
// vertices and normals beside the sides it closes).
#include <atomic>
#include <cstdint>

class CObject3D;
struct CVector;

// Welds the vertices of S into a new mesh, only within a tag group: each
// vertex takes the tag of the last face using it, and joins the first
// earlier vertex of the same tag, in the same cell of a 512^3 grid over the
// mesh's sphere, closer than d whose mapping lies closer than uvd (both
// strict). A vertex that meets a closer vertex of another tag takes its
// position and stays apart. Faces whose corners merge are dropped. S keeps
// its faces; its vertex tags are overwritten and its attribute text moves
// to the result. Null when S is unsound or no face is left.
CObject3D* ConvertLinearTag(CObject3D* S, float d, float uvd);

// A mesh just made by a boolean, rebuilt (Optimize) with every face tagged
// by its lightmap number, then welded by tag at 1e-5 (mapping 1e-3). A new
// mesh; S stays with the caller. Null when nothing is left.
CObject3D* PostBoolCP(CObject3D* S);

// What a plane cut did.
enum class PlaneCut {
  Cut,     // *p1 and *p2 the two sides (either null when a side is empty)
  Misses,  // the plane misses S: *p1 a copy of S, *p2 null
  Unsound,  // no cut: S has no sound faces or the normal is zero; both null
  NoCap,    // no cut: the cap can be made neither from S's cross-section
            // nor by the boolean, which ran out of room; both null
  TooLarge,  // no cut: S has too many faces, or the sides' boolean ran out
             // of room; both null
  Stopped,   // no cut: the work was asked to end while it ran
             // (qor::WorkStopRequested); both null
};

// The corners the cuts' T-junction repair has measured against an edge,
// over every cut of the process: its work, for tests and benchmarks.
extern std::atomic<uint64_t> PlaneCutPointTests;

// Why a cut was not made, for a log line ("" for Cut and Misses).
const char* PlaneCutFailure(PlaneCut r);

// Cuts S by the plane through its origin of normal (nx, ny, nz). Its steps
// and their long loops read qor::WorkStopRequested: a cut asked to end
// gives up whole (Stopped), within a few milliseconds of its own work. Each piece
// is one side closed by the cut surface (the cap faces carry a lightmap
// number above the sides'), welded, moved so that its centre is its origin
// and placed (position) where that centre was. The caller owns the pieces.
PlaneCut CuttingPlane(CObject3D* S, float nx, float ny, float nz, CObject3D** p1, CObject3D** p2);

// The cap of the cut where the cross-section cannot be made: the boolean
// of the cutting triangle P with K (the part of P inside K). A test may
// replace it; *overflowed says the boolean ran out of room, which the cut
// tells apart from a plane that misses.
extern CObject3D* (*PlaneCutBooleanCap)(CObject3D* P, CObject3D* K, bool* overflowed);

// Closes, in place, what a cut left open in a piece of a closed mesh: the
// piece's seams stitched on their own (StitchSeams), the faces of no
// thickness that keep it open dropped, each hole of three edges filled
// with one face, and the corners no face uses dropped. A piece without an
// open edge or a folded face is left as it is (its pointer too). Works on
// the calculated positions. Returns the number of changes.
int ClosePieceHoles(CObject3D*& o);

// The cap of the cut of `mesh` by the plane through its origin of unit
// `normal`, straight from the mesh's cross-section: the region of the plane
// inside the mesh, triangulated, each point taking the cutter's first
// vertex with the cutter's mapping at its place and each face the cutter's
// first face's texture, second texture, lightmap number and flag, facing
// as that face (`cutter`: the cutting triangle in that plane). True with
// *cap null when the plane misses the mesh. False when the section is not
// made: the mesh is not closed along the plane, turns inside out, or its
// loops do not triangulate.
bool CrossSectionCap(const CObject3D* mesh, const CObject3D* cutter, const CVector& normal, CObject3D** cap);
