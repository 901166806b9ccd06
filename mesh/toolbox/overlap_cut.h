#pragma once
// Cutting a mesh where another passes through it: each face of A crossed by
// faces of B is split along their planes and only the pieces in front of a
// crossing face are kept. Signed distances use the calculated positions
// (Calc) and normals (NormCalc).
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;
struct CFace;

// The box of the face's three Calc positions, grown from (10000, 10000,
// 10000) and (-10000, -10000, -10000).
void TBoxObj(const CFace* f, CVector* mini, CVector* maxi);
// All three corners of face a of A lie beyond k * SMALLF in front of the
// plane of face b of B. False for faces outside the meshes.
bool InOutFaceObject(CObject3D* A, int a, CObject3D* B, int b, float k);
// Splits face a of W by the plane of face b of B when it crosses it: face a
// gets tag 0 and three faces (tag 1) and two vertices are appended, W's
// arrays growing to hold them. The corners' signed distances land in their
// Mass. False when nothing was cut (not crossed, bad indices, or no memory
// for the pieces: the face is then kept whole).
bool CutFaceObject(CObject3D* W, int a, CObject3D* B, int b, float k);
// Most faces the cut's working copy may hold, A's own with the pieces
// (1,500,000): each piece is cut again by every later plane that crosses
// it, and a few lines could make millions. Past it the cut gives up whole.
constexpr int64_t kOverlapCutMostFaces = 1'500'000;

// How a cut ended.
enum class OverlapCut {
  Made,      // the new mesh is returned
  Empty,     // A or B missing, empty or unsound: nothing to cut
  TooLarge,  // the pieces would pass kOverlapCutMostFaces
  Stopped,   // the thread's stop request was up (foundation/work_stop.h)
};

// A new mesh: A cut along the faces of B that cross it, keeping the pieces
// in front of them; null, with the reason in *end when given, for anything
// but Made. A and B keep their geometry; both get fresh Calc positions and
// B fresh neighbour links.
CObject3D* TreatmentFacesOverlap(CObject3D* A, CObject3D* B, OverlapCut* end = nullptr);
