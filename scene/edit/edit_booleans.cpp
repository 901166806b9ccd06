// The solid booleans of two world objects, each half a job of the pool, and
// the small object tools beside them.
#include "scene/edit/edit_booleans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/work_stop.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/bsp/seam_stitch.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/edit/clean_object.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_stop.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }

CObject3D* world(QOR& s, int i) { return i >= 0 && i < world_count(s) ? s.WorldObjects[i] : nullptr; }

// The orientation a cutting operand's solid is built with: an EMPTY one
// (status 0) as its faces stand, any other turned.
float orientation_of(const CObject3D* cutting) { return cutting->Status == 0 ? 1.0f : -1.0f; }

// One half of a boolean: the part of `first` kept by `code` against the
// solid of `cutting`.
struct Half {
  CObject3D* first;
  CObject3D* cutting;
  int code;
  float orientation;
  float side;
  bool post;     // cleaned with PostBool
  int coplanar;  // CBSPVolumic::coplanarSide for faces lying on the other's surface
};

// A boolean keeps nothing when the operands do not touch: then the whole of
// the first operand is kept when its surface lies in the region the code
// keeps (asked of the cutting operand's own tree), else nothing.
CObject3D* whole_when_apart(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation) {
  if (!a->nFaces || !b->nFaces) return nullptr;
  CObject3D* probe = a->Duplicate2();
  CObject3D* solid = b->Duplicate2();
  engine.Free();
  // tagBoolean marks the faces with a corner in the solid's inside (tag 0)
  // and the others (-1); apart, every face of the operand is on one side.
  engine.tagBoolean(probe, solid, orientation);
  const bool kept = (probe->Faces[0].tag == 0) == (code == 1);
  destroy(probe);
  destroy(solid);
  return kept ? a->Duplicate2() : nullptr;
}

CObject3D* post_bool(CObject3D* R, bool keepOutline);

// The volume the placed faces enclose, positive when they are wound as a
// room's walls (facing into the space they bound).
double enclosed_volume(CObject3D* o) {
  o->Calculate();
  double v = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector &a = o->Vertices[F.n0].Calc, &b = o->Vertices[F.n1].Calc, &c = o->Vertices[F.n2].Calc;
    v += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return v / 6;
}

// An EMPTY object is a room: its faces point into the space it encloses.
// The volume turned and asked with the opposite orientation is the same
// region, and the rules for faces that lie on the other operand's surface
// were set for faces pointing out of the solid: each room copy is turned
// for the call and its kept part turned back.
bool room(CObject3D* copy, const CObject3D* source) { return source->Status == 0 && enclosed_volume(copy) > 0; }

CObject3D* half_boolean(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation, float side,
                        bool exact) {
  return engine.Boolean(a, b, code, orientation, side, exact);
}

// The part one half keeps; null and *ranOut set when the boolean ran out of
// room for its cut, which says nothing of where the operands lie, or was
// asked to end at any of its steps (the cut, the welds and rebuilds after
// it).
CObject3D* run_half(const Half& h, bool exact, bool* ranOut) {
  qor::WorkStop asked(EditStopRequested);
  CObject3D* a = h.first->Duplicate2();
  CObject3D* b = h.cutting->Duplicate2();
  const bool turnA = room(a, h.first), turnB = room(b, h.cutting);
  if (turnA) a->InverseOrientation();
  if (turnB) b->InverseOrientation();
  const float orientation = turnB ? -h.orientation : h.orientation;
  a->ReorderY();
  b->ReorderY();
  CBSPVolumic engine;
  engine.coplanarSide = h.coplanar;
  engine.abandon = EditStopRequested;
  engine.mapLimit = std::min<int64_t>(engine.mapLimit, BooleanMostMaps);
  engine.keptCornersOnly = true;
  CObject3D* r = EditHalfBoolean(engine, a, b, h.code, orientation, h.side, exact);
  *ranOut = !r && engine.overflow;
  if (!r && !*ranOut) r = whole_when_apart(engine, a, b, h.code, orientation);
  engine.Free();
  if (r && turnA) r->InverseOrientation();
  if (r && h.post) {
    CObject3D* clean = post_bool(r, true);
    destroy(r);
    r = clean;
  }
  destroy(a);
  destroy(b);
  // A step cut short by the request leaves a result that is not the
  // boolean's.
  if (qor::WorkStopRequested()) {
    destroy(r);
    *ranOut = true;
  }
  return r;
}

// Both halves as two jobs of one group; the caller blocks until both ended.
// False, with both results released and null, when either half ran out of
// room: the operation is then not made at all.
bool run_halves(const Half& h1, const Half& h2, CObject3D** r1, CObject3D** r2) {
  const bool exact = ReadEditModifiers().halfStep;
  *r1 = *r2 = nullptr;
  bool out1 = false, out2 = false;
  qor::JobGroup group;
  group.run([&] {
    *r1 = run_half(h1, exact, &out1);
    return 0;
  });
  group.run([&] {
    *r2 = run_half(h2, exact, &out2);
    return 0;
  });
  group.wait();
  if (!out1 && !out2) return true;
  destroy(*r1);
  destroy(*r2);
  return false;
}

// The face records and adjacency flag of an operand before tagNL rewrote
// them (its faces' lightmap numbers, and the adjacency that shares the
// corners' texture coordinates), put back when the boolean is not made.
class FacesBefore {
 public:
  explicit FacesBefore(CObject3D* o) : o_(o), faces_(o->Faces, o->Faces + std::max(o->nFaces, 0)), f012_(o->F012) {}
  void Restore() const {
    std::copy(faces_.begin(), faces_.end(), o_->Faces);
    o_->F012 = f012_;
  }

 private:
  CObject3D* o_;
  std::vector<CFace> faces_;
  uint8_t f012_;
};

// Slot i leaves the world table: the last entry takes its place.
void remove_slot(QOR& s, int i) {
  const int last = world_count(s) - 1;
  if (i < 0 || i > last) return;
  destroy(s.WorldObjects[i]);
  s.WorldObjects[i] = s.WorldObjects[last];
  s.WorldObjects[last] = nullptr;
  s.nbWorldObjects = last;
}

// Slot i takes result r with the name and group of the object it replaces.
void replace_slot(QOR& s, int i, CObject3D* r, const char* name, int group) {
  destroy(s.WorldObjects[i]);
  s.WorldObjects[i] = r;
  r->nGroup = group;
  std::memcpy(r->Name, name, MESH_NAME_SIZE);
  r->Modified = 1;
}

CObject3D* ghost_copy(CObject3D* o) { return (o->ObjBoolean ? o->ObjBoolean : o)->Duplicate2(); }

BooleanResult combine(QOR* scene, int code, bool add) {
  if (!scene || TOGGLE_SELECTION || TOGGLE_ADDED) return BooleanResult::NotRun;
  QOR& s = *scene;
  const int ia = s.SelectedObject, ib = s.PreviousSelectedObject;
  CObject3D* A = world(s, ia);
  CObject3D* B = world(s, ib);
  if (!A || !B || ia == ib) return BooleanResult::NotRun;
  char nameA[MESH_NAME_SIZE], nameB[MESH_NAME_SIZE];
  std::memcpy(nameA, A->Name, sizeof nameA);
  std::memcpy(nameB, B->Name, sizeof nameB);
  const FacesBefore facesA(A), facesB(B);
  tagNL(A);
  tagNL(B);
  CObject3D *r1 = nullptr, *r2 = nullptr;
  // Where the two surfaces share a side, the scales alone would keep it in
  // both halves or in neither whichever way the two copies face. The
  // union's B half and the difference's A half are the ones whose scale
  // keeps such faces: they keep them only where the copies face the same
  // way (union) or each other (difference), so the shared side is left
  // once or not at all.
  if (!run_halves(Half{A, B, code, orientation_of(B), -1.0f, true, add ? 0 : -1},
                  Half{B, A, code, orientation_of(A), 1.0f, true, add ? 1 : 0}, &r1, &r2)) {
    facesA.Restore();
    facesB.Restore();
    return BooleanResult::OutOfRoom;
  }
  // The halves were cut apart: their seams meet at corners computed twice
  // and at cut points of one half that the other's edges pass through. A
  // half kept alone may still carry the cut points of planes that passed
  // near it (an operand enclosed by the other): its own open edges are
  // stitched.
  for (CObject3D* r : {r1, r2})
    if (r) r->Calculate();
  // The request is read once more around the stitch, the last long step.
  const auto stopped = [&] {
    if (!EditStopRequested()) return false;
    destroy(r1);
    destroy(r2);
    facesA.Restore();
    facesB.Restore();
    return true;
  };
  if (stopped()) return BooleanResult::OutOfRoom;
  if (r1 || r2) StitchSeams(r1 ? r1 : r2, r1 ? r2 : nullptr);
  if (stopped()) return BooleanResult::OutOfRoom;
  const int groupA = A->nGroup, groupB = B->nGroup;
  CObject3D *ghostA = nullptr, *ghostB = nullptr;
  if (add && GHOST_MANIA) ghostA = ghost_copy(A), ghostB = ghost_copy(B);
  // Both results are known before the table changes: the slots are
  // replaced first and the emptied ones removed highest first, so that a
  // removal never moves an operand the other half still needs.
  const std::pair<int, CObject3D*> halves[2] = {{ia, r1}, {ib, r2}};
  CObject3D* ghosts[2] = {ghostA, ghostB};
  const char* names[2] = {nameA, nameB};
  const int groups[2] = {groupA, groupB};
  for (int k = 0; k < 2; k++) {
    auto [slot, r] = halves[k];
    if (!r) continue;
    replace_slot(s, slot, r, names[k], groups[k]);
    if (ghosts[k]) r->ObjBoolean = ghosts[k]->OptimizeMeshBoolean();
  }
  for (int slot : {std::max(ia, ib), std::min(ia, ib)})
    if (!(slot == ia ? r1 : r2)) remove_slot(s, slot);
  destroy(ghostA);
  destroy(ghostB);
  CleanObj(s, s.SelectedObject);
  CleanObj(s, s.PreviousSelectedObject);
  const int n = world_count(s);
  if (s.SelectedObject >= n) s.SelectedObject = n - 1;
  if (s.PreviousSelectedObject >= n) s.PreviousSelectedObject = n - 1;
  return BooleanResult::Made;
}

}  // namespace

int64_t BooleanMostMaps = 1'500'000;

CObject3D* (*EditHalfBoolean)(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation,
                              float side, bool exact) = half_boolean;

BooleanResult BooleanAdd(QOR* scene) { return combine(scene, 1, true); }
BooleanResult BooleanSub(QOR* scene) { return combine(scene, 2, false); }

BooleanResult WazaBool(QOR* scene) {
  if (!scene || TOGGLE_SELECTION) return BooleanResult::NotRun;
  QOR& s = *scene;
  const int ia = s.SelectedObject;
  CObject3D* A = world(s, ia);
  CObject3D* B = world(s, s.PreviousSelectedObject);
  if (!A || !B) return BooleanResult::NotRun;
  char name[MESH_NAME_SIZE];
  std::memcpy(name, A->Name, sizeof name);
  // A may be B (WAZABOOL does not refuse it): both notes then hold the
  // same faces.
  const FacesBefore facesA(A), facesB(B);
  tagNL(A);
  tagNL(B);
  CObject3D *r1 = nullptr, *r2 = nullptr;
  if (!run_halves(Half{A, B, 2, -1.0f, 1.0f, false, 0}, Half{A, B, 1, -1.0f, 1.0f, false, 0}, &r1, &r2)) {
    facesA.Restore();
    facesB.Restore();
    return BooleanResult::OutOfRoom;
  }
  const int group = A->nGroup;
  if (r1) {
    replace_slot(s, ia, r1, name, group);
    CleanObj(s, ia);
  } else {
    remove_slot(s, ia);
  }
  const int n = world_count(s);
  if (r2 && n < QOR_MAX_OBJECTS) {
    s.WorldObjects[n] = r2;
    r2->nGroup = group;
    std::memcpy(r2->Name, name, sizeof name);
    r2->Modified = 1;
    CleanObj(s, n);
    s.nbWorldObjects = n + 1;
  } else {
    destroy(r2);  // a full table takes no further object
  }
  return BooleanResult::Made;
}

namespace {

// PostBool's steps; `keepOutline` keeps the corners of the mesh's open
// outline where the degenerate-face rebuild would weld them widely (a half
// whose seam another half meets).
CObject3D* post_bool(CObject3D* R, bool keepOutline) {
  if (!R) return nullptr;
  CleanObj(R);
  const auto tag_from_tag3 = [](CObject3D* o) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag3;
  };
  // Each step's input goes as soon as its output exists; a step that was
  // asked to end gives nothing more to the next.
  const auto step = [](CObject3D* in, CObject3D* out) {
    destroy(in);
    if (out && qor::WorkStopRequested()) destroy(out);
    return out;
  };
  CObject3D* w = ConvertLinearA(R, SMALLF, SMALLF2);
  if (w && qor::WorkStopRequested()) destroy(w);
  if (!w) return nullptr;
  CObject3D* o = step(w, Optimize(w));
  if (!o) return nullptr;
  tag_from_tag3(o);
  w = step(o, ConvertLinearTag(o, SMALLF, SMALLF2));
  if (!w) return nullptr;
  o = step(w, keepOutline ? DegenKeepOutline(w) : Degen(w));
  if (!o) return nullptr;
  o = step(o, Optimize(o));
  if (!o) return nullptr;
  tag_from_tag3(o);
  return step(o, ConvertLinearTag(o, SMALLF, SMALLF2));
}

}  // namespace

CObject3D* PostBool(CObject3D* R) { return post_bool(R, false); }

CObject3D* BoolSelected(QOR* scene, int a, int b) {
  if (!scene) return nullptr;
  CObject3D* A = world(*scene, a);
  CObject3D* B = world(*scene, b);
  if (!A || !B || B->nFaces <= 0) return nullptr;
  int sum = 0;
  for (int f = 0; f < B->nFaces; f++) {
    B->Faces[f].tag = B->Faces[f].tag2;
    sum += B->Faces[f].tag2;
  }
  if (sum <= 0) return nullptr;
  CObject3D* S = B->DuplicateSelected2(1);
  if (!S) return A->Duplicate2();
  S->ReorderY();
  CObject3D* D = A->Duplicate2();
  D->ReorderY();
  CBSPVolumic engine;
  CObject3D* R = engine.Boolean(D, S, 2, orientation_of(A), 1.0f, ReadEditModifiers().halfStep);
  engine.Free();
  destroy(D);
  destroy(S);
  if (!R) return nullptr;
  CObject3D* clean = PostBool(R);
  destroy(R);
  return clean;
}

bool DisjointObject(QOR* scene, int a, int b) {
  if (!scene) return true;
  CObject3D* A = world(*scene, a);
  CObject3D* B = world(*scene, b);
  if (!A || !B) return true;
  const float ra = A->CalculateRadius(), rb = B->CalculateRadius();
  return (A->Coo - B->Coo).Norme() >= ra + rb;
}

CObject3D* Separate(CObject3D* o) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  CObject3D* r = new CObject3D();
  r->Init(3 * o->nFaces, o->nFaces);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int corner[3] = {F.n0, F.n1, F.n2};
    for (int k = 0; k < 3; k++) {
      CVertex& V = r->Vertices[3 * f + k];
      V.Stok = o->Vertices[corner[k]].Stok;
      V.Map = o->Vertices[corner[k]].Map;
    }
    CFace& G = r->Faces[f];
    G = F;
    G.n0 = 3 * f, G.n1 = 3 * f + 1, G.n2 = 3 * f + 2;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(o);
  std::memcpy(r->Name, o->Name, sizeof r->Name);
  r->Coo = o->Coo;
  r->Rot = o->Rot;
  r->Status = o->Status;
  r->Env = o->Env;
  r->AnimString = o->AnimString;
  o->AnimString = nullptr;
  return r;
}

void CleanObj(CObject3D* o) {
  if (!o) return;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0, o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2 = 0;
}
