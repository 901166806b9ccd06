// The planar split of a mesh into its coplanar regions and the bevel built
// on it: regions inset, strips across the old edges, fans in the corners.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/editing/generator_pool.h"
#include "mesh/editing/point_grid.h"
#include "mesh/editing/repair.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

namespace {

// The region fill of both operations: every untagged face reached across
// edges whose normal lies within SMALLF2 of the seed's (or has almost none)
// gets tag r. The seed is tagged in any case, so that a seed without a
// usable normal still ends its region. `edges` null follows the stored
// links of SetF012, otherwise the faces holding each edge reversed.
void FillRegion(CObject3D* o, int seed, int r, const FaceEdges* edges) {
  const CVector R = o->Faces[seed].Norm;
  const float tol = SMALLF2;
  FloodFaces(
      seed, seed, [o](int f) { return o->Faces[f].tag == 0; }, [o, r](int f) { o->Faces[f].tag = r; },
      [o, R, tol](int f, int) {
        const CVector& N = o->Faces[f].Norm;
        return dot(N, R) > 1.0f - tol || N.NormeCarree() < 0.01f;
      },
      [o, edges](int f, int e) {
        const int n = edges ? edges->Across(o->Faces[f], f, e) : StoredNeighbour(o->Faces[f], e);
        return n >= 0 && n < o->nFaces ? n : -1;
      },
      [](int, int, int) { return true; });
  o->Faces[seed].tag = r;
}

// Numbers the regions 1, 2, ... from the lowest untagged face on and
// returns the faces of each region in index order (entry 0 unused).
std::vector<std::vector<int>> NumberRegions(CObject3D* o, const FaceEdges* edges) {
  int r = 0;
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) FillRegion(o, i, ++r, edges);
  std::vector<std::vector<int>> regions((size_t)r + 1);
  for (int i = 0; i < o->nFaces; i++) regions[(size_t)o->Faces[i].tag].push_back(i);
  return regions;
}

// The distinct corners of a face set, ascending (the vertex order).
std::vector<int> CornersOf(const CObject3D* o, const std::vector<int>& faces, std::vector<char>& seen) {
  std::vector<int> vs;
  for (int f : faces)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      if (!seen[(size_t)c]) {
        seen[(size_t)c] = 1;
        vs.push_back(c);
      }
  for (int v : vs) seen[(size_t)v] = 0;
  std::sort(vs.begin(), vs.end());
  return vs;
}

struct DirectedEdge {
  int a, b;
  int used;
};

// The open (border) edges of a face set: each directed edge whose reverse
// is open pairs with the first such record, which leaves; the rest stay
// open in the order they were added.
std::vector<DirectedEdge> BorderOf(const CObject3D* o, const std::vector<int>& faces) {
  std::vector<DirectedEdge> all;
  std::vector<char> alive;
  std::unordered_map<uint64_t, std::vector<int>> open;
  auto key = [](int a, int b) { return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b; };
  for (int f : faces) {
    const int c[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    for (int e = 0; e < 3; e++) {
      const int a = c[e], b = c[(e + 1) % 3];
      auto rev = open.find(key(b, a));
      if (rev != open.end() && !rev->second.empty()) {
        alive[(size_t)rev->second.front()] = 0;
        rev->second.erase(rev->second.begin());
        continue;
      }
      open[key(a, b)].push_back((int)all.size());
      all.push_back({a, b, 0});
      alive.push_back(1);
    }
  }
  std::vector<DirectedEdge> border;
  for (size_t i = 0; i < all.size(); i++)
    if (alive[i]) border.push_back(all[i]);
  return border;
}

bool Near(const CVector& p, const CVector& q) { return (p - q).NormeCarree() < SMALLF; }

// The pool's contents as a mesh of exactly that size (whole records).
CObject3D* TakePool(const CGenerator& g) {
  CObject3D* r = new CObject3D;
  r->Init(g.nVertices, g.nVertices > 0 ? g.nFaces : 0);
  if (r->nVertices) memcpy((void*)r->Vertices, g.Vertices, sizeof(CVertex) * (size_t)r->nVertices);
  if (r->nFaces) memcpy((void*)r->Faces, g.Faces, sizeof(CFace) * (size_t)r->nFaces);
  r->SetFaces();
  return r;
}

}  // namespace

CObject3D* CObject3D::PlanarOptimize() {
  CObject3D* r = new CObject3D;
  if (!MeshFacesSound(this) || 3LL * nFaces > INT_MAX) return r;
  for (int i = 0; i < nFaces; i++) {
    Faces[i].tag2 = 0;
    Faces[i].tag = 0;
  }
  SetF012();
  // Each region's vertices are its own: at most three per face.
  r->Init(3 * nFaces, nFaces);
  std::vector<std::vector<int>> regions = NumberRegions(this, nullptr);
  std::vector<int> map((size_t)nVertices, -1);
  std::vector<char> seen((size_t)nVertices, 0);
  for (int i = 0; i < nVertices; i++) Vertices[i].mark = 0;
  std::vector<int> previous;
  int nv = 0, nf = 0;
  for (size_t k = 1; k < regions.size(); k++) {
    for (int v : previous) Vertices[v].mark = 0;
    std::vector<int> vs = CornersOf(this, regions[k], seen);
    for (int v : vs) {
      Vertices[v].mark = 1;
      map[(size_t)v] = nv;
      r->Vertices[nv++] = Vertices[v];
    }
    for (int f : regions[k]) {
      CFace& d = r->Faces[nf++];
      d = Faces[f];
      d.Init(map[(size_t)d.n0], map[(size_t)d.n1], map[(size_t)d.n2]);
    }
    for (int v : vs) map[(size_t)v] = -1;
    previous = std::move(vs);
  }
  r->nVertices = nv;
  r->nFaces = nf;
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(this);
  return r;
}

CObject3D* CObject3D::ApplyBevel2(float W) {
  if (!MeshFacesSound(this)) return nullptr;
  // ---- preparation: the mesh becomes its own planar split ----
  for (int i = 0; i < nFaces; i++) {
    Faces[i].tag2 = 0;
    Faces[i].tag = 0;
  }
  for (int i = 0; i < nVertices; i++) {
    Vertices[i].Map = CVector2{0, 0};
    Vertices[i].Map2 = CVector2{0, 0};
  }
  // Only the weld's reordering of this mesh is kept; its welded copy goes.
  if (nFaces > 0) {
    CObject3D* welded = ConvertLinear(SMALLF);
    if (welded) {
      welded->Free();
      delete welded;
    }
  }
  CObject3D* split = PlanarOptimize();
  delete[] Vertices;
  delete[] Faces;
  // The split has its own vertex numbering: morph keys of the old one
  // would be read past their end.
  FreeKeys();
  Vertices = split->Vertices;
  Faces = split->Faces;
  nVertices = split->nVertices;
  nFaces = split->nFaces;
  split->Vertices = nullptr;
  split->Faces = nullptr;
  split->nVertices = split->nFaces = 0;
  delete split;
  SetFaces();

  const short T = nFaces > 0 ? Faces[0].nT : 0;
  for (int i = 0; i < nFaces; i++) Faces[i].tag = 0;
  for (int i = 0; i < nVertices; i++) Vertices[i].Fixed = -1;
  const FaceEdges edges(Faces, nFaces, nVertices);
  std::vector<std::vector<int>> regions = NumberRegions(this, &edges);
  // The borders of all regions, region after region, each in its order.
  std::vector<DirectedEdge> B;
  std::vector<size_t> firstBorder(regions.size() + 1, 0);
  for (size_t k = 1; k < regions.size(); k++) {
    firstBorder[k] = B.size();
    for (const DirectedEdge& e : BorderOf(this, regions[k])) B.push_back(e);
  }
  firstBorder[regions.size()] = B.size();

  // The result pool: the inset regions (one vertex each), two triangles of
  // four vertices per strip (one strip per pair of border edges), one
  // triangle of three vertices per strip side in the fans.
  const long long nb = (long long)B.size();
  const long long maxV = (long long)nVertices + 2 * nb + 3 * nb + 3;
  const long long maxF = (long long)nFaces + nb + nb + 1;
  if (maxV > INT_MAX || maxF > INT_MAX) return nullptr;
  CGenerator R((int)maxV, (int)maxF);

  // ---- regions inset ----
  std::vector<char> seen((size_t)nVertices, 0);
  std::vector<int> previous;
  for (size_t k = 1; k < regions.size(); k++) {
    const std::vector<int>& faces = regions[k];
    float w = W;
    for (int f : faces) {
      const CVertex *p0 = Faces[f].v0, *p1 = Faces[f].v1, *p2 = Faces[f].v2;
      const float l01 = (p1->Stok - p0->Stok).Norme(), l02 = (p2->Stok - p0->Stok).Norme(),
                  l12 = (p2->Stok - p1->Stok).Norme();
      while (l01 < 2 * w || l02 < 2 * w || l12 < 2 * w) w *= 0.5f;
    }
    for (int v : previous) Vertices[v].tag = Vertices[v].mark = 0;
    std::vector<int> vs = CornersOf(this, faces, seen);
    for (int v : vs) Vertices[v].tag = 1;
    for (size_t e = firstBorder[k]; e < firstBorder[k + 1]; e++) Vertices[B[e].a].mark = Vertices[B[e].b].mark = 1;
    CVector K{0, 0, 0};
    int onBorder = 0;
    for (int v : vs)
      if (Vertices[v].mark == 1) {
        K += Vertices[v].Stok;
        onBorder++;
      }
    if (onBorder > 0) K = K * (1.0f / (float)onBorder);
    for (int v : vs) {
      int slot;
      CVertex* d = PoolVertex(&R, slot);
      if (!d) continue;
      Vertices[v].Fixed = slot;
      CVector P = Vertices[v].Stok;
      if (Vertices[v].mark == 1) {
        CVector n = P - K;
        n.Normalise();
        P = P - n * w;
      }
      d->Stok = P;
      d->Map = Vertices[v].Map;
      d->Fixed = v;
    }
    for (int f : faces) {
      const CFace& s = Faces[f];
      CFace* d = PoolFace(&R, Vertices[s.n0].Fixed, Vertices[s.n2].Fixed, Vertices[s.n1].Fixed);
      if (!d) continue;
      d->nT = s.nT;
      d->flag = s.flag;
      PoolKeep(&R);
    }
    previous = std::move(vs);
  }

  auto at = [&R](int i) { return R.Vertices[i].Stok; };

  // ---- strips across the edges two regions shared ----
  // Edge j pairs with edge i when j runs from i's end to i's start
  // (positions within SMALLF); the last such unused edge is taken.
  std::vector<DirectedEdge> S;
  {
    PointGrid starts(SMALLF);
    for (size_t j = 0; j < B.size(); j++) starts.Add(Vertices[B[j].a].Stok, (int)j);
    for (size_t i = 0; i < B.size(); i++) {
      B[i].used = 1;
      const CVector& A = Vertices[B[i].a].Stok;
      const CVector& Bp = Vertices[B[i].b].Stok;
      int best = -1;
      starts.Near(Bp, [&](int j) {
        if (j > best && !B[(size_t)j].used && Near(Bp, Vertices[B[(size_t)j].a].Stok) &&
            Near(A, Vertices[B[(size_t)j].b].Stok))
          best = j;
      });
      if (best < 0) continue;
      DirectedEdge& o = B[(size_t)best];
      o.used = 1;
      const int src[4] = {B[i].a, B[i].b, o.a, o.b};
      int t[4];
      bool whole = true;
      for (int c = 0; c < 4; c++) {
        CVector p = at(Vertices[src[c]].Fixed);
        CVertex* v = PoolVertex(&R, t[c]);
        if (v) v->Stok = p;
        else whole = false;
      }
      if (!whole) continue;
      for (int q = 0; q < 2; q++) {
        CFace* f = PoolFace(&R, t[0], t[1 + q], t[2 + q]);
        if (!f) continue;
        f->nT = T;
        PoolKeep(&R);
      }
      S.push_back({t[1], t[2], 0});
      S.push_back({t[3], t[0], 0});
    }
  }

  // ---- fans closing the corners ----
  // From each strip side, the chain of sides each starting where the last
  // one ended (the first unused one), until it comes back to its start.
  {
    PointGrid starts(SMALLF);
    for (size_t k = 0; k < S.size(); k++) starts.Add(at(S[k].a), (int)k);
    std::vector<int> chain;
    for (size_t i = 0; i < S.size(); i++) {
      S[i].used = 1;
      chain.assign(1, S[i].a);
      CVector P = at(S[i].b);
      int last = -1, appended = 0;
      bool closed = false;
      for (;;) {
        int next = INT_MAX;
        starts.Near(P, [&](int k) {
          if (k < next && !S[(size_t)k].used && Near(at(S[(size_t)k].a), P)) next = k;
        });
        if (next == INT_MAX) break;
        S[(size_t)next].used = 1;
        chain.push_back(S[(size_t)next].a);
        appended++;
        last = S[(size_t)next].b;
        P = at(last);
        if ((P - at(chain[0])).NormeCarree() <= SMALLF) {
          closed = true;
          break;
        }
      }
      if (appended < 2) continue;
      chain.push_back(last);
      // A closed chain's last triangle would end on its first point: no
      // area, so it is left out.
      const int count = closed ? appended - 1 : appended;
      for (int j = 0; j < count; j++) {
        const CVector p0 = at(chain[0]), p1 = at(chain[(size_t)j + 1]), p2 = at(chain[(size_t)j + 2]);
        int t[3];
        bool whole = true;
        for (int c = 0; c < 3; c++) {
          CVertex* v = PoolVertex(&R, t[c]);
          if (v) v->Stok = c == 0 ? p0 : c == 1 ? p1 : p2;
          else whole = false;
        }
        if (!whole) continue;
        CFace* f = PoolFace(&R, t[0], t[2], t[1]);
        if (!f) continue;
        f->nT = T;
        PoolKeep(&R);
      }
    }
  }
  if (R.droppedVertices > 0 || R.droppedFaces > 0) return nullptr;

  CObject3D* r = TakePool(R);
  r->CalculateNormals(-1);
  r->InheritSettings(this);
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].mark = 0, r->Vertices[i].Fixed = 0;
  for (int i = 0; i < r->nFaces; i++) r->Faces[i].tag2 = 0, r->Faces[i].tag = 0;
  return r;
}

CObject3D CObject3D::ApplyBevel(float width) { return TakeOver(ApplyBevel2(width)); }
