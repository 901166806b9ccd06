// Mesh booleans: A's faces near B are cut along the planes of B's contact
// faces, and every face of A (the pieces and the far faces) is kept or
// dropped by where its centre falls in B's volume.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/work_stop.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"

namespace {

struct MeshDeleter {
  void operator()(CObject3D* o) const {
    if (!o) return;
    o->Free();
    delete o;
  }
};
using Mesh = std::unique_ptr<CObject3D, MeshDeleter>;

// Frees the volume's tree, plane list and maps whichever way a boolean ends.
// `overflow` stays as the boolean left it: it is how a caller tells a cut
// that ran out of room from a result that kept nothing.
struct Cleanup {
  CBSPVolumic* v;
  ~Cleanup() {
    const bool ranOut = v->overflow;
    v->Free();
    v->ClearMaps();
    v->overflow = ranOut;
  }
};

struct Box {
  CVector lo, hi;
};

// std::fmin and std::fmax without the library call: a NaN gives way to the
// other value. Where they differ (the sign of a zero) no comparison does.
inline float MinOf(float a, float b) { return a != a ? b : b < a ? b : a; }
inline float MaxOf(float a, float b) { return a != a ? b : b > a ? b : a; }

// The box of a face's transformed corners, scaled by s about its centre and
// grown by the margin within which the exact crossing test still answers
// true (its parameter and inside tolerances).
Box CandidateBox(const CFace& f, float s) {
  Box b{{10000, 10000, 10000}, {-10000, -10000, -10000}};
  for (const CVertex* v : {f.v0, f.v1, f.v2}) {
    const CVector& p = v->Calc;
    b.lo = {MinOf(b.lo.x, p.x), MinOf(b.lo.y, p.y), MinOf(b.lo.z, p.z)};
    b.hi = {MaxOf(b.hi.x, p.x), MaxOf(b.hi.y, p.y), MaxOf(b.hi.z, p.z)};
  }
  CVector m = (b.lo + b.hi) * 0.5f;
  b.lo = m + s * (b.lo - m);
  b.hi = m + s * (b.hi - m);
  CVector ext = b.hi - b.lo;
  float big = MaxOf(MaxOf(std::fabs(m.x), std::fabs(m.y)), std::fabs(m.z));
  float margin = 2 * SMALLF2 * (ext.x + ext.y + ext.z) + 1e-5f * (1 + big);
  CVector g{margin, margin, margin};
  b.lo = b.lo - g;
  b.hi = b.hi + g;
  return b;
}

bool Overlap(const Box& a, const Box& b) {
  return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
         b.lo.z <= a.hi.z;
}

// The grid cell 0..dim - 1 of a position in cells; far, infinite or NaN
// positions land in the border cells (a cast of them to int is undefined).
int Cell(float cells, int dim) {
  const float c = std::floor(cells);
  if (!(c >= 0)) return 0;
  return c >= float(dim - 1) ? dim - 1 : int(c);
}

// Calls touch(i, j) for every face pair of A and B whose candidate boxes
// overlap: the same pairs an all-pairs scan would find touching, through a
// grid over B's boxes instead of fA * fB tests.
template <class Touch>
void CandidatePairs(const CObject3D* A, const CObject3D* B, float s, Touch touch) {
  if (A->nFaces <= 0 || B->nFaces <= 0) return;
  std::vector<Box> bb((size_t)B->nFaces);
  Box all{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  double meanExtent = 0;
  for (int j = 0; j < B->nFaces; j++) {
    bb[j] = CandidateBox(B->Faces[j], s);
    const Box& b = bb[j];
    all.lo = {MinOf(all.lo.x, b.lo.x), MinOf(all.lo.y, b.lo.y), MinOf(all.lo.z, b.lo.z)};
    all.hi = {MaxOf(all.hi.x, b.hi.x), MaxOf(all.hi.y, b.hi.y), MaxOf(all.hi.z, b.hi.z)};
    CVector e = b.hi - b.lo;
    meanExtent += MaxOf(MaxOf(e.x, e.y), e.z);
  }
  meanExtent /= B->nFaces;
  const CVector span = all.hi - all.lo;
  int dim[3];
  const float spans[3] = {span.x, span.y, span.z};
  for (int k = 0; k < 3; k++) {
    double cells = meanExtent > 0 ? spans[k] / meanExtent : 1;
    dim[k] = (int)std::clamp(cells, 1.0, 64.0);
  }
  auto cellRange = [&](const Box& b, int lo[3], int hi[3]) {
    const float l[3] = {b.lo.x - all.lo.x, b.lo.y - all.lo.y, b.lo.z - all.lo.z};
    const float h[3] = {b.hi.x - all.lo.x, b.hi.y - all.lo.y, b.hi.z - all.lo.z};
    for (int k = 0; k < 3; k++) {
      const float w = spans[k] > 0 ? dim[k] / spans[k] : 0;
      lo[k] = Cell(l[k] * w, dim[k]);
      hi[k] = Cell(h[k] * w, dim[k]);
    }
  };
  // The grid's face lists in one array: a count pass, then each cell's
  // faces in face order from its start (start[c] .. start[c + 1]).
  const size_t nCells = (size_t)dim[0] * dim[1] * dim[2];
  std::vector<size_t> start(nCells + 1, 0);
  std::vector<int> ranges(6 * (size_t)B->nFaces);
  for (int j = 0; j < B->nFaces; j++) {
    int* lo = &ranges[6 * (size_t)j];
    int* hi = lo + 3;
    cellRange(bb[j], lo, hi);
    for (int z = lo[2]; z <= hi[2]; z++)
      for (int y = lo[1]; y <= hi[1]; y++)
        for (int x = lo[0]; x <= hi[0]; x++) start[((size_t)z * dim[1] + y) * dim[0] + x + 1]++;
  }
  for (size_t c = 0; c < nCells; c++) start[c + 1] += start[c];
  std::vector<size_t> fill(start.begin(), start.end() - 1);
  std::vector<int> listed(start[nCells]);
  for (int j = 0; j < B->nFaces; j++) {
    const int* lo = &ranges[6 * (size_t)j];
    const int* hi = lo + 3;
    for (int z = lo[2]; z <= hi[2]; z++)
      for (int y = lo[1]; y <= hi[1]; y++)
        for (int x = lo[0]; x <= hi[0]; x++) listed[fill[((size_t)z * dim[1] + y) * dim[0] + x]++] = j;
  }
  std::vector<int> stamp((size_t)B->nFaces, -1);
  std::vector<int> candidates;
  for (int i = 0; i < A->nFaces; i++) {
    const Box a = CandidateBox(A->Faces[i], s);
    if (!Overlap(a, all)) continue;
    int lo[3], hi[3];
    cellRange(a, lo, hi);
    candidates.clear();
    for (int z = lo[2]; z <= hi[2]; z++)
      for (int y = lo[1]; y <= hi[1]; y++)
        for (int x = lo[0]; x <= hi[0]; x++)
          for (size_t c = ((size_t)z * dim[1] + y) * dim[0] + x, k = start[c]; k < start[c + 1]; k++)
            if (const int j = listed[k]; stamp[j] != i && Overlap(a, bb[j])) {
              stamp[j] = i;
              candidates.push_back(j);
            }
    std::sort(candidates.begin(), candidates.end());
    for (int j : candidates) touch(i, j);
  }
}

// Tags the faces of A and B that touch (0) and the others (-1); true when
// some face of B touches. The box test alone, or the exact crossing test in
// both orders.
bool TagContacts(CObject3D* A, CObject3D* B, bool exact, float boxScale) {
  for (int j = 0; j < B->nFaces; j++) B->Faces[j].tag = -1;
  for (int i = 0; i < A->nFaces; i++) A->Faces[i].tag = -1;
  bool any = false;
  CandidatePairs(A, B, exact ? 1.0f : boxScale, [&](int i, int j) {
    const CFace* a = &A->Faces[i];
    const CFace* b = &B->Faces[j];
    bool t = exact ? CalcFacesCollision(a, b) || CalcFacesCollision(b, a) : CalcFacesCollisionTag(a, b, boxScale);
    if (!t) return;
    B->Faces[j].tag = 0;
    A->Faces[i].tag = 0;
    any = true;
  });
  return any;
}

int Neighbours(const CObject3D* B, int j, const std::vector<int>& tags) {
  const CFace& f = B->Faces[j];
  int n = 0;
  for (int k : {f.nf01, f.nf12, f.nf20})
    if (k >= 0 && k < B->nFaces && tags[(size_t)k] == 0) n++;
  return n;
}

// Faces of B next to two contact faces join the contact, judged on the
// tags as they were (`atOnce` false) or as they change.
void GrowContact(CObject3D* B, bool atOnce) {
  std::vector<int> tags((size_t)B->nFaces);
  for (int j = 0; j < B->nFaces; j++) tags[j] = B->Faces[j].tag;
  for (int j = 0; j < B->nFaces; j++) {
    if (B->Faces[j].tag != -1 || Neighbours(B, j, tags) < 2) continue;
    B->Faces[j].tag = 0;
    if (atOnce) tags[j] = 0;
  }
}

CObject3D* Source(CObject3D* B) { return B->ObjBoolean ? B->ObjBoolean : B; }

void Prepare(CObject3D* o) {
  o->CalculateNormals(-1);
  o->Calculate();
}

void Place(CObject3D* R, const CObject3D* A) {
  R->InheritSettings(A);
  R->XMin = A->XMin, R->XMax = A->XMax, R->YMin = A->YMin, R->YMax = A->YMax, R->ZMin = A->ZMin, R->ZMax = A->ZMax;
  R->Mini = A->Mini, R->Maxi = A->Maxi;
  R->OptMini = A->OptMini, R->OptMaxi = A->OptMaxi;
}

// The compact copy of R with `n` faces, relinked and with normals, placed
// as A; R is released.
CObject3D* Finish(Mesh R, int n, const CObject3D* A) {
  R->nFaces = n;
  R->SetFaces();
  R->CalculateNormals(-1);
  Place(R.get(), A);
  return R->Duplicate2();
}

}  // namespace

void CBSPVolumic::FillMaps(CObject3D* A) {
  ClearMaps();
  for (int i = 0; i < A->nVertices && !overflow; i++) {
    const CVertex& v = A->Vertices[i];
    CShortVertexMap m{};
    m.position = v.Stok;
    m.calc = v.Calc;
    m.mapping[0] = v.Map.x;
    m.mapping[1] = v.Map.y;
    m.computed = 1;
    m.source = i;
    AddVertexMap(m);
  }
  for (int i = 0; i < A->nFaces && !overflow; i++) {
    const CFace& f = A->Faces[i];
    if (f.tag != 0) continue;
    CShortFaceMap m{};
    m.index[0] = f.n0, m.index[1] = f.n1, m.index[2] = f.n2;
    m.nT = f.nT, m.nT2 = f.nT2, m.nL = f.nL, m.flags = f.flag;
    m.tag = 0;
    AddFaceMap(m);
  }
}

// The result mesh with one vertex per vertex map and room for `faceRoom`
// faces (zeroed). With `only`, the vertex maps whose entry is -1 are left
// out and the others are numbered in order into their entries.
CObject3D* CBSPVolumic::MeshOfMaps(CObject3D* A, int faceRoom, std::vector<int>* only) {
  int count = nbVertexMaps;
  if (only) {
    count = 0;
    for (int& i : *only)
      if (i >= 0) i = count++;
  }
  CObject3D* R = new CObject3D;
  R->Init(count, faceRoom);
  for (int i = 0, at = 0; i < nbVertexMaps; i++) {
    if (only && (*only)[(size_t)i] < 0) continue;
    const CShortVertexMap& m = vertexMaps[i];
    CVertex& v = R->Vertices[at++];
    v = A->Vertices[m.source >= 0 && m.source < A->nVertices ? m.source : 0];
    v.Stok = m.position;
    v.Calc = m.calc;
    v.Map = {m.mapping[0], m.mapping[1]};
  }
  return R;  // Init's arrays come zeroed
}

namespace {

// The candidate faces of the result (the face maps, then A's far faces),
// each kept or dropped by the descent of its centre in the tree for
// queries of the whole of B, built only where the centres go. Code 1 keeps
// what lies in an in leaf. The sorting comes first, so that the result
// meshes are made at their final size.
struct Distributor {
  CBSPVolumic* volume;
  int code;
  float x;
  CObject3D* A;
  CObject3D* B;
  float orientation;

  // Calls visit(n0, n1, n2, nT, nT2, nL, flag) for every candidate, in order.
  template <class Visit>
  void Candidates(Visit visit) const {
    for (int i = 0; i < volume->nbFaceMaps; i++) {
      const CShortFaceMap& m = volume->faceMaps[i];
      visit(m.index[0], m.index[1], m.index[2], m.nT, m.nT2, m.nL, m.flags);
    }
    for (int i = 0; i < A->nFaces; i++) {
      const CFace& f = A->Faces[i];
      if (f.tag == -1) visit(f.n0, f.n1, f.n2, f.nT, f.nT2, f.nL, f.flag);
    }
  }

  // The descent of FaceInside, except at a plane that the face lies in:
  // there the face goes to the side its normal points to (side +1) or the
  // other (side -1). A face without a normal descends as in FaceInside.
  // The corners' positions are those the result's vertices take.
  CBSPQuery Query(int a, int b, int c, int side) const {
    const CVector &p0 = volume->vertexMaps[a].calc, &p1 = volume->vertexMaps[b].calc,
                  &p2 = volume->vertexMaps[c].calc;
    CBSPQuery q;
    q.centre = (p0 + p1 + p2) * 0.33333334f;
    if (!side) return q;
    CVector nrm = cross(p2 - p0, p1 - p0);
    const float len = nrm.Norme();
    if (!(len > 0)) return q;
    q.lean = nrm * (side / len);
    q.leans = true;
    return q;
  }

  // keep[i]: candidate i belongs to the result. The count kept.
  size_t Sort(std::vector<uint8_t>& keep) const {
    const int side = volume->coplanarSide > 0 ? 1 : volume->coplanarSide < 0 ? -1 : 0;
    std::vector<CBSPQuery> queries;
    queries.reserve((size_t)volume->nbFaceMaps + (size_t)A->nFaces);
    Candidates([&](int a, int b, int c, short, short, int, uint8_t) { queries.push_back(Query(a, b, c, side)); });
    // All of B's faces make the tree; Build ran on B just before, so its
    // positions and adjacency stand.
    for (int j = 0; j < B->nFaces; j++) B->Faces[j].tag = 0;
    volume->AnswerQueries(B, orientation, volume->tolerance, true, queries, x, keep);
    size_t n = 0;
    for (uint8_t& k : keep) {
      k = code == 1 ? k : !k;
      n += k;
    }
    return n;
  }

  // Calls each(n0, n1, n2) for every candidate kept.
  template <class Each>
  void Visit(const std::vector<uint8_t>& keep, Each each) const {
    size_t i = 0;
    Candidates([&](int a, int b, int c, short, short, int, uint8_t) {
      if (keep[i++]) each(a, b, c);
    });
  }

  // Calls sink(F, keep) for every candidate as a face of R; with `to`, the
  // corners are numbered by their entries there, and a candidate with a
  // corner left out (a dropped one) is passed over.
  template <class Sink>
  void Run(CObject3D* R, const std::vector<uint8_t>& keep, Sink sink, const std::vector<int>* to = nullptr) const {
    size_t i = 0;
    Candidates([&](int a, int b, int c, short nT, short nT2, int nL, uint8_t flag) {
      if (to) a = (*to)[(size_t)a], b = (*to)[(size_t)b], c = (*to)[(size_t)c];
      if (a < 0 || b < 0 || c < 0) {
        i++;
        return;
      }
      CFace F{};
      F.nT = nT, F.nT2 = nT2, F.nL = nL, F.flag = flag;
      F.n0 = a, F.n1 = b, F.n2 = c;
      F.v0 = &R->Vertices[a], F.v1 = &R->Vertices[b], F.v2 = &R->Vertices[c];
      F.tag = 0;
      sink(F, keep[i++] != 0);
    });
  }
};

}  // namespace

// Cuts the face maps along the tree: by every plane (`full`) or down the
// tree where needed.
void CBSPVolumic::CutContact(float x) {
  if (full) {
    ListePlans(root);
    nbFaceMaps = CutFacesMap(0, nbFaceMaps, x);
    plans.Free();
  } else {
    InOut(0, 0, root, x);
  }
}

CObject3D* CBSPVolumic::Boolean(CObject3D* A0, CObject3D* B0, int code, float o, float x, bool exact) {
  Cleanup cleanup{this};
  Free();
  ClearMaps();
  Mesh A(A0->Duplicate2());
  Mesh B(Source(B0)->OptimizeMeshBoolean());
  if (!B || B->nFaces <= 0) return nullptr;
  Prepare(A.get());
  Prepare(B.get());
  // The welded adjacency serves only the box mode's growth of the contact:
  // the tree's build computes its own, and B's copy is dropped at the end.
  if (!exact) B->SetF012Near();
  bool touch = TagContacts(A.get(), B.get(), exact, 2.0f);
  if (!exact) GrowContact(B.get(), false);
  if (!touch) return nullptr;
  FillMaps(A.get());
  grouped = true;
  Build(B.get(), o, tolerance);
  const bool wasCutting = cutCoplanarBeyond;
  cutCoplanarBeyond = true;
  CutContact(x);
  cutCoplanarBeyond = wasCutting;
  if (overflow) return nullptr;
  // The faces are sorted with the volume of the whole of B: the contact
  // planes alone bound B only near the contact, and a B that is not convex
  // (a torus) would send far faces and long pieces to the wrong side.
  const Distributor d{this, code, x, A.get(), B.get(), o};
  std::vector<uint8_t> keep;
  const int n = (int)d.Sort(keep);
  // The sort of a million pieces reads the thread's stop request as it goes
  // (the query tree's build); asked, the boolean gives up as when asked
  // during the cut.
  if (qor::WorkStopRequested()) overflow = true;
  if (n == 0 || overflow) return nullptr;
  std::vector<int> used;
  if (keptCornersOnly) {
    used.assign((size_t)nbVertexMaps, -1);
    std::fill_n(used.begin(), std::min(A->nVertices, nbVertexMaps), 0);
    d.Visit(keep, [&](int a, int b, int c) { used[(size_t)a] = used[(size_t)b] = used[(size_t)c] = 0; });
  }
  Mesh R(MeshOfMaps(A.get(), n, keptCornersOnly ? &used : nullptr));
  int k = 0;
  d.Run(
      R.get(), keep,
      [&](const CFace& F, bool kept) {
        if (kept) R->Faces[k++] = F;
      },
      keptCornersOnly ? &used : nullptr);
  return Finish(std::move(R), n, A0);
}

void CBSPVolumic::Boolean2Parts(CObject3D* A0, CObject3D* B0, int code, float o, float x, CObject3D** out1,
                                CObject3D** out2) {
  *out1 = *out2 = nullptr;
  Cleanup cleanup{this};
  Free();
  ClearMaps();
  Mesh A(A0->Duplicate2());
  Mesh B(Source(B0)->Duplicate2());
  if (B->nFaces <= 0) return;
  Prepare(A.get());
  Prepare(B.get());
  if (!TagContacts(A.get(), B.get(), true, 2.0f)) return;
  FillMaps(A.get());
  Build(B.get(), o, tolerance);
  if (!root) return;
  CutContact(x);
  if (overflow) return;
  const Distributor d{this, code, x, A.get(), B.get(), o};
  std::vector<uint8_t> keep;
  const int kept = (int)d.Sort(keep);
  if (kept == 0) return;
  Mesh R1(MeshOfMaps(A.get(), kept)), R2(MeshOfMaps(A.get(), (int)keep.size() - kept));
  int n1 = 0, n2 = 0;
  d.Run(R1.get(), keep, [&](const CFace& F, bool in) {
    if (in) {
      R1->Faces[n1++] = F;
    } else {
      CFace& G = R2->Faces[n2++];
      G = F;
      G.v0 = &R2->Vertices[F.n0], G.v1 = &R2->Vertices[F.n1], G.v2 = &R2->Vertices[F.n2];
    }
  });
  *out1 = Finish(std::move(R1), n1, A0);
  *out2 = Finish(std::move(R2), n2, A0);
}

int CBSPVolumic::NumberOfPlanes(CObject3D* A0, CObject3D* B0, int, float o, float) {
  Cleanup cleanup{this};
  Free();
  Mesh A(A0->Duplicate2());
  Mesh B(Source(B0)->OptimizeMeshBoolean());
  if (!B || B->nFaces <= 0) return 0;
  Prepare(A.get());
  Prepare(B.get());
  if (!TagContacts(A.get(), B.get(), true, 2.0f)) return 0;
  Build(B.get(), o, tolerance);
  ListePlans(root);
  return plans.count;
}

bool CBSPVolumic::tagBoolean(CObject3D* A, CObject3D* B0, float o) {
  A->Calculate();
  B0->Calculate();
  for (int i = 0; i < A->nFaces; i++) A->Faces[i].tag = 0;
  for (int i = 0; i < B0->nFaces; i++) B0->Faces[i].tag = 0;
  Free();
  Mesh B(B0->OptimizeMeshBoolean());
  if (B) {
    for (int i = 0; i < B->nFaces; i++) B->Faces[i].tag = 0;
    Prepare(B.get());
    Build(B.get(), o, tolerance);
  }
  for (int i = 0; i < A->nFaces; i++) {
    const CFace& f = A->Faces[i];
    bool in = Inside(f.v0->Calc) || Inside(f.v1->Calc) || Inside(f.v2->Calc);
    A->Faces[i].tag = in ? 0 : -1;
  }
  Free();
  return true;
}

CObject3D* CBSPVolumic::tagosBoolean(CObject3D* A0, CObject3D* B0) {
  Mesh A(A0->Duplicate2());
  CObject3D* B = Source(B0)->OptimizeMeshBoolean();
  if (!B) return nullptr;
  Prepare(A.get());
  Prepare(B);
  B->SetF012Near();
  if (B->nFaces <= 0) return B;
  for (int j = 0; j < B->nFaces; j++) B->Faces[j].tag = -1;
  CandidatePairs(A.get(), B, 1.0f, [&](int i, int j) {
    const CFace* a = &A->Faces[i];
    const CFace* b = &B->Faces[j];
    if (CalcFacesCollisionTag(a, b, 1.0f) || CalcFacesCollision(a, b) || CalcFacesCollision(b, a))
      B->Faces[j].tag = 0;
  });
  GrowContact(B, true);
  for (int j = 0; j < B->nFaces; j++) B->Faces[j].tag2 = B->Faces[j].tag == 0 ? 1 : 0;
  return B;
}
