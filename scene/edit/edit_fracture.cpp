// The fracture of a world object into pieces by recursive plane cuts (the
// cuts of a level spread as jobs of the pool), and the one-plane split of
// an added object.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/work_stop.h"
#include "mesh/bsp/bsplight.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/bsp/split.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "scene/buffers.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_stop.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/compiler/program.h"

int SimiliVoronoiIterations = 3;
float SIGNSPLIT = 1.0f;
int SimiliVoronoiPatchBroke = -1;
int SimiliVoronoiPatch = -1;
int BrokenNBTH = -1;
CVector CPSmini{0, 0, 0}, CPSmaxi{0, 0, 0}, CPSmedi{0, 0, 0};

namespace {

constexpr int kLevels = SIMILI_MAX_ITERATIONS + 2;  // 12 levels of the node tree
constexpr int kNodes = (1 << kLevels) - 1;          // 4,095 slots
constexpr int kMaxWorkers = 128;
constexpr int kCallerFaceLimit = 16383;  // faces a node may have to be cut on the calling thread
constexpr float kAngles[10] = {0, 67, 25, 45, 33, 14, 77, 29, 56, 89};
// The most faces the pieces of one level may hold together, and how much
// a level multiplies them (each cut adds its caps): a level that would pass
// the bound is not cut. The ten levels of a sphere of 24 divisions end
// with 1,042,496 faces in 1,024 pieces, the run peaking at 730 MB.
constexpr int kMaxFractureFaces = 1'500'000;
constexpr double kFaceGrowth = 2.5;

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// How often the thread that called the fracture serves the window (pumps
// its events) while the fracture runs, whether it waits for the pool or
// cuts a node itself: a close button or Ctrl+Q is seen within that time,
// and the work the pool does meanwhile is all a quit costs.
constexpr auto kServeEvery = std::chrono::milliseconds(20);

// Set on the thread that called the fracture while it runs, with when it
// serves the window next.
thread_local bool serves_window = false;
thread_local std::chrono::steady_clock::time_point next_service{};

// The fracture's question to its work: EditStopRequested, after asking the
// calling thread's service when it is due (the watchdog asks it only every
// tenth of a second).
bool fracture_stop_asked() {
  if (serves_window) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_service) {
      next_service = now + kServeEvery;
      ScriptRequestService();
    }
  }
  return EditStopRequested();
}

// While it lives, the calling thread serves the window (fracture_stop_asked).
struct ServingWindow {
  ServingWindow() { serves_window = true; }
  ~ServingWindow() { serves_window = false; }
};

// One cut handed to a worker: the node, its three angles and the slots of
// its two children. Each node belongs to exactly one job and each child
// slot is written by that job alone.
struct BrokenJob {
  CObject3D* node;
  float x, y, z;
  CObject3D** out1;
  CObject3D** out2;
};

// The cut of one node. A node that cannot be cut (no face with a non-zero
// edge, or too large for the calling thread's levels) goes down whole as
// the first child: it becomes a piece as it is. Each half is closed where
// the cut left it open, so that the next level cuts a closed mesh and
// every piece comes out closed. The halves are not rebuilt again: the cut
// has rebuilt each before stitching its seams, and a second rebuild of
// their coplanar faces leaves corners on the neighbours' edges
// (T-junctions), opening the piece there.
void cut_node(const BrokenJob& j, bool down, int faceLimit, std::atomic<bool>& stopped) {
  // A fracture asked to end cuts nothing more: the caller drops the tree.
  // The cut reads the request inside its own loops too (the stop scope),
  // so a request costs at most a few milliseconds of each running cut.
  qor::WorkStop scope(fracture_stop_asked);
  if (stopped.load() || scope.requested()) {
    stopped.store(true);
    return;
  }
  const int f = GetLargerFace(j.node, j.x, j.y, j.z, SIGNSPLIT);
  if (f < 0 || j.node->nFaces > faceLimit) {
    *j.out1 = j.node->Duplicate2();
    return;
  }
  SplitObjectAt(j.node, f, SIGNSPLIT, j.x, j.y, j.z, down, j.out1, j.out2);
  for (CObject3D** out : {j.out1, j.out2})
    if (*out && !scope.requested()) ClosePieceHoles(*out);
  // The halves of a cut that saw the request go with the tree.
  if (scope.requested()) stopped.store(true);
}

int workers() {
  if (BrokenNBTH < 0) BrokenNBTH = qor::job_workers();
  BrokenNBTH = std::clamp(BrokenNBTH, 1, kMaxWorkers);
  return BrokenNBTH;
}

// Waits for a group of the fracture's jobs, serving the window between its
// turns (the calling thread may have no job of its own left to run): a
// quit or the watchdog seen there reaches the jobs through `stopped`.
void wait_serving(qor::JobGroup& group, std::atomic<bool>& stopped) {
  while (!group.wait_for(kServeEvery))
    if (fracture_stop_asked()) stopped.store(true);
}

// How a piece goes back from the cutting frame into the object's frame:
// (p - at) x back + at.
struct PieceFrame {
  CMatrix back;
  CVector at{0, 0, 0};
};

// The root of the tree: the object turned inside out, rebuilt, placed in
// its cutting frame and mapped into its unit box. Null when nothing can be
// cut.
CObject3D* make_root(CObject3D* o, PieceFrame* frame, UnitBox* box) {
  CObject3D* I = o->Inverse2();
  tagNL(I);
  CObject3D* root = Optimize(I);
  destroy(I);
  if (!root) return nullptr;
  const CVector p = root->Coo;
  root->Coo = CVector{0, 0, 0};
  const CMatrix U = UnsetFrom(root);
  for (int v = 0; v < root->nVertices; v++) root->Vertices[v].Stok = root->Vertices[v].Stok * U;
  // The frame turn is undone before the placement is put back: a piece of
  // an object away from the origin stays where it was cut.
  CMatrix R;
  R.Id();
  R.RotationDegre(root->Rot.x, root->Rot.y, root->Rot.z);
  frame->back = (U * R).Inverse4x4() * R;
  frame->at = p;
  root->Coo = p;
  BakePlacement(root);
  *box = BoxOfStok(root);
  CPSmini = box->mini;
  CPSmaxi = box->maxi;
  CPSmedi = box->centre;
  MapIntoBox(root, *box);
  return root;
}

// Slot o leaves the world table; the last object and its mark take it.
void close_slot(QOR& s, int o) {
  const int last = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS) - 1;
  destroy(s.WorldObjects[o]);
  s.WorldObjects[o] = s.WorldObjects[last];
  s.WorldObjects[last] = nullptr;
  if (o < int(sizeof WorldObjectSelected) && last < int(sizeof WorldObjectSelected))
    WorldObjectSelected[o] = WorldObjectSelected[last];
  s.nbWorldObjects = last;
}

// How far the cutting of the tree got.
enum class LevelsCut { Done, Stopped, TooLarge };

int level_faces(const std::vector<CObject3D*>& nodes, int first, int count) {
  int64_t faces = 0;
  for (int k = first; k < first + count; k++)
    if (const CObject3D* n = nodes[size_t(k)]) faces += n->nFaces;
  return int(std::min<int64_t>(faces, INT32_MAX));
}

// Cuts levels 0 .. last of the tree. Each level's nodes are released once
// cut: only the last level's are read afterwards. The cutting ends early
// when the run is asked to end, or before a level whose pieces would pass
// kMaxFractureFaces together (the memory a fracture holds grows with them).
LevelsCut cut_levels(std::vector<CObject3D*>& nodes, int last, bool down) {
  float x = 67, y = 25;
  int t = 0;
  const int threads = workers();
  std::atomic<bool> stopped{false};
  for (int i = 0; i <= last; i++) {
    const int m = 1 << i, first = m - 1, children = 2 * m - 1;
    if (level_faces(nodes, first, m) * kFaceGrowth > kMaxFractureFaces) return LevelsCut::TooLarge;
    std::vector<BrokenJob> jobs;
    for (int k = 0; k < m; k++) {
      CObject3D* node = nodes[size_t(first + k)];
      if (!node) continue;
      const float z = kAngles[(t + k) % 10];
      jobs.push_back(BrokenJob{node, x, y, z, &nodes[size_t(children + 2 * k)], &nodes[size_t(children + 2 * k + 1)]});
      x = y, y = z;
    }
    if (i < 2) {
      // The first two levels run on the calling thread.
      for (const BrokenJob& j : jobs) cut_node(j, down, kCallerFaceLimit, stopped);
    } else {
      // Later levels: one cut a job, at most one job per worker at a
      // time; the calling thread takes the jobs no worker has taken, so it
      // serves the window inside its cuts. The call blocks until the level
      // is done.
      qor::JobGroup group(threads);
      for (const BrokenJob& j : jobs)
        group.run([&j, &stopped] {
          cut_node(j, false, INT32_MAX, stopped);
          return 0;
        });
      wait_serving(group, stopped);
    }
    for (int k = first; k < first + m; k++) destroy(nodes[size_t(k)]);
    if (stopped.load()) return LevelsCut::Stopped;
    t = (t + m) % 10;
  }
  return LevelsCut::Done;
}

// Node turned outside out again, mapped out of the unit box and the cutting
// frame, closed and centred: a new piece whose position is its centre, with
// the object's name and kind. The table is not touched.
CObject3D* finish_piece(CObject3D* node, const UnitBox& box, const PieceFrame& frame, const char* name, int status) {
  CObject3D* P = node->Inverse2();
  P->Calculate();
  for (int v = 0; v < P->nVertices; v++)
    P->Vertices[v].Stok = (MapFromBox(P->Vertices[v].Calc, box) - frame.at) * frame.back + frame.at;
  // The positions are the object's own now. Corners apart in the unit box
  // can come to one place on the way back: the piece is closed again.
  P->Coo = CVector{0, 0, 0};
  ClosePieceHoles(P);
  P->Coo = P->Centered();
  std::memcpy(P->Name, name, MESH_NAME_SIZE);
  P->Status = status;
  resetobjecttags(P);
  P->Modified = 1;
  return P;
}

// The pieces of the last level, nodes first .. first + count - 1, finished
// on the pool into `pieces` (null where a node is missing). False when the run was
// asked to end meanwhile: the pieces made are released.
bool finish_pieces(const std::vector<CObject3D*>& nodes, int first, int count, const UnitBox& box,
                   const PieceFrame& frame, const char* name, int status, std::vector<CObject3D*>& pieces) {
  pieces.assign(size_t(count), nullptr);
  std::atomic<bool> stopped{false};
  {
    qor::JobGroup group(workers());
    for (int k = 0; k < count; k++) {
      CObject3D* node = nodes[size_t(first + k)];
      if (!node) continue;
      group.run([&, node, k] {
        if (stopped.load() || fracture_stop_asked()) {
          stopped.store(true);
          return 0;
        }
        pieces[size_t(k)] = finish_piece(node, box, frame, name, status);
        return 0;
      });
    }
    wait_serving(group, stopped);
  }
  if (!stopped.load()) return true;
  for (CObject3D*& p : pieces) destroy(p);
  return false;
}

// Appends a finished piece to the world table with the mark 2, placed at
// `at` when given. False when the table is full.
bool append_piece(QOR& s, CObject3D* P, const CVector* at) {
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (n >= QOR_MAX_OBJECTS) return false;
  if (at) P->Coo = *at;
  s.WorldObjects[n] = P;
  if (n < int(sizeof WorldObjectSelected)) WorldObjectSelected[n] = 2;
  s.nbWorldObjects = n + 1;
  return true;
}

// The patch object refined until it has a face for every piece, its
// calculated positions ready.
CObject3D* patch_surface(CObject3D* patch, int pieces) {
  CObject3D* T = patch->Duplicate2();
  while (T->nFaces < pieces) {
    CObject3D* finer = T->Tesselate2();
    if (!finer || finer->nFaces <= T->nFaces) {
      destroy(finer);
      break;
    }
    destroy(T);
    T = finer;
  }
  for (int f = 0; f < T->nFaces; f++) T->Faces[f].tag = 0;
  T->Calculate();
  return T;
}

// The centroid of the first untagged face of T from face l on (tagged
// afterwards); false when none is left.
bool next_patch_point(CObject3D* T, int l, CVector* g) {
  for (int f = std::max(l, 0); f < T->nFaces; f++) {
    CFace& F = T->Faces[f];
    if (F.tag != 0) continue;
    F.tag = 1;
    *g = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * (1.0f / 3);
    return true;
  }
  return false;
}

}  // namespace

CMatrix UnsetFrom(CObject3D* o) {
  CMatrix r;
  r.Id();
  if (!o || o->nFaces <= 0) return r;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 1;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  CPOBGenerator gen;
  CPOB* box = gen.POBFrom2(o, 1, 0);
  if (!box) return r;
  const CVector b = box->centre;
  CMatrix A;
  A.Id();
  const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
  for (int i = 0; i < 3; i++) A.m[4 * i] = axes[i].x, A.m[4 * i + 1] = axes[i].y, A.m[4 * i + 2] = axes[i].z;
  FreePob(box);
  if (!(b.Norme() > SMALLF)) return r;
  CMatrix T;
  T.Id();
  T.Translation(-b.x, -b.y, -b.z);
  r = T * A.Inverse4x4();
  r.Translation(b);
  return r;
}

FractureResult fnSimiliVoronoi(QOR* scene, int n) { return fnSimiliVoronoi(scene, n, 0); }

const char* FractureFailure(FractureResult r) {
  switch (r) {
    case FractureResult::Broken: return "";
    case FractureResult::NoObject: return "there is no such world object";
    case FractureResult::NoSolid: return "the object has no face the fracture can cut (it is left as it is)";
    case FractureResult::NoPieces: return "the cuts left no piece (the object is left as it is)";
    case FractureResult::TableFull: return "the world table has no room for the pieces (the object is left as it is)";
    case FractureResult::Stopped: return "the run was asked to end during the fracture (the object is left as it is)";
    case FractureResult::TooLarge:
      return "the pieces would hold more than 1,500,000 faces together (the object is left as it is; fewer levels "
             "make fewer)";
  }
  return "";
}

FractureResult fnSimiliVoronoi(QOR* scene, int n, int down) {
  const ServingWindow serving;
  // The patch settings serve one call, whatever it does: a call that
  // leaves its object whole must not send the next fracture to the patch
  // object again.
  const int patchBroke = SimiliVoronoiPatchBroke, patchObject = SimiliVoronoiPatch;
  SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
  if (!scene) return FractureResult::NoObject;
  QOR& s = *scene;
  const int count = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  const bool patch = patchBroke >= 0;
  const int o = patch ? patchBroke : n;
  if (o < 0 || o >= count || !s.WorldObjects[o]) return FractureResult::NoObject;
  CObject3D* obj = s.WorldObjects[o];
  char name[MESH_NAME_SIZE];
  std::memcpy(name, obj->Name, sizeof name);
  const int status = obj->Status;
  TRIANGULARISATION_ERROR = false;
  count_number_of_triangularisation = 0;
  PieceFrame frame;
  UnitBox box;
  std::vector<CObject3D*> nodes(size_t(kNodes), nullptr);
  {
    // The root's rebuild reads the request in its weld: a request there
    // leaves the object as it was.
    qor::WorkStop scope(fracture_stop_asked);
    nodes[0] = make_root(obj, &frame, &box);
    if (scope.requested()) {
      destroy(nodes[0]);
      return FractureResult::Stopped;
    }
  }
  if (!nodes[0]) return FractureResult::NoSolid;
  // Any negative count cuts nothing: the object comes back as one piece.
  const int last = std::clamp(SimiliVoronoiIterations, -1, SIMILI_MAX_ITERATIONS);
  const int gaveUp = SplitCutsGivenUp.load();
  const LevelsCut cut = last >= 0 ? cut_levels(nodes, last, down == 1) : LevelsCut::Done;
  if (const int n = SplitCutsGivenUp.load() - gaveUp; n > 0)
    qor::log("scene", qor::LogLevel::Warning,
             "fracture of world object %d: %d of its plane cuts gave up, their pieces going on whole (a cap or "
             "sides the cut could not make within its bounds)",
             o, n);
  const int level = last + 1;  // the pieces: 2^level nodes from slot 2^level - 1
  const int e = 1 << level, first = e - 1;
  const auto release = [&nodes] {
    for (CObject3D*& node : nodes) destroy(node);
  };
  if (cut == LevelsCut::Stopped) return release(), FractureResult::Stopped;
  if (cut == LevelsCut::TooLarge) return release(), FractureResult::TooLarge;
  // The table changes only once the pieces are known to fit: the object
  // leaves its slot and every piece comes last.
  const int pieces = int(std::count_if(nodes.begin() + first, nodes.begin() + first + e, [](CObject3D* p) { return p; }));
  if (pieces == 0) return release(), FractureResult::NoPieces;
  if (count - 1 + pieces > QOR_MAX_OBJECTS) return release(), FractureResult::TableFull;
  // Every piece is finished before the table changes: a request to end
  // meanwhile leaves the object as it was.
  std::vector<CObject3D*> made;
  if (!finish_pieces(nodes, first, e, box, frame, name, status, made)) return release(), FractureResult::Stopped;
  release();
  // The patch object is read before the table changes: closing slot o
  // moves the last object.
  CObject3D* T = patch && patchObject >= 0 && patchObject < count && s.WorldObjects[patchObject]
                     ? patch_surface(s.WorldObjects[patchObject], e)
                     : nullptr;
  close_slot(s, o);
  for (int k = 0; k < e; k++) {
    CVector g;
    const bool placed = patch && T && T->nFaces > 0 && next_patch_point(T, int((int64_t(T->nFaces) - 1) * k / e), &g);
    if (made[size_t(k)] && !append_piece(s, made[size_t(k)], placed ? &g : nullptr)) destroy(made[size_t(k)]);
  }
  destroy(T);
  return FractureResult::Broken;
}

void AddedSimiliVoronoi(QOR* scene, int n, const CVector& p, const CVector& v, float sign) {
  if (!scene) return;
  QOR& s = *scene;
  const int count = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  if (n < 0 || n >= count || !s.AddedObjects[n]) return;
  TRIANGULARISATION_ERROR = false;
  count_number_of_triangularisation = 0;
  CObject3D* D = s.AddedObjects[n]->Duplicate2();
  tagNL(D);
  CObject3D* R = Optimize(D);
  destroy(D);
  if (!R) return;
  BakePlacement(R);
  const UnitBox box = BoxOfStok(R);
  MapIntoBox(R, box);
  CObject3D *A = nullptr, *B = nullptr;
  SplitObjectPN(R, MapIntoBox(p, box), v, sign, &A, &B);
  destroy(R);
  for (CObject3D* half : {A, B}) {
    if (!half) continue;
    half->CalculateNormals(-1);
    CObject3D* H = PostBoolCP(half);
    destroy(half);
    const int at = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
    if (!H || at >= QOR_MAX_OBJECTS) {
      destroy(H);
      continue;
    }
    H->Calculate();
    for (int k = 0; k < H->nVertices; k++) H->Vertices[k].Stok = MapFromBox(H->Vertices[k].Calc, box);
    H->Coo = H->Centered();
    H->Rot = CVector{0, 0, 0};
    H->Status = 0;
    H->Attribut = 2;
    std::memcpy(H->Name, s.AddedObjects[n]->Name, MESH_NAME_SIZE);
    H->Modified = 1;
    s.AddedObjects[at] = H;
    s.nbAddedObjects = at + 1;
  }
}

CObject3D* PostBoolCPS(CObject3D* o) {
  if (!o) return nullptr;
  UnitBox box;
  box.mini = CPSmini;
  box.maxi = CPSmaxi;
  box.centre = CPSmedi;
  const CVector e = CPSmaxi - CPSmini;
  box.extent = CVector{e.x > 0 ? e.x : 1.0f, e.y > 0 ? e.y : 1.0f, e.z > 0 ? e.z : 1.0f};
  CObject3D* K = o->Duplicate2();
  K->Calculate();
  for (int v = 0; v < K->nVertices; v++) K->Vertices[v].Stok = MapFromBox(K->Vertices[v].Calc, box);
  K->Coo = K->Centered();
  K->Rot = CVector{0, 0, 0};
  CObject3D* E = Optimize(K);
  destroy(K);
  if (!E) return nullptr;
  for (int f = 0; f < E->nFaces; f++) E->Faces[f].tag = E->Faces[f].tag3, E->Faces[f].tag2 = 0;
  CObject3D* R = ConvertLinearTag(E, SMALLF, SMALLF2);
  destroy(E);
  if (!R) return nullptr;
  R->nGroup = o->nGroup;
  BakePlacement(R);
  MapIntoBox(R, box);
  return R;
}
