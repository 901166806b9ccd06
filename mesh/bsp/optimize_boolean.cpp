// The clean-up after cuts and booleans: each region of coplanar
// neighbouring faces (same texture, lightmap and tag) becomes its outline
// contours, which the hole-joining triangulation fills again with fewer,
// larger triangles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/checked.h"
#include "mesh/alloc.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

namespace {

using Edge = std::pair<int, int>;

// Directed edges with how often each is met, sorted by edge; each edge is
// also kept as one word whose order is the edge order, searched in place
// of the pairs.
struct EdgeCounts {
  std::vector<uint64_t> keys;
  std::vector<std::pair<Edge, int>> items;
};

// The word of an edge: both indices with the sign bit flipped, so that the
// unsigned order of the word is the signed order of (first, second).
uint64_t EdgeKey(const Edge& e) {
  return (uint64_t(uint32_t(e.first) ^ 0x80000000u) << 32) | (uint32_t(e.second) ^ 0x80000000u);
}

EdgeCounts CountEdges(const std::vector<Edge>& all) {
  EdgeCounts counted;
  std::vector<uint64_t> words(all.size());
  for (size_t k = 0; k < all.size(); k++) words[k] = EdgeKey(all[k]);
  std::sort(words.begin(), words.end());
  counted.keys.reserve(words.size());
  counted.items.reserve(words.size());
  for (size_t k = 0; k < words.size();) {
    size_t end = k;
    while (end < words.size() && words[end] == words[k]) end++;
    const Edge e{int(uint32_t(words[k] >> 32) ^ 0x80000000u), int(uint32_t(words[k]) ^ 0x80000000u)};
    counted.keys.push_back(words[k]);
    counted.items.push_back({e, (int)(end - k)});
    k = end;
  }
  return counted;
}

// The entry of an edge, or null when it is not met.
std::pair<Edge, int>* FindEdge(EdgeCounts& counted, const Edge& e) {
  const uint64_t key = EdgeKey(e);
  auto it = std::lower_bound(counted.keys.begin(), counted.keys.end(), key);
  return it != counted.keys.end() && *it == key ? &counted.items[(size_t)(it - counted.keys.begin())] : nullptr;
}

// The boundary loops of a face set: its directed edges whose reverse is not
// in the set, chained end to start. False when a vertex starts two boundary
// edges (the region touches itself there) or a chain does not close.
bool BoundaryLoops(const CFace* faces, const std::vector<int>& set, std::vector<std::vector<int>>& loops) {
  std::vector<Edge> all;
  all.reserve(3 * set.size());
  for (int f : set) {
    const int c[3] = {faces[f].n0, faces[f].n1, faces[f].n2};
    for (int e = 0; e < 3; e++) all.push_back({c[e], c[(e + 1) % 3]});
  }
  // How often each directed edge is met, in edge order.
  EdgeCounts directed = CountEdges(all);
  auto count = [&](const Edge& e) {
    const auto* it = FindEdge(directed, e);
    return it ? it->second : 0;
  };
  // The boundary edge leaving each vertex, in vertex order.
  std::vector<Edge> next;
  for (const auto& [edge, n] : directed.items) {
    const int open = n - count({edge.second, edge.first});
    if (open <= 0) continue;
    if (open > 1 || (!next.empty() && next.back().first == edge.first)) return false;
    next.push_back(edge);
  }
  auto leaving = [&](int v) {
    auto it = std::lower_bound(next.begin(), next.end(), Edge{v, INT_MIN});
    return it != next.end() && it->first == v ? (size_t)(it - next.begin()) : next.size();
  };
  std::vector<uint8_t> used(next.size(), 0);
  for (size_t s = 0; s < next.size(); s++) {
    if (used[s]) continue;
    const int start = next[s].first;
    std::vector<int> loop;
    int v = start;
    for (;;) {
      const size_t at = leaving(v);
      if (at == next.size()) return false;
      if (used[at]) break;
      used[at] = 1;
      loop.push_back(v);
      v = next[at].second;
    }
    if (v != start) return false;
    loops.push_back(std::move(loop));
  }
  return true;
}

CVector LoopArea(const CVertex* v, const std::vector<int>& loop) {
  CVector a{0, 0, 0};
  for (size_t i = 0; i < loop.size(); i++) a += cross(v[loop[i]].Stok, v[loop[(i + 1) % loop.size()]].Stok);
  return a;
}

double FaceArea(const CVertex* v, int a, int b, int c) {
  return 0.5 * std::sqrt((double)cross(v[b].Stok - v[a].Stok, v[c].Stok - v[a].Stok).NormeCarree());
}

// How a merge treats its regions.
struct MergeRule {
  int tagLimit = -1;  // regions of tags 0 .. tagLimit - 1 merge; -1: every tag
  // The outlines lose the points that carry no shape, except where runs of
  // vertices of different marks meet (the marks are the Fixed values of
  // `marks`, the source's vertices in the same numbering).
  const CVertex* marks = nullptr;
};

// How one region's refill ended.
enum class Refilled { Done, Kept, Failed };

// Drops from each loop the points OptimizeFromPreserve removes, and the
// loops left with fewer than three points.
void PreserveOutlines(std::vector<std::vector<int>>& loops, const CVertex* marks) {
  std::vector<std::vector<int>> kept;
  for (const auto& l : loops) {
    CFigure f;
    f.SetPoints(l);
    f.OptimizeFromPreserve(marks);
    if (f.List.count >= 3) kept.push_back(f.Points());
  }
  loops = std::move(kept);
}

// A triangle whose height is a vanishing part of its longest side: corners
// in line along an outline.
bool Sliver(const CVertex* v, const CFace& f) {
  const CVector a = v[f.n1].Stok - v[f.n0].Stok, b = v[f.n2].Stok - v[f.n0].Stok, c = v[f.n2].Stok - v[f.n1].Stok;
  const double longest = std::max({(double)a.NormeCarree(), (double)b.NormeCarree(), (double)c.NormeCarree()});
  const double twiceArea = std::sqrt((double)cross(a, b).NormeCarree());
  return twiceArea * twiceArea <= 1e-10 * longest * longest;
}

// True when the triangles meet the loops edge to edge: each loop edge is
// the side of one triangle, and every other triangle side has its reverse
// on another. A triangle spanning points in line along the outline (no
// area, but one side over several loop edges) fails this: its neighbours
// would no longer share their edges with the rest of the mesh.
bool FitsLoops(const CVertex* v, const std::vector<CFace>& tris, const std::vector<std::vector<int>>& loops) {
  std::vector<Edge> all;
  all.reserve(3 * tris.size());
  for (const CFace& f : tris) {
    const int c[3] = {f.n0, f.n1, f.n2};
    if (Sliver(v, f)) return false;
    for (int e = 0; e < 3; e++) all.push_back({c[e], c[(e + 1) % 3]});
  }
  // Each triangle side with how often it is met, in side order.
  EdgeCounts sides = CountEdges(all);
  auto find = [&](const Edge& e) { return FindEdge(sides, e); };
  for (const auto& l : loops)
    for (size_t i = 0; i < l.size(); i++) {
      auto it = find({l[i], l[(i + 1) % l.size()]});
      if (!it || it->second == 0) return false;
      it->second--;
    }
  for (const auto& [side, n] : sides.items) {
    if (n == 0) continue;
    auto back = find({side.second, side.first});
    if (side.first == side.second || !back || back->second != n) return false;
  }
  return true;
}

// Triangulates one region's loops into faces of the source's numbering.
// Kept, with nothing added, when the region touches itself at a vertex, or
// the triangulation refuses, leaves a hole out, does not cover the
// region's area or does not meet its outline edge to edge: the caller
// keeps its faces. Failed when the preserving merge's triangulation turned
// a triangle the wrong way.
Refilled Refill(CObject3D* o, const std::vector<int>& set, const MergeRule& rule, std::vector<CFace>& out) {
  std::vector<std::vector<int>> loops;
  if (!BoundaryLoops(o->Faces, set, loops) || loops.empty()) return Refilled::Kept;
  if (rule.marks) PreserveOutlines(loops, rule.marks);
  const CFace& ref = o->Faces[set[0]];
  // The outline (the largest loop) must turn clockwise about the normal
  // given to the triangulation; the faces' own winding is kept.
  CVector normal = ref.Norm, largest{0, 0, 0};
  size_t points = 0;
  for (const auto& l : loops) {
    CVector a = LoopArea(o->Vertices, l);
    if (a.NormeCarree() > largest.NormeCarree()) largest = a;
    points += l.size();
  }
  if (dot(largest, normal) > 0) normal = normal * -1.0f;
  CList<CFigure> figs;
  for (const auto& l : loops) figs.InsertLast()->SetPoints(l);
  std::vector<CVertex> vs(points);
  std::vector<CShortFace> fs(points + 2 * loops.size());
  TriOutput res;
  res.vertices = vs.data();
  res.vertexCapacity = (int)vs.size();
  res.faces = fs.data();
  res.faceCapacity = (int)fs.size();
  TriAttributes attr{ref.nT, ref.nT2, ref.nL, ref.flag, ref.tag3};
  TriParams prm = TriParams::Current();
  prm.forDegen = true;
  const bool answered = Triangularisation2({o->Vertices, o->nVertices}, &figs, normal, res, attr, prm);
  if (res.refused || res.droppedHoles) return Refilled::Kept;
  if (!answered) return rule.marks ? Refilled::Failed : Refilled::Kept;
  double before = 0, after = 0;
  for (int f : set) before += FaceArea(o->Vertices, o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2);
  std::vector<CFace> refilled;
  for (int i = 0; i < res.faceCount; i++) {
    const CShortFace& s = fs[i];
    CFace f = ref;
    // The copied vertices carry their source index in Fixed.
    f.Init(vs[s.vertex0].Fixed, vs[s.vertex1].Fixed, vs[s.vertex2].Fixed);
    after += FaceArea(o->Vertices, f.n0, f.n1, f.n2);
    refilled.push_back(f);
  }
  if (std::fabs(after - before) > 1e-5 * before + 1e-9 || !FitsLoops(o->Vertices, refilled, loops)) return Refilled::Kept;
  out.insert(out.end(), refilled.begin(), refilled.end());
  return Refilled::Done;
}

// The merge over a copy of o: faces whose tag passes the rule are grouped
// (TagCoplanarFaces_nTnLTag3 over the tag kept in tag3) and refilled. Null
// for a malformed mesh, and for a preserving merge whose triangulation
// failed. With `own`, src is a scratch mesh of the caller's: the merge works
// on it in place of a copy and releases it (the plain merge only: the
// preserving merge reads the source's marks at the end).
CObject3D* MergeCoplanar(CObject3D* src, const MergeRule& rule, bool own = false) {
  const int tagLimit = rule.tagLimit;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    if (!qor::in_range(f.n0, src->nVertices) || !qor::in_range(f.n1, src->nVertices) ||
        !qor::in_range(f.n2, src->nVertices)) {
      if (own) {
        src->Free();
        delete src;
      }
      return nullptr;
    }
  }
  CObject3D* o = own ? src : src->Duplicate2();
  o->SetFaces();
  o->CalculateFaceNormals();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = i;
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag3 = (short)o->Faces[i].tag;
    o->Faces[i].tag = 0;
  }
  int groups = 0;
  const FaceEdges edges(o->Faces, o->nFaces, o->nVertices);  // tagging leaves the corners as they are
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) o->TagCoplanarFaces_nTnLTag3(i, i, ++groups, edges);
  // Each group's faces in face order, all groups in one array (a sphere
  // has a group per quad: a vector each cost an allocation each).
  std::vector<int> start((size_t)groups + 2, 0), member((size_t)o->nFaces);
  for (int i = 0; i < o->nFaces; i++) start[(size_t)o->Faces[i].tag + 1]++;
  for (size_t g = 1; g < start.size(); g++) start[g] += start[g - 1];
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    for (int i = 0; i < o->nFaces; i++) member[(size_t)at[(size_t)o->Faces[i].tag]++] = i;
  }
  std::vector<CFace> faces;
  faces.reserve((size_t)o->nFaces);
  std::vector<int> set;
  bool failed = false;
  for (size_t g = 1; g <= (size_t)groups; g++) {
    set.assign(member.begin() + start[g], member.begin() + start[g + 1]);
    if (set.empty()) continue;
    int t = o->Faces[set[0]].tag3;
    // Two triangles sharing an edge refill as two triangles on the same
    // four corners (the outline's edges must stay triangle sides): nothing
    // to gain, and a mesh of quads (a sphere's) would run the triangulation
    // once per quad. The preserving merge may drop outline points, so it
    // still refills pairs.
    bool merge = set.size() > (rule.marks ? 1u : 2u) && (tagLimit < 0 || (t >= 0 && t < tagLimit));
    const Refilled how = merge ? Refill(o, set, rule, faces) : Refilled::Kept;
    failed |= how == Refilled::Failed;
    if (how != Refilled::Done)
      for (int f : set) faces.push_back(o->Faces[f]);
  }
  if (failed) {
    o->Free();
    delete o;
    return nullptr;
  }
  CObject3D* r = new CObject3D;
  {
    // o is a scratch copy: r takes its vertex array as it stands (a face
    // names a vertex, so a mesh with faces has vertices).
    r->Init(0, 0);
    if (o->nVertices > 0) {
      r->Vertices = o->Vertices;
      if (!faces.empty()) r->Faces = NewMeshArray<CFace>(faces.size());
      r->nVertices = o->nVertices;
      r->nFaces = (int)faces.size();
      r->Status = 0;
    }
    for (size_t i = 0; i < faces.size(); i++) {
      r->Faces[i] = faces[i];
      r->Faces[i].tag = faces[i].tag3;
    }
    // The preserving merge hands the marks on; the work index goes.
    if (rule.marks)
      for (int i = 0; i < r->nVertices; i++) {
        r->Vertices[i].Fixed = src->Vertices[i].Fixed;
        r->Vertices[i].mark = 0;
      }
    r->InheritSettings(src);
    r->SetFaces();
    r->CalculateNormals(-1);
  }
  o->Vertices = nullptr;  // r's now
  o->Free();
  delete o;
  return r;
}

}  // namespace

CObject3D* CObject3D::OptimizeMeshBooleanTag(int n, bool) {
  // The rebuilt faces reuse the source's vertices, so both texture
  // coordinate pairs are always kept.
  MergeRule rule;
  rule.tagLimit = n;
  return MergeCoplanar(this, rule);
}

CObject3D* CObject3D::OptimizeMeshBooleanPreserveTag2() {
  MergeRule rule;
  rule.tagLimit = 1;
  rule.marks = Vertices;
  return MergeCoplanar(this, rule);
}

CObject3D* CObject3D::OptimizeMeshBoolean_simple() { return MergeCoplanar(this, MergeRule{}); }

CObject3D* CObject3D::OptimizeMeshBoolean() {
  // The weld reorders and tags the mesh it works on: it works on a copy, so
  // the source stays as it was and two booleans may read it at once.
  CObject3D* copy = Duplicate2();
  CObject3D* welded = copy->ConvertLinearMap2(1.0f);
  copy->Free();
  delete copy;
  if (!welded) return nullptr;
  return MergeCoplanar(welded, MergeRule{}, true);
}
