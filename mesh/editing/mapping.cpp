// Texture-coordinate mirroring and lightmap coordinates.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "mesh/edgelist.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"

// Tags the faces to mirror (by their short tags when any is set, else all)
// and marks every vertex of a tagged face.
static void TagMirroredVertices(CObject3D* o) {
  bool shortTags = false;
  for (int i = 0; i < o->nFaces; i++) shortTags |= o->Faces[i].tag2 != 0;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = shortTags ? o->Faces[i].tag2 : 1;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
}

void CObject3D::InvertXMap() {
  TagMirroredVertices(this);
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag) Vertices[i].Map.x = 1.0f - Vertices[i].Map.x;
}

void CObject3D::InvertYMap() {
  TagMirroredVertices(this);
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag) Vertices[i].Map.y = 1.0f - Vertices[i].Map.y;
}

// ---- lightmap coordinates ----

namespace {

CVector Unit(CVector v) {
  v.Normalise();
  return v;
}

// The boundary edge that starts the group's rectangle: an edge of the
// boundary's convex hull (no boundary vertex lies beyond it), the one with
// the longest two sides from its start. Ends P0 -> P1 and the next corner
// P2; false when no edge qualifies.
bool BaseEdge(const CObject3D* o, EdgeListD& edges, const CVector& N, int& P0, int& P1, int& P2) {
  float best = 0;
  bool found = false;
  for (int i = 0; i < edges.nItems; i++) {
    const int a = edges.Items[i].a, b = edges.Items[i].b;
    edges.Items[i].used = 1;
    const int next = edges.Suivant(b);
    if (next >= 0) {
      edges.Items[next].used = 1;
      const int c = edges.Items[next].b;
      const CVector &A = o->Vertices[a].Stok, &B = o->Vertices[b].Stok, &C = o->Vertices[c].Stok;
      const CVector Pn = Unit(cross(N, B - A));
      const float limit = dot(Pn, A) + SMALLF;
      bool hull = true;
      for (int k = 0; k < edges.nItems && hull; k++)
        for (int v : {edges.Items[k].a, edges.Items[k].b})
          if (v != a && v != b && v != c && dot(Pn, o->Vertices[v].Stok) > limit) hull = false;
      const float score = (C - A).Norme() + (B - A).Norme();
      if (hull && score > best) {
        best = score;
        P0 = a, P1 = b, P2 = c;
        found = true;
      }
      edges.Items[next].used = 0;
    }
    edges.Items[i].used = 0;
  }
  return found;
}

CVector* LightmapFrames(CObject3D* o, int unit, bool curved) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->SetFaces();
  o->CalculateNormals(-1);
  if (curved) o->SetF012();
  // One adjacency table for every fill (the flat fill looks faces up by
  // their reversed edges, as TagCoplanarFaces does), so numbering the
  // groups costs the faces once, not once per group.
  const FaceEdges across(curved ? nullptr : o->Faces, curved ? 0 : o->nFaces, curved ? 0 : o->nVertices);
  auto flood = [o, curved, &across](int seed, int value) {
    if (curved) {
      o->TagCoplanarFacesCool2(seed, seed, value);
    } else {
      const CVector R = o->Faces[seed].Norm;
      FloodFaces(
          seed, seed, [o](int f) { return o->Faces[f].tag == 0; }, [o, value](int f) { o->Faces[f].tag = value; },
          [o, R](int f, int) {
            const CVector& N = o->Faces[f].Norm;
            return dot(N, R) > 1.0f - SMALLF2 || N.NormeCarree() < 0.01f;
          },
          [o, &across](int f, int e) {
            const int n = across.Across(o->Faces[f], f, e);
            return n >= 0 && n < o->nFaces ? n : -1;
          },
          [](int, int, int) { return true; });
    }
    o->Faces[seed].tag = value;
  };
  auto nextSeed = [o](int from) {
    for (int i = from; i < o->nFaces; i++)
      if (o->Faces[i].tag == 0) return i;
    return -1;
  };
  int G = 0;
  for (int seed = nextSeed(0); seed >= 0; seed = nextSeed(seed + 1)) flood(seed, ++G);
  const int k = unit ? 6 : 4;
  CVector* frames = new CVector[(size_t)(G + 2) * k]();
  // The faces of each group in face order (a counting sort on the tags the
  // fills left), and each group's seed: its first face.
  std::vector<int> start((size_t)G + 2, 0), order((size_t)o->nFaces);
  for (int i = 0; i < o->nFaces; i++) start[(size_t)o->Faces[i].tag + 1]++;
  for (int g = 1; g <= G + 1; g++) start[(size_t)g] += start[(size_t)g - 1];
  {
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < o->nFaces; i++) order[(size_t)fill[(size_t)o->Faces[i].tag]++] = i;
  }
  const float S = (float)SIZE_LIGHTMAPS;
  std::vector<int> marked;  // vertices marked by the last group placed
  bool marksCleared = false;
  for (int A = 1; A <= G; A++) {
    const int* faces = order.data() + start[(size_t)A];
    const int m = start[(size_t)A + 1] - start[(size_t)A];
    const int seed = faces[0];
    CVector N = curved ? CVector{0, 0, 0} : o->Faces[seed].Norm;
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      if (f.Norm.Norme() > 0.5f) N = curved ? N + f.Norm : f.Norm;
    }
    if (curved) N.Normalise();
    EdgeListD edges;
    edges.Init(3 * m + 3);
    bool full = false;
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      full |= edges.AddEdge(f.n0, f.n1) < 0 || edges.AddEdge(f.n1, f.n2) < 0 || edges.AddEdge(f.n2, f.n0) < 0;
    }
    int P0 = 0, P1 = 0, P2 = 0;
    if (full || edges.nItems < 3 || !BaseEdge(o, edges, N, P0, P1, P2)) continue;
    const CVector& B1 = o->Vertices[P1].Stok;
    CVector X = Unit(o->Vertices[P0].Stok - B1);
    if (curved) X.Base(N, 0);
    const CVector Y = Unit(cross(N, X));
    float minX = 0, minY = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        const CVector d = o->Vertices[v].Stok - B1;
        minX = std::fmin(minX, dot(d, X));
        minY = std::fmin(minY, dot(d, Y));
      }
    const CVector O = B1 + minX * X + minY * Y;
    float extX = 0, extY = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        const CVector d = o->Vertices[v].Stok - O;
        extX = std::fmax(extX, std::fabs(dot(d, X)));
        extY = std::fmax(extY, std::fabs(dot(d, Y)));
      }
    // A rectangle without area (every boundary vertex on one line) cannot
    // place its vertices: the group gets none, as groups without a base edge.
    if (!(extX > 0 && extY > 0)) continue;
    // Only this group's vertices are marked: the first placed group clears
    // every mark, the later ones those of the group before.
    if (!marksCleared) {
      for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0;
      marksCleared = true;
    }
    for (int v : marked) o->Vertices[v].mark = 0;
    marked.clear();
    for (int j = 0; j < m; j++) {
      const CFace& f = o->Faces[faces[j]];
      for (int c : {f.n0, f.n1, f.n2}) {
        if (o->Vertices[c].mark) continue;
        o->Vertices[c].mark = 1;
        marked.push_back(c);
      }
    }
    CVector* F = frames + (size_t)A * k;
    F[0] = O;
    F[1] = O + extX * X;
    F[2] = O + extY * Y;
    F[3] = N;
    if (unit) {
      const CVector2 &m0 = o->Vertices[P0].Map, &m1 = o->Vertices[P1].Map, &m2 = o->Vertices[P2].Map;
      F[4] = {m0.x - m1.x, m0.y - m1.y, 0};
      F[5] = {m2.x - m1.x, m2.y - m1.y, 0};
    }
    for (int v : marked) {
      CVertex& V = o->Vertices[v];
      const CVector d = V.Stok - O;
      const float s = dot(d, X) / extX, t = dot(d, Y) / extY;
      if (unit) V.Map2 = {s, t};
      else V.Map2 = {s * (S - 1) / S + 0.5f / S, t * (S - 1) / S + 0.5f / S};
    }
  }
  return frames;
}

}  // namespace

CVector* CObject3D::CalculateLightmapCoordinates() { return LightmapFrames(this, 0, false); }

CVector* CObject3D::CalculateLightmapCoordinates(int unit) { return LightmapFrames(this, unit, false); }

CVector* CObject3D::CalculateLightmapCoordinatesAvg(int unit) { return LightmapFrames(this, unit, true); }
