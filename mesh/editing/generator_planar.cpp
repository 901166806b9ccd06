// Accumulator appends that restructure their source: the tagged faces only,
// welded to the pool, without collapsed or turned faces, or split into sets
// of faces with their own vertex copies (per plane, per face, per coplanar
// group with per-corner texture coordinates made per-vertex).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/editing/generator_pool.h"
#include "mesh/editing/weld_into.h"
#include "mesh/faceedges.h"
#include "mesh/weld.h"

namespace {

enum class From { Stored, Calculated };

// Appends source vertex s: position and normal by `from`, then Map, Diffuse
// and Map2; returns the pool slot or -1 when the pool is full.
int PushVertex(CGenerator* g, const CVertex& s, From from) {
  int slot;
  CVertex* v = PoolVertex(g, slot);
  if (!v) return -1;
  v->Stok = from == From::Stored ? s.Stok : s.Calc;
  v->Norm = from == From::Stored ? s.Norm : s.NormCalc;
  v->Map = s.Map;
  v->Diffuse = s.Diffuse;
  v->Map2 = s.Map2;
  return slot;
}

// The group values written into the short tag2 of the source: never 0
// (unmarked), whatever the number of groups.
short GroupMark(int g) { return (short)(1 + (g - 1) % 32767); }

// Appends the vertices of the listed faces in source order (their slots
// into the source's Fixed, -1 for those that do not fit), then each face as
// a whole record with its corners renumbered. shiftMap moves the set's
// texture coordinates next to the origin: by one more than the whole part
// of their smallest u and v.
void AppendFaceSet(CGenerator* g, CObject3D* o, const std::vector<int>& faces, bool shiftMap) {
  std::vector<int> used;
  used.reserve(faces.size() * 3);
  for (int f : faces) {
    const CFace& F = o->Faces[f];
    used.insert(used.end(), {F.n0, F.n1, F.n2});
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  int du = 0, dv = 0;
  if (shiftMap) {
    float mu = 10000000.0f, mv = 10000000.0f;
    for (int i : used) {
      mu = std::min(mu, o->Vertices[i].Map.x);
      mv = std::min(mv, o->Vertices[i].Map.y);
    }
    du = trunc_to_int32(mu) + 1;
    dv = trunc_to_int32(mv) + 1;
  }
  for (int i : used) {
    CVertex& s = o->Vertices[i];
    s.tag = 1;
    s.Fixed = PushVertex(g, s, From::Stored);
    if (shiftMap && s.Fixed >= 0) {
      CVector2& m = g->Vertices[s.Fixed].Map;
      m.x -= (float)du;
      m.y -= (float)dv;
    }
  }
  for (int f : faces) {
    const CFace& F = o->Faces[f];
    CFace* d = PoolFace(g, o->Vertices[F.n0].Fixed, o->Vertices[F.n1].Fixed, o->Vertices[F.n2].Fixed);
    if (!d) continue;
    const int a = d->n0, b = d->n1, c = d->n2;
    *d = F;
    d->Init(a, b, c);
    PoolKeep(g);
  }
  for (int i : used) o->Vertices[i].tag = 0;
}

// The faces whose tag2 became `mark` in this pass and are not yet grouped.
std::vector<int> TakeGroup(CObject3D* o, short mark, std::vector<char>& grouped) {
  std::vector<int> faces;
  for (int i = 0; i < o->nFaces; i++)
    if (!grouped[i] && o->Faces[i].tag2 == mark) {
      grouped[i] = 1;
      faces.push_back(i);
    }
  return faces;
}

// Numbers groups in tag2 from the first ungrouped face with `flood`, and
// hands each group's faces to `use`; `single` groups are their seed alone.
template <class Flood, class Use>
void Groups(CObject3D* o, bool single, Flood flood, Use use) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 0;
  std::vector<char> grouped((size_t)o->nFaces, 0);
  int g = 1;
  for (int i = 0; i < o->nFaces; i++) {
    if (grouped[i]) continue;
    const short mark = GroupMark(g++);
    flood(i, mark);
    o->Faces[i].tag2 = mark;
    if (single) use(std::vector<int>{i});
    else use(TakeGroup(o, mark, grouped));
  }
}

// The face test of the minimised appends: a face stays when its corners are
// three different vertices, its normal is not degenerate and does not turn
// against the source face's world normal.
void PushMinimizedFace(CGenerator* g, const CFace& s, int a, int b, int c) {
  if (a == b || b == c || a == c) return;
  CFace* f = PoolFace(g, a, b, c);
  if (!f) return;
  if (!FaceNormal(f, g->Vertices) || dot(f->Norm, s.NormCalc) < 0) return;
  f->Norm = s.NormCalc;
  f->tag = 0;
  f->nT = s.nT;
  PoolKeep(g);
}

// Pool vertices 0 .. count - 1 in cells of the weld tolerance: the highest
// slot within tol of a point is in one of the 27 cells around it.
class PoolCells {
 public:
  PoolCells(const CGenerator* g, int count, float tol) : g_(g), tol_(tol) {
    if (!(tol > 0)) return;
    cells_.reserve((size_t)count);
    for (int i = 0; i < count; i++) cells_[Key(Cell(g->Vertices[i].Stok))].push_back(i);
  }
  // The highest slot closer than tol to p, or -1.
  int Match(const CVector& p) const {
    if (cells_.empty()) return -1;
    const Coord c = Cell(p);
    int best = -1;
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dz = -1; dz <= 1; dz++) {
          auto it = cells_.find(Key({c.x + dx, c.y + dy, c.z + dz}));
          if (it == cells_.end()) continue;
          for (int i : it->second)
            if (i > best && (g_->Vertices[i].Stok - p).Norme() < tol_) best = i;
        }
    return best;
  }

 private:
  struct Coord {
    int64_t x, y, z;
  };
  Coord Cell(const CVector& p) const {
    auto c = [this](float v) {
      const double q = std::floor((double)v / tol_);
      return (int64_t)(q > 1e15 ? 1e15 : q < -1e15 ? -1e15 : q != q ? 0 : q);
    };
    return {c(p.x), c(p.y), c(p.z)};
  }
  static uint64_t Key(const Coord& c) {
    return (uint64_t)c.x * 73856093u ^ (uint64_t)c.y * 19349663u ^ (uint64_t)c.z * 83492791u;
  }
  const CGenerator* g_;
  float tol_;
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};

}  // namespace

bool FaceNormal(CFace* f, CVertex* v) {
  // Lengths of at least 0.001 told from the squared lengths.
  static const float kShortest2 = SqrtThreshold(0.001f);
  const CVector p[3] = {v[f->n0].Stok, v[f->n1].Stok, v[f->n2].Stok};
  for (int k = 0; k < 3; k++) {
    const CVector& pk = p[k];
    const CVector& next = p[(k + 1) % 3];
    const CVector& prev = p[(k + 2) % 3];
    const CVector a = prev - pk, b = next - pk;
    CVector n = cross(a, b);
    n = n * rsqrt_refined(n.NormeCarree());
    if (n.NormeCarree() >= kShortest2 && a.NormeCarree() >= kShortest2 && b.NormeCarree() >= kShortest2) {
      f->Norm = n;
      return true;
    }
  }
  return false;
}

void TagObjetCoplanarFaces(CObject3D* o, int f, int ref, int g) {
  if (f < 0 || f >= o->nFaces || ref < 0 || ref >= o->nFaces || g == 0) return;
  const FaceEdges edges(o->Faces, o->nFaces, o->nVertices);
  const CVector R = o->Faces[ref].Norm;
  FloodFaces(
      f, ref, [o](int i) { return o->Faces[i].tag == 0; }, [o, g](int i) { o->Faces[i].tag = g; },
      [o, f, R](int i, int) { return i == f || dot(o->Faces[i].Norm, R) > 1.0f - SMALLF2; },
      [o, &edges](int i, int e) { return edges.Across(o->Faces[i], i, e); }, [](int, int, int) { return true; });
}

static void AppendTagged(CGenerator* g, CObject3D* o, int t, From from) {
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == t) o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
  std::vector<int> slot((size_t)o->nVertices, -1);
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& s = o->Vertices[i];
    if (s.tag != 1) continue;
    slot[i] = PushVertex(g, s, from);
    if (slot[i] >= 0) {
      g->Vertices[slot[i]].tag = s.tag;
      g->Vertices[slot[i]].Fixed = s.Fixed;
    }
  }
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& s = o->Faces[i];
    if (s.tag != t) continue;
    CFace* f = PoolFace(g, slot[s.n0], slot[s.n1], slot[s.n2]);
    if (!f) continue;
    f->Norm = s.Norm;
    f->tag = s.tag;
    f->nT = s.nT;
    f->mp0 = s.mp0;
    f->mp1 = s.mp1;
    f->mp2 = s.mp2;
    PoolKeep(g);
  }
}

void CGenerator::AddSelected(CObject3D* o, int t) { AppendTagged(this, o, t, From::Stored); }
void CGenerator::AddSelectedCalc(CObject3D* o, int t) { AppendTagged(this, o, t, From::Calculated); }

void CGenerator::AddMinimized(CObject3D* o) {
  if (!o) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = PushVertex(this, o->Vertices[i], From::Calculated);
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& s = o->Faces[i];
    PushMinimizedFace(this, s, o->Vertices[s.n0].Fixed, o->Vertices[s.n1].Fixed, o->Vertices[s.n2].Fixed);
  }
}

void CGenerator::AddMinimizedVerticesIndexing(CObject3D* o, float tol) {
  if (!o) return;
  // The weld copy carries no morph keys; the source keeps its own.
  const int keys = o->nKeys;
  o->nKeys = 0;
  // The copy lives in arrays the thread keeps for the next call.
  thread_local WeldedScratch scratch;
  CObject3D* w = ConvertLinearSimpleInto(o, tol / SMALLF, scratch);
  o->nKeys = keys;
  w->Calculate();
  // Each vertex of the copy joins the highest pool slot (of those there
  // before the call) within tol, or is appended.
  const PoolCells cells(this, nVertices, tol);
  std::vector<int> match((size_t)w->nVertices);
  for (int i = 0; i < w->nVertices; i++) match[i] = cells.Match(w->Vertices[i].Calc);
  for (int i = 0; i < w->nVertices; i++)
    w->Vertices[i].Fixed = match[i] >= 0 ? match[i] : PushVertex(this, w->Vertices[i], From::Calculated);
  for (int i = 0; i < w->nFaces; i++) {
    const CFace& s = w->Faces[i];
    PushMinimizedFace(this, s, w->Vertices[s.n0].Fixed, w->Vertices[s.n1].Fixed, w->Vertices[s.n2].Fixed);
  }
  // Meshes up to about 64 MB of records (some 250,000 faces) keep their
  // copy's arrays for the next call; a larger one gives them back.
  scratch.Trim(size_t(64) << 20);
}

void CGenerator::AddConvertingFaceMappingToPerVertexMapping(CObject3D* o) {
  if (!o) return;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int g = 1;; g++) {
    int first = -1;
    for (int i = 0; i < o->nFaces && first < 0; i++)
      if (o->Faces[i].tag == 0) first = i;
    if (first < 0) break;
    TagObjetCoplanarFaces(o, first, first, g);
    std::vector<int> faces;
    for (int i = 0; i < o->nFaces; i++)
      if (o->Faces[i].tag == g) faces.push_back(i);
    // Each vertex takes the corner coordinates of the first face of the
    // group that uses it.
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
    for (int f : faces) {
      const CFace& F = o->Faces[f];
      const int c[3] = {F.n0, F.n1, F.n2};
      const CVector2 m[3] = {F.mp0, F.mp1, F.mp2};
      for (int k = 0; k < 3; k++) {
        CVertex& v = o->Vertices[c[k]];
        if (v.tag != 0) continue;
        v.Map = m[k];
        v.tag = 1;
      }
    }
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag == 1) o->Vertices[i].Fixed = PushVertex(this, o->Vertices[i], From::Stored);
    for (int f : faces) {
      const CFace& s = o->Faces[f];
      CFace* d = PoolFace(this, o->Vertices[s.n0].Fixed, o->Vertices[s.n1].Fixed, o->Vertices[s.n2].Fixed);
      if (!d) continue;
      d->Norm = s.Norm;
      d->nT = s.nT;
      PoolKeep(this);
    }
  }
}

void CGenerator::AddPlanar(CObject3D* o) {
  if (!o) return;
  Groups(o, false, [o](int i, short mark) { o->Tag2CoplanarOnlyFaces(i, mark); },
         [this, o](const std::vector<int>& faces) { AppendFaceSet(this, o, faces, false); });
}

void CGenerator::AddPlanarMod(CObject3D* o) {
  if (!o) return;
  Groups(o, true, [](int, short) {}, [this, o](const std::vector<int>& faces) { AppendFaceSet(this, o, faces, true); });
}

void CGenerator::AddWithOptimization(CObject3D* o) {
  if (!o) return;
  Groups(o, false, [o](int i, short mark) { o->TagCoplanarFaces2(i, i, mark); }, [](const std::vector<int>&) {});
}
